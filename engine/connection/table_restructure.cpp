/*
 * Changes the shape of stored and in-memory tables: adding or removing one index, rebuilding a
 * table into a new field and index layout, and rebuilding all indexes. A disk operation opens the
 * table through the manager under a write lock, rewrites pages and header slots, closes it, and
 * only then stores the new definition with RestructureTableDef. The rebuilds then reopen the table
 * so that opening gives each index an empty tree, and fill it from there. Restructuring reads
 * every live record into memory as TMovedRecord in the new layout before the old pages are freed,
 * then inserts them again. In sources, each new field's position holds the index of the old field
 * it takes values from, and a negative entry means none.
 */
#include "engine/connection/table_restructure.h"

#include <algorithm>
#include <set>

#include "engine/connection/table_def_mgr.h"
#include "engine/errors/udb_error.h"
#include "engine/index/index_item.h"
#include "engine/records/open_table.h"
#include "engine/records/record_buffer.h"
#include "engine/records/tree_indexes.h"
#include "engine/storage/disk_locks.h"
#include "engine/storage/disk_mgr.h"
#include "engine/storage/table_header.h"
#include "platform/datetime/date_parse.h"
#include "platform/text/ascii_case.h"

namespace pgh {

namespace {

// Component name passed with every error raised in this file.
constexpr const char* kComponent = "TTableDefMgr";

std::unique_ptr<TOpenTable> OpenLocked(TDiskTableDefMgr& manager, const std::string& table) {
    std::unique_ptr<TOpenTable> open = manager.OpenTableDefConnection(table);
    // The write lock is set before Refresh, so the refresh happens under the lock.
    open->Disk()->SetTableLock(open->TableID(), kLockWrite);
    open->Refresh();
    return open;
}

TIndexManager& TreesOf(TOpenTable& table) {
    // Only tables whose indexes are tree indexes can be changed here; any other kind is reported
    // as "Index not found".
    auto* trees = dynamic_cast<TTreeIndexes*>(&table.Indexes());
    if (!trees)
        RaiseUdbError(kErrInternal, "Index not found", kComponent, "TTableDefMgr.Restructure");
    return trees->Manager();
}

// Inserts the key of every listed record into a new, empty index.
void BuildIndex(TOpenTable& table, TIndexItem& item, const std::vector<uint32_t>& addresses) {
    TRecordBuffer record;
    // Addresses that no longer read as records are skipped. A key the index rejects raises a key
    // violation naming the index, so a new unique index over duplicate values fails here.
    for (uint32_t address : addresses) {
        if (!table.ReadRecord(address, record)) continue;
        if (!item.InsertKey(item.CreateKeyBuffer(record), address))
            RaiseUdbError(kErrKeyViolation, "Index " + item.Name(), kComponent,
                          "TTableDefMgr.AddIndex");
    }
}

bool IsTemporal(TFieldType type) {
    return type == TFieldType::ftDate || type == TFieldType::ftTime ||
           type == TFieldType::ftDateTime;
}

// A value of one field as a field of another type holds it: text read as a date or time for
// temporal fields, strings cut to the field's size.
TFieldValue ConvertForField(const TFieldValue& value, const TInternalFieldDef& to) {
    // Nulls pass through unconverted whatever the target type.
    if (IsNull(value)) return value;
    TFieldValue text_value = value;
    // Wide text bound for a date or time field is first narrowed, so the parsers below see a
    // std::string.
    if (auto* w = std::get_if<std::u16string>(&value); w && IsTemporal(to.DataType))
        text_value = ConvertFieldValue(value, TFieldType::ftString);
    if (auto* text = std::get_if<std::string>(&text_value); text && IsTemporal(to.DataType)) {
        // The parser is chosen by the target type, and a failed parse raises with the parser's own
        // error code and detail instead of storing a null.
        DateTimeReadResult read = to.DataType == TFieldType::ftDate   ? TextToDate(*text)
                                  : to.DataType == TFieldType::ftTime ? TextToTime(*text)
                                                                      : TextToDateTime(*text);
        if (!read.ok())
            RaiseUdbError(read.error_code, read.detail, kComponent, "TTableDefMgr.Restructure");
        return read.value;
    }
    // Non-text values headed for temporal fields, and every value for other types, go through
    // ConvertFieldValue.
    TFieldValue converted = ConvertFieldValue(value, to.DataType);
    // A negative declared size counts as 0. Longer strings, narrow or wide, are cut: "abcdefgh"
    // into a field of size 5 becomes "abcde".
    const size_t size = size_t(std::max(0, DeclaredFieldSize(to)));
    if (auto* s = std::get_if<std::string>(&converted); s && s->size() > size) s->resize(size);
    if (auto* w = std::get_if<std::u16string>(&converted); w && w->size() > size) w->resize(size);
    return converted;
}

// One record in the new layout, waiting to be written: kept blob chains are already referenced
// in Record, blob values to write afresh are in Blobs (new field index, bytes).
struct TMovedRecord {
    // The record's logical number in the old table, used to restore the old record order after
    // reading.
    uint32_t LogicalNo = 0;
    TRecordBuffer Record;
    std::vector<std::pair<size_t, std::vector<uint8_t>>> Blobs;
};

}  // namespace

void AddStoredIndex(TDiskTableDefMgr& manager, const std::string& table, const TIndexDef& index) {
    // The changed definition is built from the stored one, and AddIndexToTableDef appends the new
    // index, so it is the last entry.
    std::optional<TTableDef> def = manager.ReadTableDef(table);
    if (!def) RaiseUdbError(kErrNoSuchTable, table, kComponent, "TTableDefMgr.AddIndex");
    TTableDef new_def = *def;
    AddIndexToTableDef(new_def, index);
    const TInternalIndexDef& added = new_def.InternalIndexDefs.back();

    std::unique_ptr<TOpenTable> open = OpenLocked(manager, table);
    // Listed before the header changes: listing re-reads the header.
    const std::vector<uint32_t> addresses = open->OrderedAddresses();
    TTableHeader& header = *open->Header();
    // The new index's sequence number is its header slot, and the count becomes that sequence plus
    // one: sequence 2 gives a count of 3. The slot starts with no root and depth 0 before the tree
    // is built.
    header.SetItem(kTHIndexCount, uint32_t(added.IndexSequence + 1));
    header.SetIndexRoot(uint32_t(added.IndexSequence), 0);
    header.SetIndexDepth(uint32_t(added.IndexSequence), 0);
    TIndexItem& item = TreesOf(*open).AddIndex(new_def, added);
    BuildIndex(*open, item, addresses);
    header.WriteHeader();
    open->Close();
    // The definition is stored only after the index is built and the header written, so a failure
    // while building leaves the old definition in the master table.
    manager.RestructureTableDef(table, new_def);
}

void DeleteStoredIndex(TDiskTableDefMgr& manager, const std::string& table,
                       const std::string& index) {
    std::optional<TTableDef> def = manager.ReadTableDef(table);
    if (!def) RaiseUdbError(kErrNoSuchTable, table, kComponent, "TTableDefMgr.DeleteIndex");
    // WithoutIndex raises for a missing, hidden or primary index before FindIndex is dereferenced
    // below, so the two lookups always find the index.
    const TTableDef new_def = WithoutIndex(*def, index);
    const int removed = def->FindIndex(index)->IndexSequence;
    const std::string name = def->FindIndex(index)->IndexName;
    // The index was the table's only one: the hidden record-number index takes its place.
    const bool needs_hidden = def->InternalIndexDefs.size() == 1;

    std::unique_ptr<TOpenTable> open = OpenLocked(manager, table);
    // As in AddStoredIndex, addresses are listed before the header changes, and only when the
    // hidden index must be built from them.
    const std::vector<uint32_t> addresses =
        needs_hidden ? open->OrderedAddresses() : std::vector<uint32_t>();
    TTableHeader& header = *open->Header();
    TIndexManager& trees = TreesOf(*open);
    trees.DropIndex(name);
    // The slots behind the dropped one move down, as their indexes' sequence numbers did.
    const uint32_t count = header.IndexCount();
    // With count 3 and removed 1, slot 1 takes slot 2's root and depth; the loop below then clears
    // slot 2 and sets the count to 2.
    for (uint32_t slot = uint32_t(removed); slot + 1 < count; ++slot) {
        header.SetIndexRoot(slot, header.IndexRoot(slot + 1));
        header.SetIndexDepth(slot, header.IndexDepth(slot + 1));
    }
    if (count > 0) {
        header.SetIndexRoot(count - 1, 0);
        header.SetIndexDepth(count - 1, 0);
        header.SetItem(kTHIndexCount, count - 1);
    }
    // Here the only index was dropped and the count is now 0. It becomes the hidden index's
    // sequence plus one before that index is built over every listed record.
    if (needs_hidden) {
        const TInternalIndexDef& hidden = new_def.InternalIndexDefs.back();
        header.SetItem(kTHIndexCount, uint32_t(hidden.IndexSequence + 1));
        BuildIndex(*open, trees.AddIndex(new_def, hidden), addresses);
    }
    header.WriteHeader();
    open->Close();
    manager.RestructureTableDef(table, new_def);
}

TTableDef BuildRestructuredDef(const TTableDef& old_def, const std::vector<TFieldDef>& fields,
                               const std::vector<TIndexDef>& indexes,
                               const std::vector<int>& sources) {
    // A probe definition with the new fields but no indexes is used only to measure each index, so
    // oversized keys are refused before the real definition is built.
    const TTableDef probe = BuildTableDef(old_def.TableName, fields, {}, old_def.SortOrder);
    for (const TIndexDef& index : indexes) {
        const TIndexShape shape = MeasureIndex(probe, index);
        const std::string which = "The Index '" + index.Name + "' with fields '" + index.Fields +
                                  "' has exceeded the maximum key ";
        // An index over too many fields is an internal error, while a key that may exceed the size
        // limit raises the distinct key-too-large code.
        if (shape.KeyFieldCount > kMaxKeyFieldCount)
            RaiseUdbError(kErrInternal,
                          which + "field count of " + std::to_string(kMaxKeyFieldCount), kComponent,
                          "TTableDefMgr.Restructure");
        if (shape.MaximumKeySize > kMaxKeySize)
            RaiseUdbError(kErrKeyTooLarge, which + "size of " + std::to_string(kMaxKeySize),
                          kComponent, "TTableDefMgr.Restructure");
    }
    TTableDef def = BuildTableDef(old_def.TableName, fields, indexes, old_def.SortOrder);
    // The table keeps its identity and stored properties: identifier, owner flag, alternative
    // name, dates, creator, password, encryption, memory flag and blob settings all come from the
    // old definition.
    def.TableID = old_def.TableID;
    def.OwnerFlag = old_def.OwnerFlag;
    def.AltName = old_def.AltName;
    def.Version = old_def.Version;
    def.OS = old_def.OS;
    def.CreationDate = old_def.CreationDate;
    def.LastModDate = old_def.LastModDate;
    def.CreatedBy = old_def.CreatedBy;
    def.Password = old_def.Password;
    def.Encrypted = old_def.Encrypted;
    def.SecurityLevel = old_def.SecurityLevel;
    def.Memory = old_def.Memory;
    def.DefaultBlobSize = old_def.DefaultBlobSize;
    def.InternalTable = old_def.InternalTable;
    def.EncryptionLevel = old_def.EncryptionLevel;
    def.BlobCompression = old_def.BlobCompression;
    // Every index follows the table's memory flag, so an in-memory table gets no stored indexes.
    for (TInternalIndexDef& index : def.InternalIndexDefs) index.Memory = def.Memory;
    // Per-field settings carry over only when a new field has a valid source with the same name
    // under ASCII case: the generator ID always, and the decimal places and compression mode only
    // if the type is unchanged. A renamed field keeps none of them.
    for (size_t i = 0; i < def.InternalFields.size() && i < sources.size(); ++i) {
        const int from = sources[i];
        if (from < 0 || size_t(from) >= old_def.InternalFields.size()) continue;
        const TInternalFieldDef& old_field = old_def.InternalFields[size_t(from)];
        TInternalFieldDef& field = def.InternalFields[i];
        if (!AsciiSameText(old_field.FieldName, field.FieldName)) continue;
        field.FieldGeneratorID = old_field.FieldGeneratorID;
        if (old_field.DataType == field.DataType) {
            field.NumDecimalPlaces = old_field.NumDecimalPlaces;
            field.CompressionMode = old_field.CompressionMode;
        }
    }
    return def;
}

namespace {

// Reads every live record of source into the layout of new_def, in the records' old order (so
// equal keys keep their order). keep_chains: a blob value that stays a blob keeps its chain (the
// table keeps its blob store); freed gets the chains nothing takes over.
std::vector<TMovedRecord> ReadMovedRecords(TOpenTable& source, const TTableDef& new_def,
                                           const std::vector<int>& sources, bool keep_chains,
                                           std::vector<uint32_t>& freed) {
    const TTableDef& old_def = source.Def();
    const auto& new_fields = new_def.InternalFields;
    // The first new field that takes an old blob field's values keeps its chains.
    std::vector<bool> keeps_chain(new_fields.size(), false);
    std::set<int> kept_sources;
    // Chains are kept only when keep_chains is set and both the old and new fields are blobs, and
    // only by the first new field naming that source. With sources {2, 2} and both fields blobs,
    // field 0 keeps the chain and field 1 gets a copy of the bytes.
    for (size_t i = 0; keep_chains && i < new_fields.size() && i < sources.size(); ++i) {
        const int from = sources[i];
        if (from < 0 || !IsBlobFieldType(new_fields[i].DataType) ||
            !IsBlobFieldType(old_def.InternalFields[size_t(from)].DataType) ||
            !kept_sources.insert(from).second)
            continue;
        keeps_chain[i] = true;
    }

    std::vector<TMovedRecord> moved;
    TRecordBuffer record;
    // Records are read in block order and sorted by logical number below.
    for (uint32_t address : source.Records().ListBlocks()) {
        if (!source.ReadRecord(address, record)) continue;
        TMovedRecord out;
        out.LogicalNo = RecordLogicalNo(record);
        out.Record = NewRecordBuffer(new_def);
        for (size_t i = 0; i < new_fields.size(); ++i) {
            const int from = i < sources.size() ? sources[i] : -1;
            // A new field without a source keeps the value NewRecordBuffer gave it.
            if (from < 0) continue;
            const TInternalFieldDef& from_field = old_def.InternalFields[size_t(from)];
            const TInternalFieldDef& to_field = new_fields[i];
            if (keeps_chain[i]) {
                SetBlobRef(out.Record, to_field, GetBlobRef(record, from_field));
                continue;
            }
            TFieldValue value;
            // A blob's bytes become a narrow string, so a blob can move into a text field and then
            // be cut to its size by ConvertForField.
            if (IsBlobFieldType(from_field.DataType)) {
                if (IsFieldNull(record, from_field)) continue;
                std::vector<uint8_t> bytes = source.ReadBlob(record, from_field);
                value = std::string(bytes.begin(), bytes.end());
            } else {
                value = GetFieldValue(record, from_field);
            }
            if (IsNull(value)) continue;
            // Values moving into a blob field are written afresh as bytes of their string form,
            // not as a chain reference.
            if (IsBlobFieldType(to_field.DataType)) {
                TFieldValue text = ConvertFieldValue(value, TFieldType::ftString);
                const std::string& bytes = std::get<std::string>(text);
                out.Blobs.emplace_back(i, std::vector<uint8_t>(bytes.begin(), bytes.end()));
            } else {
                SetFieldValue(out.Record, to_field, ConvertForField(value, to_field));
            }
        }
        // Every old blob chain not taken over is listed for freeing, skipping empty references.
        // With keep_chains false nothing is kept, so every non-empty chain is listed.
        for (const TInternalFieldDef& field : old_def.InternalFields)
            if (IsBlobFieldType(field.DataType) && !kept_sources.count(field.FieldIndex))
                if (uint32_t chain = GetBlobRef(record, field).FirstAddress) freed.push_back(chain);
        moved.push_back(std::move(out));
    }
    std::sort(moved.begin(), moved.end(), [](const TMovedRecord& a, const TMovedRecord& b) {
        return a.LogicalNo < b.LogicalNo;
    });
    return moved;
}

// Inserts the moved records into the empty table target (whose definition is the new one),
// keys checked and indexes kept as for any insert.
void WriteMovedRecords(TOpenTable& target, const std::vector<int>& sources,
                       std::vector<TMovedRecord>& moved) {
    const TTableDef& def = target.Def();
    const TInternalFieldDef* counter = def.AutoIncField();
    // Records are renumbered only when the new layout has an auto-increment field fed by no old
    // field. A counter that existed before keeps its old values through the move.
    const bool number_afresh = counter && (size_t(counter->FieldIndex) >= sources.size() ||
                                           sources[size_t(counter->FieldIndex)] < 0);
    TBlobMgr blobs;
    for (TMovedRecord& item : moved) {
        // The blob set is sized to the new layout before each record's blobs are filled; their
        // bytes are moved out of moved, which is emptied of blob data by this loop.
        blobs.SetFieldCount(def.InternalFields.size());
        for (auto& [field, bytes] : item.Blobs) {
            TBlob& blob = blobs.Blob(field);
            blob.Stream = std::move(bytes);
            blob.State = TBlob::TState::Modified;
        }
        // A new counter field numbers the records in their order.
        if (number_afresh)
            SetFieldValue(item.Record, *counter, int64_t(int32_t(target.AutoIncValue() + 1)));
        target.InsertRecord(item.Record, blobs, true, true);
    }
}

}  // namespace

void RestructureStoredTable(TDiskTableDefMgr& manager, const std::string& table,
                            const TTableDef& new_def, const std::vector<int>& sources) {
    std::unique_ptr<TOpenTable> open = OpenLocked(manager, table);
    std::vector<uint32_t> freed_chains;
    // Every record is read into memory, in the new layout, before anything is deleted. Chains kept
    // in place survive below because only record and index pages are removed.
    std::vector<TMovedRecord> moved = ReadMovedRecords(*open, new_def, sources, true, freed_chains);
    for (uint32_t chain : freed_chains) open->BlobIO().DeleteBlob(chain);
    TDiskMgr& disk = *open->Disk();
    const uint32_t id = open->TableID();
    TTableHeader& header = *open->Header();
    disk.DeleteOwnedPages(id, kPageKindRecord, true);
    disk.DeleteOwnedPages(id, kPageKindIndex, true);
    // With the record pages gone, the empty-record list and the logical record counter start again
    // from 0.
    header.SetRecordFirstEmpty(0);
    header.SetLogicalRecordNo(0);
    const uint32_t old_count = header.IndexCount();
    const uint32_t new_count = uint32_t(new_def.InternalIndexDefs.size());
    // The count is raised to the larger of the old and new counts while the loop clears every slot
    // either layout uses, then set to the new count.
    header.SetItem(kTHIndexCount, std::max(old_count, new_count));
    for (uint32_t slot = 0; slot < std::max(old_count, new_count); ++slot) {
        header.SetIndexRoot(slot, 0);
        header.SetIndexDepth(slot, 0);
    }
    header.SetItem(kTHIndexCount, new_count);
    header.WriteHeader();
    open->Close();
    // The new definition is stored before the records are written back, so the reopen below builds
    // the new layout's indexes.
    manager.RestructureTableDef(table, new_def);

    // Opening with the new definition gives every index a new, empty tree.
    std::unique_ptr<TOpenTable> target = manager.OpenTableDefConnection(table);
    WriteMovedRecords(*target, sources, moved);
    target->Close();
}

std::unique_ptr<TMemoryTableData> RestructureMemoryTable(TMemoryTableData& data,
                                                         const TTableDef& new_def,
                                                         const std::vector<int>& sources) {
    // A new data object is filled and returned, and data itself is left unchanged. The
    // auto-increment value carries over, so a kept counter continues from where it was.
    auto fresh = std::make_unique<TMemoryTableData>();
    fresh->Def = new_def;
    fresh->Def.Memory = true;
    for (TInternalIndexDef& index : fresh->Def.InternalIndexDefs) index.Memory = true;
    fresh->AutoIncVal = data.AutoIncVal;
    std::vector<TMovedRecord> moved;
    {
        // The source is opened and closed in its own scope before the target is opened.
        TOpenTable source(data);
        std::vector<uint32_t> unused;
        // Memory tables keep no chains: every blob value is copied as bytes into the fresh store,
        // and the freed list is not used.
        moved = ReadMovedRecords(source, fresh->Def, sources, false, unused);
    }
    TOpenTable target(*fresh);
    WriteMovedRecords(target, sources, moved);
    target.Close();
    return fresh;
}

namespace {

// Fills the (empty) indexes of table with the key of every live record of its record store.
void RefillIndexes(TOpenTable& table) {
    // Blocks are listed once up front; the callback hands ReIndex the next readable record and its
    // address on each call and returns false when the list is exhausted.
    const std::vector<uint32_t> blocks = table.Records().ListBlocks();
    size_t next = 0;
    TRecordBuffer record;
    TreesOf(table).ReIndex([&](std::vector<uint8_t>& out, uint32_t& address) {
        while (next < blocks.size()) {
            const uint32_t block = blocks[next++];
            if (!table.ReadRecord(block, record)) continue;
            out = record;
            address = block;
            return true;
        }
        return false;
    });
}

}  // namespace

void ReIndexStoredTable(TDiskTableDefMgr& manager, const std::string& table) {
    std::unique_ptr<TOpenTable> open = OpenLocked(manager, table);
    TTableHeader& header = *open->Header();
    // Only index pages go; records keep their pages and addresses, so the rebuilt keys point at
    // the same blocks.
    open->Disk()->DeleteOwnedPages(open->TableID(), kPageKindIndex, true);
    for (uint32_t slot = 0; slot < header.IndexCount(); ++slot) {
        header.SetIndexRoot(slot, 0);
        header.SetIndexDepth(slot, 0);
    }
    header.WriteHeader();
    open->Close();

    // Opening again gives every index a new, empty tree.
    std::unique_ptr<TOpenTable> target = manager.OpenTableDefConnection(table);
    RefillIndexes(*target);
    // The header is written again after the refill, once the trees have been built.
    target->Header()->WriteHeader();
    target->Close();
}

void ReIndexMemoryTable(TMemoryTableData& data) {
    TOpenTable table(data);
    RefillIndexes(table);
    table.Close();
}

// The identity mapping, for restructures that keep every field: fields at indexes 0, 1 and 2 give
// {0, 1, 2}.
std::vector<int> SameFields(const TTableDef& def) {
    std::vector<int> sources;
    for (const TInternalFieldDef& field : def.InternalFields) sources.push_back(field.FieldIndex);
    return sources;
}

TTableDef WithoutIndex(const TTableDef& def, const std::string& index) {
    const TInternalIndexDef* target = def.FindIndex(index);
    // Hidden indexes count as not found, and the primary index is refused separately.
    if (!target || target->Hidden)
        RaiseUdbError(kErrInternal, "Index not found", kComponent, "TTableDefMgr.DeleteIndex");
    if (target->Primary)
        RaiseUdbError(kErrInternal, "The primary index cannot be deleted", kComponent,
                      "TTableDefMgr.DeleteIndex");
    const int removed = target->IndexSequence;
    const std::string name = target->IndexName;
    TTableDef new_def = def;
    // The index and its key-field entries are matched by name under ASCII case.
    std::erase_if(new_def.InternalIndexDefs,
                  [&](const TInternalIndexDef& i) { return AsciiSameText(i.IndexName, name); });
    std::erase_if(new_def.KeyFields,
                  [&](const TKeyFieldItem& k) { return AsciiSameText(k.IndexName, name); });
    // Sequences above the removed one close the gap: with 0, 1 and 2, removing 1 leaves 0 and 1,
    // matching the header slots DeleteStoredIndex shifts.
    for (TInternalIndexDef& other : new_def.InternalIndexDefs)
        if (other.IndexSequence > removed) --other.IndexSequence;
    // A table left with no index gets the record-number index, so DeleteStoredIndex finds it as
    // the last entry.
    if (new_def.InternalIndexDefs.empty()) AddRecordNumberIndex(new_def);
    return new_def;
}

}  // namespace pgh
