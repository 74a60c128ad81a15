// pagehoard-control-center: opens the suite's control center entry as a control panel would.
//
//   pagehoard-control-center [MODULE]   (default: PghControlCenter.so beside the program's lib/)
#include <QApplication>

#include <cstdio>
#include <filesystem>

#include "controlcenter/applet_host.h"
#include "platform/files/paths.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    std::string module;
    if (argc > 1) {
        module = argv[1];
    } else {
        std::error_code ec;
        const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
        module = pgh::ModuleBesidePrograms(self.parent_path().string(), "PghControlCenter");
    }
    pgh::TAppletRun run = pgh::RunAppletModule(module);
    if (!run.Loaded || !run.Initialised) {
        std::fprintf(stderr, "pagehoard-control-center: %s\n", run.Error.c_str());
        return 1;
    }
    return 0;
}
