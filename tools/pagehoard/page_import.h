#pragma once
// TPageImport: stores HTML and text files from disk as articles, with the files their pages
// reference beside them as attachments, and folder trees as categories.
//
// The article record is the import wizard's: OriginalUrl "file://" + the full path, icon 10, the
// title given, else the page's own title, else the file name without its extension. An HTML
// page's references in the listed tags ("HtmlTags") are rewritten to bare local names; each
// referenced file that lies inside the page's folder becomes an attachment of that local name
// with FromArticle set. An article counts as imported only once all its attachments are stored:
// when one fails, the article is deleted again and the import of that file fails.
//
// Used on the main thread, for one command.

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "runtime/model/page_files.h"
#include "runtime/model/res_mgr_actions_interface.h"
#include "runtime/model/resource_interfaces.h"

namespace pgh::cli {

struct TImportOptions {
    std::optional<std::u16string> Title;  // the same title for every file imported
    bool WithFiles = true;                // rewrite references and add the files beside the page
};

class TPageImport {
  public:
    // Out receives each new article's ID (flushed at once), Err the warnings and the failures
    // of single files in a folder tree.
    // Actions (borrowed) makes the categories of folder trees and removes what a failed import
    // began.
    TPageImport(IPghResMgrActions* Actions, TImportOptions Options, std::ostream& Out,
                std::ostream& Err);
    TPageImport(const TPageImport&) = delete;
    TPageImport& operator=(const TPageImport&) = delete;

    // Imports File into Category and returns the article's ID. Throws TCliError (and leaves
    // nothing behind) when the file cannot be read, is not text, or the article or one of its
    // attachments cannot be stored.
    std::int32_t ImportFile(IPghBaseResource* Category, const std::filesystem::path& File);
    // Imports the folder Dir as a category of Parent (an existing one of that name is used):
    // its HTML and text files become articles, its folders that hold such files categories.
    // A file that fails is reported on Err and the rest go on; returns how many failed.
    int ImportTree(IPghBaseResource* Parent, const std::filesystem::path& Dir);

  private:
    void AddReferencedFiles(IPghBaseResource* Article, const std::filesystem::path& PageDir,
                            const std::vector<std::string>& Sources,
                            const std::vector<std::string>& Locals);

    IPghResMgrActions* actions_;
    TImportOptions options_;
    std::ostream& out_;
    std::ostream& err_;
    std::vector<std::string> tags_;  // the tags whose references are rewritten
};

// Throws TCliError unless Category may hold articles: the top level is no stored category (a
// rebuild would delete its articles) and nothing is added to the recycle bin.
void CheckArticleCategory(IPghBaseResource* Category);
// Cuts a title that does not fit the name field at a character boundary.
std::u16string FitName(std::u16string Name);
// Stores a new imported article (runtime/model/page_files.h).
using pgh::StoreNewArticle;
// The page's <title>, with entities decoded and blanks folded; empty when there is none.
std::u16string PageTitle(std::u16string_view Html);
// The file a reference of a page names (runtime/model/page_files.h).
using pgh::FileBesidePage;
// Whether import -r takes the file as a page (.htm, .html, .shtml, .xhtml, .txt).
bool IsPageFileName(const std::filesystem::path& File);

}  // namespace pgh::cli
