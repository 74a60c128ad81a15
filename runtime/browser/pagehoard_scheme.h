#pragma once
// The "pagehoard" scheme of the embedded browser: pages, pictures and files of the open
// libraries served by address ("pagehoard://Work.pgl/Article=7/"). A request is resolved with
// GetResByUrl of the open library whose data file name is the address's first item and answered
// with a category's generated page, an article's HTML (declared in the system code page's
// charset), an attachment's bytes (content type from its name) or an icon's picture; anything
// else answers "not found".
//
// Pages under the scheme load nothing from the network unless the setting
// kAllowNetworkValueName (under kPghGeneralKey, HKEY_LOCAL_MACHINE) is on; it is off by default,
// so an archived page does not call home when it is viewed. Following a link to the web is
// still possible.
//
// Thread: the user-interface thread.

#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlSchemeHandler>
#include <string>
#include <vector>

#include "platform/com/com_ptr.h"

class QWebEngineProfile;

namespace pgh {

struct IPghLibrary;

inline constexpr const char* kPghSchemeName = "pagehoard";
inline constexpr const char* kAllowNetworkValueName = "AllowNetworkInArchivedPages";

// Declares the scheme to Qt WebEngine. Call once before the application object is made (as Qt
// requires of every custom scheme).
void RegisterPagehoardScheme();

// Serves the scheme in Profile (the default profile when none) and keeps its pages off the
// network; later calls for the same profile do nothing.
void InstallPagehoardScheme(QWebEngineProfile* Profile = nullptr);

// The libraries the scheme serves: the host adds each library it opens and removes it before
// closing it. The list holds a reference to each.
void AddSchemeLibrary(IPghLibrary* Library);
void RemoveSchemeLibrary(IPghLibrary* Library);

// The open library that a requested address's first item names. The browser writes that item as
// a host name (lower case, non-ASCII letters in their ASCII form), so a library whose data file
// name gives the same host matches; one whose name matches exactly wins. None when no library
// matches.
ComPtr<IPghLibrary> FindSchemeLibrary(const QString& Host);

// What the scheme answers for Url; Found is false for "not found".
struct TPghSchemeReply {
    bool Found = false;
    QByteArray ContentType;
    QByteArray Body;
};
TPghSchemeReply ResolvePagehoardUrl(const QUrl& Url);

class TPghSchemeHandler : public QWebEngineUrlSchemeHandler {
  public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob* Job) override;
};

// Blocks network requests made by pages under the scheme (see above).
class TPghNetworkGuard : public QWebEngineUrlRequestInterceptor {
  public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo& Info) override;
};

}  // namespace pgh
