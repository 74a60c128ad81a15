/*
 * Implements a navigable, editable cursor over one open table. Records are visited through a
 * TOrderSnapshot of addresses in the current index's order, a set of addresses passing the filter
 * text worked out by the query executor, and optional range bounds turned into index keys.
 * EnsureOrder keeps the snapshot fitting the table's change count and patches in the cursor's own
 * posts and deletes. Load and TryRecord make a candidate current only if it passes the range, the
 * filter text and OnFilterRecord. Edits go Edit (under a record lock) or Append, then Post or
 * Cancel. Locate, FindKey and FindNearest search an index tree where they can and otherwise walk
 * the order.
 */
#include "engine/components/udb_base_table.h"

#include <algorithm>
#include <cctype>
#include <exception>

#include "engine/components/field_list.h"
#include "engine/components/udb_database.h"
#include "engine/components/udb_master_link.h"
#include "engine/connection/database_connection.h"
#include "engine/connection/database_maintenance.h"
#include "engine/errors/udb_error.h"
#include "engine/exec/open_table_adapter.h"
#include "engine/exec/query_executor.h"
#include "engine/index/index_manager.h"
#include "engine/records/open_table.h"
#include "engine/records/tree_indexes.h"
#include "engine/sql/parser_engine.h"
#include "engine/storage/disk_locks.h"
#include "engine/storage/disk_mgr.h"
#include "platform/text/ascii_case.h"

