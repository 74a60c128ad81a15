#pragma once
// TIndexManager: the indexes of an open table. Owned by the table's record layer (one per open
// table in a connection); one thread.
//
// It holds one TIndexItem per index of the table definition, in IndexSequence order; the root
// address and depth of index i live in slot i of the table header (ReadIndexHeaders and
// WriteIndexHeaders move them; a depth change is put into the header at once). In-memory tables
// have no header and keep them here only. Managers of one table in this process share a change
// counter, so a cursor notices changes made through another one (change_stamp.h); changes by
// other connections must be announced with ReadIndexHeaders and InvalidateInternalBuffers when
// the table header's change counter moved.
//
// The record operations take record buffers (the stored record bytes, at least RecordSize long)
// and keep every index in step: InsertKeys and UpdateKeys either change every index or none.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/index/index_item.h"
#include "engine/schema/table_def.h"

namespace pgh {

class TBaseIOInterface;
class TTableHeader;

// The root addresses and depths of an in-memory table's indexes, by index slot; held by the table
// and shared by its index managers as the table header is for a table of a file.
struct TIndexRootSlots {
    std::vector<uint32_t> roots;
    std::vector<uint16_t> depths;
};

class TIndexManager {
  public:
    TIndexManager() = default;
    TIndexManager(const TIndexManager&) = delete;
    TIndexManager& operator=(const TIndexManager&) = delete;

    // Opens the indexes of `def` over the node store `store` (4096-byte blocks). `header` is the
    // table's header; the roots are read from it (with a null header they are kept here only). A
    // slot whose root is 0 gets a new empty tree (a new table). The string comparison is the
    // table's SortOrder in the system code page unless set otherwise.
    void Open(const TTableDef& def, TBaseIOInterface& store, TTableHeader* header);
    // The same for an in-memory table, whose roots live in `slots`.
    void Open(const TTableDef& def, TBaseIOInterface& store, TIndexRootSlots& slots);
    void Close();
    bool IsOpen() const { return store_ != nullptr; }

    int Count() const { return static_cast<int>(items_.size()); }
    TIndexItem& Item(int i) { return *items_[static_cast<size_t>(i)]; }
    // Case-insensitive; nullptr when absent.
    TIndexItem* FindIndex(std::string_view name);
    // The first index whose leading key fields are the listed fields (names separated by ";",
    // compared case-insensitively); nullptr when none. With case_insensitive set, the leading
    // string fields must also be case-insensitive (or not) as asked.
    TIndexItem* FindIndexForFields(std::string_view fields,
                                   std::optional<bool> case_insensitive = std::nullopt);
    TIndexItem* CurrentIndex() { return current_; }
    // Selects the current index. An empty name selects the index with the empty name, else the
    // first index. Raises 8581 "Index not found <name>" for an unknown name and "Attempting to
    // access a hidden index" for a hidden one unless allow_hidden.
    void SetCurrentIndexName(std::string_view name, bool allow_hidden = false);

    // Roots and depths from and to the table header.
    void ReadIndexHeaders();
    void WriteIndexHeaders();
    // Another connection changed the table: cursors find their place again by key.
    void InvalidateInternalBuffers();
    // Code page and sort order used for string keys.
    void SetStringCompare(TSortOrder order, unsigned code_page);

    // Adds an index already added to `def` (AddIndexToTableDef) as a new empty tree and puts its
    // root into its header slot; the caller then inserts the keys of the table's records.
    // Raises 8581 "Index already exists".
    TIndexItem& AddIndex(const TTableDef& def, const TInternalIndexDef& index);
    // Releases the index's nodes, clears its header slot and forgets it. Raises 8581 "Index not
    // found".
    void DropIndex(std::string_view name);
    // A new empty tree for every index (after the store was emptied with the table's pages).
    void CreateIndexes();
    // Releases every node but the roots and leaves every index empty.
    void EmptyIndexes();
    // The same for one index. Raises 8581 "Index not found".
    void EmptyIndex(std::string_view name);
    // Empties every index and inserts the keys of every record that next_record hands out (it
    // fills the record and its address and returns false when there are no more). Raises 8581
    // "Failed to add key to Index <name>" for a key an index already holds.
    void ReIndex(
        const std::function<bool(std::vector<uint8_t>& record, uint32_t& address)>& next_record);

    // Record operations. FindKeyViolation: the name of the first unique or primary index that
    // holds the record's key for a record other than `address` (0 for a new record); nullopt
    // when there is none (a primary index may have an empty name).
    std::optional<std::string> FindKeyViolation(std::span<const uint8_t> record,
                                                uint32_t address = 0);
    // Inserts the record's key into every index. Raises 8581 "Failed to add key to Index <name>"
    // (after taking the keys already inserted out again).
    void InsertKeys(std::span<const uint8_t> record, uint32_t address);
    // Removes the record's key from every index. Raises 8581 "Failed to delete key from Index
    // <name>" when one does not hold it (the others are still removed).
    void DeleteKeys(std::span<const uint8_t> record, uint32_t address);
    // Replaces the old key with the new one in every index whose key changed. Raises 8581 "Key
    // not found in Index - <name>" or "Unexpected key violation on update- Index <name>", after
    // putting back what it changed.
    void UpdateKeys(std::span<const uint8_t> old_record, std::span<const uint8_t> new_record,
                    uint32_t address);
    // The indexes whose key differs between the two records.
    std::vector<int> ChangedIndexes(std::span<const uint8_t> old_record,
                                    std::span<const uint8_t> new_record);
    // The name of the first index that does not hold the record's key for `address`; nullopt
    // when all do.
    std::optional<std::string> FindMissingKey(std::span<const uint8_t> record, uint32_t address);

  private:
    void OpenWith(const TTableDef& def, TBaseIOInterface& store, TTableHeader* header,
                  TIndexRootSlots* slots);
    uint32_t SlotRoot(uint32_t slot) const;
    uint16_t SlotDepth(uint32_t slot) const;
    void SetSlot(uint32_t slot, uint32_t root, uint16_t depth);
    void CheckRecord(std::span<const uint8_t> record) const;
    void StoreSlot(int i);
    std::unique_ptr<TIndexItem> MakeItem(const TTableDef& def, const TInternalIndexDef& index);

    TTableDef def_;
    TBaseIOInterface* store_ = nullptr;
    TTableHeader* header_ = nullptr;
    TIndexRootSlots* slots_ = nullptr;
    unsigned code_page_ = 0;
    std::vector<std::unique_ptr<TIndexItem>> items_;
    TIndexItem* current_ = nullptr;
    TChangeStamp stamp_;  // shared with the other managers of the table
};

}  // namespace pgh
