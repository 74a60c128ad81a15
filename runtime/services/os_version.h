#pragma once
// The operating system's name as the suite shows it (about box, error reports), in the shape
// "<system name> <version> <kernel name> <kernel release> (Build <n>)".

#include <string>
#include <string_view>

namespace pgh {

// This system's name, from /etc/os-release (else /usr/lib/os-release) and uname.
std::string GetWindowsVersion();

struct TKernelInfo {
    std::string sysname;  // "Linux"
    std::string release;  // "6.1.0-18-amd64"
    std::string version;  // "#1 SMP PREEMPT_DYNAMIC Debian 6.1.76-1 (2024-02-01)"
};
// The name from the text of an os-release file and the kernel's identification: NAME (else the
// kernel name), a blank and VERSION_ID when given, then the kernel name and release, then
// " (Build n)" with the build number that follows "#" in the kernel version (0 when none).
std::string FormatSystemVersion(std::string_view OsRelease, const TKernelInfo& Kernel);

}  // namespace pgh