namespace pgh {
namespace {

// Component name passed with every error this file raises.
constexpr const char* kComponent = "TUdbTable";

std::string Lower(const std::string& s) {
    return AsciiLowerCase(s);
}

// Orders two values of one field; nulls first. Strings compare by bytes (case-folded when asked).
int CompareValues(const TFieldValue& a, const TFieldValue& b, bool case_insensitive) {
    bool an = IsNull(a), bn = IsNull(b);
    if (an || bn) return an == bn ? 0 : (an ? -1 : 1);
    // Values that both yield a number compare as numbers. Otherwise only string alternatives take
    // part, and any other type counts as an empty string.
    auto x = FieldValueAsNumber(a), y = FieldValueAsNumber(b);
    if (x && y) return *x < *y ? -1 : (*x > *y ? 1 : 0);
    std::string s = std::holds_alternative<std::string>(a) ? std::get<std::string>(a) : "";
    std::string t = std::holds_alternative<std::string>(b) ? std::get<std::string>(b) : "";
    if (case_insensitive) {
        s = Lower(s);
        t = Lower(t);
    }
    int c = s.compare(t);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace

TUdbBaseTable::TUdbBaseTable() = default;

// Errors while releasing the record lock are swallowed, because a destructor must not throw.
TUdbBaseTable::~TUdbBaseTable() {
    try {
        ReleaseLock();
    } catch (...) {
    }
}

// Resets cursor state for the new table: a fresh buffer built from its definition, no current
// record, a stale order, and range bounds and keys dropped so they are not applied to a different
// table.
void TUdbBaseTable::AttachTable(std::unique_ptr<TOpenTable> table) {
    table_ = std::move(table);
    buffer_ = NewRecordBuffer(table_->Def());
    address_ = 0;
    order_.Invalidate();
    range_start_.reset();
    range_end_.reset();
    range_keys_valid_ = false;
}

// The lock is released before table_ goes, because ReleaseLock does nothing once there is no
// table.
void TUdbBaseTable::DetachTable() {
    ReleaseLock();
    table_.reset();
    order_.Clear();
    address_ = 0;
}

const std::vector<TInternalFieldDef>& TUdbBaseTable::DoFieldList() const {
    // The static empty list keeps the returned reference valid when no table is attached.
    static const std::vector<TInternalFieldDef> none;
    return table_ ? table_->Def().InternalFields : none;
}

// Returns the field definitions of the current index's key fields in key order; key items whose
// physical field number is out of range are skipped. It needs an attached table.
std::vector<const TInternalFieldDef*> TUdbBaseTable::IndexFields() const {
    std::vector<const TInternalFieldDef*> fields;
    const TTableDef& def = table_->Def();
    std::string name = current_index_;
    if (name.empty()) {
        // The order of an unnamed current index is the table's first index.
        const TInternalIndexDef* first = nullptr;
        for (const TInternalIndexDef& index : def.InternalIndexDefs)
            if (!first || index.IndexSequence < first->IndexSequence) first = &index;
        // A table with no indexes has no key fields, so callers get an empty list.
        if (!first) return fields;
        name = first->IndexName;
    }
    for (const TKeyFieldItem* key : def.KeyFieldsOf(name))
        if (key->PhysicalFieldNo >= 0 && size_t(key->PhysicalFieldNo) < def.InternalFields.size())
            fields.push_back(&def.InternalFields[size_t(key->PhysicalFieldNo)]);
    return fields;
}

// Makes order_ fit the current index, change count and filter text. While the snapshot still fits,
// the cursor's own changes are patched in; otherwise the whole order is taken again. With refresh,
// the table is reread under its read lock before ChangesSeen is compared.
void TUdbBaseTable::EnsureOrder(bool refresh) {
    if (refresh) table_->RefreshUnderReadLock();
    const std::optional<std::string> active_filter =
        FilterTextActive() ? std::optional<std::string>(FilterKey()) : std::nullopt;
    if (order_.Fits(current_index_, table_->ChangesSeen(), active_filter)) {
        ApplyOwnChanges();
        // ApplyOwnChanges can invalidate the snapshot, for example when a changed record no longer
        // reads; control then falls through to a full retake.
        if (order_.Valid()) return;
    }
    // Cached positions, the read-ahead window and the filter positions all refer to the old order,
    // so they are dropped here, and the filter set is marked to be worked out again.
    order_.Invalidate();
    ahead_.clear();
    position_known_ = false;
    filter_valid_ = false;
    filter_positions_valid_ = false;
    const uint64_t changes = table_->ChangesSeen();
    // A narrow filter gets a snapshot of just its records. Otherwise the whole index order is
    // taken, with an empty filter key.
    if (!TakeFilteredOrder(changes))
        order_.Take(table_->OrderedAddresses(current_index_), current_index_, changes, {});
}

std::string TUdbBaseTable::FilterKey() const {
    // The NUL keeps the text apart from the option number, so a change to either gives a new key
    // and a filtered snapshot stops fitting.
    return filter_text_ + '\0' + std::to_string(filter_options_);
}

// Builds a filtered snapshot: each passing record is read, its index key built, and the records
// sorted by key. It returns false, leaving the caller to take the whole order, when there is no
// filter text, no index item, or the filter is too wide.
bool TUdbBaseTable::TakeFilteredOrder(uint64_t changes) {
    if (!FilterTextActive()) return false;
    TIndexItem* item = OrderItem();
    if (!item) return false;
    // The filter is worked out through the indexes; a filter that passes a good part of the
    // table is better served by the whole order.
    EnsureFilter();
    // For example, 100 passing records in a 2,000-record table give 3,200 > 2,000, so the whole
    // order is used; 50 would give 1,600 and a filtered snapshot.
    if (filter_set_.size() * 32 > table_->RecordCount()) return false;
    std::vector<std::pair<TKeyBuffer, uint32_t>> keyed;
    keyed.reserve(filter_set_.size());
    // Passing records that cannot be read are left out of the snapshot.
    for (uint32_t address : filter_set_)
        if (std::optional<TKeyBuffer> key = KeyOfRecord(*item, address))
            keyed.emplace_back(std::move(*key), address);
    // stable_sort keeps records of equal keys in filter_set_ order, which the binary searches
    // elsewhere require to be ascending by address.
    std::stable_sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) {
        return item->CompareKeyBuffers(a.first, b.first) < 0;
    });
    std::vector<uint32_t> addresses;
    addresses.reserve(keyed.size());
    for (const auto& entry : keyed) addresses.push_back(entry.second);
    order_.Take(std::move(addresses), current_index_, changes, FilterKey());
    return true;
}

// Returns the tree index item that gives the order: the first item when no index is named, and
// nullptr when the table's indexes are not trees or the name is unknown.
TIndexItem* TUdbBaseTable::OrderItem() const {
    auto* trees = dynamic_cast<TTreeIndexes*>(&table_->Indexes());
    if (!trees) return nullptr;
    TIndexManager& manager = trees->Manager();
    if (current_index_.empty()) return manager.Count() > 0 ? &manager.Item(0) : nullptr;
    return manager.FindIndex(current_index_);
}

// Builds a temporary search key from leading values. Each value is converted to its key field's
// type and written into a scratch record. A null value leaves its field unset but still counts,
// and the first key field with an out-of-range number stops the build.
TKeyBuffer TUdbBaseTable::SearchKey(TIndexItem& item,
                                    const std::vector<TFieldValue>& values) const {
    const TTableDef& def = table_->Def();
    std::vector<const TKeyFieldItem*> keys = def.KeyFieldsOf(item.Name());
    TRecordBuffer search = NewRecordBuffer(def);
    int count = 0;
    for (size_t i = 0; i < values.size() && i < keys.size(); ++i) {
        int number = keys[i]->PhysicalFieldNo;
        if (number < 0 || size_t(number) >= def.InternalFields.size()) break;
        const TInternalFieldDef& field = def.InternalFields[size_t(number)];
        if (!IsNull(values[i]))
            pgh::SetFieldValue(search, field, ConvertFieldValue(values[i], field.DataType));
        ++count;
    }
    return item.CreateTempKeyBuffer(search, count);
}

// Reads into probe_, which SeekThroughIndex also uses as its record buffer. It gives nullopt when
// the record cannot be read, for example one deleted since the snapshot was taken.
std::optional<TKeyBuffer> TUdbBaseTable::KeyOfRecord(TIndexItem& item, uint32_t address) {
    if (!table_->ReadRecord(address, probe_)) return std::nullopt;
    return item.CreateKeyBuffer(probe_);
}

// A binary search of the snapshot that reads each probed record to get its key, so it costs about
// log2(n) record reads: around 20 for a million records.
size_t TUdbBaseTable::LowerBound(TIndexItem& item, const TKeyBuffer& key, bool after) {
    return order_.LowerBound(
        [&](uint32_t address) -> std::optional<int> {
            std::optional<TKeyBuffer> at = KeyOfRecord(item, address);
            if (!at) return std::nullopt;
            return item.CompareKeyBuffers(key, *at);
        },
        after);
}

void TUdbBaseTable::NoteOwnChange(uint32_t address, bool present, bool existed) {
    // A hint is given only for a record that already existed and whose position the cursor knew.
    // The cursor's position and read-ahead are dropped because the order is about to change.
    const size_t hint = position_known_ && existed ? position_ : TOrderSnapshot::kNoPosition;
    position_known_ = false;
    ahead_.clear();
    order_.NoteOwnChange(address, present, existed, hint);
}

void TUdbBaseTable::ApplyOwnChanges() {
    for (const TOrderSnapshot::TOwnChange& change : order_.TakePending()) {
        // Once a patch has invalidated the snapshot, the remaining changes are dropped with it and
        // EnsureOrder takes the order again.
        if (!order_.Valid()) return;
        PatchOrder(change);
    }
}

// Moves one changed record: it is taken out at its hint, then put back at the lower bound of its
// current key, so it goes first among equal keys. If it is the current record, the cursor's
// position follows it.
void TUdbBaseTable::PatchOrder(const TOrderSnapshot::TOwnChange& change) {
    // Any removal or insertion shifts positions, so the cached filter positions become stale.
    filter_positions_valid_ = false;
    TIndexItem* item = OrderItem();
    if (!item) {
        order_.Invalidate();
        return;
    }
    if (change.Existed) order_.Remove(change);
    // A deleted record is only removed.
    if (!change.Present) return;
    std::optional<TKeyBuffer> key = KeyOfRecord(*item, change.Address);
    // A record that cannot be read gives no key to place it by, so the whole order must be taken
    // again.
    if (!key) {
        order_.Invalidate();
        return;
    }
    size_t at = LowerBound(*item, *key, false);
    order_.InsertAt(at, change.Address);
    if (change.Address == address_) {
        position_ = at;
        position_known_ = true;
    }
}

// Turns the range bounds into index keys once per index item and reuses them while the same item
// stays current. Without an index item the keys stay empty and range_keys_valid_ stays false, so
// InRange compares field values instead.
void TUdbBaseTable::EnsureRangeKeys() {
    TIndexItem* item = OrderItem();
    if (range_keys_valid_ && range_keys_item_ == item) return;
    range_start_key_.reset();
    range_end_key_.reset();
    range_keys_item_ = item;
    range_keys_valid_ = item != nullptr;
    if (!item) return;
    if (range_start_) range_start_key_ = SearchKey(*item, *range_start_);
    if (range_end_) range_end_key_ = SearchKey(*item, *range_end_);
}

// Takes effect at once only on an open, filtered cursor, by moving to the first record; otherwise
// the filter set is only marked stale.
void TUdbBaseTable::SetFilter(const std::string& text) {
    filter_text_ = text;
    filter_valid_ = false;
    if (Active() && filtered_) First();
}

// Setting the same options changes nothing. Otherwise it behaves like SetFilter, but moves to the
// first record only when a filter text is present.
void TUdbBaseTable::SetFilterOptions(unsigned options) {
    if (filter_options_ == options) return;
    filter_options_ = options;
    filter_valid_ = false;
    if (Active() && filtered_ && !filter_text_.empty()) First();
}

// Works out filter_set_, the addresses that pass the filter text, by parsing the text as a
// condition on this table and running it through the query executor against a table opened by name
// from the database. The result stays cached until filter_valid_ is cleared.
void TUdbBaseTable::EnsureFilter() {
    if (filter_valid_ || !filtered_ || filter_text_.empty()) return;
    const std::string& name = table_->Def().TableName;
    // Filter texts have no arithmetic; the options set the string comparisons.
    TUdbExprParserOptions parse_options;
    parse_options.AllowArithmetic = false;
    parse_options.CaseInsensitive = (filter_options_ & foCaseInsensitive) != 0;
    // Partial string comparison is on unless foNoPartialCompare is set.
    parse_options.PartialCompare = (filter_options_ & foNoPartialCompare) == 0;
    TUdbParserEngine parser(&database_->SchemaResolver(), parse_options);
    TUdbSQLStatement condition = parser.ParseCondition(filter_text_, name);
    IExecTable* table = database_->ExecDatabase().OpenTable(name);
    if (!table) RaiseUdbError(kErrNoSuchTable, name, kComponent, "Filter");
    TUdbQueryExecutor executor(database_->ExecDatabase());
    TExecOptions options;
    options.ExcludeRelopNulls = false;
    // The filter compares strings in the table's own sort order.
    options.StringSortOrder = table_->Def().SortOrder;
    filter_set_ = executor.FilterRecords(condition, *table, options);
    filter_valid_ = true;
    filter_positions_valid_ = false;
}

bool TUdbBaseTable::FilterTextActive() const {
    return filtered_ && !filter_text_.empty();
}

// Returns the positions in order_ of the records in filter_set_, ascending, for LoadNearest's
// binary searches. They stay cached until the order or the filter changes.
const std::vector<size_t>& TUdbBaseTable::FilterPositions() {
    EnsureFilter();
    if (filter_positions_valid_) return filter_positions_;
    filter_positions_.clear();
    TIndexItem* item = OrderItem();
    // A filter that lets through a good part of the table is cheaper to place by one pass over
    // the order; a narrow one is placed record by record with a binary search of the order
    // (a few record reads each), so that a look-up by key does not cost a walk of the table.
    if (!item || filter_set_.size() * 32 > order_.Size()) {
        // Full pass: each position's address is looked up in the sorted filter_set_.
        for (size_t p = 0; p < order_.Size(); ++p)
            if (std::binary_search(filter_set_.begin(), filter_set_.end(), order_.At(p)))
                filter_positions_.push_back(p);
    } else {
        for (uint32_t address : filter_set_) {
            std::optional<TKeyBuffer> key = KeyOfRecord(*item, address);
            // A passing record that cannot be read gets no position and is never visited.
            if (!key) continue;
            // Records of equal keys lie together from the lower bound on.
            for (size_t p = LowerBound(*item, *key, false); p < order_.Size(); ++p) {
                if (order_.At(p) == address) {
                    filter_positions_.push_back(p);
                    break;
                }
                std::optional<TKeyBuffer> at = KeyOfRecord(*item, order_.At(p));
                // Leaving the run of equal keys without meeting the address means the order does
                // not hold the record, so it gets no position.
                if (!at || item->CompareKeyBuffers(*key, *at) != 0) break;
            }
        }
        // Positions were found in address order, so they are sorted for the binary searches in
        // LoadNearest.
        std::sort(filter_positions_.begin(), filter_positions_.end());
    }
    filter_positions_valid_ = true;
    return filter_positions_;
}

// Finds the current record's position by a linear search of the order when it is unknown. If the
// order no longer holds the record, the cursor is left with no current record (address_ 0).
void TUdbBaseTable::EnsurePosition() {
    EnsureOrder(false);
    if (address_ == 0 || position_known_) return;
    std::optional<size_t> at = order_.Find(address_);
    if (!at) {
        address_ = 0;
        return;
    }
    position_ = *at;
    position_known_ = true;
}

// With no current record, the buffer is emptied and the blob cache reset, so blob reads do not
// return the former record's streams.
void TUdbBaseTable::ClearRecord() {
    address_ = 0;
    buffer_ = NewRecordBuffer(table_->Def());
    table_->Records().Blobs().Reset();
}

// Tests the current buffer against the range and sets range_past_ to -1 below the start, 1 past
// the end, or 0 inside. LoadNearest stops a walk once the record lies beyond the range in the
// walk's direction.
bool TUdbBaseTable::InRange() {
    range_past_ = 0;
    if (!range_start_ && !range_end_) return true;
    // The range follows the order of the current index: its keys decide.
    EnsureRangeKeys();
    if (range_keys_valid_) {
        TIndexItem& item = *OrderItem();
        TKeyBuffer key = item.CreateKeyBuffer(buffer_);
        // A start key above the record's key means the record comes before the range.
        if (range_start_key_ && item.CompareKeyBuffers(*range_start_key_, key) > 0)
            range_past_ = -1;
        else if (range_end_key_ && item.CompareKeyBuffers(*range_end_key_, key) < 0)
            range_past_ = 1;
        return range_past_ == 0;
    }
    // Without an index item, the bound values are compared field by field with the current record,
    // case-sensitively, as numbers or bytes; a bound shorter than the key compares only its
    // leading fields.
    std::vector<const TInternalFieldDef*> fields = IndexFields();
    auto compare = [&](const std::vector<TFieldValue>& bound) {
        for (size_t i = 0; i < bound.size() && i < fields.size(); ++i) {
            TFieldValue key = ConvertFieldValue(bound[i], fields[i]->DataType);
            int c = CompareValues(GetFieldValue(buffer_, *fields[i]), key, false);
            if (c != 0) return c;
        }
        return 0;
    };
    if (range_start_ && compare(*range_start_) < 0)
        range_past_ = -1;
    else if (range_end_ && compare(*range_end_) > 0)
        range_past_ = 1;
    return range_past_ == 0;
}

// Makes the record at address current if it passes the range, the filter text and OnFilterRecord.
// read supplies a record already read, such as one from read-ahead. On rejection, or when the
// filter or the handler throws, the former record and address come back from scratch_.
bool TUdbBaseTable::TryRecord(uint32_t address, const TRecordBuffer* read) {
    if (read) {
        scratch_ = *read;
    } else if (!table_->ReadRecord(address, scratch_)) {
        return false;
    }
    // The candidate becomes current so that the range test and the filter event see it; a
    // rejected one gives the former record back.
    std::swap(buffer_, scratch_);
    uint32_t previous_address = address_;
    address_ = address;
    // The blob cache belongs to the current record, so it is reset for the candidate and reset
    // again if the candidate is rejected.
    table_->Records().Blobs().Reset();
    bool accept = InRange();
    if (accept && filtered_ && !filter_text_.empty()) {
        try {
            EnsureFilter();
        } catch (...) {
            std::swap(buffer_, scratch_);
            address_ = previous_address;
            throw;
        }
        // The filter set holds addresses, so the test is a binary search of filter_set_ by
        // address.
        accept = std::binary_search(filter_set_.begin(), filter_set_.end(), address);
    }
    // in_accept_ keeps OnFilterRecord from being called again while it runs; records that a
    // handler moves to are accepted without it.
    if (accept && filtered_ && OnFilterRecord && !in_accept_) {
        in_accept_ = true;
        try {
            OnFilterRecord(*this, accept);
        } catch (...) {
            in_accept_ = false;
            std::swap(buffer_, scratch_);
            address_ = previous_address;
            throw;
        }
        in_accept_ = false;
    }
    if (!accept) {
        std::swap(buffer_, scratch_);
        address_ = previous_address;
        table_->Records().Blobs().Reset();
        return false;
    }
    // The caller sets the position; callers that do not leave it unknown, and EnsurePosition finds
    // it later.
    position_known_ = false;
    return true;
}

// Returns the record at position from a window of ReadAheadBufferSize records read in one go, or
// nullptr when read-ahead is off or that record did not read, in which case TryRecord reads it
// itself. The window is dropped when the table's change count has moved or table_->ChangedHere()
// is true.
const TRecordBuffer* TUdbBaseTable::ReadAhead(size_t position, bool forward) {
    if (!UseReadAheadBuffer || ReadAheadBufferSize <= 1) return nullptr;
    if (ahead_changes_ != table_->ChangesSeen() || table_->ChangedHere()) ahead_.clear();
    if (ahead_.empty() || position < ahead_from_ || position >= ahead_from_ + ahead_.size()) {
        // Each fill looks at the table header, so changes of other connections show.
        table_->RefreshUnderReadLock();
        const size_t count = size_t(ReadAheadBufferSize);
        // A backward walk puts position at the window's end. With size 10, position 25 gives
        // 16..25, while position 5 gives 5..14 because 6 < 10.
        ahead_from_ = forward || position + 1 < count ? position : position + 1 - count;
        // The window is cut off at the end of the order, so it can hold fewer records than count.
        const size_t end = std::min(order_.Size(), ahead_from_ + count);
        ahead_.resize(end - ahead_from_);
        ahead_read_.assign(ahead_.size(), false);
        for (size_t p = ahead_from_; p < end; ++p)
            ahead_read_[p - ahead_from_] =
                table_->ReadRecord(order_.At(p), ahead_[p - ahead_from_]);
        ahead_changes_ = table_->ChangesSeen();
    }
    size_t i = position - ahead_from_;
    return ahead_read_[i] ? &ahead_[i] : nullptr;
}

// Walks from position from in the direction of step (+1 or -1) and loads the first record that
// passes. It stops early once InRange reports that the walk has left the range on that side.
bool TUdbBaseTable::LoadNearest(size_t from, int step) {
    // Positions are unsigned: stepping back from 0 wraps past the end and ends the walk.
    if (FilterTextActive()) {
        // Only the positions of records passing the filter text are tried. The filter is worked
        // out even for an empty table, so that a text naming a missing field always fails.
        const std::vector<size_t>& positions = FilterPositions();
        if (from >= order_.Size()) return false;
        if (step > 0) {
            // lower_bound gives the first passing position at or after from.
            for (auto it = std::lower_bound(positions.begin(), positions.end(), from);
                 it != positions.end(); ++it) {
                if (Load(*it)) return true;
                // range_past_ equal to step means this record is already beyond the range in the
                // walk's direction, so no later one can be inside it.
                if (range_past_ == step) return false;
            }
        } else {
            // upper_bound and then a decrement give the last passing position at or before from;
            // the loop ends after the first passing position.
            for (auto it = std::upper_bound(positions.begin(), positions.end(), from);
                 it != positions.begin();) {
                if (Load(*--it)) return true;
                if (range_past_ == step) return false;
            }
        }
        return false;
    }
    for (size_t p = from; p < order_.Size(); p += size_t(ptrdiff_t(step))) {
        if (Load(p)) return true;
        if (range_past_ == step) return false;
    }
    return false;
}

bool TUdbBaseTable::Load(size_t position) {
    // The read-ahead window extends forward unless the cursor moves to a position before its known
    // one.
    const bool forward = !position_known_ || position >= position_;
    const TRecordBuffer* ahead = ReadAhead(position, forward);
    if (!TryRecord(order_.At(position), ahead)) return false;
    position_ = position;
    position_known_ = true;
    return true;
}

// Cancels any edit, refreshes the table and fits the order, then walks forward from the lower
// bound of the range start. bof_ is always set, and eof_ only when no record loaded.
void TUdbBaseTable::First() {
    RequireActive("First");
    if (state_ != TDataSetState::dsBrowse) Cancel();
    EnsureOrder(true);
    ClearRecord();
    EnsureRangeKeys();
    size_t start = 0;
    // Range keys exist only when there is an index item. Without them the walk starts at 0 and
    // InRange rejects records outside the range.
    if (range_start_key_) start = LowerBound(*OrderItem(), *range_start_key_, false);
    LoadNearest(start, +1);
    bof_ = true;
    eof_ = address_ == 0;
    if (address_ && AfterScroll) AfterScroll(*this);
}

void TUdbBaseTable::Last() {
    RequireActive("Last");
    if (state_ != TDataSetState::dsBrowse) Cancel();
    EnsureOrder(true);
    ClearRecord();
    EnsureRangeKeys();
    size_t end = order_.Size();
    // The bound is taken after the end key. For keys 1,2,2,3 with end 2, end is 3, so the walk
    // starts at position 2.
    if (range_end_key_) end = LowerBound(*OrderItem(), *range_end_key_, true);
    // With an empty order, end - 1 wraps to the largest size_t and LoadNearest finds nothing.
    LoadNearest(end - 1, -1);
    eof_ = true;
    bof_ = address_ == 0;
    if (address_ && AfterScroll) AfterScroll(*this);
}

// Posts a pending edit first. With no current record, or one the order no longer holds, eof_ is
// set and the cursor stays put.
void TUdbBaseTable::Next() {
    RequireActive("Next");
    if (state_ != TDataSetState::dsBrowse) Post();
    EnsurePosition();
    if (address_ == 0) {
        eof_ = true;
        return;
    }
    if (LoadNearest(position_ + 1, +1)) {
        bof_ = eof_ = false;
        if (AfterScroll) AfterScroll(*this);
        return;
    }
    // No next record: the current record stays current and only eof_ changes, because TryRecord
    // restored it.
    eof_ = true;
}

void TUdbBaseTable::Prior() {
    RequireActive("Prior");
    if (state_ != TDataSetState::dsBrowse) Post();
    EnsurePosition();
    if (address_ == 0) {
        bof_ = true;
        return;
    }
    // From position 0, position_ - 1 wraps and LoadNearest finds nothing, which sets bof_.
    if (LoadNearest(position_ - 1, -1)) {
        bof_ = eof_ = false;
        if (AfterScroll) AfterScroll(*this);
        return;
    }
    bof_ = true;
}

// Takes the cheapest source first: the table's own count when there is no range and no filter,
// then the gap between two lower bounds for an index range. Otherwise every candidate is loaded
// and counted, and the current record is restored afterwards.
uint32_t TUdbBaseTable::RecordCount() {
    RequireActive("RecordCount");
    bool filtering = filtered_ && (OnFilterRecord || !filter_text_.empty());
    if (!range_start_ && !range_end_ && !filtering) return table_->RecordCount();
    EnsurePosition();
    EnsureRangeKeys();
    if (!filtering && range_keys_valid_) {
        TIndexItem& item = *OrderItem();
        size_t low = range_start_key_ ? LowerBound(item, *range_start_key_, false) : 0;
        size_t high = range_end_key_ ? LowerBound(item, *range_end_key_, true) : order_.Size();
        // For keys 1,2,2,3,5 and a range of 2..3, low is 1 and high is 4, so the count is 3.
        return high > low ? uint32_t(high - low) : 0;
    }
    TRecordBuffer saved = buffer_;
    uint32_t saved_address = address_;
    size_t saved_position = position_;
    bool saved_known = position_known_;
    uint32_t count = 0;
    if (FilterTextActive()) {
        // The positions are walked from a copy, so changes to the cached vector during the loads
        // cannot disturb the loop.
        for (size_t p : std::vector<size_t>(FilterPositions()))
            if (Load(p)) ++count;
    } else {
        for (size_t p = 0; p < order_.Size(); ++p)
            if (Load(p)) ++count;
    }
    // The loads moved the cursor, so the saved record, position and a reset blob cache put it
    // back.
    buffer_ = saved;
    address_ = saved_address;
    position_ = saved_position;
    position_known_ = saved_known;
    table_->Records().Blobs().Reset();
    return count;
}

// Returns the 1-based number of the current record among the visible records, or 0 when there is
// none. With no range or filter it is position + 1, and with an index range it is counted from the
// lower bound of the range start. Otherwise every position up to the current one is loaded and
// counted.
int TUdbBaseTable::RecNo() {
    RequireActive("RecNo");
    if (address_ == 0) return 0;
    EnsurePosition();
    if (address_ == 0) return 0;
    bool filtering = filtered_ && (OnFilterRecord || !filter_text_.empty());
    if (!range_start_ && !range_end_ && !filtering) return int(position_) + 1;
    EnsureRangeKeys();
    if (!filtering && range_keys_valid_) {
        size_t low = range_start_key_ ? LowerBound(*OrderItem(), *range_start_key_, false) : 0;
        // A record before the range start gets 0.
        return position_ >= low ? int(position_ - low) + 1 : 0;
    }
    TRecordBuffer saved = buffer_;
    uint32_t saved_address = address_;
    size_t saved_position = position_;
    int number = 0;
    // This costs one record load for each position up to the current one.
    for (size_t p = 0; p <= saved_position; ++p)
        if (Load(p)) ++number;
    buffer_ = saved;
    address_ = saved_address;
    position_ = saved_position;
    position_known_ = true;
    return number;
}

// Marks the order stale for the next move; outside browse state nothing else happens. The current
// record is reread in place, or the cursor goes to First when it no longer reads.
void TUdbBaseTable::Refresh() {
    RequireActive("Refresh");
    order_.Invalidate();
    if (state_ != TDataSetState::dsBrowse) return;
    if (BeforeRefresh) BeforeRefresh(*this);
    if (address_ && table_->ReadRecord(address_, buffer_))
        table_->Records().Blobs().Reset();
    else
        First();
    CalculateFields(true);
    if (AfterRefresh) AfterRefresh(*this);
    NotifyDataLinks();
}

TFieldValue TUdbBaseTable::GetValue(const TInternalFieldDef& field) {
    RequireActive("GetValue");
    // In set-key state, values come from the key buffer that SetKey started.
    if (state_ == TDataSetState::dsSetKey) return GetFieldValue(key_buffer_, field);
    if (IsBlobFieldType(field.DataType)) {
        if (address_ == 0 && state_ != TDataSetState::dsInsert) return {};
        std::vector<uint8_t> bytes = ReadBlob(field.FieldName);
        // An empty blob reads as null, and a non-empty one as a string of its bytes.
        if (bytes.empty()) return {};
        return std::string(bytes.begin(), bytes.end());
    }
    // Browsing with no current record gives null rather than whatever the buffer still holds.
    if (address_ == 0 && state_ == TDataSetState::dsBrowse) return {};
    return GetFieldValue(buffer_, field);
}

void TUdbBaseTable::RequireWritable(const char* operation) const {
    if (ReadOnly)
        RaiseUdbError(kErrInternal, "Cannot modify a read-only dataset", kComponent, operation);
    // Memory tables stay writable even in a read-only database.
    if (database_ && database_->ReadOnly() && !(HasTable() && table_->Def().Memory))
        RaiseUdbError(kErrReadOnly, "", kComponent, operation);
}

void TUdbBaseTable::SetValue(const TInternalFieldDef& field, const TFieldValue& value) {
    RequireActive("SetValue");
    if (state_ == TDataSetState::dsSetKey) {
        pgh::SetFieldValue(key_buffer_, field, value);
        return;
    }
    RequireWritable("SetValue");
    RequireEditing("SetValue");
    // A blob value is converted to a string and stored as bytes in the blob cache; null stores an
    // empty blob.
    if (IsBlobFieldType(field.DataType)) {
        std::vector<uint8_t> bytes;
        if (!IsNull(value)) {
            TFieldValue text = ConvertFieldValue(value, TFieldType::ftString);
            if (auto* s = std::get_if<std::string>(&text)) bytes.assign(s->begin(), s->end());
        }
        WriteBlob(field.FieldName, std::move(bytes));
        return;
    }
    pgh::SetFieldValue(buffer_, field, value);
}

// Posts a pending edit first, then starts an empty record in insert state; only Post writes it.
// address_ keeps the former record, so Cancel can return to it.
void TUdbBaseTable::Append() {
    RequireActive("Append");
    RequireWritable("Append");
    if (state_ != TDataSetState::dsBrowse) Post();
    if (BeforeInsert) BeforeInsert(*this);
    buffer_ = NewRecordBuffer(table_->Def());
    table_->Records().Blobs().Reset();
    state_ = TDataSetState::dsInsert;
    InvalidateCalcFields();
    InitNewRecord();
    if (OnNewRecord) OnNewRecord(*this);
    CalculateFields();
    if (AfterInsert) AfterInsert(*this);
    NotifyDataLinks();
}

// Takes the disk record lock, rereads the record under it, and keeps original_ for UpdateRecord. A
// record gone by then releases the lock and raises kErrRecordChanged. When RunWithErrorHandler
// reports failure, the cursor stays in browse state.
void TUdbBaseTable::Edit() {
    RequireActive("Edit");
    if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert) return;
    RequireWritable("Edit");
    if (address_ == 0) RaiseUdbError(kErrRecordNotFound, "", kComponent, "Edit");
    if (BeforeEdit) BeforeEdit(*this);
    bool locked = RunWithErrorHandler(OnEditError, [&] {
        if (TDiskMgr* disk = table_->Disk()) {
            disk->SetRecordLock(address_, table_->TableID());
            // locked_ records the address so that ReleaseLock, called from Post, Cancel and the
            // destructor, can free it.
            locked_ = address_;
        }
        // The record as it is now, under the lock.
        table_->Refresh();
        TRecordBuffer current;
        if (!table_->ReadRecord(address_, current)) {
            ReleaseLock();
            RaiseUdbError(kErrRecordChanged, "", kComponent, "Edit");
        }
        buffer_ = std::move(current);
    });
    if (!locked) return;
    table_->Records().Blobs().Reset();
    original_ = buffer_;
    state_ = TDataSetState::dsEdit;
    InvalidateCalcFields();
    CalculateFields();
    if (AfterEdit) AfterEdit(*this);
    NotifyDataLinks();
}

