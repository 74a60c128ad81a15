/*
 * Turns text and HTML files on disk into articles. ImportFile reads and decodes a file and chooses
 * its title. For HTML it can rewrite the page so the local files it references become attachments;
 * it then stores the article and prints the new ID on Out. ImportTree maps a folder to a category
 * of the same name under its parent, reusing one that exists, imports the folder's page files, and
 * descends into subfolders that hold pages somewhere below. Failures inside a tree are written to
 * Err and counted, not thrown, and the HTML tag setting is read once per TPageImport.
 */
#include "tools/pagehoard/page_import.h"

#include <QString>
#include <algorithm>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>

#include "platform/com/bstr.h"
#include "platform/com/content_variants.h"
#include "platform/datetime/date_time.h"
#include "platform/text/code_page.h"
#include "runtime/model/page_files.h"
#include "runtime/model/store_retry.h"
#include "runtime/services/file_names.h"
#include "runtime/services/parse_html.h"
#include "tools/pagehoard/cli_error.h"
#include "tools/pagehoard/cli_settings.h"
#include "tools/pagehoard/cli_text.h"
#include "tools/pagehoard/purge.h"

namespace pgh::cli {

namespace fs = std::filesystem;

namespace {

constexpr std::int32_t kImportedArticleIcon = 10;

// The whole file is read in binary with no decoding; a failure to open or read throws.
std::string ReadFileBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw TCliError(file.string() + ": cannot read the file");
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad()) throw TCliError(file.string() + ": cannot read the file");
    return bytes.str();
}

// Any extension other than .txt, compared case-insensitively so ".TXT" counts too, is treated as
// HTML, and so is a file with no extension.
bool IsHtmlFileName(const fs::path& file) {
    std::string ext = file.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
    return ext != ".txt";
}

}  // namespace

void CheckArticleCategory(IPghBaseResource* Category) {
    if (Category->GetResType() == kResTypeCategory && Category->GetID() == kRootCategoryID)
        throw TCliError("articles belong in a category, not at the top level");
    if (Category->GetResType() == kResTypeRecycleBin)
        throw TCliError("nothing is imported into the recycle bin");
}

// Drops UTF-16 units from the end until the system-code-page form fits kMaxResourceName bytes.
// When the new last unit is a high surrogate, it is dropped too, so a pair is never split. A title
// that shrinks to nothing leaves the caller to use the file name.
std::u16string FitName(std::u16string name) {
    while (!name.empty() && Utf16ToSystem(name).size() > kMaxResourceName) {
        name.pop_back();
        if (!name.empty() && name.back() >= 0xD800 && name.back() <= 0xDBFF) name.pop_back();
    }
    return name;
}

// Judged by the file name only; the contents are not read.
bool IsPageFileName(const fs::path& File) {
    const TTextFileKind kind = TextFileKindOfName(File.filename().string());
    return kind == TTextFileKind::Page || kind == TTextFileKind::PlainText;
}

// Takes the text between the '>' after the first "<title" and the following "</title", matched
// case-insensitively, and gives empty when any of the three is missing. "&amp;" is decoded last,
// so "&amp;lt;" becomes "&lt;" and not "<". simplified() trims the text and collapses runs of
// whitespace.
std::u16string PageTitle(std::u16string_view Html) {
    const QString page = QString::fromUtf16(Html.data(), static_cast<qsizetype>(Html.size()));
    const qsizetype open = page.indexOf(QStringLiteral("<title"), 0, Qt::CaseInsensitive);
    if (open < 0) return {};
    const qsizetype start = page.indexOf(u'>', open);
    if (start < 0) return {};
    const qsizetype end = page.indexOf(QStringLiteral("</title"), start, Qt::CaseInsensitive);
    if (end < 0) return {};
    QString title = page.mid(start + 1, end - start - 1);
    title.replace(QStringLiteral("&lt;"), QStringLiteral("<"))
        .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
        .replace(QStringLiteral("&quot;"), QStringLiteral("\""))
        .replace(QStringLiteral("&#39;"), QStringLiteral("'"))
        .replace(QStringLiteral("&nbsp;"), QStringLiteral(" "))
        .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return title.simplified().toStdU16String();
}

TPageImport::TPageImport(IPghResMgrActions* Actions, TImportOptions Options, std::ostream& Out,
                         std::ostream& Err)
    : actions_(Actions),
      options_(std::move(Options)),
      out_(Out),
      err_(Err),
      tags_(HtmlTagsSetting()) {}

