/*
 * Gathers the mail settings. ReadPghSmtpSettings declares five plain values of the Smtp key with
 * their defaults, reads them in one pass, copies them into the result and takes the password from
 * its own store. ArticleMailBody builds a message body from text and, when an article is given,
 * the article's content.
 */
#include "runtime/services/smtp_settings.h"

#include "platform/text/code_page.h"
#include "runtime/services/app_settings.h"
#include "runtime/services/settings_tree.h"
#include "runtime/services/smtp_password.h"

namespace pgh {

TPghSmtpSettings ReadPghSmtpSettings() {
    TVelmAppSettings settings;
    settings.RootKey = HKEY_LOCAL_MACHINE;
    settings.KeyPath = kPghSmtpKey;
    // The Variant given to each entry is the value used when the registry lacks it: empty strings,
    // port 0, NeedLogin true.
    settings.AddSettings(u"Server", Variant(u""), u"", u"", u"Server");
    settings.AddSettings(u"Port", Variant(std::int32_t(0)), u"", u"", u"Port");
    settings.AddSettings(u"NeedLogin", Variant(true), u"", u"", u"NeedLogin");
    settings.AddSettings(u"UserName", Variant(u""), u"", u"", u"UserName");
    settings.AddSettings(u"SelfEmail", Variant(u""), u"", u"", u"SelfEmail");
    settings.ReadSettings(true, false);
    TPghSmtpSettings result;
    result.Smtp.Server = settings.GetSettingsValue(u"Server").ToWide();
    result.Smtp.Port = settings.GetSettingsValue(u"Port").ToInt();
    result.Smtp.NeedLogin = settings.GetSettingsValue(u"NeedLogin").ToBool();
    result.Smtp.UserName = settings.GetSettingsValue(u"UserName").ToWide();
    // Kept enciphered in its own value, never among the plain settings.
    result.Smtp.Password = SystemToUtf16(GetSmtpPassword());
    result.SelfEmail = settings.GetSettingsValue(u"SelfEmail").ToWide();
    return result;
}

std::u16string ArticleMailBody(std::u16string_view Text, IPghArticle* Article) {
    std::u16string body(Text);
    // A null article leaves Text unchanged; otherwise the content follows after one blank line,
    // written as two CRLF pairs.
    if (Article) body += u"\r\n\r\n" + Article->GetContent().ToWide();
    return body;
}

}  // namespace pgh
