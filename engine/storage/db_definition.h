#pragma once
// The two fixed structures at the start of page 0: the database definition block and the
// security header. Both are read and written whole, uncached (TDiskMgr::ReadDBDef and friends).
//
// Database definition block, 254 bytes at address 0. Texts are UTF-16 code units, at most one
// fewer characters than units, zero-terminated.
//
//   offset  width  field
//   0       2      block version, always 1
//   2       62     database name (31 units)
//   64      62     operating system description at creation (31 units)
//   126     8      creation date-time, IEEE double, days since 1899-12-30
//   134     62     owner: the user name at creation (31 units)
//   196     4      collation version the locale-sorted (soANSI) text indexes were built with
//                  (CollationVersion of platform/text/collation.h); 0 in files made before it
//                  was recorded
//   200     4      default sort order: 0 = soANSI, 1 = soASCII
//   204     42     disk format version text, "1.50.03" (21 units)
//   246     4      security mode: 0 plain, 1 encrypted, 2 encrypted with users and groups
//   250     4      check value: zlib crc32 over the bytes 0, 1, ..., 255 followed by this block
//                  with the check value set to 0
//
// Security header, 40 bytes at address 768, present only with security mode 1 or 2.
//
//   offset  width  field
//   0       4      header size, 40
//   4       8      date-time written, IEEE double
//   12      2      1
//   14      2      1
//   16      20     SHA-1 digest of the master key text, five 32-bit words
//   36      4      zlib crc32 over these 40 bytes with this field set to 0 (no prefix)

#include <array>
#include <cstdint>
#include <string>

namespace pgh {

inline constexpr uint32_t kDBDefSize = 254;
inline constexpr uint32_t kDBDefNameOffset = 2;
inline constexpr uint32_t kDBDefOSOffset = 64;
inline constexpr uint32_t kDBDefDateOffset = 126;
inline constexpr uint32_t kDBDefOwnerOffset = 134;
inline constexpr uint32_t kDBDefCollationOffset = 196;
inline constexpr uint32_t kDBDefSortOrderOffset = 200;
inline constexpr uint32_t kDBDefVersionOffset = 204;
inline constexpr uint32_t kDBDefSecurityOffset = 246;
inline constexpr uint32_t kDBDefCheckOffset = 250;
inline constexpr uint32_t kDBDefTextUnits = 31;
inline constexpr uint32_t kDBDefVersionUnits = 21;
static_assert(kDBDefNameOffset + 2 * kDBDefTextUnits == kDBDefOSOffset);
static_assert(kDBDefOSOffset + 2 * kDBDefTextUnits == kDBDefDateOffset);
static_assert(kDBDefDateOffset + 8 == kDBDefOwnerOffset);
static_assert(kDBDefOwnerOffset + 2 * kDBDefTextUnits == kDBDefCollationOffset);
static_assert(kDBDefVersionOffset + 2 * kDBDefVersionUnits == kDBDefSecurityOffset);
static_assert(kDBDefCheckOffset + 4 == kDBDefSize);

inline constexpr uint32_t kSecurityHdrSize = 40;
inline constexpr uint32_t kSecurityHdrCheckOffset = 36;

// The version text this engine writes; files with a greater release number are refused.
inline constexpr const char* kDiskFormatVersion = "1.50.03";
inline constexpr int kDiskFormatRelease = 3;

struct TDBDefinition {
    uint16_t BlockVersion = 1;
    std::u16string DataBaseName;
    std::u16string OSDescription;
    double DateCreated = 0;
    std::u16string DBOwner;
    uint32_t DefaultSortOrder = 0;  // 0 soANSI, 1 soASCII
    std::u16string Version = u"1.50.03";
    uint32_t SecurityMode = 0;
    uint32_t CollationVersion = 0;  // 0: not recorded

    // The 254 bytes with a fresh check value. Texts longer than the field allows are cut.
    std::array<uint8_t, kDBDefSize> Encode() const;
    // Reads a block; false when its check value does not match.
    static bool Decode(const uint8_t* block, TDBDefinition* out);
};

struct TSecurityHeader {
    double DateWritten = 0;
    std::array<uint32_t, 5> KeyDigest{};

    std::array<uint8_t, kSecurityHdrSize> Encode() const;
    // False when the size field or the check value does not match.
    static bool Decode(const uint8_t* block, TSecurityHeader* out);
};

// The version text split at its dots; a missing or non-numeric part counts as 0.
struct TDiskFormatVersion {
    int Major = 0, Minor = 0, Release = 0;
    static TDiskFormatVersion Parse(const std::string& text);
};

// The check value of a definition block (the check field is taken as 0).
uint32_t DBDefCheckValue(const uint8_t* block);

// "XX: " and the kernel's version numbers framed by spaces, or "unknown".
std::u16string CurrentOSDescription();
// The login name of the user running the process.
std::u16string CurrentUserName();
// Now as days since 1899-12-30 in local time.
double CurrentDateTime();

}  // namespace pgh