// Returns the new article's ID; every failure throws TCliError with the path as the user gave it.
std::int32_t TPageImport::ImportFile(IPghBaseResource* Category, const fs::path& File) {
    const std::string shown = File.string();
    std::error_code ec;
    if (!fs::exists(File, ec)) throw TCliError(shown + ": no such file");
    if (fs::is_directory(File, ec)) throw TCliError(shown + ": is a folder (use import -r)");
    const fs::path full = fs::absolute(File).lexically_normal();
    if (!IsTextFile(full.string()))
        throw TCliError(shown + ": not a text or HTML file (empty or binary)");
    const std::string bytes = ReadFileBytes(full);
    std::u16string content = DecodePageText(bytes);

    std::u16string name;
    // The title comes from --title first, then the page title for HTML only, then the file's stem.
    // Every choice passes CheckedName; a title already in UTF-16 is turned back into UTF-8 for
    // that check.
    if (options_.Title)
        name = *options_.Title;
    else if (IsHtmlFileName(full))
        name = FitName(PageTitle(content));
    if (name.empty())
        name = CheckedName(full.stem().string(), kMaxResourceName, "title (from the file name)");
    else
        name = CheckedName(ToTerminal(name), kMaxResourceName, "title");

    std::vector<std::string> sources, urls, locals;
    if (options_.WithFiles && IsHtmlFileName(full)) {
        // ParseHtmlText works on system-code-page text. If converting back does not give the same
        // content, some character was lost, and the import stops instead of storing a changed
        // page.
        const std::string html = Utf16ToSystem(content);
        if (SystemToUtf16(html) != content)
            throw TCliError(shown +
                            ": the page has characters that the system code page cannot "
                            "hold; import it with --no-files to keep it as it is");
        content = SystemToUtf16(ParseHtmlText("file://" + full.string(), html, "", &tags_, &sources,
                                              &urls, &locals, false, false));
    }

    TPghResPtr article =
        StoreNewArticle(actions_->GetLibrary().Get(), Category, name,
                        Utf8ToUtf16("file://" + full.string()), kImportedArticleIcon, content);
    if (!article) throw TCliError(shown + ": the library did not store the article");
    // When attaching fails, the article just stored is purged with its contents, so a failed
    // import leaves no article. A failed purge is swallowed so the first error is the one
    // reported.
    try {
        if (options_.WithFiles)
            AddReferencedFiles(article.Get(), full.parent_path(), sources, locals);
    } catch (const std::exception& e) {
        try {
            PurgeWithContents(actions_, article.Get());
        } catch (const std::exception&) {
            // What stays has no printed ID; a rebuild removes it.
        }
        throw TCliError(shown + ": " + e.what());
    }
    const std::int32_t id = article->GetID();
    // std::endl flushes, so each ID is out before any later error is written to Err.
    out_ << id << std::endl;
    return id;
}

void TPageImport::AddReferencedFiles(IPghBaseResource* Article, const fs::path& PageDir,
                                     const std::vector<std::string>& Sources,
                                     const std::vector<std::string>& Locals) {
    // Files that cannot be added only produce warnings on Err; the import of the page goes on.
    AddPageFilesAsAttachments(actions_->GetLibrary().Get(), Article, PageDir, Sources, Locals,
                              [this](const std::string& warning) {
                                  err_ << "pagehoard import: warning: " << warning << "\n";
                              });
}

int TPageImport::ImportTree(IPghBaseResource* Parent, const fs::path& Dir) {
    fs::path dir = Dir;
    // With a trailing separator, as in "pages/", the filename is empty, so the parent_path "pages"
    // is used and the category is named after the folder.
    if (dir.filename().empty()) dir = dir.parent_path();
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) throw TCliError(Dir.string() + ": not a folder");
    const fs::path absolute = fs::absolute(dir).lexically_normal();
    const std::u16string name =
        CheckedName(absolute.filename().string(), kMaxResourceName, "category name (folder)");

    std::vector<fs::path> files, folders;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir, ec)) {
        // Symbolic links are skipped, whether they point to files or to folders.
        if (entry.is_symlink(ec)) continue;
        if (entry.is_directory(ec))
            folders.push_back(entry.path());
        else if (entry.is_regular_file(ec) && IsPageFileName(entry.path()))
            files.push_back(entry.path());
    }
    if (ec) throw TCliError(Dir.string() + ": cannot read the folder");
    // Sorting makes the import order, and so the order of the printed IDs, follow the paths.
    std::sort(files.begin(), files.end());
    std::sort(folders.begin(), folders.end());
    // Folders without pages anywhere below them (picture folders of the pages) make no category.
    const auto holds_pages = [](const fs::path& folder) {
        std::error_code e;
        for (auto it = fs::recursive_directory_iterator(folder, e);
             it != fs::recursive_directory_iterator(); it.increment(e)) {
            if (e) return false;
            if (it->is_regular_file(e) && IsPageFileName(it->path())) return true;
        }
        return false;
    };
    // A folder with nothing to import returns 0 failures and creates no category.
    if (files.empty() && std::none_of(folders.begin(), folders.end(), holds_pages)) return 0;

    // An existing category with the same name under the parent is reused, so importing a folder
    // again adds to it.
    TPghResPtr category = Parent->GetSubResourceByName(kResTypeCategory, name);
    if (!category) {
        category = StoreWithRetries(actions_->GetLibrary().Get(),
                                    [&] { return actions_->AddNewCategory(Parent, name); });
        if (!category) throw TCliError(Dir.string() + ": cannot create its category");
    }
    int failed = 0;
    for (const fs::path& file : files) {
        try {
            ImportFile(category.Get(), file);
        } catch (const std::exception& e) {
            err_ << "pagehoard import: " << e.what() << "\n";
            ++failed;
        }
    }
    for (const fs::path& folder : folders) {
        // Subfolders without pages anywhere below them get no category and are skipped.
        if (!holds_pages(folder)) continue;
        try {
            failed += ImportTree(category.Get(), folder);
        } catch (const std::exception& e) {
            err_ << "pagehoard import: " << e.what() << "\n";
            ++failed;
        }
    }
    // The number of files that failed, in this folder and in every folder below it.
    return failed;
}

}  // namespace pgh::cli
