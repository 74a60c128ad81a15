#include "runtime/model/data_service_setup.h"

#include <filesystem>

#include "platform/com/activation.h"
#include "platform/com/server_registration.h"
#include "runtime/model/data_provider_server.h"

namespace pgh {

std::string EnsureDataServiceRegistered(const std::string& ProgramPath) {
    return EnsureModuleRegistered(CLASS_PghDataProviderServer, ProgramPath, "PghDataProvider.so");
}

std::string EnsureModuleRegistered(const CLSID& ClassID, const std::string& ProgramPath,
                                   const char* ModuleFile) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (std::optional<std::string> registered = InprocServerPath(ClassID))
        if (fs::is_regular_file(*registered, ec)) return *registered;
    const fs::path module =
        (fs::path(ProgramPath).parent_path() / ".." / "lib" / ModuleFile).lexically_normal();
    if (!fs::is_regular_file(module, ec)) return {};
    if (FAILED(RegisterModule(module.string()))) return {};
    return module.string();
}

}  // namespace pgh