// locked_ is cleared before the call, so a release that throws is not tried again; with a closed
// disk the call is skipped.
void TUdbBaseTable::ReleaseLock() {
    if (locked_ == 0 || !table_) return;
    uint32_t address = locked_;
    locked_ = 0;
    if (TDiskMgr* disk = table_->Disk(); disk && disk->IsOpen()) disk->ReleaseRecordLock(address);
}

void TUdbBaseTable::Post() {
    RequireActive("Post");
    if (state_ == TDataSetState::dsSetKey) {
        // Set-key state just returns to the state SetKey saved; nothing is written.
        state_ = key_return_;
        return;
    }
    if (state_ == TDataSetState::dsBrowse) return;
    FlushBlobStreams();
    if (BeforePost) BeforePost(*this);
    const bool inserting = state_ == TDataSetState::dsInsert;
    bool posted = RunWithErrorHandler(OnPostError, [&] {
        // An insert stores the new record and takes its address. An update is checked against
        // original_ and then frees the record lock.
        if (state_ == TDataSetState::dsInsert) {
            uint32_t address = table_->InsertRecord(buffer_, table_->Records().Blobs());
            state_ = TDataSetState::dsBrowse;
            address_ = address;
        } else {
            table_->UpdateRecord(address_, original_, buffer_, table_->Records().Blobs());
            state_ = TDataSetState::dsBrowse;
            ReleaseLock();
        }
    });
    // A failed post leaves the cursor in its edit or insert state with the buffer as it was.
    if (!posted) return;
    DetachBlobStreams();
    // The record is written and committed. Reading it back may wait on another connection's
    // lock and give up; the buffer then keeps the record as written (the counter included), so
    // a stored record is never reported as a failed post.
    try {
        table_->ReadRecord(address_, buffer_);
    } catch (const EUdbDatabaseError&) {
    }
    table_->Records().Blobs().Reset();
    // inserting was taken before the lambda set state_ to browse; it tells whether the record
    // already had a place in the order.
    NoteOwnChange(address_, true, !inserting);
    // The written record may now pass or fail the filter, so the filter set is worked out again.
    filter_valid_ = false;
    eof_ = bof_ = false;
    InvalidateCalcFields();
    CalculateFields();
    if (AfterPost) AfterPost(*this);
    NotifyDataLinks();
}

