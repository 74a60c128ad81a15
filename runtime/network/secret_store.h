#pragma once
// Secrets kept in the settings tree (the SMTP password) are never stored as their text: they are
// enciphered with a per-user key.
//
// Key: 32 random bytes in the file "secret.key" of the suite's home folder (PagehoardHome()),
// made on first use with mode 0600. A key file that is not a regular file (a link included),
// is not owned by the user, grants any access to group or others, or is not 32 bytes long is
// refused: nothing is enciphered or deciphered with it.
//
// Stored form (a string value): "PGHENC1:" followed by base64 of the 12-byte nonce, the cipher
// text and the 16-byte tag of AES-256-GCM. The value's name goes in as associated data, so a
// secret copied into another value does not decipher.
//
// Thread: any; nothing is cached, so another process sees the same key and values at once.

#include <optional>
#include <string>
#include <string_view>

namespace pgh {

inline constexpr std::string_view kSecretPrefix = "PGHENC1:";

// The full name of the key file.
std::string SecretKeyFile();

// The key; with Create, a missing key file is made (and the home folder, mode 0700). nullopt
// when there is none or it is refused; *Error then says why (never with key material).
std::optional<std::string> LoadSecretKey(bool Create, std::string* Error = nullptr);

bool IsEncipheredSecret(std::string_view Stored);
// The stored form of Plain for the value named Context; nullopt without a usable key.
std::optional<std::string> EncipherSecret(std::string_view Plain, std::string_view Context);
// The text of a stored secret. A value without the prefix is an old plain value and comes back
// as it is; nullopt when an enciphered value cannot be deciphered (no key, another key, altered).
std::optional<std::string> DecipherSecret(std::string_view Stored, std::string_view Context);

}  // namespace pgh
