/*
 * Reads each cipher setting from the registry and falls back to the compiled-in value when the
 * registry has none or its value fails the form checks. Every call reads the registry again, so a
 * changed value takes effect the next time a key is asked for.
 */
#include "engine/crypto/crypto_settings.h"

#include <optional>

#include "platform/registry/registry.h"

namespace pgh {
namespace {

constexpr const char* kBuiltInCryptKey = "Tq7#Lm2@Vx9!Rk";
constexpr const char* kBuiltInWeakKey =
    "k3Xv9QmZ2pLw7Rt5Yc8Nb4Hs6Jd1Fg0Ua-Ie+Oy=Tr*Ew&Qz^Mx%Nc$Bv#Gl@Kp!Ds?Wf~A";
constexpr uint32_t kBuiltInStepMask = 0x3F;
constexpr const char* kBuiltInAdminPassword = "tabula";

// These asserts hold the built-in texts at the lengths the header's table states, and each length
// is within the max_length its getter passes to Setting.
static_assert(std::char_traits<char>::length(kBuiltInCryptKey) == 14);
static_assert(std::char_traits<char>::length(kBuiltInWeakKey) == 71);
static_assert(std::char_traits<char>::length(kBuiltInAdminPassword) == 6);

// Rejects control characters (below 32, and 127). Bytes of 128 and above pass.
bool Printable(const std::string& text) {
    for (unsigned char c : text)
        if (c < 32 || c == 127) return false;
    return true;
}

// A registry value that is absent, empty, longer than max_length (for example 73 characters for
// DefaultCryptKey) or holding a control character is replaced whole by built_in. It is never cut
// to fit.
std::string Setting(const char* name, const char* built_in, size_t max_length) {
    std::optional<std::string> value =
        registry::GetString(HKEY_LOCAL_MACHINE, kTabulaSettingsKey, name);
    if (!value || value->empty() || value->size() > max_length || !Printable(*value))
        return built_in;
    return *value;
}

}  // namespace

std::string DefaultCryptKey() {
    // Blowfish takes at most 72 key bytes.
    return Setting("DefaultCryptKey", kBuiltInCryptKey, 72);
}

std::string WeakCryptKey() {
    return Setting("WeakCryptKey", kBuiltInWeakKey, 255);
}

// Unlike the strings, any DWORD is taken as it is, even 0. With mask 0, every table gets step 1,
// because WeakCipherStep always sets the low bit.
uint32_t WeakStepMask() {
    std::optional<uint32_t> value =
        registry::GetDWord(HKEY_LOCAL_MACHINE, kTabulaSettingsKey, "WeakStepMask");
    return value ? *value : kBuiltInStepMask;
}

std::string AdminInitialPassword() {
    return Setting("AdminInitialPassword", kBuiltInAdminPassword, 40);
}

}  // namespace pgh