// Discards the edit: blob streams are detached, the lock released, and the current record reread,
// or cleared if it no longer reads. After an Append, address_ still names the record that was
// current before.
void TUdbBaseTable::Cancel() {
    if (state_ == TDataSetState::dsSetKey) {
        state_ = key_return_;
        return;
    }
    if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert) return;
    if (BeforeCancel) BeforeCancel(*this);
    state_ = TDataSetState::dsBrowse;
    DetachBlobStreams();
    ReleaseLock();
    table_->Records().Blobs().Reset();
    if (address_ == 0 || !table_->ReadRecord(address_, buffer_)) ClearRecord();
    InvalidateCalcFields();
    CalculateFields();
    if (AfterCancel) AfterCancel(*this);
    NotifyDataLinks();
}

void TUdbBaseTable::Delete() {
    RequireActive("Delete");
    RequireWritable("Delete");
    // Deleting an unposted insert just cancels it.
    if (state_ == TDataSetState::dsInsert) {
        Cancel();
        return;
    }
    if (state_ == TDataSetState::dsEdit) Cancel();
    if (address_ == 0) RaiseUdbError(kErrRecordNotFound, "", kComponent, "Delete");
    if (BeforeDelete) BeforeDelete(*this);
    EnsurePosition();
    // The position is taken before the delete so the neighbour can be found in the patched order.
    size_t position = position_;
    uint32_t deleted = address_;
    if (!RunWithErrorHandler(OnDeleteError, [&] { table_->DeleteRecord(address_, &buffer_); }))
        return;
    NoteOwnChange(deleted, false, true);
    ClearRecord();
    filter_valid_ = false;
    EnsureOrder(false);
    // The cursor moves to the record that took the deleted one's place, else to the one before.
    // Deleting position 4 of 5 leaves 4 records: position 4 fails forward, and min(4, 4) - 1 = 3
    // loads the new last record.
    if (!LoadNearest(position, +1)) LoadNearest(std::min(position, order_.Size()) - 1, -1);
    eof_ = address_ == 0;
    bof_ = address_ == 0;
    InvalidateCalcFields();
    CalculateFields();
    if (AfterDelete) AfterDelete(*this);
    NotifyDataLinks();
}

