#pragma once
// TUdbBaseTable: the dataset over one open table: a cursor along the current index (or the
// hidden record-number order), within an optional key range and over the records passing the
// filter; editing under record locks; searching; bookmarks; blob values. TUdbTable (udb_table.h)
// adds the named table with its declared fields and indexes, creating and emptying it. One thread.
//
// The cursor keeps a snapshot of the order, taken when it is first needed after the table
// changed (another connection, or this one), and finds its record again in the new snapshot by
// address.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/components/order_snapshot.h"
#include "engine/components/udb_dataset.h"
#include "engine/index/key_format.h"

namespace pgh {

class TDatabaseConnection;
class TIndexItem;
class TOpenTable;
class TRecordMgr;
class TUdbMasterLink;

// Filter options: string comparisons of the filter text without regard to case; a string
// constant ending in "*" compared as itself rather than as a prefix.
enum TFilterOption : unsigned {
    foCaseInsensitive = 1u << 0,
    foNoPartialCompare = 1u << 1,
};

class TUdbBaseTable : public TUdbDataSet {
  public:
    TUdbBaseTable();
    ~TUdbBaseTable() override;

    void First() override;
    void Last() override;
    void Next() override;
    void Prior() override;
    uint32_t RecordCount() override;
    int RecNo() override;
    void Refresh() override;

    TFieldValue GetValue(const TInternalFieldDef& field) override;
    void SetValue(const TInternalFieldDef& field, const TFieldValue& value) override;

    void Append() override;
    void Edit() override;
    void Post() override;
    void Cancel() override;
    void Delete() override;

    bool Locate(const std::string& fields, const std::vector<TFieldValue>& values,
                TLocateOptions options) override;
    // Key searches on the current index.
    bool FindKey(const std::vector<TFieldValue>& values);
    virtual void FindNearest(const std::vector<TFieldValue>& values);
    // SetKey puts the dataset in dsSetKey; field values set then form the search key; GotoKey
    // searches it and returns to browsing.
    void SetKey();
    void EditKey() { SetKey(); }
    bool GotoKey();
    // Key range on the current index, ends included; a shorter list compares its leading fields.
    void SetRange(const std::vector<TFieldValue>& start, const std::vector<TFieldValue>& end);
    void CancelRange();
    // The range's ends set field by field: SetRangeStart / SetRangeEnd put the dataset in
    // dsSetKey with that end cleared (EditRangeStart / EditRangeEnd keep its values); the
    // leading key fields set, up to the first one left null, form the end (none: open).
    // ApplyRange sets the range from both ends and returns to browsing.
    void SetRangeStart();
    void SetRangeEnd();
    void EditRangeStart();
    void EditRangeEnd();
    void ApplyRange();

    TUdbBookmark GetBookmark() override;
    void GotoBookmark(const TUdbBookmark& bookmark) override;
    bool BookmarkValid(const TUdbBookmark& bookmark) override;
    int CompareBookmarks(const TUdbBookmark& a, const TUdbBookmark& b) override;

    std::vector<uint8_t> ReadBlob(const std::string& field) override;
    void WriteBlob(const std::string& field, std::vector<uint8_t> value) override;

    bool ReadOnly = false;
    uint32_t NextAutoIncValue();
    // Walking the order reads this many records at a time when on; the records read are
    // dropped when the table changed or this dataset wrote.
    bool UseReadAheadBuffer = false;
    int ReadAheadBufferSize = 10;

    // A condition in the SQL condition syntax; while Filtered is on, only the records for which
    // it is true are visible (with OnFilterRecord, both must accept). The condition is narrowed
    // through the table's indexes. A text that does not parse raises 9645 when it is applied.
    const std::string& Filter() const { return filter_text_; }
    void SetFilter(const std::string& text);
    // TFilterOption bits for the filter text.
    unsigned FilterOptions() const { return filter_options_; }
    void SetFilterOptions(unsigned options);

  protected:
    // Sets the fields of a record being inserted before OnNewRecord sees it.
    virtual void InitNewRecord() {}
    // The open table (the subclass opens it in DoOpen through OpenTable).
    void AttachTable(std::unique_ptr<TOpenTable> table);
    void DetachTable();
    TOpenTable& Table() const { return *table_; }
    bool HasTable() const { return table_ != nullptr; }
    const std::vector<TInternalFieldDef>& DoFieldList() const override;
    // Key fields of the current index (empty: hidden record-number order).
    std::vector<const TInternalFieldDef*> IndexFields() const;
    std::string current_index_;

