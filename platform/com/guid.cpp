/*
 * Formats, parses and randomly generates GUIDs; parsing shares its code with the compile-time
 * MakeGuid.
 */
#include "platform/com/guid.h"

#include <cstdio>
#include <random>

namespace pgh {

std::string GuidToString(const GUID& g) {
    // Holds the 38 characters of the braced form plus the terminating null.
    char buf[39];
    std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1],
                  g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return buf;
}

std::optional<GUID> GuidFromString(std::string_view text) {
    return guid_detail::Parse(text);
}

GUID NewGuid() {
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    std::uint64_t a = rng(), b = rng();
    GUID g;
    g.Data1 = static_cast<std::uint32_t>(a >> 32);
    g.Data2 = static_cast<std::uint16_t>(a >> 16);
    // Sets the top nibble of Data3 to 4 and the top two bits of Data4[0] to binary 10, which marks
    // a version 4, variant 1 GUID; the remaining bits are random.
    g.Data3 = static_cast<std::uint16_t>((a & 0x0FFF) | 0x4000);
    for (int i = 0; i < 8; ++i) g.Data4[i] = static_cast<std::uint8_t>(b >> (8 * i));
    g.Data4[0] = static_cast<std::uint8_t>((g.Data4[0] & 0x3F) | 0x80);
    return g;
}

}  // namespace pgh
