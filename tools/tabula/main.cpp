// tabula: a command-line SQL shell over a database file.
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "tools/tabula/tabula_commands.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    pgh::TShellStreams io{std::cin, std::cout, std::cerr, ::isatty(0) == 1};
    int status = pgh::RunTabula(args, io);
    std::cout.flush();
    return status;
}
