#pragma once
// TIndexItem: one index of an open table: its definition, its key format, its tree with the
// cursor, and an optional range that limits the cursor. Owned by TIndexManager; one thread.
//
// Keys of records come from CreateKeyBuffer; search keys from CreateTempKeyBuffer over a search
// record holding the values of the leading key fields. A range is a start key (the first entry at
// or after it, compared over its own field count) and an end key (the last entry at or before
// it); navigation, record counts and record numbers then stay inside it.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/index/btree.h"
#include "engine/index/key_format.h"

namespace pgh {

class TBaseIOInterface;
class TTableHeader;

class TIndexItem {
  public:
    TIndexItem(const TTableDef& def, const TInternalIndexDef& index, TBaseIOInterface& store,
               unsigned code_page);
    TIndexItem(const TIndexItem&) = delete;
    TIndexItem& operator=(const TIndexItem&) = delete;

    const TInternalIndexDef& Def() const { return def_; }
    const std::string& Name() const { return def_.IndexName; }
    bool Unique() const { return def_.Unique || def_.Primary; }
    const TKeyFormat& Format() const { return format_; }
    TBTree& Tree() { return tree_; }
    void SetStringCompare(TSortOrder order, unsigned code_page);

    // Keys.
    TKeyBuffer CreateKeyBuffer(std::span<const uint8_t> record) const;
    TKeyBuffer CreateTempKeyBuffer(std::span<const uint8_t> search_record, int field_count) const;
    void SetRangeEndField(TKeyBuffer& key, int field) const { format_.SetRangeEnd(key, field); }
    // Compares a over its field count with b.
    int CompareKeyBuffers(const TKeyBuffer& a, const TKeyBuffer& b) const;

    // Searches. FullIndexSearch looks for a whole key, PartialIndexSearch for a key with fewer
    // fields; both as TBTree::Search, ignoring the range.
    bool FullIndexSearch(const TKeyBuffer& key, TKeySearchType kind);
    bool PartialIndexSearch(const TKeyBuffer& key, TKeySearchType kind);

    // Changes. InsertKey returns false for a key a unique index already holds; DeleteKey returns
    // false when the entry is not there.
    bool InsertKey(const TKeyBuffer& key, uint32_t address);
    bool DeleteKey(const TKeyBuffer& key, uint32_t address);
    // The address of a record that holds an equal key, 0 when none.
    uint32_t FindKeyHolder(const TKeyBuffer& key) { return tree_.FindEqual(key); }
    bool HasEntry(const TKeyBuffer& key, uint32_t address) { return tree_.Contains(key, address); }

    // Navigation inside the range (the whole index without one).
    bool First();
    bool Last();
    void SetToBegin();
    void SetToEnd();
    bool NextKey();
    bool PriorKey();
    // Moves by n entries (backwards when negative); returns how many it moved.
    int MoveBy(int n);
    bool IsBOF() const { return tree_.IsBOF(); }
    bool IsEOF() const { return tree_.IsEOF(); }
    // The record under the cursor, 0 when it is not on an entry.
    uint32_t GetRecordAddress() const { return tree_.CurrentAddress(); }
    // Records in the range (or the index).
    uint32_t GetRecordCount();
    // Position of the current record in the range, from 1; 0 when not on a record.
    uint32_t GetRecordNo();
    bool SetRecordNo(uint32_t n);

    // Addresses of the records whose keys lie between low and high (either may be null: no
    // bound), inclusive or strict, sorted by address. Leaves the cursor alone. False, with `out`
    // incomplete, when more than `limit` records match.
    bool ListMatchingRecords(const TKeyBuffer* low, bool low_inclusive, const TKeyBuffer* high,
                             bool high_inclusive, std::vector<uint32_t>& out,
                             std::size_t limit = SIZE_MAX);
    // Up to count addresses of the records after (or before) the current one, in index order.
    void ListReadAheadRecords(int count, bool forward, std::vector<uint32_t>& out);

    void SetRange(const TKeyBuffer* start, const TKeyBuffer* end);
    void CancelRange();
    bool HasRange() const { return start_.has_value() || end_.has_value(); }

    // Index administration: a new empty tree, an emptied tree (same root), a dropped tree.
    void CreateIndex();
    void EmptyIndex();
    void DeleteIndex();
    // The stored root and depth.
    void Attach(uint32_t root, uint16_t depth) { tree_.Attach(root, depth); }
    uint32_t Root() const { return tree_.Root(); }
    uint16_t Depth() const { return tree_.Depth(); }
    void InvalidateInternalBuffers() { tree_.Invalidate(); }

  private:
    bool InRange() const;  // the cursor's entry lies inside the range
    bool AfterStart(const uint8_t* entry) const;
    bool BeforeEnd(const uint8_t* entry) const;
    // First and last record numbers of the range (first > last when it is empty).
    void RangeBounds(uint32_t& first, uint32_t& last);

    TInternalIndexDef def_;
    TKeyFormat format_;
    TBTree tree_;
    std::optional<TKeyBuffer> start_;
    std::optional<TKeyBuffer> end_;
};

}  // namespace pgh
