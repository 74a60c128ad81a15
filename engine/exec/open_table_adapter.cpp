/*
 * Puts a table opened through a database connection, and the connection itself, behind the
 * execution interfaces. The table shows only non-hidden internal fields; internal_ maps each shown
 * position to its internal field. Reads decode into the record buffer record_, and record_address_
 * names the record it holds, so ReadMoreFields can add fields later without reading again; writes,
 * deletes and a failed read reset it to 0. Values pass between the engine's field values and SQL
 * values through ConvertToFieldType. The database caches opened tables by upper-cased name, and
 * schema changes, drops and rollbacks discard them from the cache.
 */
#include "engine/exec/open_table_adapter.h"

#include <algorithm>

#include "engine/connection/database_connection.h"
#include "engine/errors/udb_error.h"
#include "engine/exec/exec_value.h"
#include "engine/index/index_item.h"
#include "engine/records/open_table.h"
#include "engine/records/record_buffer.h"
#include "engine/records/tree_indexes.h"
#include "engine/sql/sql_messages.h"
#include "platform/text/ascii_case.h"
#include "platform/text/code_page.h"

namespace pgh {

namespace {

using FT = TFieldType;

// Each case fetches the alternative its index holds: 1 an integer, which a boolean field turns
// into a bool; 2 a double; 3 a bool; 4 a byte string, moved; 5 UTF-16 text, converted to the
// system code page. Any other alternative becomes null.
TUdbSQLValue FromFieldValue(TFieldValue&& v, FT type) {
    switch (v.index()) {
        case 1:
            if (type == FT::ftBoolean) return std::get<int64_t>(v) != 0;
            return std::get<int64_t>(v);
        case 2:
            return std::get<double>(v);
        case 3:
            return std::get<bool>(v);
        case 4:
            return std::move(std::get<std::string>(v));
        case 5:
            return Utf16ToSystem(std::get<std::u16string>(v));
        default:
            return std::monostate{};
    }
}

// Converts first, which may raise 9645, so only the SQL alternatives bool (1), integer (2), float
// (3) and string (4) remain to map; their order differs from the field value's, hence a switch of
// its own. A wide-string field gets the text as UTF-16; null stays null.
TFieldValue ToFieldValue(const TUdbSQLValue& v, FT type) {
    TUdbSQLValue converted = ConvertToFieldType(v, type);
    switch (converted.index()) {
        case 1:
            return std::get<bool>(converted);
        case 2:
            return std::get<std::int64_t>(converted);
        case 3:
            return std::get<double>(converted);
        case 4:
            if (type == FT::ftWideString) return SystemToUtf16(std::get<std::string>(converted));
            return std::get<std::string>(converted);
        default:
            return std::monostate{};
    }
}

}  // namespace

// Hidden internal fields are left out, so shown position i reads internal field internal_[i].
TOpenTableExecTable::TOpenTableExecTable(std::unique_ptr<TOpenTable> table)
    : table_(std::move(table)), name_(table_->Def().TableName) {
    const auto& internal = table_->Def().InternalFields;
    for (std::size_t i = 0; i < internal.size(); ++i) {
        if (internal[i].Hidden) continue;
        fields_.push_back(TFieldDef{internal[i].FieldName, internal[i].DataType,
                                    DeclaredFieldSize(internal[i]), internal[i].Required});
        internal_.push_back(int(i));
    }
}

TOpenTableExecTable::~TOpenTableExecTable() = default;

// Refresh comes first so records written through other handles are seen; the addresses are
// returned ascending.
std::vector<uint32_t> TOpenTableExecTable::Addresses() {
    table_->Refresh();
    std::vector<uint32_t> addresses = table_->OrderedAddresses();
    // Records appended in order already are (the usual case): the check is cheaper than a sort.
    if (!std::is_sorted(addresses.begin(), addresses.end()))
        std::sort(addresses.begin(), addresses.end());
    return addresses;
}

// Refreshed first, like Addresses.
uint32_t TOpenTableExecTable::RecordCount() {
    table_->Refresh();
    return table_->RecordCount();
}

bool TOpenTableExecTable::ReadRow(uint32_t address, TExecRow& row, uint32_t* change_count) {
    return ReadInto(address, nullptr, row, change_count);
}

bool TOpenTableExecTable::ReadFields(uint32_t address, const std::vector<bool>& wanted,
                                     TExecRow& row, uint32_t* change_count) {
    return ReadInto(address, &wanted, row, change_count);
}

// record_address_ is cleared before the read so that a failed read leaves no stale claim on
// record_. A field that is not wanted, or lies past the end of `wanted`, is null; the others are
// decoded from record_.
bool TOpenTableExecTable::ReadInto(uint32_t address, const std::vector<bool>* wanted, TExecRow& row,
                                   uint32_t* change_count) {
    record_address_ = 0;
    if (!table_->ReadRecord(address, record_)) return false;
    record_address_ = address;
    ++reads_;
    row.resize(fields_.size());
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        if (wanted && (i >= wanted->size() || !(*wanted)[i]))
            row[i] = std::monostate{};
        else
            FieldOfRecord(i, row[i]);
    }
    if (change_count) *change_count = RecordChangeCount(record_);
    return true;
}

