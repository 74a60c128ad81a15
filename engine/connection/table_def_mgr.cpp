/*
 * Stores table definitions by name in two ways. The disk manager keeps each definition as text in
 * the "TableDef" blob of a master-table row whose "Name" field holds the table name, finds that
 * row by a case-insensitive scan, and pairs it with an entry in the header directory whose number
 * becomes the table's identifier. The memory manager keeps each table's definition and data in a
 * map keyed by the upper-cased name, with identifiers counted from 1. Both stamp new definitions
 * through FillBookkeeping and report unknown or taken names with the same error codes.
 */
#include "engine/connection/table_def_mgr.h"

#include "engine/crypto/page_cipher.h"
#include "engine/errors/udb_error.h"
#include "engine/schema/table_def_text.h"
#include "engine/storage/db_definition.h"
#include "engine/storage/disk_mgr.h"
#include "engine/storage/table_header.h"
#include "platform/text/ascii_case.h"
#include "platform/text/code_page.h"

namespace pgh {

namespace {

// Component name passed with every error raised in this file.
constexpr const char* kComponent = "TTableDefMgr";

// An enciphered table's stored alternative name is its name through the weak cipher.
std::string AltNameOf(const std::string& name, TEncryptionLevel level) {
    // The alternative name depends on both the name and the level, so RenameTableDef recomputes it
    // from the stored definition's level.
    return level == TEncryptionLevel::encNone ? name : ScrambleTableName(name);
}

// Shared by every method here, so the reported operation is "TTableDefMgr.OpenTable" whichever
// method found the name missing.
[[noreturn]] void NoSuchTable(const std::string& name) {
    RaiseUdbError(kErrNoSuchTable, name, kComponent, "TTableDefMgr.OpenTable");
}

// Stamps the properties a new definition gets from its name and surroundings. The name,
// alternative name, encryption flag, disk format version and modification time are always set; the
// OS, creation date and creator are set only when the caller left them empty or zero. OwnerFlag is
// derived from the identifier, so TableID must already be set: identifier 3 gives 48.
void FillBookkeeping(TTableDef& def, const std::string& name) {
    def.TableName = name;
    def.AltName = AltNameOf(name, def.EncryptionLevel);
    def.Encrypted = def.EncryptionLevel != TEncryptionLevel::encNone;
    def.OwnerFlag = def.TableID * 16;
    def.Version = kDiskFormatVersion;
    if (def.OS.empty()) def.OS = Utf16ToSystem(CurrentOSDescription());
    if (def.CreationDate == 0) def.CreationDate = CurrentDateTime();
    def.LastModDate = CurrentDateTime();
    if (def.CreatedBy.empty()) def.CreatedBy = Utf16ToSystem(CurrentUserName());
}

// Looks a field up in the master definition by name; a master table without the field raises an
// internal error instead of returning a null reference.
const TInternalFieldDef& MasterField(const TTableDef& master, const char* name) {
    const TInternalFieldDef* field = master.FindField(name);
    if (!field)
        RaiseUdbError(kErrInternal, "Master table field missing", kComponent, "TTableDefMgr");
    return *field;
}

// The blobs of a master row whose definition text is def's.
TBlobMgr DefinitionBlob(const TTableDef& master, const TTableDef& def) {
    // The blob set is sized to every field of the master row, but only the "TableDef" slot is
    // filled and marked Modified.
    TBlobMgr blobs;
    blobs.SetFieldCount(master.InternalFields.size());
    TBlob& text = blobs.Blob(size_t(MasterField(master, "TableDef").FieldIndex));
    std::string written = WriteTableDefText(def);
    text.Stream.assign(written.begin(), written.end());
    text.State = TBlob::TState::Modified;
    return blobs;
}

}  // namespace

// Walks the master rows in OrderedAddresses order and returns the first row whose Name is a string
// equal to name under ASCII case folding, so "Orders" finds a row named "ORDERS". Rows that fail
// to read, or whose name is not a string, are skipped. Because 0 is the no-match result, callers
// treat 0 as "no table".
uint32_t TDiskTableDefMgr::FindMasterRow(const std::string& name, TRecordBuffer* record) {
    const TInternalFieldDef& name_field = MasterField(master_.Def(), "Name");
    TRecordBuffer row;
    for (uint32_t address : master_.OrderedAddresses()) {
        if (!master_.ReadRecord(address, row)) continue;
        TFieldValue value = GetFieldValue(row, name_field);
        if (auto* text = std::get_if<std::string>(&value); text && AsciiSameText(*text, name)) {
            if (record) *record = row;
            return address;
        }
    }
    return 0;
}

std::optional<TTableDef> TDiskTableDefMgr::ReadTableDef(const std::string& name) {
    TRecordBuffer row;
    if (FindMasterRow(name, &row) == 0) return std::nullopt;
    std::vector<uint8_t> text = master_.ReadBlob(row, MasterField(master_.Def(), "TableDef"));
    // The definition is parsed from the row's blob, so its TableName is whatever was written, not
    // the spelling asked for.
    TTableDef def = ParseTableDefText(std::string(text.begin(), text.end()));
    return def;
}

TTableDef TDiskTableDefMgr::CreateTableDef(const std::string& name, TTableDef def) {
    // Held across the existence check, the header entry and the master insert. It is released
    // explicitly only on success and is left to its destructor when something throws.
    THeaderLock lock(disk_, true);
    if (FindMasterRow(name) != 0)
        RaiseUdbError(kErrTableExists, name, kComponent, "TTableDefMgr.Create");
    // The header directory allocates the entry, sized by the index count, and its number becomes
    // the identifier. This must come before FillBookkeeping, which derives OwnerFlag from it.
    def.TableID = int(headers_.AddTable(uint32_t(def.InternalIndexDefs.size())));
    FillBookkeeping(def, name);
    try {
        // Opening the table gives its indexes their first, empty trees.
        TOpenTable table(disk_, headers_, def);
        table.Close();
        TRecordBuffer row = NewRecordBuffer(master_.Def());
        SetFieldValue(row, MasterField(master_.Def(), "Name"), name);
        TBlobMgr blobs;
        blobs.SetFieldCount(master_.Def().InternalFields.size());
        TBlob& text = blobs.Blob(size_t(MasterField(master_.Def(), "TableDef").FieldIndex));
        std::string written = WriteTableDefText(def);
        text.Stream.assign(written.begin(), written.end());
        text.State = TBlob::TState::Modified;
        master_.InsertRecord(row, blobs);
    } catch (...) {
        // Inside a transaction the caller rolls everything back.
        if (disk_.IsTransactionActive()) throw;
        // Outside a transaction, the header entry added above is removed before the original error
        // is rethrown.
        try {
            headers_.DeleteTable(uint32_t(def.TableID));
        } catch (...) {
            // The first error is the one to report.
        }
        throw;
    }
    lock.Release();
    return def;
}

void TDiskTableDefMgr::DeleteTableDef(const std::string& name) {
    // The definition is read first, outside the lock, for its identifier. The header entry goes
    // before the master row, and a row that then cannot be found or deleted is reported as an
    // internal error, not 10024.
    std::optional<TTableDef> def = ReadTableDef(name);
    if (!def) NoSuchTable(name);
    THeaderLock lock(disk_, true);
    headers_.DeleteTable(uint32_t(def->TableID));
    TRecordBuffer row;
    uint32_t address = FindMasterRow(name, &row);
    if (address == 0 || !master_.DeleteRecord(address, &row))
        RaiseUdbError(kErrInternal, "Unable to delete internal table definition: " + name,
                      kComponent, "TTableDefMgr.Delete");
    lock.Release();
}

void TDiskTableDefMgr::RestructureTableDef(const std::string& name, const TTableDef& source) {
    TRecordBuffer row;
    const uint32_t address = FindMasterRow(name, &row);
    if (address == 0) NoSuchTable(name);
    // Only the TableDef blob is replaced: the row's Name stays, and the definition is stored as
    // given apart from a fresh LastModDate, so keeping TableID and the other properties is up to
    // the caller.
    TTableDef def = source;
    def.LastModDate = CurrentDateTime();
    TRecordBuffer changed = row;
    TBlobMgr blobs = DefinitionBlob(master_.Def(), def);
    master_.UpdateRecord(address, row, changed, blobs);
}

void TDiskTableDefMgr::RenameTableDef(const std::string& old_name, const std::string& new_name) {
    TRecordBuffer row;
    const uint32_t address = FindMasterRow(old_name, &row);
    if (address == 0) NoSuchTable(old_name);
    // A rename that changes only case skips the check, since FindMasterRow would find the table's
    // own row: "orders" to "Orders" is allowed.
    if (!AsciiSameText(old_name, new_name) && FindMasterRow(new_name) != 0)
        RaiseUdbError(kErrTableExists, new_name, kComponent, "TTableDefMgr.Rename");
    std::vector<uint8_t> text = master_.ReadBlob(row, MasterField(master_.Def(), "TableDef"));
    // The stored definition is the one renamed, so the encryption level used for AltName is the
    // level on disk.
    TTableDef def = ParseTableDefText(std::string(text.begin(), text.end()));
    def.TableName = new_name;
    def.AltName = AltNameOf(new_name, def.EncryptionLevel);
    def.LastModDate = CurrentDateTime();
    TRecordBuffer changed = row;
    // The Name field and the definition text change in one UpdateRecord, so lookups by the new
    // name find the row.
    SetFieldValue(changed, MasterField(master_.Def(), "Name"), new_name);
    TBlobMgr blobs = DefinitionBlob(master_.Def(), def);
    master_.UpdateRecord(address, row, changed, blobs);
}

std::unique_ptr<TOpenTable> TDiskTableDefMgr::OpenTableDefConnection(const std::string& name) {
    std::optional<TTableDef> def = ReadTableDef(name);
    if (!def) NoSuchTable(name);
    return std::make_unique<TOpenTable>(disk_, headers_, *def);
}

std::vector<std::string> TDiskTableDefMgr::GetCurrentTableNames() {
    std::vector<std::string> names;
    const TInternalFieldDef& name_field = MasterField(master_.Def(), "Name");
    TRecordBuffer row;
    for (uint32_t address : master_.OrderedAddresses()) {
        if (!master_.ReadRecord(address, row)) continue;
        TFieldValue value = GetFieldValue(row, name_field);
        // Names come back as stored, in master-table order; unreadable rows are left out.
        if (auto* text = std::get_if<std::string>(&value)) names.push_back(*text);
    }
    return names;
}

TTableDef TMemoryTableDefMgr::CreateTableDef(const std::string& name, TTableDef def) {
    // The upper-cased name is the key, so lookups ignore ASCII case while TableName keeps the
    // caller's spelling.
    std::string key = AsciiUpperCase(name);
    if (tables_.count(key)) RaiseUdbError(kErrTableExists, name, kComponent, "TTableDefMgr.Create");
    // Identifiers count up from 1 and are not reused after a delete: three creates and a delete
    // leave next_id_ at 4.
    def.TableID = next_id_++;
    def.Memory = true;
    // The memory flags are set before FillBookkeeping, which leaves them alone, so the stored copy
    // and the returned copy agree.
    for (TInternalIndexDef& index : def.InternalIndexDefs) index.Memory = true;
    FillBookkeeping(def, name);
    auto data = std::make_unique<TMemoryTableData>();
    data->Def = def;
    tables_[key] = std::move(data);
    return def;
}

void TMemoryTableDefMgr::DeleteTableDef(const std::string& name) {
    // erase returns the number of entries removed, and 0 means the name was unknown. The table's
    // data goes with its map entry.
    if (tables_.erase(AsciiUpperCase(name)) == 0) NoSuchTable(name);
}

std::optional<TTableDef> TMemoryTableDefMgr::ReadTableDef(const std::string& name) {
    auto it = tables_.find(AsciiUpperCase(name));
    if (it == tables_.end()) return std::nullopt;
    return it->second->Def;
}

std::unique_ptr<TOpenTable> TMemoryTableDefMgr::OpenTableDefConnection(const std::string& name) {
    auto it = tables_.find(AsciiUpperCase(name));
    if (it == tables_.end()) NoSuchTable(name);
    return std::make_unique<TOpenTable>(*it->second);
}

void TMemoryTableDefMgr::RestructureTableDef(const std::string& name, const TTableDef& def) {
    auto it = tables_.find(AsciiUpperCase(name));
    if (it == tables_.end()) NoSuchTable(name);
    // Only the definition is replaced. The records and indexes in the data stay as they are, and
    // LastModDate is not touched here.
    it->second->Def = def;
}

void TMemoryTableDefMgr::RenameTableDef(const std::string& old_name, const std::string& new_name) {
    auto it = tables_.find(AsciiUpperCase(old_name));
    if (it == tables_.end()) NoSuchTable(old_name);
    const std::string key = AsciiUpperCase(new_name);
    // Both keys are upper case, so a rename that changes only case compares equal and skips the
    // clash check.
    if (key != it->first && tables_.count(key))
        RaiseUdbError(kErrTableExists, new_name, kComponent, "TTableDefMgr.Rename");
    // The map key is the name, so the entry is taken out and reinserted under the new key. The
    // data object moves and is not rebuilt.
    std::unique_ptr<TMemoryTableData> data = std::move(it->second);
    tables_.erase(it);
    data->Def.TableName = new_name;
    // Memory tables take the new name unchanged as AltName, whatever the encryption level.
    data->Def.AltName = new_name;
    data->Def.LastModDate = CurrentDateTime();
    tables_[key] = std::move(data);
}

TMemoryTableData* TMemoryTableDefMgr::FindTableData(const std::string& name) {
    auto it = tables_.find(AsciiUpperCase(name));
    // The pointer is owned by the map and stays valid until the entry is erased or replaced.
    return it == tables_.end() ? nullptr : it->second.get();
}

void TMemoryTableDefMgr::ReplaceTableData(const std::string& name,
                                          std::unique_ptr<TMemoryTableData> data) {
    auto it = tables_.find(AsciiUpperCase(name));
    if (it == tables_.end()) NoSuchTable(name);
    // The whole data object, definition included, is swapped, and the previous one is destroyed
    // here.
    it->second = std::move(data);
}

std::vector<std::string> TMemoryTableDefMgr::GetCurrentTableNames() {
    std::vector<std::string> names;
    // The map sorts by upper-case key, so names come in that order, each with its stored case.
    for (const auto& [key, data] : tables_) names.push_back(data->Def.TableName);
    return names;
}

}  // namespace pgh
