#pragma once
// The export writers: one article as a plain text file, an HTML file with a folder of its files,
// a web archive (MHT, MIME multipart/related) or a message file (EML); a category as a folder
// tree of HTML or MHT files. They need no widgets, so the wizard, the command-line tool and the
// tests call them alike.
//
// File and folder names, texts and charsets are 8-bit strings in the system code page. Every
// writer reports through an optional progress reporter and returns whether it succeeded; no
// writer throws (a failure of the library while reading is a failed export).
//
// Names taken from a library are never trusted as paths: every file and folder a writer makes
// lies inside the file's folder or the folder it was given.
//
// Thread: the user-interface thread.

#include <functional>
#include <string>
#include <vector>

#include "runtime/model/resource_interfaces.h"

namespace pgh {

// Percent 0..100, the status text and whether the export has finished.
using TExportProgress = std::function<void(int Percent, const std::string& Text, bool Finished)>;

// One part of a web archive: a name of at most 255 characters and its bytes.
struct TExportEntry {
    std::string Name;
    std::string Content;
};

// One line of the listing a folder export makes for the e-book: a category is an entry with an
// empty Text and its name followed by "<dir>", an article the full path of its written file and
// its name, the end of a category "</dir>" with the category's name.
struct TExportListEntry {
    std::string Text;
    std::string Name;
};

inline constexpr const char* kMhtBoundary = "===Create by Pagehoard===";

bool ExportArticleToText(IPghBaseResource* Article, const std::string& FileName,
                         const TExportProgress* Progress);
// Attachments go into "<name without extension>_files" beside FileName, and the references of
// the tags in Tags point there, relative to the page.
bool ExportArticleToHtml(IPghBaseResource* Article, const std::string& FileName,
                         const std::vector<std::string>& Tags, bool WithAttachments,
                         const TExportProgress* Progress);
bool ExportArticleToMht(IPghBaseResource* Article, const std::string& Charset,
                        const std::string& FileName, const TExportProgress* Progress);
bool ExportArticleToEml(IPghBaseResource* Article, const std::string& Charset,
                        const std::string& Subject, const std::string& CopyTo,
                        const std::string& To, const std::string& FileName,
                        const TExportProgress* Progress);
// Category may also be a library (its top level is exported under the library's name).
// CreatedFolder receives the folder made for Category (no trailing separator), Listing (when
// given) the e-book's listing.
bool ExportCategoryToFolder(IPghBaseResource* Category, const std::string& Folder, bool Mht,
                            const std::string& Charset, std::vector<TExportListEntry>* Listing,
                            const std::vector<std::string>& Tags, const TExportProgress* Progress,
                            std::string* CreatedFolder = nullptr);

// The entries of an article: the article's name and HTML first, then each attachment in order.
std::vector<TExportEntry> ArticleExportEntries(IPghBaseResource* Article);
// The web archive text of Entries (first the page, then its files); CR LF line ends.
std::string BuildMhtText(const std::vector<TExportEntry>& Entries, const std::string& Charset);

// A name from a library made safe for one file or folder name: no separators, no characters
// that file names cannot hold, not empty, never "." or "..", at most 200 bytes.
std::string SafeExportFileName(const std::string& Name);
// Writes Bytes as the whole file; false when it cannot be written.
bool SaveExportFile(const std::string& FileName, const std::string& Bytes);
// Text cut into lines at CR LF, LF or CR, each ended by CR LF.
std::string TextAsLines(const std::string& Text);

}  // namespace pgh