// Finds the first record in index order whose named fields equal the values, or start with them
// under PartialKey, and that also passes the range and filter. It prefers an index whose leading
// key fields are the located fields with the same case sensitivity.
bool TUdbBaseTable::Locate(const std::string& fields, const std::vector<TFieldValue>& values,
                           TLocateOptions options) {
    RequireActive("Locate");
    if (state_ != TDataSetState::dsBrowse) Post();
    const TTableDef& def = table_->Def();
    std::vector<std::string> names = SplitFieldList(fields);
    // The number of names must equal the number of values, and a mismatch is raised as a field
    // error.
    if (names.empty() || names.size() != values.size())
        RaiseUdbError(kErrNoSuchField, fields, kComponent, "Locate");
    std::vector<const TInternalFieldDef*> located;
    std::vector<TFieldValue> keys;
    for (size_t i = 0; i < names.size(); ++i) {
        const TInternalFieldDef* f = def.FindField(names[i]);
        // Hidden fields cannot be located, and blob fields are refused.
        if (!f || f->Hidden) RaiseUdbError(kErrNoSuchField, names[i], kComponent, "Locate");
        if (IsBlobFieldType(f->DataType))
            RaiseUdbError(kErrFieldType, f->FieldName, kComponent, "Locate");
        located.push_back(f);
        TFieldValue key = values[i];
        if (!IsNull(key))
            key = ConvertFieldValue(
                key, f->DataType == TFieldType::ftString ? TFieldType::ftString : f->DataType);
        keys.push_back(key);
    }
    // The index whose leading key fields are the located fields, else the current one.
    std::string index_name = current_index_;
    // Hidden indexes are never chosen. The first visible match in definition order wins; without
    // one the current index stays.
    for (const TInternalIndexDef& index : def.InternalIndexDefs) {
        if (index.Hidden) continue;
        std::vector<const TKeyFieldItem*> key_fields = def.KeyFieldsOf(index.IndexName);
        if (key_fields.size() < located.size()) continue;
        bool match = true;
        for (size_t i = 0; i < located.size() && match; ++i)
            match = key_fields[i]->PhysicalFieldNo == located[i]->FieldIndex &&
                    key_fields[i]->CaseInsensitive == options.CaseInsensitive;
        if (match) {
            index_name = index.IndexName;
            break;
        }
    }
    bool all_present =
        std::none_of(keys.begin(), keys.end(), [](const TFieldValue& k) { return IsNull(k); });
    bool found = false;
    bool sought = false;
    {
        // The search runs under the table's read lock, on the table as it is now.
        TOpenTable::TReadLock lock(*table_);
        table_->Refresh();
        // Any null value skips the tree search, so the full walk below runs instead.
        sought = all_present && SeekThroughIndex(index_name, located, keys, options, &found);
    }
    // sought means the tree search gave a definite answer, so a miss returns false without
    // walking.
    if (sought) {
        if (found) {
            eof_ = bof_ = false;
            if (AfterScroll) AfterScroll(*this);
        }
        return found;
    }
    // The walk reads every record of the chosen order, outside the read lock, and skips records
    // that do not read.
    std::vector<uint32_t> candidates = table_->OrderedAddresses(index_name);
    TRecordBuffer record;
    for (uint32_t address : candidates) {
        if (!table_->ReadRecord(address, record)) continue;
        bool match = true;
        for (size_t i = 0; i < located.size() && match; ++i) {
            TFieldValue v = GetFieldValue(record, *located[i]);
            // Under PartialKey, string fields match by prefix, so "Sm" matches "Smith"; other
            // fields still need equality.
            if (options.PartialKey && std::holds_alternative<std::string>(keys[i]) &&
                std::holds_alternative<std::string>(v)) {
                std::string have = std::get<std::string>(v), want = std::get<std::string>(keys[i]);
                if (options.CaseInsensitive) {
                    have = Lower(have);
                    want = Lower(want);
                }
                match = have.compare(0, want.size(), want) == 0;
            } else {
                match = CompareValues(v, keys[i], options.CaseInsensitive) == 0;
            }
        }
        // The record must also pass the range and filter of the cursor.
        if (match && TryRecord(address, &record)) {
            eof_ = bof_ = false;
            if (AfterScroll) AfterScroll(*this);
            return true;
        }
    }
    return false;
}

