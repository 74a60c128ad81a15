#pragma once
// Typed registry helpers on top of the registry layer: every piece of the suite reads and writes
// its settings through these. Each helper takes an accessor, a root and a key path, selects the
// root, opens the key (writers create it when missing; readers and deleters never do), does its
// one thing and closes the key again.
//
// None of them reports a failure: a null accessor, a missing key or value, a value of another
// type or an access failure gives the reader's default, and a failed write or delete is dropped.
// They never throw.
//
// Key paths, value names and string data are 8-bit strings in the system code page; the registry
// layer keeps UTF-8, and the conversion happens here. Binary strings are bytes and pass
// unchanged.
//
// Thread: the calling (user-interface) thread; an accessor is used by one thread at a time.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/datetime/date_time.h"
#include "platform/registry/registry.h"

namespace pgh {

// The registry accessor: a selected root and at most one open key. Nothing is cached; every read
// goes to the registry layer. Not copyable.
class TRegistry {
  public:
    TRegistry() = default;
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;

    HKEY RootKey = HKEY_CURRENT_USER;

    // Opens a key (a path in the system code page) below RootKey; with CanCreate it is created
    // when missing. False when the key does not exist afterwards.
    bool OpenKey(const std::string& Key, bool CanCreate);
    void CloseKey();
    bool HasCurrentKey() const { return open_; }
    // The open key's path, UTF-8.
    const std::string& CurrentPath() const { return path_; }

    // On the open key; names in the system code page. Readers give nullopt when there is no open
    // key, no such value or a value of another type.
    std::optional<RegValue> ReadValue(const std::string& Name) const;
    bool WriteValue(const std::string& Name, const RegValue& Value) const;
    bool DeleteValue(const std::string& Name) const;
    std::optional<std::vector<std::string>> GetValueNames() const;
    std::optional<std::vector<std::string>> GetKeyNames() const;

  private:
    bool open_ = false;
    std::string path_;  // UTF-8
};

// A new accessor with full access; PghCloseRegistry frees it (a null one is ignored).
TRegistry* PghOpenRegistry();
void PghCloseRegistry(TRegistry* Registry);

// A font as the settings store it. Colour is the platform colour value 0x00BBGGRR.
enum TFontStyle : unsigned { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
struct TFont {
    std::string Name;
    int Size = 9;
    std::int32_t Color = 0;
    unsigned Style = 0;  // TFontStyle bits

    bool operator==(const TFont&) const = default;
};

// Writers. An empty value name writes the key's default value. Date-times and floats are stored
// as 8-byte binary values holding the IEEE double; booleans as numbers 0 or 1.
void SaveRegistryValue(TRegistry* Reg, HKEY Root, const std::string& Key,
                       const std::string& ValueName, const std::string& Value);
void SaveRegistryValue(TRegistry* Reg, HKEY Root, const std::string& Key,
                       const std::string& ValueName, const char* Value);
void SaveRegistryValue(TRegistry* Reg, HKEY Root, const std::string& Key,
                       const std::string& ValueName, bool Value);
void SaveRegistryValue(TRegistry* Reg, HKEY Root, const std::string& Key,
                       const std::string& ValueName, std::int32_t Value);
void SaveRegistryValue(TRegistry* Reg, HKEY Root, const std::string& Key,
                       const std::string& ValueName, TDateTime Value);
void SaveRegistryValueFloat(TRegistry* Reg, HKEY Root, const std::string& Key,
                            const std::string& ValueName, double Value);
void SaveRegistryBinaryString(TRegistry* Reg, HKEY Root, const std::string& Key,
                              const std::string& ValueName, const std::string& Bytes);
// prefix+"Name", prefix+"Size", prefix+"Color", prefix+"Style" (bold 2, italic 4, underline 8,
// strike-out 16).
void SaveRegistryFonts(TRegistry* Reg, HKEY Root, const std::string& Key, const std::string& Prefix,
                       const TFont& Font);

// Readers: the value, else the default. Any non-zero number reads as true.
std::string GetRegistryValue(TRegistry* Reg, HKEY Root, const std::string& Key,
                             const std::string& ValueName, const std::string& Default);
std::string GetRegistryValue(TRegistry* Reg, HKEY Root, const std::string& Key,
                             const std::string& ValueName, const char* Default);
bool GetRegistryValue(TRegistry* Reg, HKEY Root, const std::string& Key,
                      const std::string& ValueName, bool Default);
std::int32_t GetRegistryValue(TRegistry* Reg, HKEY Root, const std::string& Key,
                              const std::string& ValueName, std::int32_t Default);
TDateTime GetRegistryValue(TRegistry* Reg, HKEY Root, const std::string& Key,
                           const std::string& ValueName, TDateTime Default);
double GetRegistryValueFloat(TRegistry* Reg, HKEY Root, const std::string& Key,
                             const std::string& ValueName, double Default);
// Reads the four font values into Font: name, size and colour default to the font's own, the
// style number to 0. Returns true.
bool GetRegistryFonts(TRegistry* Reg, HKEY Root, const std::string& Key, const std::string& Prefix,
                      TFont& Font);
// Clear List and fill it in enumeration order; List is left untouched when the key cannot be
// opened.
void GetRegistryValueNames(TRegistry* Reg, HKEY Root, const std::string& Key,
                           std::vector<std::string>& List);
void GetRegistryKeyNames(TRegistry* Reg, HKEY Root, const std::string& Key,
                         std::vector<std::string>& List);
// A 4-byte binary value as a 32-bit little-endian integer.
std::int32_t GetRegistryBinaryIntegerValue(TRegistry* Reg, HKEY Root, const std::string& Key,
                                           const std::string& ValueName, std::int32_t Default);
// A whole binary value as bytes.
std::string GetRegistryBinaryStringValue(TRegistry* Reg, HKEY Root, const std::string& Key,
                                         const std::string& ValueName, const std::string& Default);

void DeleteRegistryKeyValue(TRegistry* Reg, HKEY Root, const std::string& Key,
                            const std::string& ValueName);
// Deletes the key with everything below it.
void DeleteRegistryKey(TRegistry* Reg, HKEY Root, const std::string& Key);

}  // namespace pgh
