/*
 * Runs the database engine's check of a library file inside the data service module. It finds the
 * module registered for the data service class, loads it and looks up the exported check entry. It
 * then calls that entry with the file name as a BSTR and splits the returned report into one
 * string per line.
 */
#include "runtime/model/library_file_check.h"

#include <dlfcn.h>

#include <optional>

#include "dataservice/interface/data_provider_server.h"
#include "dataservice/interface/library_entries.h"
#include "platform/com/error_info.h"
#include "platform/com/server_registration.h"
#include "platform/text/code_page.h"

namespace pgh {

std::vector<std::string> CheckLibraryFile(const std::string& FileName) {
    std::optional<std::string> module = InprocServerPath(CLASS_PghDataProviderServer);
    if (!module) throw ComError(REGDB_E_CLASSNOTREG, "The library data service is not registered");
    // The module stays loaded, as a CoCreateInstance of its class would keep it.
    void* handle = dlopen(module->c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        throw ComError(CO_E_DLLNOTFOUND,
                       "Cannot load the library data service \"" + *module + "\"");
    auto check = reinterpret_cast<PghCheckLibraryFileFn>(dlsym(handle, kCheckLibraryFileEntry));
    if (!check) {
        dlclose(handle);
        throw ComError(CO_E_ERRORINDLL, "The library data service cannot check libraries");
    }
    Bstr file = Bstr::FromUtf8(FileName);
    BSTR report = nullptr;
    ComCheck(check(file.Get(), &report));
    const std::string text = Utf16ToUtf8(BstrView(report));
    // The report is freed once converted, so the returned strings own their text.
    SysFreeString(report);
    std::vector<std::string> problems;
    // Lines are split at '\n' and empty ones dropped: "x\n\ny\n" gives "x" and "y", with no entry
    // after the final newline.
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) problems.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return problems;
}

}  // namespace pgh
