/*
 * Reads and writes the SMTP password value under kPghSmtpKey. It passes the value through the
 * secret store with kContext as associated data, and converts between the system code page and
 * UTF-8.
 */
#include "runtime/network/smtp_password.h"

#include "platform/registry/registry.h"
#include "platform/text/code_page.h"
#include "runtime/network/secret_store.h"
#include "runtime/services/settings_tree.h"

namespace pgh {

namespace {
constexpr const char* kValueName = "Password";
// The associated data that ties the stored secret to this value.
constexpr const char* kContext = "Settings\\Smtp\\Password";
}  // namespace

std::string GetSmtpPassword() {
    std::optional<std::string> stored =
        registry::GetString(HKEY_LOCAL_MACHINE, kPghSmtpKey, kValueName);
    if (!stored) return {};
    if (!IsEncipheredSecret(*stored)) return Utf8ToSystem(*stored);
    // kContext must be the same text that was used when saving; with any other text the tag check
    // fails and the password reads as empty.
    std::optional<std::string> plain = DecipherSecret(*stored, kContext);
    return plain ? Utf8ToSystem(*plain) : std::string();
}

bool SaveSmtpPassword(const std::string& Password) {
    // EncipherSecret creates the key file when it is missing, so the first save also makes the
    // key.
    std::optional<std::string> stored = EncipherSecret(SystemToUtf8(Password), kContext);
    if (!stored) return false;
    return registry::SetValue(HKEY_LOCAL_MACHINE, kPghSmtpKey, kValueName,
                              RegValue::String(*stored));
}

}  // namespace pgh
