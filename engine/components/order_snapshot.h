#pragma once
// TOrderSnapshot: the addresses of a table's records in the order of one index, as a cursor
// took them, with the changes the cursor itself made since then, to be patched in when the order
// is next needed instead of taking it again. A snapshot is taken for one index, at one count of
// the table's changes, and either of the whole order or (filter key not empty) of just the
// records passing one filter. Owned by TUdbBaseTable; one thread.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pgh {

class TOrderSnapshot {
  public:
    static constexpr size_t kNoPosition = size_t(-1);
    // More own changes than this before the order is needed again (a run of appends) cost more
    // to patch in one by one than a new look at the index: the snapshot is dropped instead.
    static constexpr size_t kMaxPendingChanges = 64;

    // A change the cursor made to the record at Address: it left the order (Existed) and came
    // back where its key now belongs (Present).
    struct TOwnChange {
        uint32_t Address;
        bool Present;
        bool Existed;
        size_t Hint;  // where the record stood before, kNoPosition when unknown
    };

    bool Valid() const { return valid_; }
    // Whether the snapshot still serves: taken for index at changes, and of the whole order or
    // of the records of active_filter (the key of the filter in force; nullopt when none is).
    bool Fits(const std::string& index, uint64_t changes,
              const std::optional<std::string>& active_filter) const;
    // The key of the filter a filtered snapshot was taken for; empty for the whole order.
    const std::string& FilterKey() const { return filter_key_; }

    // Replaces the snapshot (pending changes are dropped).
    void Take(std::vector<uint32_t> addresses, const std::string& index, uint64_t changes,
              std::string filter_key);
    // Marks the snapshot stale; its addresses stay readable until the next Take.
    void Invalidate();
    // Drops the addresses as well.
    void Clear();

    size_t Size() const { return addresses_.size(); }
    uint32_t At(size_t position) const { return addresses_[position]; }
    // The position of address; nullopt when the snapshot does not hold it.
    std::optional<size_t> Find(uint32_t address) const;
    // The first position whose record's key is not below the key (with after: is above it).
    // compare(address) compares the key with the record's key: below zero when the key sorts
    // first; a record that cannot be read counts as below the key.
    size_t LowerBound(const std::function<std::optional<int>(uint32_t)>& compare, bool after) const;

    // Notes a change of the cursor's own; a stale snapshot notes nothing, and one with too many
    // changes waiting becomes stale.
    void NoteOwnChange(uint32_t address, bool present, bool existed, size_t hint);
    // Hands out the changes waiting to be patched in, oldest first.
    std::vector<TOwnChange> TakePending();
    // Takes a changed record out of the order, at its hint or wherever it is.
    void Remove(const TOwnChange& change);
    void InsertAt(size_t position, uint32_t address);

  private:
    std::vector<uint32_t> addresses_;
    bool valid_ = false;
    std::string index_;                // the index the addresses follow
    std::string filter_key_;           // of a filtered snapshot; empty: the whole order
    uint64_t changes_ = 0;             // the table's count of changes seen when taken
    std::vector<TOwnChange> pending_;  // own changes not yet patched in
};

}  // namespace pgh
