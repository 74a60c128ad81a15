#pragma once
// The rollback journal of a commit: the old bytes of every page a commit is about to overwrite,
// kept beside the database as "<database file name>-journal" while the commit writes its pages.
// A commit writes and syncs the journal, writes and syncs the database and then deletes the
// journal. A process that dies in between leaves a complete journal (a "hot" one): the next
// connection that opens the database (or the next transaction of one already open) writes the
// old pages back and cuts the file to its old size, so the database is exactly as it was before
// the commit. A journal that is incomplete or
// damaged was being written when the process died, before the database was touched, and is simply
// deleted.
//
// Journal file (all integers little-endian):
//
//   offset  size  field
//   0       8     magic "PGHJRNL\0"
//   8       4     version, 1
//   12      4     page size, 4096
//   16      4     database file size before the commit
//   20      4     database file size after the commit
//   24      4     number of page records
//   28      4     check value of the database definition block before the commit (its bytes
//                 250-253, see db_definition.h)
//   32      4     the same after the commit
//   36      8     reserved, 0
//   44      4     CRC-32 (zlib) of bytes 0-43
//   48      ...   page records, 4104 bytes each:
//                   0     4     page address (a multiple of 4096, below the size before)
//                   4     4096  the page's bytes in the file before the commit (as stored, so
//                               enciphered pages stay enciphered); bytes past the old end of
//                               file are zero
//                   4100  4     CRC-32 (zlib) of bytes 0-4099 of the record
//
// A journal is complete and valid when its size is exactly 48 + count * 4104 bytes and every
// check value matches. Only pages inside the old file size are recorded: pages the commit appends
// are removed by cutting the file back, so the journal grows with the pages written, not with the
// database.
//
// A journal belongs to the database beside it when the database's definition block check value
// is the one before or after the commit (or the block is damaged and the journal holds page 0,
// a page write torn by a power loss), and the file size fits: at least the size before; at most
// the size after when the commit made the file grow (the committer then held the header write
// lock, so nobody else appended). A journal that does not belong is never replayed.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/file_io.h"
#include "engine/storage/storage_layout.h"

namespace pgh {

inline constexpr uint32_t kJournalHeaderSize = 48;
inline constexpr uint32_t kJournalRecordSize = 4 + kPageSize + 4;
inline constexpr uint32_t kJournalVersion = 1;

// The header fields of a journal.
struct TJournalHeader {
    uint32_t SizeBefore = 0;
    uint32_t SizeAfter = 0;
    uint32_t RecordCount = 0;
    uint32_t DefinitionBefore = 0;
    uint32_t DefinitionAfter = 0;
};

// The journal's name for a database file.
std::string JournalPath(const std::string& database_path);

// Writes one journal during a commit. Used by the committing connection's TUdbFile only.
class TJournalWriter {
  public:
    using TOpenIO = std::function<std::unique_ptr<IUdbFileIO>(std::unique_ptr<IUdbFileIO>)>;

    // wrap (may be empty) is given the journal's file as it is opened (tests wrap it).
    TJournalWriter(std::string database_path, TOpenIO wrap);
    ~TJournalWriter();
    TJournalWriter(const TJournalWriter&) = delete;
    TJournalWriter& operator=(const TJournalWriter&) = delete;

    // Creates the journal (replacing any file of that name) and writes the header. Raises 8449
    // when the file cannot be made, 9217 when a write fails.
    void Begin(const TJournalHeader& header);
    // Appends the record of the page at address with its old bytes.
    void AddPage(uint32_t address, const uint8_t* old_bytes);
    // Syncs the journal and its folder: from here on the journal is hot. Raises 9217.
    void Seal();
    // Deletes the journal and syncs the folder; false when it could not be deleted (it is then
    // cut to nothing, so it is not hot any more, when that is possible).
    bool Remove();

  private:
    void Write(const void* data, size_t length);

    std::string path_;
    TOpenIO wrap_;
    std::unique_ptr<IUdbFileIO> io_;
    uint64_t written_ = 0;
};

// A journal found beside a database.
class TJournalReader {
  public:
    enum class TState {
        kMissing,  // there is none
        kInvalid,  // incomplete or damaged: the commit never touched the database
        kValid,    // complete and valid
    };

    explicit TJournalReader(std::string database_path);
    TState Read();
    const TJournalHeader& Header() const { return header_; }
    bool HoldsPage(uint32_t address) const;

    // True when the journal belongs to the database file read through db (see the comment at
    // the top).
    bool BelongsTo(IUdbFileIO& db) const;
    // Writes the old pages back through db, cuts the file to its old size when the commit had
    // made it grow, and syncs. Raises 9217 when a write fails.
    void Replay(IUdbFileIO& db) const;
    // Deletes the journal and syncs the folder; false when it could not be deleted.
    bool Remove() const;

  private:
    std::string path_;
    TJournalHeader header_;
    std::vector<uint8_t> records_;  // the page records as read
};

}  // namespace pgh
