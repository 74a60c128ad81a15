/*
 * Serves pagehoard: addresses to Qt WebEngine from the libraries currently listed, and limits what
 * pages at those addresses may load from elsewhere. RegisterPagehoardScheme declares the scheme
 * with host syntax. InstallPagehoardScheme attaches a handler and a request interceptor to a
 * profile once. A request's host selects a library from the process-wide list that
 * AddSchemeLibrary and RemoveSchemeLibrary maintain. ResolvePagehoardUrl then rebuilds the
 * library's own address and returns the resource either as HTML in the system code page or as raw
 * bytes with a content type.
 */
#include "runtime/browser/pagehoard_scheme.h"

#include <QBuffer>
#include <QImageReader>
#include <QUrl>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <memory>

#include "platform/com/content_variants.h"
#include "platform/text/code_page.h"
#include "runtime/model/collection_interfaces.h"
#include "runtime/model/resource_url.h"
#include "runtime/services/mime_database.h"
#include "runtime/services/registry_values.h"
#include "runtime/services/settings_tree.h"

namespace pgh {

namespace {

// A function-local static built on first use; each ComPtr holds its library referenced until
// RemoveSchemeLibrary erases it.
std::vector<ComPtr<IPghLibrary>>& SchemeLibraries() {
    static std::vector<ComPtr<IPghLibrary>> libraries;
    return libraries;
}

// Hosts are compared in lower-case ACE form, so names that differ only in letter case match.
QString HostOf(const QString& FileName) {
    return QString::fromLatin1(QUrl::toAce(FileName)).toLower();
}

// The charset name a browser knows for a code page.
QByteArray CharsetOfCodePage(unsigned CodePage) {
    switch (CodePage) {
        case 65001:
            return "UTF-8";
        case 936:
            return "GBK";
        case 54936:
            return "GB18030";
        case 950:
            return "Big5";
        case 932:
            return "Shift_JIS";
        case 949:
            return "EUC-KR";
        case 28591:
            return "ISO-8859-1";
        case 20127:
            return "US-ASCII";
        default:
            // Any other code page takes the generic prefix, e.g. 1252 gives "windows-1252".
            return "windows-" + QByteArray::number(CodePage);
    }
}

// The text is encoded in the system code page and labelled with that page's charset, e.g. 936
// gives "text/html; charset=GBK".
TPghSchemeReply HtmlReply(std::u16string_view Text) {
    const unsigned code_page = SystemCodePage();
    const std::string bytes = Utf16ToCodePage(code_page, Text);
    return {true, "text/html; charset=" + CharsetOfCodePage(code_page),
            QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()))};
}

TPghSchemeReply BytesReply(const VARIANT& Content, QByteArray ContentType) {
    std::optional<std::string> bytes = VariantToBytes(Content);
    // Content that cannot be turned into bytes gives an empty reply, which requestStarted fails as
    // not found.
    if (!bytes) return {};
    QByteArray body(bytes->data(), static_cast<qsizetype>(bytes->size()));
    // When no type is given, the bytes are sniffed as an image: PNG data becomes "image/png", and
    // anything unrecognised becomes "application/octet-stream".
    if (ContentType.isEmpty()) {
        QBuffer buffer(&body);
        buffer.open(QIODevice::ReadOnly);
        const QByteArray format = QImageReader::imageFormat(&buffer);
        ContentType = format.isEmpty() ? "application/octet-stream" : "image/" + format;
    }
    return {true, ContentType, body};
}

QByteArray ContentTypeOfName(const std::u16string& Name) {
    const std::size_t dot = Name.rfind(u'.');
    if (dot == std::u16string::npos) return "application/octet-stream";
    // The extension is looked up with its dot, e.g. ".css".
    const std::string type = MimeTypeOfExtension(Utf16ToUtf8(Name.substr(dot)));
    return type.empty() ? QByteArray("application/octet-stream") : QByteArray::fromStdString(type);
}

bool NetworkAllowed() {
    std::unique_ptr<TRegistry, void (*)(TRegistry*)> reg(PghOpenRegistry(), PghCloseRegistry);
    return GetRegistryValue(reg.get(), HKEY_LOCAL_MACHINE, kPghGeneralKey, kAllowNetworkValueName,
                            false);
}

}  // namespace

void RegisterPagehoardScheme() {
    QWebEngineUrlScheme scheme(kPghSchemeName);
    // Host syntax, so that the generated pages' addresses relative to the library ("/Article=7")
    // resolve against "pagehoard://<library file>/".
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    QWebEngineUrlScheme::registerScheme(scheme);
}