// Returns false when the index cannot serve the search, and the caller then walks instead; true
// means *found holds the outcome. The index is positioned at the first key at or after the search
// key and read on while the keys still match.
bool TUdbBaseTable::SeekThroughIndex(const std::string& index_name,
                                     const std::vector<const TInternalFieldDef*>& fields,
                                     const std::vector<TFieldValue>& keys, TLocateOptions options,
                                     bool* found) {
    auto* trees = dynamic_cast<TTreeIndexes*>(&table_->Indexes());
    if (!trees || fields.empty()) return false;
    const TTableDef& def = table_->Def();
    const TInternalIndexDef* index_def = def.FindIndex(index_name);
    if (!index_def && !index_name.empty()) return false;
    std::vector<const TKeyFieldItem*> key_fields =
        def.KeyFieldsOf(index_def ? index_def->IndexName : index_name);
    if (key_fields.size() < fields.size()) return false;
    // The index must compare as the search does, and ascending, so that the matches follow one
    // another from the first key at or after the search key on.
    for (size_t i = 0; i < fields.size(); ++i)
        if (key_fields[i]->PhysicalFieldNo != fields[i]->FieldIndex ||
            key_fields[i]->CaseInsensitive != options.CaseInsensitive || key_fields[i]->Descending)
            return false;
    auto is_text = [&](size_t i) { return std::holds_alternative<std::string>(keys[i]); };
    // A partial key is a prefix of the last located field; a prefix of an earlier one would
    // scatter the matches, and so does a collation (it orders "alpha1" between "Alp" and
    // "Alpha2"): only byte order keeps the values that start with a text together.
    bool prefix = options.PartialKey && is_text(fields.size() - 1);
    for (size_t i = 0; options.PartialKey && i + 1 < fields.size(); ++i)
        if (is_text(i)) return false;
    if (prefix && def.SortOrder != TSortOrder::soASCII) return false;
    TIndexItem* item = trees->Manager().FindIndex(index_def ? index_def->IndexName : index_name);
    if (!item) return false;
    TRecordBuffer search = NewRecordBuffer(def);
    for (size_t i = 0; i < fields.size(); ++i) pgh::SetFieldValue(search, *fields[i], keys[i]);
    const int count = int(fields.size());
    TKeyBuffer key = item->CreateTempKeyBuffer(search, count);
    TKeyBuffer leading;
    // leading covers every field but the last, so the walk can tell when it leaves the group of
    // equal leading values.
    if (prefix && count > 1) leading = item->CreateTempKeyBuffer(search, count - 1);
    auto starts_with = [&](const TFieldValue& value, const std::string& want) {
        if (!std::holds_alternative<std::string>(value)) return false;
        std::string have = std::get<std::string>(value).substr(0, want.size());
        return options.CaseInsensitive ? Lower(have) == Lower(want) : have == want;
    };
    *found = false;
    // No key at or after the search key is a definite miss.
    if (!item->PartialIndexSearch(key, TKeySearchType::ksGE)) return true;
    TRecordBuffer& record = probe_;
    for (bool on = !item->IsEOF(); on; on = item->NextKey()) {
        uint32_t address = item->GetRecordAddress();
        // Entries with no address, or whose record does not read, are skipped rather than ending
        // the walk.
        if (address == 0 || !table_->ReadRecord(address, record)) continue;
        TKeyBuffer have = item->CreateKeyBuffer(record);
        if (prefix) {
            // Keys are sorted, so the first key after the run of matches ends the search: the
            // prefix "Sm" stops at the first key that does not start with it.
            if (count > 1 && item->CompareKeyBuffers(leading, have) != 0) break;
            if (!starts_with(GetFieldValue(record, *fields.back()),
                             std::get<std::string>(keys.back())))
                break;
        } else if (item->CompareKeyBuffers(key, have) != 0) {
            break;
        }
        // The field values themselves are compared as well, with the search's case option.
        bool match = true;
        for (size_t i = 0; i < fields.size() && match; ++i) {
            TFieldValue value = GetFieldValue(record, *fields[i]);
            match = prefix && i + 1 == fields.size()
                        ? starts_with(value, std::get<std::string>(keys[i]))
                        : CompareValues(value, keys[i], options.CaseInsensitive) == 0;
        }
        // A match that the range or filter rejects does not end the search; the next key is tried.
        if (match && TryRecord(address, &record)) {
            *found = true;
            return true;
        }
    }
    return true;
}

