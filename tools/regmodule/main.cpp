// pagehoard-regmodule: registers loadable COM modules of the suite (or removes their
// registration) in the user's registry, as an installer does.
//
//   pagehoard-regmodule [--unregister] MODULE...
//
// Exits 0 when every module was done, 1 when one failed (named on standard error), 2 on a wrong
// command line.
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/com/activation.h"
#include "platform/com/hresult.h"

int main(int argc, char** argv) {
    bool unregister = false;
    int first = 1;
    if (argc > 1 && std::strcmp(argv[1], "--unregister") == 0) {
        unregister = true;
        first = 2;
    }
    if (first >= argc || argv[first][0] == '-') {
        std::fprintf(stderr, "usage: pagehoard-regmodule [--unregister] MODULE...\n");
        return 2;
    }
    int status = 0;
    for (int i = first; i < argc; ++i) {
        std::error_code ec;
        // Registrations name the module by its full path; CoCreateInstance loads it from there.
        const std::string module =
            std::filesystem::absolute(argv[i], ec).lexically_normal().string();
        const pgh::HRESULT hr =
            unregister ? pgh::UnregisterModule(module) : pgh::RegisterModule(module);
        if (pgh::FAILED(hr)) {
            std::fprintf(stderr, "pagehoard-regmodule: %s: %s failed (0x%08X)\n", module.c_str(),
                         unregister ? "unregistering" : "registering", unsigned(hr));
            status = 1;
        }
    }
    return status;
}
