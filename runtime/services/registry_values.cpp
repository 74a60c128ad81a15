/*
 * Implements the registry accessor and the typed settings helpers on top of the registry layer.
 * TRegistry holds only a root, an open flag and a UTF-8 key path, and converts names from the
 * system code page on each call. Every helper goes through OnKey, which selects the root, opens
 * the key, runs one operation and closes the key. OnKey returns a fallback when the accessor is
 * null, the key won't open or an exception is thrown. Write wraps a single value write, and Read
 * runs a per-type decoder that rejects values of the wrong type. DoubleValue and the Decode
 * routines fix how each type is stored.
 */
#include "runtime/services/registry_values.h"

#include <cstring>
#include <exception>

#include "platform/text/code_page.h"

namespace pgh {

bool TRegistry::OpenKey(const std::string& Key, bool CanCreate) {
    // Any open key is closed first, so a failed open leaves no key open rather than the old one.
    CloseKey();
    std::string path = SystemToUtf8(Key);
    bool exists =
        CanCreate ? registry::CreateKey(RootKey, path) : registry::KeyExists(RootKey, path);
    if (!exists) return false;
    // The path and the open flag are set only on success.
    path_ = std::move(path);
    open_ = true;
    return true;
}

void TRegistry::CloseKey() {
    open_ = false;
    path_.clear();
}

std::optional<RegValue> TRegistry::ReadValue(const std::string& Name) const {
    if (!open_) return std::nullopt;
    return registry::GetValue(RootKey, path_, SystemToUtf8(Name));
}

bool TRegistry::WriteValue(const std::string& Name, const RegValue& Value) const {
    // No layer call is made when no key is open.
    return open_ && registry::SetValue(RootKey, path_, SystemToUtf8(Name), Value);
}

bool TRegistry::DeleteValue(const std::string& Name) const {
    return open_ && registry::DeleteValue(RootKey, path_, SystemToUtf8(Name));
}

namespace {

// Converts each listed name from UTF-8 back to the system code page; nullopt passes through
// unchanged.
std::optional<std::vector<std::string>> ToSystem(std::optional<std::vector<std::string>> names) {
    if (names)
        for (std::string& name : *names) name = Utf8ToSystem(name);
    return names;
}

// Runs one operation on a key: selects the root, opens the key, runs `body` inside a guard and
// closes the key. Returns what body returns, or `fallback` when anything fails.
template <typename T, typename Body>
T OnKey(TRegistry* reg, HKEY root, const std::string& key, bool create, T fallback, Body body) {
    // A null accessor gives the fallback without touching anything.
    if (reg == nullptr) return fallback;
    try {
        // The root is set before opening because OpenKey resolves the path below RootKey.
        reg->RootKey = root;
        if (!reg->OpenKey(key, create)) return fallback;
        T result = body(*reg);
        // The key is closed on every path (success, a body that returns the fallback, an
        // exception), so the accessor never stays on a key between helpers.
        reg->CloseKey();
        return result;
    } catch (const std::exception&) {
        reg->CloseKey();
        return fallback;
    }
}

void Write(TRegistry* reg, HKEY root, const std::string& key, const std::string& name,
           const RegValue& value) {
    // create is true, so a missing key is made; whether the write succeeded is discarded.
    OnKey(reg, root, key, true, false, [&](TRegistry& r) { return r.WriteValue(name, value); });
}

template <typename T, typename Decode>
T Read(TRegistry* reg, HKEY root, const std::string& key, const std::string& name, T fallback,
       Decode decode) {
    // Readers never create keys; a missing value and a failed decode both give the fallback.
    return OnKey(reg, root, key, false, fallback, [&](TRegistry& r) -> T {
        std::optional<RegValue> value = r.ReadValue(name);
        if (!value) return fallback;
        std::optional<T> decoded = decode(*value);
        return decoded ? *decoded : fallback;
    });
}

RegValue DoubleValue(double v) {
    // The double's bytes are stored as they sit in memory, e.g. 1.0 on a little-endian machine as
    // 00 00 00 00 00 00 F0 3F.
    std::string bytes(sizeof v, '\0');
    std::memcpy(bytes.data(), &v, sizeof v);
    return RegValue::Binary(std::move(bytes));
}

std::optional<double> DecodeDouble(const RegValue& value) {
    // Only a binary value of exactly sizeof(double) bytes decodes; any other length gives the
    // default.
    if (value.type != RegType::Binary || value.data.size() != sizeof(double)) return std::nullopt;
    double v;
    std::memcpy(&v, value.data.data(), sizeof v);
    return v;
}

std::optional<std::int32_t> DecodeNumber(const RegValue& value) {
    // Only DWord values count, so a string "1" does not read as a number.
    if (value.type != RegType::DWord) return std::nullopt;
    std::optional<std::uint32_t> n = value.AsDWord();
    if (!n) return std::nullopt;
    // The unsigned bits are reinterpreted, so 0xFFFFFFFF reads back as -1, the same way negatives
    // are written.
    return static_cast<std::int32_t>(*n);
}

std::optional<std::string> DecodeString(const RegValue& value) {
    if (value.type != RegType::String) return std::nullopt;
    return Utf8ToSystem(value.data);
}

}  // namespace

TRegistry* PghOpenRegistry() {
    // The caller owns the accessor and frees it with PghCloseRegistry.
    return new TRegistry();
}

void PghCloseRegistry(TRegistry* Registry) {
    delete Registry;
}

void SaveRegistryValue(TRegistry* Reg, HKEY Root, const std::string& Key,
                       const std::string& ValueName, const std::string& Value) {
    Write(Reg, Root, Key, ValueName, RegValue::String(SystemToUtf8(Value)));
}

void SaveRegistryValue(TRegistry* Reg, HKEY Root, const std::string& Key,
                       const std::string& ValueName, const char* Value) {
    // A null C string is written as an empty string.
    SaveRegistryValue(Reg, Root, Key, ValueName, std::string(Value ? Value : ""));
}

void SaveRegistryValue(TRegistry* Reg, HKEY Root, const std::string& Key,
                       const std::string& ValueName, bool Value) {
    Write(Reg, Root, Key, ValueName, RegValue::DWord(Value ? 1 : 0));
}

void SaveRegistryValue(TRegistry* Reg, HKEY Root, const std::string& Key,
                       const std::string& ValueName, std::int32_t Value) {
    // Negative numbers are stored as their two's-complement bits, e.g. -1 as 0xFFFFFFFF.
    Write(Reg, Root, Key, ValueName, RegValue::DWord(static_cast<std::uint32_t>(Value)));
}

void SaveRegistryValue(TRegistry* Reg, HKEY Root, const std::string& Key,
                       const std::string& ValueName, TDateTime Value) {
    // A date-time is stored the same way as a float, as the bytes of its double.
    Write(Reg, Root, Key, ValueName, DoubleValue(Value));
}

void SaveRegistryValueFloat(TRegistry* Reg, HKEY Root, const std::string& Key,
                            const std::string& ValueName, double Value) {
    Write(Reg, Root, Key, ValueName, DoubleValue(Value));
}

void SaveRegistryBinaryString(TRegistry* Reg, HKEY Root, const std::string& Key,
                              const std::string& ValueName, const std::string& Bytes) {
    Write(Reg, Root, Key, ValueName, RegValue::Binary(Bytes));
}

void SaveRegistryFonts(TRegistry* Reg, HKEY Root, const std::string& Key, const std::string& Prefix,
                       const TFont& Font) {
    // The stored style number uses 2, 4, 8 and 16 instead of the in-memory bits 1, 2, 4 and 8,
    // e.g. bold plus italic is stored as 6.
    std::int32_t style = 0;
    if (Font.Style & fsBold) style += 2;
    if (Font.Style & fsItalic) style += 4;
    if (Font.Style & fsUnderline) style += 8;
    if (Font.Style & fsStrikeOut) style += 16;
    // All four values are written under a single open of the key, and failures of single writes
    // are ignored.
    OnKey(Reg, Root, Key, true, false, [&](TRegistry& r) {
        r.WriteValue(Prefix + "Name", RegValue::String(SystemToUtf8(Font.Name)));
        r.WriteValue(Prefix + "Size", RegValue::DWord(static_cast<std::uint32_t>(Font.Size)));
        r.WriteValue(Prefix + "Color", RegValue::DWord(static_cast<std::uint32_t>(Font.Color)));
        r.WriteValue(Prefix + "Style", RegValue::DWord(static_cast<std::uint32_t>(style)));
        return true;
    });
}

std::string GetRegistryValue(TRegistry* Reg, HKEY Root, const std::string& Key,
                             const std::string& ValueName, const std::string& Default) {
    return Read(Reg, Root, Key, ValueName, Default, DecodeString);
}

std::string GetRegistryValue(TRegistry* Reg, HKEY Root, const std::string& Key,
                             const std::string& ValueName, const char* Default) {
    // A null default reads as an empty string.
    return GetRegistryValue(Reg, Root, Key, ValueName, std::string(Default ? Default : ""));
}

bool GetRegistryValue(TRegistry* Reg, HKEY Root, const std::string& Key,
                      const std::string& ValueName, bool Default) {
    // Any non-zero DWord reads as true; values of other types give the default.
    return Read(Reg, Root, Key, ValueName, Default, [](const RegValue& v) -> std::optional<bool> {
        std::optional<std::int32_t> n = DecodeNumber(v);
        if (!n) return std::nullopt;
        return *n != 0;
    });
}

std::int32_t GetRegistryValue(TRegistry* Reg, HKEY Root, const std::string& Key,
                              const std::string& ValueName, std::int32_t Default) {
    return Read(Reg, Root, Key, ValueName, Default, DecodeNumber);
}

TDateTime GetRegistryValue(TRegistry* Reg, HKEY Root, const std::string& Key,
                           const std::string& ValueName, TDateTime Default) {
    return Read(Reg, Root, Key, ValueName, Default, DecodeDouble);
}

double GetRegistryValueFloat(TRegistry* Reg, HKEY Root, const std::string& Key,
                             const std::string& ValueName, double Default) {
    return Read(Reg, Root, Key, ValueName, Default, DecodeDouble);
}

bool GetRegistryFonts(TRegistry* Reg, HKEY Root, const std::string& Key, const std::string& Prefix,
                      TFont& Font) {
    Font.Name = GetRegistryValue(Reg, Root, Key, Prefix + "Name", Font.Name);
    // Each value falls back to the font's current field, so a missing value leaves that field as
    // it was.
    Font.Size = GetRegistryValue(Reg, Root, Key, Prefix + "Size", std::int32_t{Font.Size});
    Font.Color = GetRegistryValue(Reg, Root, Key, Prefix + "Color", Font.Color);
    std::int32_t style = GetRegistryValue(Reg, Root, Key, Prefix + "Style", std::int32_t{0});
    // Decoded by taking bits off from the top: a stored 6 passes the >3 test (italic) and leaves
    // 2, then >1 gives bold. Because Style defaults to 0, a missing Style clears the font's style.
    unsigned styles = 0;
    if (style > 15) styles |= fsStrikeOut, style -= 16;
    if (style > 7) styles |= fsUnderline, style -= 8;
    if (style > 3) styles |= fsItalic, style -= 4;
    if (style > 1) styles |= fsBold;
    Font.Style = styles;
    return true;
}

void GetRegistryValueNames(TRegistry* Reg, HKEY Root, const std::string& Key,
                           std::vector<std::string>& List) {
    std::optional<std::vector<std::string>> names =
        OnKey(Reg, Root, Key, false, std::optional<std::vector<std::string>>{},
              [](TRegistry& r) { return r.GetValueNames(); });
    // List is replaced only when the key opened; otherwise it keeps its earlier contents.
    if (names) List = std::move(*names);
}

void GetRegistryKeyNames(TRegistry* Reg, HKEY Root, const std::string& Key,
                         std::vector<std::string>& List) {
    std::optional<std::vector<std::string>> names =
        OnKey(Reg, Root, Key, false, std::optional<std::vector<std::string>>{},
              [](TRegistry& r) { return r.GetKeyNames(); });
    if (names) List = std::move(*names);
}

std::int32_t GetRegistryBinaryIntegerValue(TRegistry* Reg, HKEY Root, const std::string& Key,
                                           const std::string& ValueName, std::int32_t Default) {
    return Read(Reg, Root, Key, ValueName, Default,
                [](const RegValue& v) -> std::optional<std::int32_t> {
                    // Only a binary value of exactly 4 bytes qualifies; a DWord-typed value does
                    // not.
                    if (v.type != RegType::Binary || v.data.size() != 4) return std::nullopt;
                    std::optional<std::uint32_t> n = v.AsDWord();
                    if (!n) return std::nullopt;
                    return static_cast<std::int32_t>(*n);
                });
}

std::string GetRegistryBinaryStringValue(TRegistry* Reg, HKEY Root, const std::string& Key,
                                         const std::string& ValueName, const std::string& Default) {
    return Read(Reg, Root, Key, ValueName, Default,
                [](const RegValue& v) -> std::optional<std::string> {
                    if (v.type != RegType::Binary) return std::nullopt;
                    // Binary bytes come back unchanged, with no code-page conversion.
                    return v.data;
                });
}

void DeleteRegistryKeyValue(TRegistry* Reg, HKEY Root, const std::string& Key,
                            const std::string& ValueName) {
    // The key is opened without being created, so deleting from a missing key does nothing.
    OnKey(Reg, Root, Key, false, false, [&](TRegistry& r) { return r.DeleteValue(ValueName); });
}

void DeleteRegistryKey(TRegistry* Reg, HKEY Root, const std::string& Key) {
    if (Reg == nullptr) return;
    try {
        Reg->RootKey = Root;
        // Any open key is closed before deleting, so the accessor is not left on a deleted path.
        Reg->CloseKey();
        // The root itself is never deleted (the layer refuses it too).
        registry::DeleteKey(Root, SystemToUtf8(Key));
    } catch (const std::exception&) {
    }
}

std::optional<std::vector<std::string>> TRegistry::GetValueNames() const {
    if (!open_) return std::nullopt;
    // No open key gives nullopt; the names come back in the system code page.
    return ToSystem(registry::ValueNames(RootKey, path_));
}

std::optional<std::vector<std::string>> TRegistry::GetKeyNames() const {
    if (!open_) return std::nullopt;
    return ToSystem(registry::SubkeyNames(RootKey, path_));
}

}  // namespace pgh