// Matches values against the leading fields of the current index by building a ";" field list and
// calling Locate with default options.
bool TUdbBaseTable::FindKey(const std::vector<TFieldValue>& values) {
    RequireActive("FindKey");
    if (state_ == TDataSetState::dsSetKey) state_ = key_return_;
    if (state_ != TDataSetState::dsBrowse) Post();
    std::vector<const TInternalFieldDef*> fields = IndexFields();
    // An empty list, or more values than key fields, raises.
    if (values.size() > fields.size() || values.empty())
        RaiseUdbError(kErrInternal, "Too many key values", kComponent, "FindKey");
    std::string names;
    for (size_t i = 0; i < values.size(); ++i) names += (i ? ";" : "") + fields[i]->FieldName;
    return Locate(names, values, {});
}

// Moves to the first visible record whose key is not below the values; when there is none, the
// cursor goes to Last.
void TUdbBaseTable::FindNearest(const std::vector<TFieldValue>& values) {
    RequireActive("FindNearest");
    if (state_ == TDataSetState::dsSetKey) state_ = key_return_;
    if (state_ != TDataSetState::dsBrowse) Post();
    std::vector<const TInternalFieldDef*> fields = IndexFields();
    EnsureOrder(true);
    // Seek the first key not below the values; without index trees, walk and compare.
    TIndexItem* item = OrderItem();
    size_t start = item ? LowerBound(*item, SearchKey(*item, values), false) : 0;
    for (size_t p = start; p < order_.Size(); ++p) {
        if (!Load(p)) {
            // A record past the range end ends the search; records that fail the filter are
            // skipped.
            if (range_past_ > 0) break;
            continue;
        }
        // With an index, the lower bound already guarantees the key is not below the values, so
        // the first record that loads is taken. Without one, each record is compared in turn.
        if (item) {
            eof_ = bof_ = false;
            return;
        }
        int c = 0;
        for (size_t i = 0; i < values.size() && i < fields.size() && c == 0; ++i)
            c = CompareValues(GetFieldValue(buffer_, *fields[i]),
                              ConvertFieldValue(values[i], fields[i]->DataType), false);
        if (c >= 0) {
            eof_ = bof_ = false;
            return;
        }
    }
    Last();
}

