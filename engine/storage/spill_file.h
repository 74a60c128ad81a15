#pragma once
// TSpillFile: the changed pages a transaction no longer keeps in memory. TUdbFile owns one and
// moves its oldest changed pages here once a transaction passes its budget of changed pages, so
// a transaction of any size runs in bounded memory; a commit writes them to the database (under
// the rollback journal, as it writes the pages held in memory) and a rollback forgets them.
//
// Pages are spilled to a private file of this process, never to the database itself: other
// connections read the database while the transaction runs and must not see its pages before
// the commit. The file has no name (O_TMPFILE, or a name that is removed at once) and lives only
// as long as the descriptor, so a crash leaves nothing behind and nothing to recover. It lies in
// the database's own folder, which a writing connection can always write (its journal goes
// there) and which is on a disk: the private temporary folder is often in memory (a tmpfs under
// XDG_RUNTIME_DIR), where spilled pages would take the memory the spill is there to save, so it
// serves only when the database's folder cannot. Pages are kept as the database file would hold
// them (enciphered where their store is), so no plain text of an enciphered library reaches it.
//
// Layout: slot n holds one page at offset n * 4096; freed slots are reused. Used by one thread.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/storage/file_io.h"

namespace pgh {

class TSpillFile {
  public:
    struct TEntry {
        uint32_t slot = 0;
        uint32_t owner = 0;
        uint32_t flags = 0;  // access flags of the page's store
    };

    TSpillFile() = default;
    TSpillFile(const TSpillFile&) = delete;
    TSpillFile& operator=(const TSpillFile&) = delete;

    // The folder of the database, where the private file goes.
    void SetFolder(std::string folder) { folder_ = std::move(folder); }

    bool Empty() const { return entries_.empty(); }
    size_t Count() const { return entries_.size(); }
    const TEntry* Find(uint32_t address) const;
    // Stores the page at address (replacing an earlier copy). Raises 9217 when the private file
    // cannot be made or written.
    void Put(uint32_t address, uint32_t owner, uint32_t flags, const uint8_t* page);
    // Stores count pages at once, in consecutive slots where it can.
    void PutMany(const uint32_t* addresses, const uint32_t* owners, const uint32_t* flags,
                 const uint8_t* const* pages, size_t count);
    // Reads back the page as stored. Raises 9217 when the read fails.
    void Read(const TEntry& entry, uint8_t* page);
    // Reads back the pages at count spilled addresses, as stored, pages in consecutive slots
    // with one request. Raises 9217 when an address was not spilled or a read fails.
    void ReadMany(const uint32_t* addresses, uint8_t* const* pages, size_t count);
    void Erase(uint32_t address);
    // Every spilled page's address, ascending.
    std::vector<uint32_t> Addresses() const;
    // Forgets every page and gives the file's space back.
    void Clear();

  private:
    void OpenFile();
    uint32_t NewSlot();

    std::string folder_;
    std::unique_ptr<TPosixFileIO> io_;
    std::unordered_map<uint32_t, TEntry> entries_;
    std::vector<uint32_t> free_slots_;
    uint32_t slot_count_ = 0;  // slots used so far in the file
};

}  // namespace pgh
