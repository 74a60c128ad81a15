// The entry point of the network commands' module (network_commands.h).
#include <filesystem>
#include <string>
#include <string_view>

#include "downloader/download_center.h"
#include "platform/com/class_factory.h"
#include "tools/pagehoard/cli_error.h"
#include "tools/pagehoard/network_commands.h"

PGH_EXPORT int PghCliNetworkCommand(const char* Name, const pgh::cli::TCliArgs& A,
                                    pgh::cli::TCliIo& Io) {
    // The download service these commands hand files to, or ask, is the one beside the program.
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    pgh::downloader::EnsureDownloadCenterRegistered(
        (self.parent_path() / "PghDownloader").string());
    const std::string_view name = Name;
    if (name == "capture") return pgh::cli::NetCapture(A, Io);
    if (name == "downloads") return pgh::cli::NetDownloads(A, Io);
    if (name == "mail") return pgh::cli::NetMail(A, Io);
    throw pgh::cli::TCliError("no network command \"" + std::string(name) + "\"");
}
