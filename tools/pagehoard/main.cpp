// pagehoard: the library tool. See pagehoard --help.
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "runtime/model/data_service_setup.h"
#include "tools/pagehoard/cli_commands.h"

// The program path is taken from /proc/self/exe, with argv[0] when the link cannot be read, and
// the data service is registered from it. Progress bars are drawn only when stderr is a terminal.
int main(int argc, char** argv) {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    const std::string program = ec ? std::string(argv[0]) : self.string();
    pgh::EnsureDataServiceRegistered(program);
    std::vector<std::string> args(argv + 1, argv + argc);
    pgh::cli::TCliIo io{std::cout, std::cerr, isatty(STDERR_FILENO) != 0};
    return pgh::cli::RunPagehoard(args, io);
}
