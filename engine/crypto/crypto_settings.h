#pragma once
// The engine's built-in cipher keys and its first administrator password. Each has a value
// compiled in and can be replaced by a registry value under HKEY_LOCAL_MACHINE\<kTabulaSettingsKey>
// (so a site can give its databases keys of its own; every build that must read the same files
// needs the same values). A registry value of the wrong form is passed over for the built-in one.
//
//   value                 type    form                              built in
//   DefaultCryptKey       string  1 to 72 printable characters      14 characters
//   WeakCryptKey          string  1 to 255 printable characters     71 characters
//   WeakStepMask          number  any                               0x3F
//   AdminInitialPassword  string  1 to 40 characters                6 lower-case letters
//
// These are secrets: nothing in the engine logs or prints them.

#include <cstdint>
#include <string>

namespace pgh {

inline constexpr const char* kTabulaSettingsKey = "Software\\Velmsoft\\Tabula";

// The strong key used when a database has no master key.
std::string DefaultCryptKey();
// The key text of the weak cipher.
std::string WeakCryptKey();
// The bits of a table identifier that make the weak cipher's step.
uint32_t WeakStepMask();
// The password the "administrator" user gets when the first logon creates it.
std::string AdminInitialPassword();

}  // namespace pgh
