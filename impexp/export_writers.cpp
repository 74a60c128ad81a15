/*
 * Holds the export writers and the helpers they share. Library names arrive as UTF-16 and are
 * converted to the system code page, then made safe and unique within each target folder. MHT and
 * EML output streams a head, one part per attachment and a closing boundary through ExportArchive.
 * The HTML export saves attachments into a "_files" folder and rewrites the page's references to
 * point there. The folder export uses TFolderExport, which first counts categories to size its
 * progress and then recurses, appending listing entries. Each public writer catches exceptions and
 * ends through Finish.
 */
#include "impexp/export_writers.h"

#include <sys/stat.h>

#include <QString>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

#include "impexp/impexp_texts.h"
#include "platform/com/content_variants.h"
#include "platform/datetime/date_format.h"
#include "platform/text/code_page.h"
#include "runtime/services/file_names.h"
#include "runtime/services/file_types.h"
#include "runtime/services/mail_message.h"
#include "runtime/services/parse_html.h"
#include "runtime/services/url_names.h"

namespace pgh {

namespace fs = std::filesystem;
using namespace impexp_texts;

namespace {

constexpr const char* kCrLf = "\r\n";
// Counted in UTF-16 characters, where a surrogate pair counts as one; kMaxFileNameBytes is counted
// in bytes of the system code page.
constexpr std::size_t kMaxEntryName = 255;  // characters
constexpr std::size_t kMaxFileNameBytes = 200;

// A null reporter and an empty function are both skipped; the UTF-8 text is converted to the
// system code page before it is passed on.
void Report(const TExportProgress* progress, int percent, const char* utf8, bool finished = false) {
    if (progress && *progress) (*progress)(percent, Utf8ToSystem(utf8), finished);
}

// Always sends a final report at 100 with Finished set, then passes ok through so a writer can
// return it directly.
bool Finish(const TExportProgress* progress, bool ok, const char* done, const char* failed) {
    Report(progress, 100, ok ? done : failed, true);
    return ok;
}

std::string Name(IPghBaseResource* res) {
    return Utf16ToSystem(res->GetName());
}

std::string ArticleHtml(IPghBaseResource* article) {
    return Utf16ToSystem(article->GetContent().ToWide());
}

// Children are read by index up to GetResCount; null children are skipped, so the result can be
// shorter than that count.
std::vector<TPghResPtr> Children(IPghBaseResource* res, std::int32_t kind) {
    std::vector<TPghResPtr> out;
    for (std::int32_t i = 0, n = res->GetResCount(kind); i < n; ++i)
        if (TPghResPtr child = res->GetSubResourceByIndex(kind, i)) out.push_back(child);
    return out;
}

// Whether anything (a link too, followed or not) has that name.
bool NameTaken(const std::string& path) {
    // lstat does not follow links, so a dangling link still counts as taken and its name is never
    // reused.
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

std::string FoldCase(const std::string& name) {
    const std::u16string wide = SystemToUtf16(name);
    // The folded UTF-8 string is used only as a key in Used, so only comparisons between keys
    // matter.
    return QString::fromStdU16String(wide).toCaseFolded().toStdString();
}

// Base + Ext, else Base[n]Ext, free on disk and among Used (compared without regard to case,
// so the tree can be copied to file systems that ignore case). The name taken joins Used.
std::string UniqueIn(const std::string& folder, const std::string& base, const std::string& ext,
                     std::set<std::string>& used) {
    std::string name = base + ext;
    // For example, with base "Notes" and ext ".html", if "Notes.html" exists on disk the loop
    // tries "Notes[1].html", then "Notes[2].html"; Used also catches "notes.html" chosen earlier
    // in the same folder during this run.
    for (int n = 1; NameTaken(folder + name) || used.count(FoldCase(name)); ++n)
        name = base + "[" + std::to_string(n) + "]" + ext;
    used.insert(FoldCase(name));
    return name;
}

// Cuts the name back to Max bytes at a character boundary of the system code page.
std::string CutBytes(const std::string& name, std::size_t max) {
    if (name.size() <= max) return name;
    const unsigned cp = SystemCodePage();
    std::size_t end = 0;
    while (end < name.size()) {
        // max(1, ...) guarantees progress even when no length is reported; a two-byte character
        // starting at byte 199 with max 200 stops the cut at 199 instead of splitting the
        // character.
        const std::size_t len = std::max<std::size_t>(1, CharByteLength(cp, name, end));
        if (end + len > max) break;
        end += len;
    }
    return name.substr(0, end);
}

// The name of an attachment's file as the page's rewritten references name it: the last part
// of its stored name, made safe; empty when nothing of it is left.
std::string AttachmentFileName(const std::string& stored) {
    const std::string name = FormatCorrectFileName(GetUrlFileName(stored));
    // An empty name or one made only of dots yields empty, and the caller then skips that
    // attachment.
    if (name.empty() || name.find_first_not_of('.') == std::string::npos) return {};
    return name;
}

// An entry name for one header line: control characters (line breaks) become spaces, and
// it is cut to 255 characters.
std::string EntryName(const std::string& name) {
    std::u16string wide = SystemToUtf16(name);
    std::size_t chars = 0, end = 0;
    while (end < wide.size() && chars < kMaxEntryName) {
        // A high surrogate followed by another unit is taken as a pair and counted once; a lone
        // high surrogate at the end counts as one unit.
        end += (wide[end] >= 0xD800 && wide[end] <= 0xDBFF && end + 1 < wide.size()) ? 2 : 1;
        ++chars;
    }
    wide.resize(end);
    // Control characters include CR and LF, so the name stays one header line; this is done after
    // the cut.
    for (char16_t& c : wide)
        if (c < 0x20 || c == 0x7F) c = u' ';
    return Utf16ToSystem(wide);
}

std::string ReplaceExtension(const std::string& name, const std::string& ext) {
    // Only the last dot counts: "a.b.txt" with ".html" becomes "a.b.html", and a name without a
    // dot simply has ext appended.
    const std::size_t dot = name.find_last_of('.');
    return (dot == std::string::npos ? name : name.substr(0, dot)) + ext;
}

// Percent-escapes the characters that would end or change a relative address.
std::string AddressPart(const std::string& name) {
    // '%' is escaped too, so a name such as "50% off" becomes "50%25%20off" and is not read as an
    // existing escape; all other characters pass through unchanged.
    std::string out;
    for (char c : name) {
        switch (c) {
            case ' ':
                out += "%20";
                break;
            case '#':
                out += "%23";
                break;
            case '?':
                out += "%3F";
                break;
            case '%':
                out += "%25";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string MhtHead(const std::string& html, const std::string& charset) {
    const std::string boundary = kMhtBoundary;
    std::string t = "Content-Type: multipart/related;\r\n";
    t += " boundary=\"" + boundary + "\";\r\n";
    // The head declares the multipart/related archive; the page itself follows as the first part
    // in 8-bit text, with line ends normalized by TextAsLines.
    t += " type=\"text/html\"\r\n\r\n";
    t += "Comment: This file is created by pagehoard at " + DateTimeToText(Now()) + ".\r\n\r\n";
    t += "This is a multi-part message in MIME format.\r\n\r\n";
    t += "--" + boundary + kCrLf;
    t += "Content-Type: text/html; charset=" + charset + kCrLf;
    t += "Content-Transfer-Encoding: 8bit\r\n\r\n\r\n";
    t += TextAsLines(html);
    t += kCrLf;
    return t;
}

// One attachment's part. An attachment without content is written as an empty part: it is
// part of the page all the same, and leaving it out would fail the whole export.
std::string MhtPart(const TExportEntry& e) {
    // The leading CR LF ends the previous part's content before the boundary line.
    std::string t = kCrLf;
    t += std::string("--") + kMhtBoundary + kCrLf;
    t += "Content-Type: " + GetUrlMimeType(e.Name) + kCrLf;
    t += "Content-Transfer-Encoding: base64\r\n";
    t += "Content-Location: " + e.Name + kCrLf + kCrLf;
    t += Base64Lines(e.Content);
    t += kCrLf;
    return t;
}

std::string MhtEnd() {
    return std::string("--") + kMhtBoundary + "--" + kCrLf;
}

// Builds the archive text of an article and saves it (Prefix first): the MHT and EML exports.
bool ExportArchive(IPghBaseResource* article, const std::string& charset, const std::string& prefix,
                   const std::string& file_name, const TExportProgress* progress) {
    Report(progress, 0, kExpCollectArticle);
    try {
        // Written part by part as the attachments are read, so that the memory used and the
        // time per byte stay the same however large the article's files are in all.
        std::ofstream out(file_name, std::ios::binary | std::ios::trunc);
        // A file that cannot be opened fails the export before anything is written.
        if (!out) return false;
        out << prefix << MhtHead(ArticleHtml(article), charset);
        Report(progress, 5, kExpCollectAttachments);
        const std::vector<TPghResPtr> attachments = Children(article, kResTypeAttachment);
        // The page counts as one step, so the last attachment reports below 95; with 3 attachments
        // the reports are 5+90/4=27, 50 and 72.
        const int count = static_cast<int>(attachments.size()) + 1;
        for (std::size_t i = 0; i < attachments.size(); ++i) {
            IPghBaseResource* att = attachments[i].Get();
            out << MhtPart(
                {EntryName(Name(att)), VariantToBytes(att->GetContent()).value_or(std::string())});
            Report(progress, 5 + static_cast<int>(i + 1) * 90 / count, kExpAttachment);
        }
        out << MhtEnd();
        // Closing flushes the stream; checking fail afterwards also catches errors raised during
        // that flush.
        out.close();
        return !out.fail();
    } catch (const std::exception&) {
        return false;
    }
}

// Each instance serves one folder export: Count must run before Export so that total_ sizes the
// percentages. failed_ records failed articles or subfolders without stopping the rest of the
// tree.
class TFolderExport {
  public:
    TFolderExport(bool mht, std::string charset, const std::vector<std::string>& tags,
                  std::vector<TExportListEntry>* listing, const TExportProgress* progress)
        : mht_(mht),
          charset_(std::move(charset)),
          tags_(tags),
          listing_(listing),
          progress_(progress) {}

    // Counts the category itself and, recursively, every category below it.
    void Count(IPghBaseResource* category) {
        ++total_;
        for (const TPghResPtr& sub : Children(category, kResTypeCategory)) Count(sub.Get());
    }

    // Exports Category into Base (with its trailing "/"); false when its folder cannot be made.
    bool Export(IPghBaseResource* category, const std::string& name, const std::string& base,
                std::set<std::string>& used_in_base, std::string* created) {
        const std::string folder_name =
            UniqueIn(base, SafeExportFileName(FormatCorrectFileName(name)), "", used_in_base);
        const std::string folder = base + folder_name;
        std::error_code ec;
        // A folder that cannot be made returns false before anything for it is added to the
        // listing.
        if (!fs::create_directory(folder, ec)) return false;
        if (created) *created = folder;
        const std::string inside = folder + "/";
        if (listing_) {
            listing_->push_back({"", name});
            listing_->push_back({"<dir>", ""});
        }
        // Each folder has its own set of names, shared by its subfolders and its articles.
        std::set<std::string> used;
        for (const TPghResPtr& sub : Children(category, kResTypeCategory))
            if (!Export(sub.Get(), Name(sub.Get()), inside, used, nullptr)) failed_ = true;
        for (const TPghResPtr& article : Children(category, kResTypeArticle)) {
            const std::string article_name = Name(article.Get());
            std::string file = ReplaceExtension(
                SafeExportFileName(FormatCorrectFileName(article_name)), mht_ ? ".mht" : ".html");
            // ReplaceExtension always leaves a dot, so dot is valid here; it is 0 when the safe
            // name starts with a dot, for example ".abc" becomes ".html", whose stem is "_",
            // giving "_.html".
            const std::size_t dot = file.find_last_of('.');
            const std::string stem = dot == 0 ? "_" : file.substr(0, dot);
            const std::string path = inside + UniqueIn(inside, stem, file.substr(dot), used);
            // Articles get no progress reporter of their own, so only category percentages are
            // shown.
            const bool ok = mht_ ? ExportArticleToMht(article.Get(), charset_, path, nullptr)
                                 : ExportArticleToHtml(article.Get(), path, tags_, true, nullptr);
            if (!ok) failed_ = true;
            // The path is listed even when writing the article failed.
            if (listing_) listing_->push_back({path, article_name});
        }
        if (listing_) listing_->push_back({"</dir>", name});
        ++done_;
        // Up to 98, leaving 100 to Finish; with 4 categories the reports are 24, 49, 73 and 98.
        // Subcategories finish before their parent, so the percentage rises.
        Report(progress_, done_ * 98 / std::max(total_, 1), kExpCategory);
        return true;
    }

    bool failed() const { return failed_; }

  private:
    bool mht_;
    std::string charset_;
    const std::vector<std::string>& tags_;
    std::vector<TExportListEntry>* listing_;
    const TExportProgress* progress_;
    int total_ = 0;
    int done_ = 0;
    bool failed_ = false;
};

}  // namespace

bool SaveExportFile(const std::string& file_name, const std::string& bytes) {
    std::ofstream out(file_name, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return !out.fail();
}

std::string TextAsLines(const std::string& Text) {
    std::string out;
    // Reserves room for roughly one added CR per 32 bytes.
    out.reserve(Text.size() + Text.size() / 32);
    std::size_t start = 0;
    // For example, "a\rb\nc\r\n" becomes "a\r\nb\r\nc\r\n"; a final line break adds no extra empty
    // line, "a\n\nb" keeps its empty line, and empty text gives empty output.
    while (start < Text.size()) {
        std::size_t end = Text.find_first_of("\r\n", start);
        if (end == std::string::npos) end = Text.size();
        out.append(Text, start, end - start);
        out += kCrLf;
        if (end < Text.size() && Text[end] == '\r' && end + 1 < Text.size() &&
            Text[end + 1] == '\n')
            ++end;
        start = end + 1;
    }
    return out;
}

std::string SafeExportFileName(const std::string& Name) {
    std::string name = FormatCorrectFileName(Name);
    for (char& c : name)
        if ((static_cast<unsigned char>(c) < 0x20) || c == 0x7F) c = '_';
    name = CutBytes(name, kMaxFileNameBytes);
    // Applied after the cut: an empty name becomes "_" and ".." becomes "_..".
    if (name.find_first_not_of('.') == std::string::npos) name = "_" + name;
    return name;
}

std::vector<TExportEntry> ArticleExportEntries(IPghBaseResource* Article) {
    std::vector<TExportEntry> entries;
    // The article's HTML comes first, because BuildMhtText writes Entries[0] as the page.
    entries.push_back({EntryName(Name(Article)), ArticleHtml(Article)});
    for (const TPghResPtr& att : Children(Article, kResTypeAttachment))
        entries.push_back({EntryName(Name(att.Get())),
                           VariantToBytes(att->GetContent()).value_or(std::string())});
    return entries;
}

std::string BuildMhtText(const std::vector<TExportEntry>& Entries, const std::string& Charset) {
    if (Entries.empty()) return {};
    std::size_t size = 1024;
    // Only a capacity estimate: base64 grows content by 4/3, plus each name and about 256 bytes of
    // headers per part.
    for (const TExportEntry& e : Entries) size += e.Content.size() * 4 / 3 + e.Name.size() + 256;
    std::string t;
    t.reserve(size);
    t += MhtHead(Entries[0].Content, Charset);
    for (std::size_t i = 1; i < Entries.size(); ++i) t += MhtPart(Entries[i]);
    t += MhtEnd();
    return t;
}

bool ExportArticleToText(IPghBaseResource* Article, const std::string& FileName,
                         const TExportProgress* Progress) {
    Report(Progress, 0, kExpCollectArticle);
    bool ok = false;
    try {
        const std::string text = ParseHtmlText("", ArticleHtml(Article), "", nullptr, nullptr,
                                               nullptr, nullptr, true, false);
        ok = SaveExportFile(FileName, TextAsLines(text));
    } catch (const std::exception&) {
    }
    return Finish(Progress, ok, kExpTextDone, kExpTextFailed);
}

bool ExportArticleToHtml(IPghBaseResource* Article, const std::string& FileName,
                         const std::vector<std::string>& Tags, bool WithAttachments,
                         const TExportProgress* Progress) {
    Report(Progress, 5, kExpCollectArticle);
    bool ok = false;
    try {
        std::string html = ArticleHtml(Article);
        const std::vector<TPghResPtr> attachments =
            WithAttachments ? Children(Article, kResTypeAttachment) : std::vector<TPghResPtr>{};
        if (!attachments.empty()) {
            const fs::path target(FileName);
            // For example, "/out/My Page.html" puts attachments into "/out/My Page_files", and the
            // references become "My%20Page_files/name".
            const std::string files_name = target.stem().string() + "_files";
            const fs::path files = target.parent_path() / files_name;
            std::error_code ec;
            fs::create_directories(files, ec);
            // The error from create_directories is ignored; is_directory decides, and it also
            // accepts a folder that already exists.
            if (!fs::is_directory(files, ec))
                return Finish(Progress, false, kExpHtmlDone, kExpHtmlFailed);
            Report(Progress, 15, kExpAnalyseHtml);
            // The references point into the files folder relative to the page, so the page and
            // its folder can be moved together (and compiled into an e-book).
            html = ParseHtmlText("", html, AddressPart(files_name) + "/", &Tags, nullptr, nullptr,
                                 nullptr, false, false);
            Report(Progress, 20, kExpCollectAttachments);
            const int count = static_cast<int>(attachments.size());
            for (int i = 0; i < count; ++i) {
                try {
                    IPghBaseResource* att = attachments[std::size_t(i)].Get();
                    // Stored names come from anywhere: only the last part, made safe, is used.
                    const std::string name = AttachmentFileName(Name(att));
                    if (!name.empty())
                        SaveExportFile((files / name).string(),
                                       VariantToBytes(att->GetContent()).value_or(std::string()));
                } catch (const std::exception&) {
                    // One attachment that cannot be read or written does not stop the export.
                }
                // With 2 attachments the reports are 30 and 65.
                Report(Progress, 30 + i * 70 / count, kExpAttachment);
            }
        }
        // The page is written after its attachments; without attachments the HTML is saved
        // unchanged apart from line ends.
        ok = SaveExportFile(FileName, TextAsLines(html));
    } catch (const std::exception&) {
    }
    return Finish(Progress, ok, kExpHtmlDone, kExpHtmlFailed);
}

bool ExportArticleToMht(IPghBaseResource* Article, const std::string& Charset,
                        const std::string& FileName, const TExportProgress* Progress) {
    const bool ok = ExportArchive(Article, Charset, "", FileName, Progress);
    return Finish(Progress, ok, kExpMhtDone, kExpMhtFailed);
}

bool ExportArticleToEml(IPghBaseResource* Article, const std::string& Charset,
                        const std::string& Subject, const std::string& CopyTo,
                        const std::string& To, const std::string& FileName,
                        const TExportProgress* Progress) {
    // The header texts come from the user: a line break in them would start a header of its own.
    const auto one_line = [](std::string s) {
        for (char& c : s)
            if (c == '\r' || c == '\n') c = ' ';
        return s;
    };
    // To and Cc are quoted, while the subject is written as given.
    const std::string prefix = "To: \"" + one_line(To) + "\"\r\nCc: \"" + one_line(CopyTo) +
                               "\"\r\nSubject: " + one_line(Subject) + kCrLf;
    const bool ok = ExportArchive(Article, Charset, prefix, FileName, Progress);
    return Finish(Progress, ok, kExpEmlDone, kExpEmlFailed);
}

bool ExportCategoryToFolder(IPghBaseResource* Category, const std::string& Folder, bool Mht,
                            const std::string& Charset, std::vector<TExportListEntry>* Listing,
                            const std::vector<std::string>& Tags, const TExportProgress* Progress,
                            std::string* CreatedFolder) {
    Report(Progress, 2, kExpCollectCategories);
    bool ok = false;
    try {
        TPghResPtr category(Category);
        std::string name = Name(Category);
        // A library is replaced by its root category, but the listing and the folder keep the
        // library's name, which was read before the swap.
        if (Category->GetResType() == kResTypeLibrary) {
            ComPtr<IPghLibrary> library = category.Query<IPghLibrary>();
            category = TPghResPtr(library->GetRootCategory().Get());
        }
        TFolderExport run(Mht, Charset, Tags, Listing, Progress);
        run.Count(category.Get());
        std::string base = Folder;
        // A trailing '/' lets the folder and entry names be appended directly.
        if (base.empty() || base.back() != '/') base += '/';
        std::set<std::string> used;
        // Succeeds only when the top folder was made and nothing below it failed.
        ok = run.Export(category.Get(), name, base, used, CreatedFolder) && !run.failed();
    } catch (const std::exception&) {
    }
    return Finish(Progress, ok, kExpFolderDone, kExpFolderFailed);
}

}  // namespace pgh
