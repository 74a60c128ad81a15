// pagehoard export: an article as a text, HTML, MHT or EML file, a category as a folder tree or
// an e-book, with the import/export wizard's writers.
#include <filesystem>
#include <ostream>

#include "impexp/chm_export.h"
#include "impexp/export_writers.h"
#include "platform/com/bstr.h"
#include "platform/text/code_page.h"
#include "runtime/services/charset_list.h"
#include "tools/pagehoard/cli_commands.h"
#include "tools/pagehoard/cli_error.h"
#include "tools/pagehoard/cli_library.h"
#include "tools/pagehoard/cli_settings.h"
#include "tools/pagehoard/rebuild_progress.h"

namespace pgh::cli {

namespace {

// A charset goes into a header line of the file: a name of the list, a code page number of the
// list, or a plain token.
std::string CharsetArgument(const std::optional<std::string>& given) {
    // The charset list is read on each call. With no --charset, the list's default entry gives the
    // charset, and "utf-8" is used when DefaultCharsetIndex finds none (a negative index).
    const std::vector<TCharsetItem> items = GetCharsetList();
    if (!given) {
        const int index = DefaultCharsetIndex(items);
        return index < 0 ? "utf-8" : items[std::size_t(index)].BodyCharset;
    }
    // A name or code page number that FindCharset matches is replaced by that entry's BodyCharset,
    // so the file gets the list's own spelling rather than the text as typed.
    const int found = FindCharset(items, *given);
    if (found >= 0) return items[std::size_t(found)].BodyCharset;
    // Unknown text is passed through only as a non-empty token of ASCII letters, digits and
    // "-_.:", because it lands in a header line. For example "x-custom" passes, while "utf 8"
    // (blank) or an empty value is refused.
    if (given->empty() ||
        given->find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                 "0123456789-_.:") != std::string::npos)
        throw UsageError("--charset needs a charset name such as utf-8 or gb2312");
    return *given;
}

}  // namespace

// Positional[0] is the library and Positional[1] the resource. Format and -o are checked before
// the library is opened, so a usage error never opens the file.
int CmdExport(const TCliArgs& A, TCliIo& Io) {
    const std::string format = A.Value("--format").value_or("");
    const auto out = A.Value("-o");
    if (!out || out->empty()) throw UsageError("-o names the file or folder to write");
    const bool article_format =
        format == "text" || format == "html" || format == "mht" || format == "eml";
    // The formats split in two: text, html, mht and eml write one article, while folder and chm
    // write a category.
    if (!article_format && format != "folder" && format != "chm")
        throw UsageError("--format is one of text, html, mht, eml, folder, chm");
    // --mht only chooses MHT pages inside a folder export.
    if (A.Has("--mht") && format != "folder") throw UsageError("--mht goes with --format folder");

    TCliLibrary lib(A.Positional[0], TAccess::kRead);
    // Article formats resolve any resource and check its type afterwards. Category formats go
    // through ResolveCategory.
    TPghResPtr res =
        article_format ? lib.Resolve(A.Positional[1]) : lib.ResolveCategory(A.Positional[1]);
    if (article_format && res->GetResType() != kResTypeArticle)
        throw TCliError(A.Positional[1] + ": not an article");
    if (!article_format && res->GetResType() == kResTypeRecycleBin)
        throw TCliError("the recycle bin is not exported");

    // The writers take the target path in the system code page.
    const std::string target = Utf8ToSystem(*out);
    ComPtr<TRebuildProgress> bar;
    // The bar is drawn only when stderr is a terminal; the progress text is kept either way.
    if (Io.ErrIsTerminal) bar = MakeComObject<TRebuildProgress>(Io.Err, true);
    std::string last_text;
    // Each progress step overwrites last_text, so after a failed writer the text of its last step
    // becomes the error message. The third argument is ignored.
    const TExportProgress progress = [&](int percent, const std::string& text, bool) {
        last_text = text;
        if (bar) bar->ShowRebuildProgress(Bstr(SystemToUtf16(text)).Get(), percent, nullptr);
    };
    // --title is used only for the eml subject and the chm title; when it is empty, the resource's
    // own name is used.
    const std::string title = Utf8ToSystem(A.Value("--title").value_or(""));
    bool ok = false;
    if (format == "text") {
        ok = ExportArticleToText(res.Get(), target, &progress);
    } else if (format == "html") {
        ok = ExportArticleToHtml(res.Get(), target, HtmlTagsSetting(), !A.Has("--no-files"),
                                 &progress);
    } else if (format == "mht") {
        ok =
            ExportArticleToMht(res.Get(), CharsetArgument(A.Value("--charset")), target, &progress);
    } else if (format == "eml") {
        const std::string subject = title.empty() ? Utf16ToSystem(res->GetName()) : title;
        ok = ExportArticleToEml(res.Get(), CharsetArgument(A.Value("--charset")), subject, "", "",
                                target, &progress);
    } else if (format == "folder") {
        // Errors from create_directories are ignored. The is_directory check decides, so an
        // existing folder passes and a plain file at that path is refused.
        std::error_code ec;
        std::filesystem::create_directories(target, ec);
        if (!std::filesystem::is_directory(target, ec))
            throw TCliError(*out + ": cannot create the folder");
        ok = ExportCategoryToFolder(res.Get(), target, A.Has("--mht"),
                                    CharsetArgument(A.Value("--charset")), nullptr,
                                    HtmlTagsSetting(), &progress);
    } else {
        TChmExportOptions options;
        options.Title = title.empty() ? Utf16ToSystem(res->GetName()) : title;
        const std::vector<std::string> languages = ChmLanguageList();
        // The language is the ChmLanguageList entry chosen by DefaultChmLanguageIndex.
        options.Language = languages[std::size_t(DefaultChmLanguageIndex(languages))];
        options.Tags = HtmlTagsSetting();
        std::string errors;
        ok = ExportCategoryToChm(res.Get(), target, options, &progress, {}, &errors);
        // On failure, the CHM writer's own error text is appended below the last progress text.
        if (!ok && !errors.empty()) last_text += "\n" + errors;
    }
    // The bar is closed before any error is thrown, so the message is not written into the bar's
    // line.
    if (bar) bar->Finish();
    // last_text is system-code-page text, the same text the progress callback converts with
    // SystemToUtf16, so it is converted to UTF-8 for the terminal.
    if (!ok) throw TCliError(SystemToUtf8(last_text));
    return 0;
}

}  // namespace pgh::cli
