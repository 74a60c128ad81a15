#pragma once
// The registry: three roots, each a hive kept as one human-readable text file under
// $PAGEHOARD_HOME/registry, shared by every process of the user. Keys are paths separated by
// '\', compared without regard to case and keeping the case they were created with; a leading
// (and a trailing) '\' is ignored and the empty path is the root itself. Paths with an empty name
// ("a\\b") or nested deeper than 512 keys are refused. Values are typed; the value with the
// empty name is the key's default value. Subkeys enumerate sorted without regard to case, values
// in the order they were first written.
//
// Value names are compared without regard to case too, and keep the spelling they were first
// written with.
//
// Every operation reads the current hive (cheaply, by modification time); every write takes an
// exclusive flock on a lock file beside the hive, re-reads the hive, writes a temporary file and
// renames it over the old one. No function here throws: failures are false or std::nullopt. A
// hive that cannot be parsed is reported (LastError and one line on stderr) and treated as
// empty; it is kept aside under another name before the next write replaces it.
//
// Text (key paths, value names, string data) is UTF-8.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pgh {

enum class HKEY : std::uint32_t {
    ClassesRoot = 0x80000000u,
    CurrentUser = 0x80000001u,
    LocalMachine = 0x80000002u,
};
inline constexpr HKEY HKEY_CLASSES_ROOT = HKEY::ClassesRoot;
inline constexpr HKEY HKEY_CURRENT_USER = HKEY::CurrentUser;
inline constexpr HKEY HKEY_LOCAL_MACHINE = HKEY::LocalMachine;

enum class RegType : std::uint32_t { String = 1, Binary = 3, DWord = 4 };

struct RegValue {
    RegType type = RegType::String;
    std::string data;  // String: UTF-8 text; Binary: raw bytes; DWord: 4 bytes, little-endian

    static RegValue String(std::string text) { return {RegType::String, std::move(text)}; }
    static RegValue Binary(std::string bytes) { return {RegType::Binary, std::move(bytes)}; }
    static RegValue DWord(std::uint32_t v);
    // The number of a DWord value (or of a 4-byte binary value); nullopt otherwise.
    std::optional<std::uint32_t> AsDWord() const;

    bool operator==(const RegValue&) const = default;
};

namespace registry {

bool KeyExists(HKEY root, std::string_view path);
// Creates the key and every missing key above it; true when it exists afterwards.
bool CreateKey(HKEY root, std::string_view path);
// Deletes the key with everything below it; false when it did not exist or the root was named.
bool DeleteKey(HKEY root, std::string_view path);

std::optional<RegValue> GetValue(HKEY root, std::string_view path, std::string_view name);
// Writes a value, creating the key when missing. Rewriting a value keeps its enumeration place.
bool SetValue(HKEY root, std::string_view path, std::string_view name, const RegValue& value);
bool DeleteValue(HKEY root, std::string_view path, std::string_view name);

// nullopt when the key does not exist.
std::optional<std::vector<std::string>> ValueNames(HKEY root, std::string_view path);
std::optional<std::vector<std::string>> SubkeyNames(HKEY root, std::string_view path);

// Shortcuts: a string value (nullopt when missing or not a string), a number.
std::optional<std::string> GetString(HKEY root, std::string_view path, std::string_view name);
std::optional<std::uint32_t> GetDWord(HKEY root, std::string_view path, std::string_view name);

// The last problem met with a hive in this process (unreadable or garbled file, failed write),
// empty when none. For diagnostics; callers that must never fail ignore it.
std::string LastError();

// The file that holds the hive of a root (it need not exist); empty for an unknown root.
std::string HiveFile(HKEY root);

}  // namespace registry
}  // namespace pgh
