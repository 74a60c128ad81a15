/*
 * Ensures the data service class is registered, for any in-process class and a program path. A
 * registered module whose file still exists is kept as is. Otherwise the module beside the program
 * is registered and its path is returned, with an empty string for each failure.
 */
#include "runtime/model/data_service_setup.h"

#include <filesystem>

#include "dataservice/interface/data_provider_server.h"
#include "platform/com/activation.h"
#include "platform/com/server_registration.h"
#include "platform/files/paths.h"

namespace pgh {

std::string EnsureDataServiceRegistered(const std::string& ProgramPath) {
    return EnsureModuleRegistered(CLASS_PghDataProviderServer, ProgramPath, "PghDataProvider");
}

std::string EnsureModuleRegistered(const CLSID& ClassID, const std::string& ProgramPath,
                                   const char* ModuleName) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // The error_code overloads never throw: an unreadable path counts as no file, so a stale
    // registration falls through to registering the module beside the program.
    if (std::optional<std::string> registered = InprocServerPath(ClassID))
        if (fs::is_regular_file(*registered, ec)) return *registered;
    const fs::path module =
        ModuleBesidePrograms(fs::path(ProgramPath).parent_path().string(), ModuleName);
    if (!fs::is_regular_file(module, ec)) return {};
    if (FAILED(RegisterModule(module.string()))) return {};
    return module.string();
}

}  // namespace pgh
