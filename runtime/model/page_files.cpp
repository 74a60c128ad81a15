/*
 * Turns a saved page on disk into library content. StoreNewArticle adds the article record.
 * FileBesidePage decides which of the page's references name files inside its folder, and
 * AddPageFilesAsAttachments reads each such file and stores it under its local name. Both stores
 * go through StoreWithRetries with a callable that may run more than once, so the records they
 * send are built once outside it.
 */
#include "runtime/model/page_files.h"

#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

#include "platform/com/bstr.h"
#include "platform/com/content_variants.h"
#include "platform/datetime/date_time.h"
#include "platform/text/code_page.h"
#include "runtime/model/new_records.h"
#include "runtime/model/store_retry.h"

namespace pgh {

namespace fs = std::filesystem;

namespace {

// The value of one hex digit of either case, or -1 so the caller can leave a '%' undecoded.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string ReadFileBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error(file.string() + ": cannot read the file");
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad()) throw std::runtime_error(file.string() + ": cannot read the file");
    return bytes.str();
}

}  // namespace

TPghResPtr StoreNewArticle(IPghLibrary* Library, IPghBaseResource* Category,
                           std::u16string_view Name, std::u16string_view OriginalUrl,
                           std::int32_t IconID, const std::u16string& Content) {
    // The record is built once and captured by reference, so every retry sends the same record and
    // times.
    const TNewArticleRecord record(Category->GetID(), Name, OriginalUrl, IconID);
    ComPtr<IPghCategory> category = TPghResPtr(Category).Query<IPghCategory>();
    return StoreWithRetries(Library,
                            [&] { return category->AddNewArticle(record.Info(), Content); });
}

std::u16string DecodePageText(const std::string& Bytes) {
    std::u16string text = Utf8ToUtf16(Bytes);
    // A round trip that gives back exactly the same bytes shows they were UTF-8; otherwise the
    // system code page is used.
    if (Utf16ToUtf8(text) == Bytes) return text;
    return SystemToUtf16(Bytes);
}

std::optional<fs::path> FileBesidePage(const fs::path& PageDir, const std::string& Reference) {
    // Query and fragment are cut first: "page_files/b.css?v=2" becomes "page_files/b.css".
    std::string ref = Reference.substr(0, Reference.find_first_of("?#"));
    if (ref.empty() || ref[0] == '/' || ref[0] == '\\') return std::nullopt;
    // Any scheme ("http:", "data:", "javascript:") before the first slash makes it no file.
    const std::size_t colon = ref.find(':');
    if (colon != std::string::npos && colon < ref.find('/')) return std::nullopt;
    std::string decoded;
    for (std::size_t i = 0; i < ref.size(); ++i) {
        // An escape needs two hex digits after it: "a%20b.gif" becomes "a b.gif", while "%zz" and
        // a '%' among the last two characters stay literal.
        if (ref[i] == '%' && i + 2 < ref.size() + 0 && HexValue(ref[i + 1]) >= 0 &&
            HexValue(ref[i + 2]) >= 0) {
            decoded += static_cast<char>(HexValue(ref[i + 1]) * 16 + HexValue(ref[i + 2]));
            i += 2;
        } else {
            decoded += ref[i];
        }
    }
    std::error_code ec;
    const fs::path dir = fs::weakly_canonical(PageDir, ec);
    if (ec) return std::nullopt;
    const fs::path file = fs::weakly_canonical(dir / decoded, ec);
    if (ec) return std::nullopt;
    // Both paths are canonical, so ".." and links are resolved before this test; the trailing
    // slash keeps a sibling folder such as "pages2" from matching "pages".
    const std::string prefix = dir.string() + "/";
    if (file.string().rfind(prefix, 0) != 0) return std::nullopt;
    if (!fs::is_regular_file(file, ec)) return std::nullopt;
    return file;
}

void AddPageFilesAsAttachments(IPghLibrary* Library, IPghBaseResource* Article,
                               const fs::path& PageDir, const std::vector<std::string>& Sources,
                               const std::vector<std::string>& Locals,
                               const std::function<void(const std::string&)>& Warn) {
    ComPtr<IPghArticle> article = TPghResPtr(Article).Query<IPghArticle>();
    std::map<std::string, fs::path> added;  // local name -> the file stored under it
    // Only as many pairs as the shorter list holds are used.
    for (std::size_t i = 0; i < Sources.size() && i < Locals.size(); ++i) {
        std::optional<fs::path> file = FileBesidePage(PageDir, SystemToUtf8(Sources[i]));
        if (!file) continue;
        const std::string& local = Locals[i];
        auto known = added.find(local);
        if (known != added.end()) {
            // The same name for the same file is skipped silently; only a different file earns the
            // warning.
            if (known->second != *file && Warn)
                Warn(file->string() + " has the same name \"" + SystemToUtf8(local) + "\" as " +
                     known->second.string() + "; only the first is kept");
            continue;
        }
        // The limit counts bytes of the name in the system code page and is checked before the
        // file is read.
        if (local.size() > kMaxPageFileName)
            throw std::runtime_error("the file name \"" + SystemToUtf8(local) +
                                     "\" is too long for an attachment (at most 100 bytes)");
        const std::u16string wide_name = SystemToUtf16(local);
        const TNewAttachmentRecord record(Article->GetID(), wide_name, true);
        const std::string bytes = ReadFileBytes(*file);
        const Variant content = BytesToVariant(bytes);
        // Names are unique within the page here, so an attachment not stored was not refused
        // for its name by us. Under another process's lock the service can report a failure for
        // a row it did store: such a row is taken when it holds the file's bytes, and deleted
        // and stored again when it does not.
        const auto add = [&]() -> TPghResPtr {
            if (TPghResPtr stored = article->AddAttachment(record.Info(), content)) return stored;
            Article->Reload();
            TPghResPtr stored = Article->GetSubResourceByName(kResTypeAttachment, wide_name);
            if (!stored) return nullptr;
            if (VariantToBytes(stored->GetContent()) == bytes) return stored;
            article->DeleteAttachment(stored.Query<IPghAttachment>().Get());
            return nullptr;
        };
        if (!StoreWithRetries(Library, add))
            throw std::runtime_error(file->string() + ": the library did not store the attachment");
        added.emplace(local, *file);
    }
}

}  // namespace pgh
