// pagehoard rebuild and check.
#include <ostream>

#include "platform/com/activation.h"
#include "platform/com/bstr.h"
#include "platform/com/error_info.h"
#include "platform/text/code_page.h"
#include "runtime/model/library_file_check.h"
#include "tools/pagehoard/cli_commands.h"
#include "tools/pagehoard/cli_error.h"
#include "tools/pagehoard/cli_library.h"
#include "tools/pagehoard/library_check.h"
#include "tools/pagehoard/rebuild_progress.h"

namespace pgh::cli {

int CmdRebuild(const TCliArgs& A, TCliIo& Io) {
    const std::string& path = A.Positional[0];
    CheckLibraryFileAccess(path, TAccess::kWrite);
    // The rebuild wants a service that is not connected to the file: it opens the file for
    // exclusive use itself, and fails when anybody has it open.
    ComPtr<IPghDataProviderServer> service;
    try {
        ComCheck(CoCreateInstance(CLASS_PghDataProviderServer, CLSCTX_INPROC_SERVER, &service));
    } catch (const ComError& e) {
        throw TCliError(std::string("the library data service is not available: ") + e.what());
    }
    ComPtr<TRebuildProgress> progress = MakeComObject<TRebuildProgress>(Io.Err, Io.ErrIsTerminal);
    VARIANT_BOOL done = VARIANT_FALSE;
    HRESULT hr = service->ReBuildLibrary(Bstr(Utf8ToUtf16(path)).Get(), progress.Get(), &done);
    progress->Finish();
    try {
        ComCheck(hr);
    } catch (const ComError& e) {
        throw TCliError(path + ": the rebuild failed: " + e.what());
    }
    if (done == VARIANT_FALSE)
        throw TCliError(path +
                        ": not rebuilt: the library is in use by another program, or it "
                        "is not a library file");
    return 0;
}

int CmdCheck(const TCliArgs& A, TCliIo& Io) {
    const std::string& path = A.Positional[0];
    CheckLibraryFileAccess(path, TAccess::kRead);
    try {
        // Opening the library first replays what a writer that died left unfinished, as any
        // user of the library would, so the engine checks the file as everyone will see it.
        TCliLibrary recover(path, TAccess::kRead);
    } catch (const TCliError&) {
        // Not a library, or in use: the engine's check says what it finds.
    }
    std::vector<std::string> problems;
    try {
        problems = CheckLibraryFile(path);
    } catch (const ComError& e) {
        throw TCliError(path + ": cannot check the file: " + e.what());
    }
    for (std::string& p : problems) p = "database: " + p;
    // Only a file the engine finds sound is read as a library.
    if (problems.empty()) {
        TCliLibrary lib(path, TAccess::kRead);
        for (const std::string& p : CheckLibraryConsistency(lib.Service()))
            problems.push_back("library: " + p);
    }
    for (const std::string& p : problems) Io.Out << p << "\n";
    if (!problems.empty()) {
        Io.Out.flush();
        Io.Err << "pagehoard check: " << path << ": " << problems.size() << " problem"
               << (problems.size() == 1 ? "" : "s") << " found\n";
        return kExitFailure;
    }
    Io.Out << "clean\n";
    return 0;
}

}  // namespace pgh::cli
