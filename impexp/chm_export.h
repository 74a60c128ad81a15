#pragma once
// The e-book export: a category with everything below it as one compiled HTML Help file.
//
// The category is written as a folder tree of HTML files (the folder export) into a new folder
// inside the private temporary folder, together with the help project (".hhp"), contents
// (".hhc") and index (".hhk") files named after the target; the compiler builds the e-book
// there, it is copied to the target, and the temporary folder is deleted with everything in it.
// Nothing beside the target is created or deleted. Topic paths in the project files are
// relative to the project's folder, where the compiler looks for them.
//
// Names and texts are 8-bit strings in the system code page. Thread: the user-interface thread.

#include <functional>
#include <string>
#include <vector>

#include "impexp/export_writers.h"
#include "platform/help/html_help.h"

namespace pgh {

struct TChmExportOptions {
    std::string Title;
    std::string Language;  // a language item's text ("0x804 ...")
    bool FullText = true;
    std::vector<std::string> Tags;  // the tags whose references the HTML pages rewrite
};

// Compiles one project; ErrorLines receives the compiler's last lines (see ChmErrorLines).
using TChmCompile = std::function<bool(const std::string& ProjectFile, std::string* ErrorLines)>;

// The compile without a window: HHA_CompileHHP, every line also to OnLine when given.
bool CompileChmProject(const std::string& ProjectFile, std::string* ErrorLines,
                       const THhaCallback& OnLine = {});
// The last (at most five) lines of the compiler's output that are not blank, in their order,
// each followed by CR LF.
std::string ChmErrorLines(const std::vector<std::string>& Lines);

// Exports Category to the e-book Target. ErrorLines (when given) receives the compiler's error
// lines when the compile failed.
bool ExportCategoryToChm(IPghBaseResource* Category, const std::string& Target,
                         const TChmExportOptions& Options, const TExportProgress* Progress,
                         const TChmCompile& Compile, std::string* ErrorLines = nullptr);

// The files of the project, from the folder export's listing (topics as paths relative to
// ProjectFolder, which ends with "/").
std::string ChmContentsText(const std::vector<TExportListEntry>& Listing,
                            const std::string& ProjectFolder);
std::string ChmIndexText(const std::vector<TExportListEntry>& Listing,
                         const std::string& ProjectFolder);
// DefaultTopic is relative to the project's folder.
std::string ChmProjectText(const std::string& BaseName, const std::string& DefaultTopic,
                           const TChmExportOptions& Options);
// The "[FILES]" section that follows the options: every file of the exported tree (paths
// relative to the project's folder), so that the pictures and style sheets of the pages are
// compiled in even where the compiler's own scan of a page does not find them.
std::string ChmFilesSection(const std::vector<std::string>& Files);
// The first topic of the listing (relative to ProjectFolder); empty when it has none.
std::string ChmDefaultTopic(const std::vector<TExportListEntry>& Listing,
                            const std::string& ProjectFolder);

// The language list of the e-book page ("0x%x" of the identifier, a space, the name) and the
// index of the system's default language in it.
std::vector<std::string> ChmLanguageList();
int DefaultChmLanguageIndex(const std::vector<std::string>& Languages);

}  // namespace pgh
