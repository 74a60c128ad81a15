/*
 * Keeps tables wholly in memory: each table holds its records in a map keyed by address, so every
 * scan runs in ascending address order, and records its indexes only as a field-to-unique flag, so
 * index ranges, orders and unique checks all scan every record. Reads and listed index entries are
 * counted in reads_ and listed_. The database owns its tables in a vector, finds them by name
 * regardless of ASCII case, and keeps an upper-cased index name to (table, field) map for
 * DropIndex. AlterTable edits a copy of the field list and passes it, with the old position of
 * each new field, to Restructure.
 */
#include "engine/exec/memory_exec_table.h"

#include <algorithm>

#include "engine/errors/udb_error.h"
#include "engine/exec/exec_value.h"
#include "platform/text/ascii_case.h"

namespace pgh {

namespace {

// Component name passed with every error this file raises.
constexpr const char* kComponent = "TUdbDataBase";

// Linear, ASCII case-insensitive search; the first match wins and -1 means no field has the name.
int FieldPosition(const std::vector<TFieldDef>& fields, const std::string& name) {
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (AsciiSameText(fields[i].Name, name)) return int(i);
    return -1;
}

}  // namespace

TMemoryExecTable::TMemoryExecTable(std::string name, std::vector<TFieldDef> fields)
    : name_(std::move(name)), fields_(std::move(fields)) {}

// The map is ordered by key, so the addresses come out ascending.
std::vector<uint32_t> TMemoryExecTable::Addresses() {
    std::vector<uint32_t> out;
    out.reserve(records_.size());
    for (const auto& [address, record] : records_) out.push_back(address);
    return out;
}

// Only a found record counts as a read; the row receives a copy of the stored values.
bool TMemoryExecTable::ReadRow(uint32_t address, TExecRow& row, uint32_t* change_count) {
    auto it = records_.find(address);
    if (it == records_.end()) return false;
    ++reads_;
    row = it->second.Values;
    if (change_count) *change_count = it->second.ChangeCount;
    return true;
}

// Goes through ReadRow, so it counts as one read. A field past the end of `wanted` is nulled too:
// wanted {true,false} on a three-field row keeps only field 0.
bool TMemoryExecTable::ReadFields(uint32_t address, const std::vector<bool>& wanted, TExecRow& row,
                                  uint32_t* change_count) {
    if (!ReadRow(address, row, change_count)) return false;
    for (std::size_t i = 0; i < row.size(); ++i)
        if (i >= wanted.size() || !wanted[i]) row[i] = std::monostate{};
    return true;
}

// Scans every record in address order, so the result is sorted by address rather than by value.
// Nulls are never listed, so includes_nulls is always set false. When `limit` addresses are
// already listed and one more matches, it gives up with nullopt; with limit 0 any match does so.
// listed_ counts each pushed entry even when the call then gives up. `field` must be below the row
// size.
std::optional<std::vector<uint32_t>> TMemoryExecTable::IndexRange(int field,
                                                                  const TExecKeyBound* low,
                                                                  const TExecKeyBound* high,
                                                                  bool* includes_nulls,
                                                                  std::size_t limit) {
    if (!HasIndexOn(field)) return std::nullopt;
    if (includes_nulls) *includes_nulls = false;
    std::vector<uint32_t> out;
    for (const auto& [address, record] : records_) {
        const TUdbSQLValue& v = record.Values[field];
        if (IsNullValue(v)) continue;
        if (low) {
            int c = CompareSQLValues(v, low->Value);
            if (c < 0 || (c == 0 && !low->Inclusive)) continue;
        }
        if (high) {
            int c = CompareSQLValues(v, high->Value);
            if (c > 0 || (c == 0 && !high->Inclusive)) continue;
        }
        if (out.size() == limit) return std::nullopt;
        out.push_back(address);
        ++listed_;
    }
    return out;
}

// Does not check HasIndexOn. Nulls sort first; the stable sort keeps equal values in address
// order, e.g. values 3, null, 3 at addresses 1, 2, 3 give 2, 1, 3.
std::vector<uint32_t> TMemoryExecTable::IndexOrder(int field) {
    std::vector<uint32_t> out = Addresses();
    std::stable_sort(out.begin(), out.end(), [&](uint32_t a, uint32_t b) {
        return CompareForSort(records_[a].Values[field], records_[b].Values[field]) < 0;
    });
    return out;
}

// Only unique indexes are checked and a null never collides with anything. `self` is skipped so an
// updated record does not clash with itself; each check scans all records.
void TMemoryExecTable::CheckUnique(const TExecRow& row, uint32_t self) const {
    for (const auto& [field, unique] : indexed_) {
        if (!unique || IsNullValue(row[field])) continue;
        for (const auto& [address, record] : records_)
            if (address != self && !IsNullValue(record.Values[field]) &&
                CompareSQLValues(record.Values[field], row[field]) == 0)
                RaiseUdbError(kErrKeyViolation, "Index " + fields_[field].Name, kComponent,
                              "TMemoryExecTable.CheckUnique");
    }
}

// The row is padded with nulls or cut to the field count. Every auto-increment field gets
// auto_inc_ + 1 before the check, and the counter moves only after it passes, so a rejected insert
// leaves it unchanged: with auto_inc_ 4 and one such field the row gets 5 and the counter becomes
// 5. Addresses only grow, so a deleted address is not handed out again.
uint32_t TMemoryExecTable::Insert(const TExecRow& row) {
    TExecRow values = row;
    values.resize(fields_.size());
    for (std::size_t i = 0; i < fields_.size(); ++i)
        if (fields_[i].DataType == TFieldType::ftAutoInc) values[i] = std::int64_t(auto_inc_ + 1);
    // Addresses start at 1, so self 0 excludes no record.
    CheckUnique(values, 0);
    for (std::size_t i = 0; i < fields_.size(); ++i)
        if (fields_[i].DataType == TFieldType::ftAutoInc) ++auto_inc_;
    uint32_t address = next_address_++;
    records_[address] = TRecord{std::move(values), 0};
    return address;
}

// A missing address raises a record-changed error. Auto-increment fields are not reassigned.
// Bumping ChangeCount lets a reader that kept the count from ReadRow see that the record changed.
void TMemoryExecTable::Update(uint32_t address, const TExecRow& row) {
    auto it = records_.find(address);
    if (it == records_.end())
        RaiseUdbError(kErrRecordChanged, name_, kComponent, "TMemoryExecTable.Update");
    TExecRow values = row;
    values.resize(fields_.size());
    CheckUnique(values, address);
    it->second.Values = std::move(values);
    ++it->second.ChangeCount;
}

// An absent address is ignored.
void TMemoryExecTable::Delete(uint32_t address) {
    records_.erase(address);
}

// Adding again on the same field overwrites its unique flag.
void TMemoryExecTable::AddIndex(int field, bool unique) {
    indexed_[field] = unique;
}

// `map` needs one entry per new field. Each new field takes its old field's value converted to its
// new type, or null for -1. Index flags follow their fields and those of dropped fields go: old A,
// B, C with B dropped gives map {0, 2}, so an index on C (old 2) becomes one on position 1.
void TMemoryExecTable::Restructure(std::vector<TFieldDef> fields, const std::vector<int>& map) {
    for (auto& [address, record] : records_) {
        TExecRow values(fields.size());
        for (std::size_t i = 0; i < fields.size(); ++i)
            if (map[i] >= 0)
                values[i] = ConvertToFieldType(record.Values[map[i]], fields[i].DataType);
        record.Values = std::move(values);
    }
    std::map<int, bool> indexed;
    for (std::size_t i = 0; i < map.size(); ++i)
        if (map[i] >= 0 && indexed_.count(map[i])) indexed[int(i)] = indexed_[map[i]];
    indexed_ = std::move(indexed);
    fields_ = std::move(fields);
}

// No duplicate-name check here (CreateTable does it). Each table sits behind its own unique_ptr,
// so the returned reference survives later additions to the vector.
TMemoryExecTable& TMemoryExecDatabase::AddTable(const std::string& name,
                                                std::vector<TFieldDef> fields) {
    tables_.push_back(std::make_unique<TMemoryExecTable>(name, std::move(fields)));
    return *tables_.back();
}

// First table whose name matches regardless of ASCII case, or null.
TMemoryExecTable* TMemoryExecDatabase::Find(const std::string& name) const {
    for (const auto& table : tables_)
        if (AsciiSameText(table->Name(), name)) return table.get();
    return nullptr;
}

bool TMemoryExecDatabase::GetTableFields(const std::string& table_name,
                                         std::vector<TFieldDef>& fields) const {
    TMemoryExecTable* table = Find(table_name);
    if (!table) return false;
    fields = table->Fields();
    return true;
}

// Indexes are added in their listed order once the table exists.
void TMemoryExecDatabase::CreateTable(const std::string& name, const std::vector<TFieldDef>& fields,
                                      const std::vector<TIndexDef>& indexes) {
    if (Find(name))
        RaiseUdbError(kErrTableExists, name, kComponent, "TMemoryExecDatabase.CreateTable");
    AddTable(name, fields);
    for (const TIndexDef& index : indexes) AddIndex(name, index);
}

// Destroys the table, so pointers from Find or OpenTable to it no longer hold.
void TMemoryExecDatabase::DropTable(const std::string& name) {
    auto it = std::find_if(tables_.begin(), tables_.end(),
                           [&](const auto& t) { return AsciiSameText(t->Name(), name); });
    if (it == tables_.end())
        RaiseUdbError(kErrNoSuchTable, name, kComponent, "TMemoryExecDatabase.DropTable");
    tables_.erase(it);
}

// Only the first field of a ';'-separated list is indexed. Uniqueness is kept only for a
// single-field unique or primary index, since a unique "A;B" enforced on A alone would reject rows
// that differ only in B; such an index becomes a plain index on A. An unnamed index is registered
// as "PRIMARY", and a repeated name overwrites its entry.
void TMemoryExecDatabase::AddIndex(const std::string& table, const TIndexDef& index) {
    TMemoryExecTable* t = Find(table);
    if (!t) RaiseUdbError(kErrNoSuchTable, table, kComponent, "TMemoryExecDatabase.AddIndex");
    std::string first = index.Fields.substr(0, index.Fields.find(';'));
    int field = FieldPosition(t->Fields(), first);
    if (field < 0)
        RaiseUdbError(kErrNoSuchField, first, kComponent, "TMemoryExecDatabase.AddIndex");
    const bool single = index.Fields.find(';') == std::string::npos;
    t->AddIndex(field, single && (index.Options & (ixUnique | ixPrimary)) != 0);
    index_names_[AsciiUpperCase(index.Name.empty() ? "primary" : index.Name)] = {t->Name(), field};
}

void TMemoryExecDatabase::DropIndex(const std::string& table, const std::string& index,
                                    bool primary) {
    TMemoryExecTable* t = Find(table);
    if (!t) RaiseUdbError(kErrNoSuchTable, table, kComponent, "TMemoryExecDatabase.DropIndex");
    // With `primary` the name looked up is "PRIMARY"; the entry must also belong to this table,
    // compared without ASCII case.
    auto it = index_names_.find(AsciiUpperCase(primary ? "primary" : index));
    if (it == index_names_.end() || !AsciiSameText(it->second.first, t->Name()))
        RaiseUdbError(kErrNoSuchIndex, index, kComponent, "TMemoryExecDatabase.DropIndex");
    // Removes the index flag of the whole field the name points at.
    t->DropIndexOn(it->second.second);
    index_names_.erase(it);
}

// `map` starts as the identity; an added field maps to -1, a dropped one leaves both lists, and an
// altered one keeps its old position so its values are converted from the old field. Names are
// looked up in the list as earlier items left it: on A, B the items "drop A, add C" give fields B,
// C and map {1, -1}.
void TMemoryExecDatabase::AlterTable(const std::string& table,
                                     const std::vector<TUdbAlterItem>& items) {
    TMemoryExecTable* t = Find(table);
    if (!t) RaiseUdbError(kErrNoSuchTable, table, kComponent, "TMemoryExecDatabase.AlterTable");
    std::vector<TFieldDef> fields = t->Fields();
    std::vector<int> map(fields.size());
    for (std::size_t i = 0; i < map.size(); ++i) map[i] = int(i);
    for (const TUdbAlterItem& item : items) {
        int at = FieldPosition(fields, item.Column.Field.Name);
        switch (item.Action) {
            case TUdbAlterAction::uaaAddColumn:
                if (at >= 0) RaiseSQLError("Field already exists");
                fields.push_back(item.Column.Field);
                map.push_back(-1);
                break;
            case TUdbAlterAction::uaaDropColumn:
                if (at < 0) RaiseSQLError("Field not found");
                fields.erase(fields.begin() + at);
                map.erase(map.begin() + at);
                break;
            case TUdbAlterAction::uaaAlterColumn:
                if (at < 0) RaiseSQLError("Field not found");
                fields[at] = item.Column.Field;
                break;
        }
    }
    t->Restructure(std::move(fields), map);
}

}  // namespace pgh
