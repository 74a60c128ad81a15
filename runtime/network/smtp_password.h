#pragma once
// The SMTP password of the settings tree ("Settings\Smtp", value "Password"), kept enciphered
// (see secret_store.h). Texts are 8-bit strings in the system code page. Neither function
// throws, logs or shows the password.

#include <string>

namespace pgh {

// The password; empty when there is none or it cannot be deciphered. An old plain value is read
// as it is.
std::string GetSmtpPassword();
// Stores the password enciphered (replacing an old plain value). False, with nothing written,
// when no usable key is at hand.
bool SaveSmtpPassword(const std::string& Password);

}  // namespace pgh
