/*
 * Turns the database definition block and the security header into fixed little-endian byte
 * layouts and back, each guarded by a zlib crc32 that Decode recomputes before it reads any field.
 * Encode fills every field and writes the check value last, because the check covers the block
 * with its check field taken as zero. The remaining functions supply what a new definition block
 * is filled with: the kernel release numbers, the login name and the current local time as a day
 * count.
 */
#include "engine/storage/db_definition.h"

#include <sys/utsname.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <ctime>

#include "engine/locking/user_monitor.h"
#include "engine/storage/storage_layout.h"
#include "platform/text/code_page.h"

namespace pgh {

namespace {

// Writes at most units - 1 code units and zero-fills the rest, so the field always ends in a zero
// unit; a 40-unit name in a 31-unit field keeps its first 30 units and unit 30 is zero.
void PutText(uint8_t* field, uint32_t units, const std::u16string& text) {
    size_t n = std::min<size_t>(text.size(), units - 1);
    for (size_t i = 0; i < units; ++i) PutLE16(field + 2 * i, i < n ? uint16_t(text[i]) : 0);
}

// Reads up to the first zero unit; a field without one ends at its last unit.
std::u16string GetText(const uint8_t* field, uint32_t units) {
    std::u16string text;
    for (uint32_t i = 0; i < units; ++i) {
        char16_t c = char16_t(GetLE16(field + 2 * i));
        if (c == 0) break;
        text.push_back(c);
    }
    return text;
}

uint32_t Crc(uint32_t crc, const uint8_t* data, size_t length) {
    return uint32_t(crc32(crc, data, uInt(length)));
}

}  // namespace

// Works on a copy with the check field zeroed, so the stored value never feeds into its own crc
// and the caller's block stays unchanged; crc32(0, nullptr, 0) is zlib's starting value.
uint32_t DBDefCheckValue(const uint8_t* block) {
    uint8_t prefix[256];
    for (int i = 0; i < 256; ++i) prefix[i] = uint8_t(i);
    uint8_t copy[kDBDefSize];
    std::memcpy(copy, block, kDBDefSize);
    PutLE32(copy + kDBDefCheckOffset, 0);
    uint32_t crc = Crc(uint32_t(crc32(0, nullptr, 0)), prefix, sizeof prefix);
    return Crc(crc, copy, sizeof copy);
}

std::array<uint8_t, kDBDefSize> TDBDefinition::Encode() const {
    std::array<uint8_t, kDBDefSize> b{};
    PutLE16(b.data(), BlockVersion);
    PutText(b.data() + kDBDefNameOffset, kDBDefTextUnits, DataBaseName);
    PutText(b.data() + kDBDefOSOffset, kDBDefTextUnits, OSDescription);
    PutLEDouble(b.data() + kDBDefDateOffset, DateCreated);
    PutText(b.data() + kDBDefOwnerOffset, kDBDefTextUnits, DBOwner);
    PutLE32(b.data() + kDBDefCollationOffset, CollationVersion);
    PutLE32(b.data() + kDBDefSortOrderOffset, DefaultSortOrder);
    PutText(b.data() + kDBDefVersionOffset, kDBDefVersionUnits, Version);
    PutLE32(b.data() + kDBDefSecurityOffset, SecurityMode);
    // Must come after every other field, since the check value covers them all and a later write
    // would make Decode reject the block.
    PutLE32(b.data() + kDBDefCheckOffset, DBDefCheckValue(b.data()));
    return b;
}

bool TDBDefinition::Decode(const uint8_t* b, TDBDefinition* out) {
    // The check runs before any field is read, so on a mismatch out is left untouched.
    if (GetLE32(b + kDBDefCheckOffset) != DBDefCheckValue(b)) return false;
    out->BlockVersion = GetLE16(b);
    out->DataBaseName = GetText(b + kDBDefNameOffset, kDBDefTextUnits);
    out->OSDescription = GetText(b + kDBDefOSOffset, kDBDefTextUnits);
    out->DateCreated = GetLEDouble(b + kDBDefDateOffset);
    out->DBOwner = GetText(b + kDBDefOwnerOffset, kDBDefTextUnits);
    out->CollationVersion = GetLE32(b + kDBDefCollationOffset);
    out->DefaultSortOrder = GetLE32(b + kDBDefSortOrderOffset);
    out->Version = GetText(b + kDBDefVersionOffset, kDBDefVersionUnits);
    out->SecurityMode = GetLE32(b + kDBDefSecurityOffset);
    return true;
}

std::array<uint8_t, kSecurityHdrSize> TSecurityHeader::Encode() const {
    std::array<uint8_t, kSecurityHdrSize> b{};
    PutLE32(b.data(), kSecurityHdrSize);
    PutLEDouble(b.data() + 4, DateWritten);
    PutLE16(b.data() + 12, 1);
    PutLE16(b.data() + 14, 1);
    for (int i = 0; i < 5; ++i) PutLE32(b.data() + 16 + 4 * i, KeyDigest[i]);
    // b's check field is still zero from value-initialization here, which matches the zeroed copy
    // Decode hashes.
    PutLE32(b.data() + kSecurityHdrCheckOffset,
            Crc(uint32_t(crc32(0, nullptr, 0)), b.data(), b.size()));
    return b;
}

bool TSecurityHeader::Decode(const uint8_t* block, TSecurityHeader* out) {
    uint8_t copy[kSecurityHdrSize];
    std::memcpy(copy, block, sizeof copy);
    PutLE32(copy + kSecurityHdrCheckOffset, 0);
    if (GetLE32(block) != kSecurityHdrSize ||
        GetLE32(block + kSecurityHdrCheckOffset) !=
            Crc(uint32_t(crc32(0, nullptr, 0)), copy, sizeof copy)) {
        return false;
    }
    // Only the date and the digest are read back; the two constant fields at offsets 12 and 14 are
    // hashed but not compared.
    out->DateWritten = GetLEDouble(block + 4);
    for (int i = 0; i < 5; ++i) out->KeyDigest[i] = GetLE32(block + 16 + 4 * i);
    return true;
}

// Each part runs up to the next dot; "1.50.03" gives 1, 50, 3, and "1.x" gives 1, 0, 0. Parts
// after the third are ignored.
TDiskFormatVersion TDiskFormatVersion::Parse(const std::string& text) {
    TDiskFormatVersion v;
    int* parts[3] = {&v.Major, &v.Minor, &v.Release};
    size_t start = 0;
    // start may equal the size, so "1.2." still reads an empty third part, which gives 0.
    for (int i = 0; i < 3 && start <= text.size(); ++i) {
        size_t dot = text.find('.', start);
        std::string part =
            text.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        int value = 0;
        // The eight-digit limit keeps value well inside int.
        bool numeric = !part.empty() && part.size() < 9;
        for (char c : part) {
            if (c < '0' || c > '9') {
                numeric = false;
                break;
            }
            value = value * 10 + (c - '0');
        }
        *parts[i] = numeric ? value : 0;
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    return v;
}

std::u16string CurrentOSDescription() {
    struct utsname u;
    if (uname(&u) != 0) return u"unknown";
    int nums[3] = {0, 0, 0};
    const char* p = u.release;
    for (int i = 0; i < 3 && *p; ++i) {
        nums[i] = int(std::strtol(p, const_cast<char**>(&p), 10));
        while (*p && *p != '.' && !(*p >= '0' && *p <= '9')) ++p;
        if (*p == '.') ++p;
    }
    std::string text = "XX:  " + std::to_string(nums[0]) + "." + std::to_string(nums[1]) + "." +
                       std::to_string(nums[2]) + ".0 ";
    return Utf8ToUtf16(text);
}

std::u16string CurrentUserName() {
    return SystemToUtf16(CurrentLoginName());
}

double CurrentDateTime() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // Days from 1899-12-30 to 1970-01-01 are 25569.
    double seconds = double(now) + double(local.tm_gmtoff);
    return 25569.0 + seconds / 86400.0;
}

}  // namespace pgh
