// The module's exported entry points: the class object and registration of the data service,
// and the making of new library files.
#include "dataservice/data_provider_server.h"
#include "dataservice/interface/library_entries.h"
#include "dataservice/library_schema.h"
#include "engine/components/database_check.h"
#include "platform/com/class_factory.h"
#include "platform/com/error_info.h"
#include "platform/text/code_page.h"

namespace pgh {
namespace {

const ModuleClass kClasses[] = {
    {CLASS_PghDataProviderServer, kPghDataProviderProgId, "PghDataProviderServer Object",
     &CreateInstanceOf<TPghDataProviderServer>},
};

}  // namespace
}  // namespace pgh

PGH_MODULE_ENTRY_POINTS(pgh::kClasses, nullptr, nullptr)

using pgh::HRESULT;

// Matches pgh::PghCreateLibraryFileFn.
PGH_EXPORT HRESULT PghCreateLibraryFile(pgh::BSTR FileName, pgh::BSTR Name) {
    return pgh::ComCall([&] {
        pgh::CreateLibraryDatabase(pgh::Utf16ToUtf8(pgh::BstrView(FileName)),
                                   pgh::Utf16ToSystem(pgh::BstrView(Name)));
    });
}

// Matches pgh::PghCheckLibraryFileFn.
PGH_EXPORT HRESULT PghCheckLibraryFile(pgh::BSTR FileName, pgh::BSTR* Problems) {
    return pgh::ComCall([&] {
        std::string report;
        for (const std::string& line :
             pgh::CheckDatabaseFile(pgh::Utf16ToUtf8(pgh::BstrView(FileName))))
            report += line + "\n";
        *Problems = pgh::BstrFromUtf8(report);
    });
}
