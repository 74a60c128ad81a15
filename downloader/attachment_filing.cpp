#include "downloader/attachment_filing.h"

#include "dataservice/interface/data_provider_server.h"
#include "platform/com/activation.h"
#include "platform/com/bstr.h"
#include "platform/com/content_variants.h"
#include "platform/com/error_info.h"
#include "platform/datetime/date_time.h"
#include "platform/text/code_page.h"
#include "runtime/model/library.h"
#include "runtime/model/new_records.h"
#include "runtime/model/store_retry.h"

namespace pgh::downloader {

namespace {

constexpr int kMaxNumberedNames = 100;

}  // namespace

std::u16string NumberedName(const std::u16string& Name, int N) {
    const std::size_t dot = Name.rfind(u'.');
    const std::u16string base =
        dot == std::u16string::npos || dot == 0 ? Name : Name.substr(0, dot);
    const std::u16string ext = base.size() == Name.size() ? std::u16string() : Name.substr(dot);
    return base + u"[" + Utf8ToUtf16(std::to_string(N)) + u"]" + ext;
}

std::u16string FileAttachment(IPghLibrary* Library, std::int32_t ArticleID,
                              const std::u16string& Name, const std::string& Bytes,
                              const std::u16string& Comment) {
    TPghResPtr found = Library->GetResByID(kResTypeArticle, ArticleID);
    ComPtr<IPghArticle> article = found ? found.Query<IPghArticle>() : ComPtr<IPghArticle>();
    if (!article)
        throw TFilingError("the article " + std::to_string(ArticleID) + " no longer exists");
    if (Name.empty()) throw TFilingError("the file has no name");
    // The article's attachments as this library object read them: a library object opened after
    // a crash reads them afresh, so a file filed before the crash is found; one added meanwhile
    // by another process is found through the failed add below. (Reading them again for every
    // file costs more than the filing itself.)
    const Variant content = BytesToVariant(Bytes);
    for (int n = 0; n <= kMaxNumberedNames; ++n) {
        const std::u16string name = n == 0 ? Name : NumberedName(Name, n);
        if (Utf16ToSystem(name).size() > kMaxAttachmentNameBytes)
            throw TFilingError("the file name \"" + Utf16ToUtf8(name) +
                               "\" is too long for an attachment (at most 100 bytes)");
        if (TPghResPtr existing = found->GetSubResourceByName(kResTypeAttachment, name)) {
            if (VariantToBytes(existing->GetContent()) == Bytes) return name;
            continue;
        }
        const TNewAttachmentRecord record(ArticleID, name, true, Comment);
        // Under another process's lock the service may report a failure for a row it stored:
        // a row of this name with these bytes is then ours.
        const auto add = [&]() -> TPghResPtr {
            if (TPghResPtr added = article->AddAttachment(record.Info(), content)) return added;
            SetErrorInfo(0, nullptr);
            found->Reload();
            TPghResPtr stored = found->GetSubResourceByName(kResTypeAttachment, name);
            if (stored && VariantToBytes(stored->GetContent()) == Bytes) return stored;
            return nullptr;
        };
        if (!StoreWithRetries(Library, add))
            throw TFilingError("the library did not store the attachment \"" + Utf16ToUtf8(name) +
                               "\"");
        return name;
    }
    throw TFilingError("no free attachment name for \"" + Utf16ToUtf8(Name) + "\"");
}

ComPtr<IPghLibrary> OpenLibraryForFiling(const std::string& Path) {
    ComPtr<IPghDataProviderServer> service;
    if (FAILED(CoCreateInstance(CLASS_PghDataProviderServer, CLSCTX_INPROC_SERVER, &service))) {
        SetErrorInfo(0, nullptr);
        throw TFilingError("the library data service is not available");
    }
    VARIANT_BOOL connected = VARIANT_FALSE;
    const HRESULT hr = service->Connect(Bstr(Utf8ToUtf16(Path)).Get(), VARIANT_FALSE, &connected);
    if (FAILED(hr) || connected == VARIANT_FALSE) {
        SetErrorInfo(0, nullptr);
        throw TFilingError("cannot open the library " + Path);
    }
    return ComPtr<IPghLibrary>(MakeComObject<TPghLibrary>(service.Get(), nullptr));
}

}  // namespace pgh::downloader