// Fills only the wanted fields and leaves the others as they are; the loop stops at the shorter of
// the field list and `wanted`. If the record can no longer be read the row is left untouched. This
// call does not count a read.
void TOpenTableExecTable::ReadMoreFields(uint32_t address, const std::vector<bool>& wanted,
                                         TExecRow& row) {
    // Whatever ran in between (a subquery over this table) may have read another record.
    if (address != record_address_) {
        record_address_ = 0;
        if (!table_->ReadRecord(address, record_)) return;
        record_address_ = address;
    }
    row.resize(fields_.size());
    for (std::size_t i = 0; i < fields_.size() && i < wanted.size(); ++i)
        if (wanted[i]) FieldOfRecord(i, row[i]);
}

// Decodes from record_, so a read must have loaded the record first. A blob is read in full into a
// byte string, or null when its field is null.
void TOpenTableExecTable::FieldOfRecord(std::size_t i, TUdbSQLValue& out) {
    const TInternalFieldDef& field = table_->Def().InternalFields[std::size_t(internal_[i])];
    if (IsBlobFieldType(field.DataType)) {
        if (IsFieldNull(record_, field)) {
            out = std::monostate{};
            return;
        }
        std::vector<uint8_t> bytes = table_->ReadBlob(record_, field);
        out.emplace<std::string>(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    } else {
        out = FromFieldValue(GetFieldValue(record_, field), field.DataType);
    }
}

// Only tree indexes are searched; a field out of range gives null. The first index whose leading
// key is this field, not hidden, ascending and case-sensitive, is taken; descending and
// case-insensitive keys are skipped.
TIndexItem* TOpenTableExecTable::IndexOn(int field) {
    auto* trees = dynamic_cast<TTreeIndexes*>(&table_->Indexes());
    if (!trees || field < 0 || field >= int(fields_.size())) return nullptr;
    const TTableDef& def = table_->Def();
    const std::string& name =
        def.InternalFields[std::size_t(internal_[std::size_t(field)])].FieldName;
    TIndexManager& manager = trees->Manager();
    for (int i = 0; i < manager.Count(); ++i) {
        TIndexItem& item = manager.Item(i);
        const auto keys = def.KeyFieldsOf(item.Name());
        if (keys.empty() || keys[0]->Hidden || !AsciiSameText(keys[0]->FieldName, name)) continue;
        if (keys[0]->Descending || keys[0]->CaseInsensitive) continue;
        return &item;
    }
    return nullptr;
}

// Each bound becomes a key by setting its converted value in a fresh record buffer and keying on
// the first field only. A missing bound is passed as null with inclusive true. When
// ListMatchingRecords reports false the range gives nullopt.
std::optional<std::vector<uint32_t>> TOpenTableExecTable::IndexRange(int field,
                                                                     const TExecKeyBound* low,
                                                                     const TExecKeyBound* high,
                                                                     bool* includes_nulls,
                                                                     std::size_t limit) {
    TIndexItem* item = IndexOn(field);
    if (!item) return std::nullopt;
    table_->Refresh();
    const TInternalFieldDef& def =
        table_->Def().InternalFields[std::size_t(internal_[std::size_t(field)])];
    auto key = [&](const TExecKeyBound& bound) {
        TRecordBuffer search = NewRecordBuffer(table_->Def());
        SetFieldValue(search, def, ToFieldValue(bound.Value, def.DataType));
        return item->CreateTempKeyBuffer(search, 1);
    };
    std::optional<TKeyBuffer> low_key, high_key;
    if (low) low_key = key(*low);
    // An equality asks for one value at both ends: one key serves both.
    const bool same = low && high && low->Value == high->Value;
    if (high && !same) high_key = key(*high);
    const TKeyBuffer* high_end = same ? &*low_key : high ? &*high_key : nullptr;
    std::vector<uint32_t> out;
    if (!item->ListMatchingRecords(low ? &*low_key : nullptr, low ? low->Inclusive : true, high_end,
                                   high ? high->Inclusive : true, out, limit))
        return std::nullopt;
    // Without a low end the range starts at the records whose key is null.
    if (includes_nulls) *includes_nulls = low == nullptr;
    return out;
}

// Without a usable index the order falls back to ascending addresses.
std::vector<uint32_t> TOpenTableExecTable::IndexOrder(int field) {
    TIndexItem* item = IndexOn(field);
    if (!item) return Addresses();
    table_->Refresh();
    return table_->OrderedAddresses(item->Name());
}

// Auto-increment fields are skipped so the table assigns them. Blob fields are staged in the blob
// manager, marked modified, with a null stored as empty bytes; other fields are converted and set
// in the buffer. Fields beyond the end of `row` keep the buffer's contents.
void TOpenTableExecTable::FillRecord(std::vector<uint8_t>& record, const TExecRow& row) {
    const auto& internal = table_->Def().InternalFields;
    TBlobMgr& blobs = table_->Records().Blobs();
    blobs.SetFieldCount(internal.size());
    for (std::size_t i = 0; i < fields_.size() && i < row.size(); ++i) {
        const TInternalFieldDef& field = internal[std::size_t(internal_[i])];
        if (field.DataType == FT::ftAutoInc) continue;
        if (IsBlobFieldType(field.DataType)) {
            TBlob& blob = blobs.Blob(std::size_t(internal_[i]));
            blob.State = TBlob::TState::Modified;
            std::string bytes = IsNullValue(row[i]) ? std::string() : ValueToText(row[i]);
            blob.Stream.assign(bytes.begin(), bytes.end());
            continue;
        }
        SetFieldValue(record, field, ToFieldValue(row[i], field.DataType));
    }
}

// The staged blobs are reset after the insert so the next write does not store them again.
uint32_t TOpenTableExecTable::Insert(const TExecRow& row) {
    table_->Refresh();
    TRecordBuffer record = NewRecordBuffer(table_->Def());
    FillRecord(record, row);
    uint32_t address = table_->InsertRecord(record, table_->Records().Blobs());
    table_->Records().Blobs().Reset();
    // Forces ReadMoreFields to read the record again.
    record_address_ = 0;
    return address;
}

// A record that can no longer be read raises a record-changed error. The current values are read
// only to compare blobs, and that read is taken back out of reads_.
void TOpenTableExecTable::Update(uint32_t address, const TExecRow& row) {
    table_->Refresh();
    TRecordBuffer original;
    if (!table_->ReadRecord(address, original))
        RaiseUdbError(kErrRecordChanged, name_, "TUdbQuery", "TUdbQuery.Update");
    TRecordBuffer record = original;
    // Blobs whose value did not change keep their chains.
    TExecRow current;
    ReadRow(address, current, nullptr);
    --reads_;
    FillRecord(record, row);
    const auto& internal = table_->Def().InternalFields;
    // A blob whose new value equals the current one gets an empty TBlob, so its stored chain stays
    // as it is.
    for (std::size_t i = 0; i < fields_.size() && i < row.size(); ++i)
        if (IsBlobFieldType(internal[std::size_t(internal_[i])].DataType) && row[i] == current[i])
            table_->Records().Blobs().Blob(std::size_t(internal_[i])) = TBlob{};
    table_->UpdateRecord(address, original, record, table_->Records().Blobs());
    table_->Records().Blobs().Reset();
    record_address_ = 0;
}

// Also invalidates the buffered record for ReadMoreFields.
void TOpenTableExecTable::Delete(uint32_t address) {
    table_->Refresh();
    table_->DeleteRecord(address, nullptr);
    record_address_ = 0;
}

uint32_t TOpenTableExecTable::AutoIncValue() {
    table_->Refresh();
    return table_->AutoIncValue();
}

// ---- The database ----

TConnectionExecDatabase::TConnectionExecDatabase(TDatabaseConnection& connection)
    : connection_(connection) {}

TConnectionExecDatabase::~TConnectionExecDatabase() = default;

// Reads the definition without opening the table, with the same hidden-field filter as the table
// constructor.
bool TConnectionExecDatabase::GetTableFields(const std::string& table_name,
                                             std::vector<TFieldDef>& fields) const {
    std::optional<TTableDef> def = connection_.FindTableDef(table_name);
    if (!def) return false;
    fields.clear();
    for (const TInternalFieldDef& f : def->InternalFields)
        if (!f.Hidden)
            fields.push_back(TFieldDef{f.FieldName, f.DataType, DeclaredFieldSize(f), f.Required});
    return true;
}

// Cached by upper-cased name, so spellings that differ only in case share one open table. The
// pointer holds until CloseTables, DropTable, a schema change or Rollback removes the entry; null
// when no such table is defined.
IExecTable* TConnectionExecDatabase::OpenTable(const std::string& name) {
    const std::string key = AsciiUpperCase(name);
    auto it = open_.find(key);
    if (it != open_.end()) return it->second.get();
    if (!connection_.FindTableDef(name)) return nullptr;
    auto table = std::make_unique<TOpenTableExecTable>(connection_.OpenTable(name));
    return (open_[key] = std::move(table)).get();
}

// Looks only in the cache and never opens a table.
TOpenTableExecTable* TConnectionExecDatabase::OpenedTable(const std::string& name) {
    auto it = open_.find(AsciiUpperCase(name));
    return it == open_.end() ? nullptr : it->second.get();
}

// With keep_open_ set the open tables stay cached.
void TConnectionExecDatabase::CloseTables() {
    if (!keep_open_) open_.clear();
}

void TConnectionExecDatabase::CreateTable(const std::string& name,
                                          const std::vector<TFieldDef>& fields,
                                          const std::vector<TIndexDef>& indexes) {
    connection_.CreateTable(name, fields, indexes);
}

// The cached open table is released before the table is deleted.
void TConnectionExecDatabase::DropTable(const std::string& name) {
    open_.erase(AsciiUpperCase(name));
    connection_.DeleteTable(name);
}

// Returns a copy of the definition; a missing table raises kTableNotFound.
TTableDef TConnectionExecDatabase::SchemaTarget(const std::string& table) {
    open_.erase(AsciiUpperCase(table));  // the statement's own open of the table goes first
    std::optional<TTableDef> def = connection_.FindTableDef(table);
    if (!def) RaiseSQLError(sqlmsg::kTableNotFound, "TUdbQuery.ExecSQL");
    return *def;
}

// A name that already exists, or a second primary index, raises. The connection gets the table's
// stored name rather than the caller's spelling.
void TConnectionExecDatabase::AddIndex(const std::string& table, const TIndexDef& index) {
    const TTableDef def = SchemaTarget(table);
    if (def.FindIndex(index.Name)) RaiseSQLError(sqlmsg::kIndexExists, "TUdbQuery.ExecSQL");
    if (index.Options & ixPrimary)
        for (const TInternalIndexDef& other : def.InternalIndexDefs)
            if (other.Primary) RaiseSQLError(sqlmsg::kOnePrimaryIndex, "TUdbQuery.ExecSQL");
    connection_.AddIndex(def.TableName, index);
}

// Hidden indexes are skipped and the last match wins. A primary index cannot be dropped here, so
// with `primary` set the call always raises.
void TConnectionExecDatabase::DropIndex(const std::string& table, const std::string& index,
                                        bool primary) {
    const TTableDef def = SchemaTarget(table);
    const TInternalIndexDef* target = nullptr;
    for (const TInternalIndexDef& item : def.InternalIndexDefs)
        if (!item.Hidden && (primary ? item.Primary : AsciiSameText(item.IndexName, index)))
            target = &item;
    if (!target) RaiseSQLError(sqlmsg::kIndexNotFound, "TUdbQuery.ExecSQL");
    if (target->Primary) RaiseSQLError(sqlmsg::kPrimaryNotDeletable, "TUdbQuery.ExecSQL");
    connection_.DeleteIndex(def.TableName, target->IndexName);
}

// Fields are matched by name as earlier items left the list, so an altered field keeps its own
// name as its source and its values carry over. On A, B the items "drop A, add C" give fields B, C
// with sources "B" and empty. The indexes passed on are those declared before the change.
void TConnectionExecDatabase::AlterTable(const std::string& table,
                                         const std::vector<TUdbAlterItem>& items) {
    const TTableDef def = SchemaTarget(table);
    std::vector<TFieldDef> fields = DeclaredFields(def);
    // Per field the field whose values it takes: its own name, or none for an added field.
    std::vector<std::string> sources;
    for (const TFieldDef& field : fields) sources.push_back(field.Name);
    auto position = [&](const std::string& name) {
        for (std::size_t i = 0; i < fields.size(); ++i)
            if (AsciiSameText(fields[i].Name, name)) return int(i);
        return -1;
    };
    for (const TUdbAlterItem& item : items) {
        const int at = position(item.Column.Field.Name);
        switch (item.Action) {
            case TUdbAlterAction::uaaAddColumn:
                if (at >= 0) RaiseSQLError(sqlmsg::kFieldExists, "TUdbQuery.ExecSQL");
                fields.push_back(item.Column.Field);
                sources.emplace_back();
                break;
            case TUdbAlterAction::uaaDropColumn:
                if (at < 0) RaiseSQLError(sqlmsg::kFieldNotFound, "TUdbQuery.ExecSQL");
                fields.erase(fields.begin() + at);
                sources.erase(sources.begin() + at);
                break;
            case TUdbAlterAction::uaaAlterColumn:
                if (at < 0) RaiseSQLError(sqlmsg::kFieldNotFound, "TUdbQuery.ExecSQL");
                fields[std::size_t(at)] = item.Column.Field;
                break;
        }
    }
    connection_.RestructureTable(def.TableName, fields, DeclaredIndexes(def), sources);
}

// A memory connection does not use transactions.
bool TConnectionExecDatabase::UsesTransactions() const {
    return !connection_.IsMemory();
}

bool TConnectionExecDatabase::InTransaction() const {
    return connection_.InTransaction();
}

void TConnectionExecDatabase::StartTransaction() {
    connection_.StartTransaction();
}

void TConnectionExecDatabase::Commit() {
    connection_.Commit();
}

void TConnectionExecDatabase::Rollback() {
    connection_.Rollback();
    open_.clear();  // the tables re-read what the rollback put back
}

}  // namespace pgh
