// pagehoard-native-host: the native messaging host of the Pagehoard browser extension. The
// browser starts it; it hands each captured page to PghFFExt, which lies beside it.
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "extbridge/native_host.h"
#include "platform/files/paths.h"

int main(int argc, char** argv) {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return 1;
    const std::vector<std::string> args(argv + 1, argv + argc);
    return pgh::extbridge::RunNativeHost(args, STDIN_FILENO, STDOUT_FILENO, pgh::PrivateTempDir(),
                                         (self.parent_path() / "PghFFExt").string());
}