void TUdbBaseTable::SetKey() {
    RequireActive("SetKey");
    CaptureRangeKey();
    // The former state is saved only once, so a second SetKey does not overwrite it with dsSetKey.
    if (state_ != TDataSetState::dsSetKey) key_return_ = state_;
    key_buffer_ = NewRecordBuffer(table_->Def());
    state_ = TDataSetState::dsSetKey;
}

// Takes the key buffer's values up to the first null key field, leaves set-key state, and searches
// with FindKey; with no values it returns false.
bool TUdbBaseTable::GotoKey() {
    if (state_ != TDataSetState::dsSetKey)
        RaiseUdbError(kErrInternal, "Dataset not in set key mode", kComponent, "GotoKey");
    std::vector<TFieldValue> values;
    for (const TInternalFieldDef* f : IndexFields()) {
        TFieldValue v = GetFieldValue(key_buffer_, *f);
        if (IsNull(v)) break;
        values.push_back(v);
    }
    state_ = key_return_;
    if (values.empty()) return false;
    return FindKey(values);
}

// The bounds are values for the leading key fields. Their keys are rebuilt on next use, and the
// cursor moves to the first record of the range.
void TUdbBaseTable::SetRange(const std::vector<TFieldValue>& start,
                             const std::vector<TFieldValue>& end) {
    RequireActive("SetRange");
    range_start_ = start;
    range_end_ = end;
    range_keys_valid_ = false;
    First();
}

void TUdbBaseTable::CancelRange() {
    RequireActive("CancelRange");
    range_start_.reset();
    range_end_.reset();
    range_keys_valid_ = false;
    First();
}

TUdbBookmark TUdbBaseTable::GetBookmark() {
    RequireActive("GetBookmark");
    // Pairs the address with the record's logical number; BookmarkValid passes both to the table's
    // check.
    if (address_ == 0) return {};
    return {address_, RecordLogicalNo(buffer_)};
}

bool TUdbBaseTable::BookmarkValid(const TUdbBookmark& bookmark) {
    RequireActive("BookmarkValid");
    return bookmark.Address != 0 &&
           table_->CheckBookMarkValid(bookmark.Address, bookmark.LogicalNo);
}

void TUdbBaseTable::GotoBookmark(const TUdbBookmark& bookmark) {
    RequireActive("GotoBookmark");
    if (state_ != TDataSetState::dsBrowse) Post();
    if (!BookmarkValid(bookmark))
        RaiseUdbError(kErrInternal, "Bookmark not found", kComponent, "GotoBookmark");
    // A bookmark whose record now fails the range or filter is raised as not found.
    if (!TryRecord(bookmark.Address))
        RaiseUdbError(kErrInternal, "Bookmark not found", kComponent, "GotoBookmark");
    eof_ = bof_ = false;
}

// Orders bookmarks by position in the current index order, and equal bookmarks give 0 without
// looking at the order. Two records that are both missing compare equal.
int TUdbBaseTable::CompareBookmarks(const TUdbBookmark& a, const TUdbBookmark& b) {
    RequireActive("CompareBookmarks");
    if (a == b) return 0;
    EnsureOrder(false);
    // A record the order does not hold sorts last.
    const size_t pa = order_.Find(a.Address).value_or(order_.Size());
    const size_t pb = order_.Find(b.Address).value_or(order_.Size());
    return pa < pb ? -1 : (pa > pb ? 1 : 0);
}

// Loads a blob into the blob cache once and returns a copy. During an insert, or with no current
// record, it is empty.
std::vector<uint8_t> TUdbBaseTable::ReadBlob(const std::string& name) {
    RequireActive("ReadBlob");
    const TInternalFieldDef* field = table_->Def().FindField(name);
    if (!field) RaiseUdbError(kErrNoSuchField, name, kComponent, "CreateBlobStream");
    if (!IsBlobFieldType(field->DataType))
        RaiseUdbError(kErrInternal, "Unable to use this method to access non-blob fields",
                      kComponent, "CreateBlobStream");
    TBlob& blob = table_->Records().Blobs().Blob(size_t(field->FieldIndex));
    if (blob.State == TBlob::TState::NotLoaded) {
        blob.Stream = state_ == TDataSetState::dsInsert || address_ == 0
                          ? std::vector<uint8_t>{}
                          : table_->ReadBlob(buffer_, *field);
        blob.State = TBlob::TState::Loaded;
    }
    return blob.Stream;
}

// Only replaces the cached stream and marks it Modified; Post hands the blob cache to the table
// along with the record.
void TUdbBaseTable::WriteBlob(const std::string& name, std::vector<uint8_t> value) {
    RequireActive("WriteBlob");
    RequireWritable("WriteBlob");
    RequireEditing("WriteBlob");
    const TInternalFieldDef* field = table_->Def().FindField(name);
    if (!field) RaiseUdbError(kErrNoSuchField, name, kComponent, "CreateBlobStream");
    if (!IsBlobFieldType(field->DataType))
        RaiseUdbError(kErrInternal, "Unable to use this method to access non-blob fields",
                      kComponent, "CreateBlobStream");
    TBlob& blob = table_->Records().Blobs().Blob(size_t(field->FieldIndex));
    blob.Stream = std::move(value);
    blob.State = TBlob::TState::Modified;
}

uint32_t TUdbBaseTable::NextAutoIncValue() {
    RequireActive("NextAutoIncValue");
    // The table is refreshed first, so the value comes from the table as it is now.
    table_->Refresh();
    return table_->NextAutoIncValue();
}

}  // namespace pgh
