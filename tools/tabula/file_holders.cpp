/*
 * Finds which processes have a file open by comparing its device and inode with those of every
 * descriptor under /proc/PID/fd, and formats the result as text. FindFileHolders produces the list
 * and DescribeFileHolders turns it into a comma-separated message. IsOpenElsewhere answers a
 * narrower question with no /proc scan: it tries an exclusive shared open and checks for a sharing
 * violation.
 */
#include "tools/tabula/file_holders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/files/shared_open.h"

namespace pgh {

std::vector<TFileHolder> FindFileHolders(const std::string& path) {
    namespace fs = std::filesystem;
    std::vector<TFileHolder> holders;
    struct stat target;
    // A missing or unreadable target gives an empty list rather than an error.
    if (::stat(path.c_str(), &target) != 0) return holders;
    const int self = int(::getpid());
    std::error_code error;
    for (const fs::directory_entry& process : fs::directory_iterator("/proc", error)) {
        const std::string pid = process.path().filename().string();
        // Only numeric entries under /proc are processes; names such as self are skipped.
        if (pid.empty() || !std::isdigit(static_cast<unsigned char>(pid[0]))) continue;
        if (std::stoi(pid) == self) continue;
        std::error_code fd_error;
        // A process whose fd directory cannot be read sets fd_error and yields no entries, so it
        // is skipped without a message.
        for (const fs::directory_entry& fd :
             fs::directory_iterator(process.path() / "fd", fd_error)) {
            struct stat st;
            if (::stat(fd.path().c_str(), &st) != 0) continue;
            // Matching both st_dev and st_ino finds the same file even when another process opened
            // it by a different path or hard link.
            if (st.st_dev != target.st_dev || st.st_ino != target.st_ino) continue;
            TFileHolder holder{std::stoi(pid), {}};
            std::ifstream comm(process.path() / "comm");
            std::getline(comm, holder.Name);
            holders.push_back(holder);
            // One match per process is enough, so a process with several descriptors on the file
            // is listed once.
            break;
        }
    }
    return holders;
}

bool IsOpenElsewhere(const std::string& path) {
    OpenError error = OpenError::kNone;
    SharedFile probe = OpenShared(path, O_RDONLY, ShareMode::kExclusive, &error);
    // Only a sharing violation counts as open elsewhere; a probe that fails for any other reason,
    // such as a missing file, gives false.
    return !probe.IsOpen() && error == OpenError::kSharingViolation;
}

std::string DescribeFileHolders(const std::vector<TFileHolder>& holders) {
    std::string text;
    for (const TFileHolder& h : holders) {
        if (!text.empty()) text += ", ";
        text += "process " + std::to_string(h.Pid);
        if (!h.Name.empty()) text += " (" + h.Name + ")";
    }
    return text;
}

}  // namespace pgh
