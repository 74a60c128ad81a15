// PghRegFiles: registers the suite with the system ("/install") or removes it ("/uninstall",
// "/empty"). Every path it writes is built from its own folder.
#include <filesystem>
#include <iostream>

#include "registrar/registrar.h"
#include "runtime/services/program_begin.h"

int main(int argc, char** argv) {
    std::string folder = std::filesystem::path(pgh::CurrentExeFileName()).parent_path().string();
    if (folder.empty() || folder.back() != '/') folder += '/';
    return pgh::RunRegistrar(argc > 1 ? argv[1] : "", folder, std::cout);
}
