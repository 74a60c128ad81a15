// pagehoard import: files or folder trees into a category.
#include <ostream>

#include "tools/pagehoard/cli_commands.h"
#include "tools/pagehoard/cli_error.h"
#include "tools/pagehoard/cli_library.h"
#include "tools/pagehoard/cli_text.h"
#include "tools/pagehoard/page_import.h"

namespace pgh::cli {

// Positional[0] is the library, Positional[1] the category, and every later argument a file, or a
// folder with -r. Each one is tried even after an earlier one fails, and the exit status is
// kExitFailure when any failed.
int CmdImport(const TCliArgs& A, TCliIo& Io) {
    const bool tree = A.Has("-r");
    TImportOptions options;
    options.WithFiles = !A.Has("--no-files");
    if (auto title = A.Value("--title")) {
        // A tree yields many articles, so one --title cannot name them.
        if (tree) throw UsageError("--title names one article; it does not go with -r");
        options.Title = CheckedName(*title, kMaxResourceName, "title");
    }
    TCliLibrary lib(A.Positional[0], TAccess::kWrite);
    TPghResPtr category = lib.ResolveCategory(A.Positional[1]);
    // With -r the top level takes the folders' categories.
    if (!tree || category->GetResType() == kResTypeRecycleBin) CheckArticleCategory(category.Get());

    TPageImport import(lib.Actions(), options, Io.Out, Io.Err);
    int failed = 0;
    for (std::size_t i = 2; i < A.Positional.size(); ++i) {
        try {
            if (tree)
                failed += import.ImportTree(category.Get(), A.Positional[i]);
            else
                import.ImportFile(category.Get(), A.Positional[i]);
        } catch (const TCliError& e) {
            // Out is flushed so the IDs already printed come before the error line.
            Io.Out.flush();
            Io.Err << "pagehoard import: " << e.what() << "\n";
            ++failed;
        }
    }
    return failed == 0 ? 0 : kExitFailure;
}

}  // namespace pgh::cli
