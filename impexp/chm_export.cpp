/*
 * Builds a compiled help e-book from a category. ExportCategoryToChm exports the pages into a
 * fresh private work folder and gets a listing back. It then writes the contents (.hhc), index
 * (.hhk) and project (.hhp) files, whose [FILES] section lists every exported file. It compiles
 * the project through the given callback or the built-in compiler, copies the result over the
 * target, removes the work folder and reports progress at fixed percentages. In the listing,
 * "<dir>" and "</dir>" entries bracket nested levels, and every other entry pairs a display name
 * with a page path.
 */
#include "impexp/chm_export.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "impexp/impexp_texts.h"
#include "platform/text/code_page.h"
#include "runtime/services/file_names.h"
#include "runtime/services/program_begin.h"

namespace pgh {

namespace fs = std::filesystem;
using namespace impexp_texts;

namespace {

struct TLanguage {
    unsigned Id;
    const char* Name;
    const char* Locale;  // the POSIX locale prefix that selects it by default
};

// The first entry whose Locale prefixes the user's locale wins, so order matters; a bare "en"
// matches neither English entry.
constexpr TLanguage kLanguages[] = {
    {0x804, "Chinese (PRC)", "zh_CN"},
    {0x404, "Chinese (Taiwan)", "zh_TW"},
    {0xc04, "Chinese (Hong Kong S.A.R.)", "zh_HK"},
    {0x409, "English (United States)", "en_US"},
    {0x809, "English (United Kingdom)", "en_GB"},
    {0x407, "German (Germany)", "de"},
    {0x40c, "French (France)", "fr"},
    {0x411, "Japanese (Japan)", "ja"},
    {0x412, "Korean (Korea)", "ko"},
    {0x419, "Russian (Russia)", "ru"},
    {0x40a, "Spanish (Spain)", "es"},
    {0x410, "Italian (Italy)", "it"},
};

// Does nothing when there is no callback or it is empty; the text is converted from UTF-8 to the
// system encoding first.
void Report(const TExportProgress* progress, int percent, const char* utf8, bool done = false) {
    if (progress && *progress) (*progress)(percent, Utf8ToSystem(utf8), done);
}

// Opening lines shared by the contents and index files, CR LF throughout.
constexpr const char* kHeaderLines =
    "<!DOCTYPE HTML PUBLIC \"-//IETF//DTD HTML//EN\">\r\n"
    "<HTML>\r\n"
    "<HEAD>\r\n"
    "<meta name=\"GENERATOR\" content=\"Velmsoft&reg; Pagehoard 2.0\">\r\n"
    "<!-- Sitemap 1.0 -->\r\n"
    "</HEAD><BODY>\r\n";

// A name inside a quoted attribute value.
std::string AttributeText(const std::string& text) {
    // Escapes the double quote and the angle brackets only; a"b becomes a&quot;b.
    std::string out;
    for (char c : text) {
        switch (c) {
            case '"':
                out += "&quot;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string Relative(const std::string& path, const std::string& folder) {
    // Strips folder only as a leading prefix: "/tmp/chm-ab12/x/p.html" with "/tmp/chm-ab12/" gives
    // "x/p.html"; other paths, and any path with an empty folder, stay unchanged.
    if (!folder.empty() && path.rfind(folder, 0) == 0) return path.substr(folder.size());
    return path;
}

std::string TreePart(const std::vector<TExportListEntry>& listing, const std::string& folder) {
    std::string t = "<UL>\r\n";
    for (const TExportListEntry& e : listing) {
        // The listing's markers become nested lists; an entry with an empty Text gets a name but
        // no Local page.
        if (e.Text == "<dir>") {
            t += "<UL>\r\n";
        } else if (e.Text == "</dir>") {
            t += "</UL>\r\n";
        } else {
            t += "<LI><OBJECT type=\"text/sitemap\">\r\n";
            t += "<param name=\"Name\" value=\"" + AttributeText(e.Name) + "\">\r\n";
            if (!e.Text.empty())
                t += "<param name=\"Local\" value=\"" + AttributeText(Relative(e.Text, folder)) +
                     "\">\r\n";
            t += "</OBJECT>\r\n";
        }
    }
    t += "</BODY></HTML>\r\n";
    return t;
}

// A new folder of our own inside the private temporary folder; empty when none can be made.
std::string MakeWorkFolder() {
    const std::string temp = GetTempDirectory();
    if (temp.empty()) return {};
    std::string pattern = temp + "chm-XXXXXX";
    // mkdtemp replaces XXXXXX with a unique suffix and creates the folder, failing rather than
    // reusing one; the trailing slash lets callers append file names directly.
    if (!mkdtemp(pattern.data())) return {};
    return pattern + "/";
}

}  // namespace

std::string ChmErrorLines(const std::vector<std::string>& Lines) {
    std::vector<std::string> taken;
    // Walks backward to take the last five non-blank lines, and the second loop restores their
    // order: for a, "", b, c, d, e, f the result is b to f, each ending in CR LF.
    for (auto it = Lines.rbegin(); it != Lines.rend() && taken.size() < 5; ++it) {
        if (it->find_first_not_of(" \t\r\n") == std::string::npos) continue;
        taken.push_back(*it);
    }
    std::string out;
    for (auto it = taken.rbegin(); it != taken.rend(); ++it) out += *it + "\r\n";
    return out;
}

bool CompileChmProject(const std::string& ProjectFile, std::string* ErrorLines,
                       const THhaCallback& OnLine) {
    std::vector<std::string> lines;
    const bool ok = HHA_CompileHHP(
        ProjectFile.c_str(),
        [&](const char* text) {
            lines.emplace_back(text);
            if (OnLine) OnLine(text);
        },
        {}, 0);
    // Filled whether compiling succeeded or not.
    if (ErrorLines) *ErrorLines = ChmErrorLines(lines);
    return ok;
}

std::string ChmDefaultTopic(const std::vector<TExportListEntry>& Listing,
                            const std::string& ProjectFolder) {
    // Picks the first entry that names a page, skipping markers and entries without one; empty
    // when there is none.
    for (const TExportListEntry& e : Listing)
        if (!e.Text.empty() && e.Text != "<dir>" && e.Text != "</dir>")
            return Relative(e.Text, ProjectFolder);
    return {};
}

std::string ChmContentsText(const std::vector<TExportListEntry>& Listing,
                            const std::string& ProjectFolder) {
    // Only the contents file carries the site-properties object; the index has just the shared
    // header and tree.
    return std::string(kHeaderLines) +
           "<OBJECT type=\"text/site properties\">\r\n"
           "<param name=\"ImageType\" value=\"Folder\">\r\n"
           "</OBJECT>\r\n" +
           TreePart(Listing, ProjectFolder);
}

std::string ChmIndexText(const std::vector<TExportListEntry>& Listing,
                         const std::string& ProjectFolder) {
    return kHeaderLines + TreePart(Listing, ProjectFolder);
}

std::string ChmProjectText(const std::string& BaseName, const std::string& DefaultTopic,
                           const TChmExportOptions& Options) {
    // For base "book" this names book.chm, book.hhc and book.hhk; the closing blank line separates
    // the options from the [FILES] section appended after them.
    std::string t = "[OPTIONS]\r\nCompatibility=1.1 or later\r\n";
    t += "Compiled file=" + BaseName + ".chm\r\n";
    t += "Contents file=" + BaseName + ".hhc\r\n";
    t += "Default topic=" + DefaultTopic + "\r\n";
    t += "Display compile progress=Yes\r\nEnhanced decompilation=Yes\r\n";
    if (Options.FullText) t += "Full-text search=Yes\r\n";
    t += "Index file=" + BaseName + ".hhk\r\n";
    t += "Language=" + Options.Language + "\r\n";
    t += "Title=" + Options.Title + "\r\n\r\n";
    return t;
}

std::string ChmFilesSection(const std::vector<std::string>& Files) {
    std::string t = "[FILES]\r\n";
    for (const std::string& f : Files) t += f + "\r\n";
    return t;
}

std::vector<std::string> ChmLanguageList() {
    std::vector<std::string> out;
    for (const TLanguage& l : kLanguages) {
        char id[16];
        // Ids print as lowercase hex without padding, as in "0x804 Chinese (PRC)" or "0xc04
        // Chinese (Hong Kong S.A.R.)".
        std::snprintf(id, sizeof id, "0x%x", l.Id);
        out.push_back(std::string(id) + " " + l.Name);
    }
    return out;
}

int DefaultChmLanguageIndex(const std::vector<std::string>& Languages) {
    // The system's default language follows the user's locale; a system that names none is a
    // Chinese (PRC) one, as the suite's own installations are.
    std::string locale;
    // The first non-empty of LC_ALL, LC_MESSAGES and LANG, in that order, names the locale.
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(var);
        if (v && *v) {
            locale = v;
            break;
        }
    }
    // With LANG=fr_FR.UTF-8 this becomes 0x40c; "C" or no locale at all keeps 0x804.
    unsigned id = 0x804;
    for (const TLanguage& l : kLanguages)
        if (!locale.empty() && locale.rfind(l.Locale, 0) == 0) {
            id = l.Id;
            break;
        }
    char prefix[16];
    // The trailing space stops an id from matching a longer one that starts with the same digits;
    // against ChmLanguageList's output, 0x40c finds index 6.
    std::snprintf(prefix, sizeof prefix, "0x%x ", id);
    for (std::size_t i = 0; i < Languages.size(); ++i)
        if (Languages[i].rfind(prefix, 0) == 0) return static_cast<int>(i);
    // A list without the id falls back to its first entry, and an empty list gives -1.
    return Languages.empty() ? -1 : 0;
}

bool ExportCategoryToChm(IPghBaseResource* Category, const std::string& Target,
                         const TChmExportOptions& Options, const TExportProgress* Progress,
                         const TChmCompile& Compile, std::string* ErrorLines) {
    Report(Progress, 2, kExpCollectCategories);
    const std::string work = MakeWorkFolder();
    if (work.empty()) {
        Report(Progress, 100, kChmFailed, true);
        return false;
    }
    std::vector<TExportListEntry> listing;
    std::string top;
    // Fills listing with the tree entries and top with the directory that the [FILES] list is
    // gathered from.
    ExportCategoryToFolder(Category, work, false, "", &listing, Options.Tags, Progress, &top);
    Report(Progress, 75, kChmPrepare);
    Report(Progress, 79, kChmTempFiles);
    const std::u16string exe_folder = Global_ExeFilePath;
    const std::string advert = Utf16ToSystem(exe_folder) + "PghAdv.html";
    std::error_code ec;
    // If the executable's folder holds PghAdv.html, it is copied in and put first, which makes it
    // the default topic and the first contents entry.
    if (!exe_folder.empty() && fs::is_regular_file(advert, ec) &&
        fs::copy_file(advert, work + "PghAdv.html", ec))
        listing.insert(listing.begin(), {work + "PghAdv.html", "Pagehoard"});

    // A target of "/home/u/book.chm" gives "book" as the name of every generated file.
    const std::string base = fs::path(Target).stem().string();
    const std::string project = work + base + ".hhp";
    SaveExportFile(work + base + ".hhc", ChmContentsText(listing, work));
    SaveExportFile(work + base + ".hhk", ChmIndexText(listing, work));
    std::vector<std::string> files;
    if (!top.empty()) {
        // Walks top recursively and stops at the first error, listing files relative to the work
        // folder; sorting keeps [FILES] independent of directory order.
        for (auto it = fs::recursive_directory_iterator(top, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
            if (it->is_regular_file(ec)) files.push_back(Relative(it->path().string(), work));
        std::sort(files.begin(), files.end());
    }
    SaveExportFile(project, ChmProjectText(base, ChmDefaultTopic(listing, work), Options) +
                                ChmFilesSection(files));
    Report(Progress, 85, kChmMaking);

    std::string errors;
    // A supplied Compile replaces the built-in compiler.
    bool ok = Compile ? Compile(project, &errors) : CompileChmProject(project, &errors);
    // The e-book replaces the target only once it has been built.
    if (ok) {
        fs::copy_file(work + base + ".chm", Target, fs::copy_options::overwrite_existing, ec);
        // A failed copy fails the whole export.
        ok = !ec;
    }
    // Error lines are handed back only on failure.
    if (ErrorLines) *ErrorLines = ok ? std::string() : errors;
    for (const char* ext : {".hhc", ".hhk", ".hhp"}) fs::remove(work + base + ext, ec);
    Report(Progress, 99, kChmDeleting);
    // The trailing slash is dropped so that the work folder itself is what gets deleted.
    WinDeleteDirectory(work.substr(0, work.size() - 1), Utf8ToSystem(kChmDeletingTitle));
    Report(Progress, 100, ok ? kChmDone : kChmFailed, true);
    return ok;
}

}  // namespace pgh