void InstallPagehoardScheme(QWebEngineProfile* Profile) {
    if (!Profile) Profile = QWebEngineProfile::defaultProfile();
    // Returns early when the profile already has a handler, so repeated calls add no second
    // handler or interceptor; both objects are parented to the profile.
    if (Profile->urlSchemeHandler(kPghSchemeName)) return;
    Profile->installUrlSchemeHandler(kPghSchemeName, new TPghSchemeHandler(Profile));
    Profile->setUrlRequestInterceptor(new TPghNetworkGuard(Profile));
}

void AddSchemeLibrary(IPghLibrary* Library) {
    if (!Library) return;
    // A library already in the list is not added again, so a single RemoveSchemeLibrary call drops
    // it.
    for (const auto& l : SchemeLibraries())
        if (l.Get() == Library) return;
    SchemeLibraries().emplace_back(Library);
}

void RemoveSchemeLibrary(IPghLibrary* Library) {
    auto& all = SchemeLibraries();
    std::erase_if(all, [&](const ComPtr<IPghLibrary>& l) { return l.Get() == Library; });
}

// An exact file-name match is returned at once; otherwise the first library whose name matches
// after lower-case ACE conversion is kept as the fallback.
ComPtr<IPghLibrary> FindSchemeLibrary(const QString& Host) {
    ComPtr<IPghLibrary> found;
    for (const auto& l : SchemeLibraries()) {
        const QString name = QString::fromStdU16String(l->GetDataFileName());
        if (name == Host) return l;
        if (!found && HostOf(name) == HostOf(Host)) found = l;
    }
    return found;
}

TPghSchemeReply ResolvePagehoardUrl(const QUrl& Url) {
    ComPtr<IPghLibrary> library = FindSchemeLibrary(Url.host(QUrl::FullyDecoded));
    if (!library) return {};
    try {
        // The library's own spelling of its file name, and the names of the path as the user
        // wrote them (the browser sends them percent-encoded in UTF-8).
        const std::u16string address = std::u16string(kPghUrlScheme) + library->GetDataFileName() +
                                       Url.path(QUrl::FullyDecoded).toStdU16String();
        ComPtr<IPghRootResource> res = library->GetResByUrl(Utf16ToSystem(address));
        if (!res) return {};
        // Icon resources are checked before the type switch and answered with the bytes of their
        // current item, with the type sniffed.
        if (ComPtr<IPghIcon> icons = res.Query<IPghIcon>())
            return BytesReply(icons->GetContent(icons->GetCurrentItemID()), {});
        switch (res->GetResType()) {
            case kResTypeLibrary:
                // The library itself is shown as the content of its root category.
                return HtmlReply(library->GetRootCategory()->GetContent().ToWide());
            case kResTypeCategory:
            case kResTypeRecycleBin:
            case kResTypeArticle:
                return HtmlReply(res.Query<IPghBaseResource>()->GetContent().ToWide());
            case kResTypeAttachment:
                // Attachments are typed from their name's extension; ContentTypeOfName never
                // returns empty, so BytesReply never sniffs them.
                return BytesReply(res.Query<IPghBaseResource>()->GetContent(),
                                  ContentTypeOfName(res->GetName()));
            default:
                return {};
        }
    } catch (const std::exception&) {
        return {};  // a resource that cannot be read is not found
    }
}

void TPghSchemeHandler::requestStarted(QWebEngineUrlRequestJob* Job) {
    TPghSchemeReply reply = ResolvePagehoardUrl(Job->requestUrl());
    if (!reply.Found) {
        Job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    // The buffer is parented to the job so it is deleted with it, and it is opened read-only
    // before reply because the job reads the body from it.
    auto* buffer = new QBuffer(Job);
    buffer->setData(reply.Body);
    buffer->open(QIODevice::ReadOnly);
    Job->reply(reply.ContentType, buffer);
}

void TPghNetworkGuard::interceptRequest(QWebEngineUrlRequestInfo& Info) {
    const QString scheme = Info.requestUrl().scheme();
    // Only requests made from a page at a pagehoard address are checked; requests to pagehoard,
    // data, blob and about addresses pass.
    if (Info.firstPartyUrl().scheme() != QLatin1String(kPghSchemeName)) return;
    if (scheme == QLatin1String(kPghSchemeName) || scheme == "data" || scheme == "blob" ||
        scheme == "about")
        return;
    // The user following a link leaves the archive; everything a page loads by itself stays.
    if (Info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame &&
        Info.navigationType() == QWebEngineUrlRequestInfo::NavigationTypeLink)
        return;
    // The setting is read again on every request, so changing it affects the next request without
    // reinstalling the interceptor.
    if (!NetworkAllowed()) Info.block(true);
}

}  // namespace pgh
