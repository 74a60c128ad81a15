#pragma once
// Globally unique identifiers (GUID; CLSID for classes, IID for interfaces) and their braced
// string form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (hexadecimal, written in upper case, read
// in either case).
//
// Binary layout (16 bytes, no padding): Data1 (32-bit), Data2 (16-bit), Data3 (16-bit),
// Data4 (8 bytes). The string form writes Data1, Data2, Data3 as numbers, then Data4[0..1] and
// Data4[2..7] as bytes in order.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace pgh {

struct GUID {
    std::uint32_t Data1 = 0;
    std::uint16_t Data2 = 0;
    std::uint16_t Data3 = 0;
    std::uint8_t Data4[8] = {};

    friend constexpr bool operator==(const GUID&, const GUID&) = default;
    friend constexpr auto operator<=>(const GUID&, const GUID&) = default;
};
static_assert(sizeof(GUID) == 16);

using CLSID = GUID;
using IID = GUID;
using REFGUID = const GUID&;
using REFCLSID = const CLSID&;
using REFIID = const IID&;

inline constexpr GUID GUID_NULL{};

namespace guid_detail {
constexpr int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
// Parses exactly the braced form; nullopt on anything else.
constexpr std::optional<GUID> Parse(std::string_view s) {
    if (s.size() != 38 || s[0] != '{' || s[37] != '}' || s[9] != '-' || s[14] != '-' ||
        s[19] != '-' || s[24] != '-')
        return std::nullopt;
    std::uint8_t bytes[16] = {};
    int n = 0;
    for (std::size_t i = 1; i < 37; i += 2) {
        if (i == 9 || i == 14 || i == 19 || i == 24) ++i;
        int hi = HexDigit(s[i]);
        int lo = HexDigit(s[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        bytes[n++] = static_cast<std::uint8_t>(hi * 16 + lo);
    }
    GUID g;
    g.Data1 = (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
              (std::uint32_t{bytes[2]} << 8) | bytes[3];
    g.Data2 = static_cast<std::uint16_t>((bytes[4] << 8) | bytes[5]);
    g.Data3 = static_cast<std::uint16_t>((bytes[6] << 8) | bytes[7]);
    for (int i = 0; i < 8; ++i) g.Data4[i] = bytes[8 + i];
    return g;
}
}  // namespace guid_detail

// A GUID constant from its braced form, checked at compile time:
//   inline constexpr CLSID CLSID_Foo = MakeGuid("{...}");
consteval GUID MakeGuid(std::string_view text) {
    auto g = guid_detail::Parse(text);
    if (!g) throw std::invalid_argument("malformed GUID literal");
    return *g;
}

// The braced form, upper-case hexadecimal.
std::string GuidToString(const GUID& guid);
// Reads the braced form (either case); nullopt for anything else, surrounding spaces included.
std::optional<GUID> GuidFromString(std::string_view text);
// A fresh random (version 4) GUID.
GUID NewGuid();

}  // namespace pgh

template <>
struct std::hash<pgh::GUID> {
    std::size_t operator()(const pgh::GUID& g) const noexcept {
        std::uint64_t h = (std::uint64_t{g.Data1} << 32) ^ (std::uint64_t{g.Data2} << 16) ^ g.Data3;
        for (auto b : g.Data4) h = h * 1099511628211ull ^ b;
        return static_cast<std::size_t>(h);
    }
};
