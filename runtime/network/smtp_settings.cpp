/*
 * Gathers the SMTP settings from the registry into one record, taking the password from its
 * separate enciphered value. It also builds mail bodies that append an article's content to a
 * text.
 */
#include "runtime/network/smtp_settings.h"

#include <memory>

#include "platform/text/code_page.h"
#include "runtime/services/registry_values.h"
#include "runtime/services/settings_tree.h"
#include "runtime/network/smtp_password.h"

namespace pgh {

TPghSmtpSettings ReadPghSmtpSettings() {
    // The deleter closes the registry handle on every path out of the function.
    std::unique_ptr<TRegistry, decltype(&PghCloseRegistry)> owner(PghOpenRegistry(),
                                                                  &PghCloseRegistry);
    TRegistry* reg = owner.get();
    const std::string key = kPghSmtpKey;
    auto text = [&](const char* name) {
        return SystemToUtf16(GetRegistryValue(reg, HKEY_LOCAL_MACHINE, key, name, ""));
    };
    TPghSmtpSettings result;
    result.Smtp.Server = text("Server");
    // A missing Port gives 0, which SendEmail refuses as kMailClientFailed until a port is set.
    result.Smtp.Port = GetRegistryValue(reg, HKEY_LOCAL_MACHINE, key, "Port", std::int32_t(0));
    result.Smtp.NeedLogin = GetRegistryValue(reg, HKEY_LOCAL_MACHINE, key, "NeedLogin", true);
    result.Smtp.UserName = text("UserName");
    // Kept enciphered in its own value, never among the plain settings.
    result.Smtp.Password = SystemToUtf16(GetSmtpPassword());
    result.SelfEmail = text("SelfEmail");
    return result;
}

std::u16string ArticleMailBody(std::u16string_view Text, IPghArticle* Article) {
    std::u16string body(Text);
    // A null Article leaves Text unchanged; otherwise a blank line separates the text from the
    // content.
    if (Article) body += u"\r\n\r\n" + Article->GetContent().ToWide();
    return body;
}

}  // namespace pgh
