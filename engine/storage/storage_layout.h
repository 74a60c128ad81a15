#pragma once
// Fixed geometry of a database file and little-endian helpers shared by the storage classes.
//
// A database file is a sequence of 4096-byte pages; every location is a 32-bit byte address from
// the start of the file and every integer is little-endian.
//
//   address   size   content
//   0         254    database definition block (db_definition.h)
//   768       40     security header, only in encrypted files (db_definition.h)
//   1024      128    global header (global_hdr.h)
//   4096      8192   system table directory (table_header.h)
//   12288     8192   user table directory (table_header.h)
//   20480     4096   first map page (map_page_mgr.h)
//
// Pages 0 to 4 are reserved; a new file is exactly pages 0 to 5.
//
// Files the storage layer makes beside the database file:
//
//   name                              made by                       content
//   <database file name>-journal      every commit that writes      the old bytes of the pages
//   (e.g. "Library.pgl-journal")      pages; deleted when the       the commit overwrites
//                                     commit is done                (rollback_journal.h)
//   the lock file (lock_file_name.h)  the first connection          user slots and locks
//   <database file name>-rebuild      a rebuild of the database     the new database, renamed
//                                     (database_maintenance.h)      over the old one when done
//
// A journal that outlives its commit (the process died, the machine lost power) is what puts the
// database back as it was before that commit; it must stay beside its database and never be
// deleted by hand while the database is not open. The format of the database file itself does
// not depend on it.

#include <cstdint>
#include <cstring>

namespace pgh {

inline constexpr uint32_t kPageSize = 4096;
inline constexpr uint32_t kDBDefAddress = 0;
inline constexpr uint32_t kSecurityHdrAddress = 768;
inline constexpr uint32_t kGlobalHdrAddress = 1024;
inline constexpr uint32_t kSystemDirAddress = 4096;
inline constexpr uint32_t kUserDirAddress = 12288;
inline constexpr uint32_t kFirstMapPageAddress = 20480;
inline constexpr uint32_t kNewFilePages = 6;
inline constexpr uint32_t kNewFileSize = kNewFilePages * kPageSize;

// Page kinds kept in the map (the low four bits of an in-use map entry).
inline constexpr uint16_t kPageKindReserved = 1;  // pages 0-4 and the table header stores
inline constexpr uint16_t kPageKindMap = 2;
inline constexpr uint16_t kPageKindIndex = 8;
inline constexpr uint16_t kPageKindRecord = 9;
inline constexpr uint16_t kPageKindBlob = 10;

// Access flags of a block store.
inline constexpr uint32_t kAccessCached = 1;  // pages go through the page cache
inline constexpr uint32_t kAccessWeakCrypt = 2;
inline constexpr uint32_t kAccessStrongCrypt = 4;
// In memory only, never stored: the pages are read on most operations (index nodes, map pages)
// and the page cache keeps them in preference to record and blob pages.
inline constexpr uint32_t kAccessKeepHot = 0x100;

inline uint16_t GetLE16(const uint8_t* p) {
    return uint16_t(p[0] | (p[1] << 8));
}
inline uint32_t GetLE32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline void PutLE16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void PutLE32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}
inline double GetLEDouble(const uint8_t* p) {
    uint64_t bits = uint64_t(GetLE32(p)) | (uint64_t(GetLE32(p + 4)) << 32);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}
inline void PutLEDouble(uint8_t* p, double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    PutLE32(p, uint32_t(bits));
    PutLE32(p + 4, uint32_t(bits >> 32));
}

}  // namespace pgh
