/*
 * Creates a new library file without linking the data service. It finds the service module through
 * its class registration, loads it with dlopen and calls its exported creation entry. Each failure
 * along the way becomes a ComError.
 */
#include "runtime/model/library_file.h"

#include <dlfcn.h>

#include <optional>

#include "dataservice/interface/data_provider_server.h"
#include "dataservice/interface/library_entries.h"
#include "platform/com/error_info.h"
#include "platform/com/server_registration.h"

namespace pgh {

void CreateLibraryFile(const std::string& FileName, const std::string& Name) {
    std::optional<std::string> module = InprocServerPath(CLASS_PghDataProviderServer);
    // Without a registration there is no module path to load.
    if (!module) throw ComError(REGDB_E_CLASSNOTREG, "The library data service is not registered");
    // The module stays loaded, as a CoCreateInstance of its class would keep it.
    void* handle = dlopen(module->c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        throw ComError(CO_E_DLLNOTFOUND,
                       "Cannot load the library data service \"" + *module + "\"");
    auto create = reinterpret_cast<PghCreateLibraryFileFn>(dlsym(handle, kCreateLibraryFileEntry));
    if (!create) {
        // The handle is closed only when the entry is missing; after a successful lookup the
        // module stays loaded.
        dlclose(handle);
        throw ComError(CO_E_ERRORINDLL, "The library data service cannot create libraries");
    }
    Bstr file = Bstr::FromUtf8(FileName);
    Bstr name = Bstr::FromUtf8(Name);
    // The texts are passed as Bstrs converted from UTF-8; a failing HRESULT from the entry is
    // thrown by ComCheck.
    ComCheck(create(file.Get(), name.Get()));
}

}  // namespace pgh