  private:
    // Takes a new snapshot of the order when it is stale; with refresh, first asks the table
    // header whether another connection changed the table. While a narrow filter text is in
    // force the snapshot holds only the records passing it (found through the indexes), so
    // that a look-up by key costs no walk of the table's order.
    void EnsureOrder(bool refresh);
    // Makes the snapshot the records passing the filter text, in the order's key order, taken
    // at changes, when the filter is narrow; false (the snapshot untouched) otherwise.
    bool TakeFilteredOrder(uint64_t changes);
    // The filter text and options a filtered snapshot was taken for.
    std::string FilterKey() const;
    // Finds the current record's place in the snapshot when a search or post left it unknown.
    void EnsurePosition();
    // The records passing the filter text, worked out again after the order changed.
    void EnsureFilter();
    // Whether a filter text is in force.
    bool FilterTextActive() const;
    // The positions in the order of the records passing the filter text, ascending.
    const std::vector<size_t>& FilterPositions();
    // Makes the record at address current when it passes the range and the filter.
    // `read`: the record's bytes when the caller has just read them.
    bool TryRecord(uint32_t address, const TRecordBuffer* read = nullptr);
    bool Load(size_t position);
    // Makes current the first record from position from on, walking by step (+1 or -1), that
    // passes the range and the filter; the walk ends where it leaves the range. False when none.
    bool LoadNearest(size_t from, int step);
    // Search through an index whose leading key fields are the located fields and compare as
    // the options ask; false when the index cannot serve (the caller walks instead).
    bool SeekThroughIndex(const std::string& index_name,
                          const std::vector<const TInternalFieldDef*>& fields,
                          const std::vector<TFieldValue>& keys, TLocateOptions options,
                          bool* found);
    void ClearRecord();
    void ReleaseLock();
    void RequireWritable(const char* operation) const;
    int CompareKey(const std::vector<TFieldValue>& key, bool partial);
    // Whether the current record lies inside the range; when it does not, range_past_ tells on
    // which side, so that a walk in index order can stop there.
    bool InRange();

    // The index of the current order, nullptr when the table has no index trees.
    TIndexItem* OrderItem() const;
    // A search key of the order's index over the leading values given.
    TKeyBuffer SearchKey(TIndexItem& item, const std::vector<TFieldValue>& values) const;
    // The key of the record at address in the order's index (nullopt when it cannot be read).
    std::optional<TKeyBuffer> KeyOfRecord(TIndexItem& item, uint32_t address);
    // The first position of the snapshot whose key is not below key over key's fields (with
    // after, the first one above it). Binary search: a few record reads.
    size_t LowerBound(TIndexItem& item, const TKeyBuffer& key, bool after);
    // A change this dataset made to the record at address: it left the order (existed) and
    // came back where its key now belongs (present). The snapshot takes it in when next needed
    // instead of being taken again.
    void NoteOwnChange(uint32_t address, bool present, bool existed);
    void ApplyOwnChanges();
    void PatchOrder(const TOrderSnapshot::TOwnChange& change);
    // The range bounds as keys of the order's index (built when first needed).
    void EnsureRangeKeys();
    // Takes the key values of the range end being set.
    void CaptureRangeKey();
    void StartRangeKey(int end, bool keep);

    std::unique_ptr<TOpenTable> table_;
    TOrderSnapshot order_;  // the records along the current order, with own changes to patch in
    // Records read ahead along the order: positions [ahead_from_, ahead_from_ + size).
    std::vector<TRecordBuffer> ahead_;
    std::vector<bool> ahead_read_;
    size_t ahead_from_ = 0;
    uint64_t ahead_changes_ = 0;  // the table's ChangesSeen when they were read
    // The record at position from the read-ahead buffer, filling it when needed; nullptr when
    // the buffer is off or the record cannot be read.
    const TRecordBuffer* ReadAhead(size_t position, bool forward);
    TRecordBuffer probe_;  // records read to compare their keys
    size_t position_ = 0;
    bool position_known_ = false;
    uint32_t address_ = 0;
    TRecordBuffer buffer_;
    TRecordBuffer original_;
    TRecordBuffer scratch_;     // the record being tried, or the one it replaced
    TRecordBuffer key_buffer_;  // the search record while setting a key
    TDataSetState key_return_ = TDataSetState::dsBrowse;
    uint32_t locked_ = 0;
    std::optional<std::vector<TFieldValue>> range_start_, range_end_;
    std::optional<TKeyBuffer> range_start_key_, range_end_key_;
    bool range_keys_valid_ = false;
    const TIndexItem* range_keys_item_ = nullptr;  // the index the range keys were made for
    int range_past_ = 0;  // the last record refused by the range: -1 before it, 1 after it
    bool in_accept_ = false;
    std::string filter_text_;
    std::vector<uint32_t> filter_set_;  // sorted addresses passing filter_text_
    bool filter_valid_ = false;
    std::vector<size_t> filter_positions_;  // see FilterPositions
    bool filter_positions_valid_ = false;
    unsigned filter_options_ = 0;
    // The range ends being set field by field (ApplyRange); 0 start, 1 end, -1 none being set.
    std::vector<TFieldValue> range_keys_[2];
    int range_key_target_ = -1;
};

}  // namespace pgh
