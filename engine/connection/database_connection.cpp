/*
 * Manages one connection to a database file, or to an in-memory database when the path is "MEMORY"
 * in any letter case. Connect opens the disk manager, checks security mode, master key, user logon
 * and collation, and builds the master tables and definition managers; Disconnect undoes this.
 * ManagerFor routes every definition request to the memory, system or user manager. Tables from
 * OpenTable are tracked so that a table in use blocks deletion and schema changes, and so their
 * indexes reload after a rollback. Writes to the file run inside InOwnTransaction.
 */
#include "engine/connection/database_connection.h"

#include <sys/stat.h>

#include <algorithm>

#include "engine/connection/connection_messages.h"
#include "engine/connection/database_maintenance.h"
#include "engine/connection/security_manager.h"
#include "engine/connection/table_restructure.h"
#include "engine/crypto/crypto_settings.h"
#include "engine/crypto/key_digest.h"
#include "engine/crypto/page_cipher.h"
#include "engine/errors/udb_error.h"
#include "engine/schema/system_tables.h"
#include "engine/storage/disk_mgr.h"
#include "engine/storage/table_header.h"
#include "platform/text/ascii_case.h"
#include "platform/text/code_page.h"
#include "platform/text/collation.h"

namespace pgh {

namespace {

constexpr const char* kComponent = "TUdbDataBase";

bool HasInternalTables(const TDBDefinition& definition) {
    // System tables exist only from disk format minor version 2 on; older files get no system
    // definition manager.
    return TDiskFormatVersion::Parse(Utf16ToSystem(definition.Version)).Minor > 1;
}

}  // namespace

TDatabaseConnection::TDatabaseConnection(std::string path)
    : path_(std::move(path)),
      memory_db_(AsciiSameText(path_, "MEMORY")),
      disk_(std::make_unique<TDiskMgr>()) {
    // The name test uses the path as given, and the path is then normalised to "MEMORY".
    if (memory_db_) path_ = "MEMORY";
}

TDatabaseConnection::~TDatabaseConnection() {
    try {
        Disconnect();
    } catch (...) {
        // Nothing to report to on the way out.
    }
}

std::string TDatabaseConnection::Directory() const {
    // The directory keeps its trailing slash: "/data/shop.udb" gives "/data/", and a bare file
    // name gives "./".
    size_t slash = path_.rfind('/');
    return slash == std::string::npos ? std::string("./") : path_.substr(0, slash + 1);
}

void TDatabaseConnection::SetIOWrapper(TUdbFile::TIOWrapper wrapper) {
    disk_->File().SetIOWrapper(std::move(wrapper));
}

void TDatabaseConnection::RequireConnected(const char* operation) const {
    if (!connected_) RaiseUdbError(kErrNoEngine, "", kComponent, operation);
}

void TDatabaseConnection::CreateDatabase(const std::string& owner, TSortOrder order) {
    // Refused while connected, and for the in-memory name, which has no file to create.
    if (connected_) RaiseUdbError(kErrConnected, "", kComponent, "CreateDatabase");
    if (memory_db_) RaiseUdbError(kErrDatabaseName, path_, kComponent, "CreateDatabase");
    TCreateDatabaseOptions options;
    options.DBOwner = owner;
    options.DefaultSortOrder = order;
    pgh::CreateDatabase(path_, options);
}

void TDatabaseConnection::Connect(bool exclusive, bool read_only) {
    // A second Connect does nothing, even with different exclusive or read-only arguments. An
    // in-memory database needs no file, so it is only marked connected.
    if (connected_) return;
    exclusive_ = exclusive;
    if (memory_db_) {
        connected_ = true;
        return;
    }
    struct stat st;
    if (::stat(path_.c_str(), &st) != 0)
        RaiseUdbError(kErrFileNotFound, path_, kComponent, "Connect");
    // A cipher built from the current key is set before the file opens, and set again once a login
    // may have supplied a new key.
    disk_->SetPageCipher(MakePageCipher(Login.MasterKey));
    disk_->Open(path_, read_only, exclusive);
    try {
        definition_ = disk_->DBDefinition();
        const uint32_t mode = definition_.SecurityMode;
        // Only modes 0 to 2 are accepted. Mode 0 has no security. The other two need the master
        // key, asked for when empty, and mode 2 also asks for a user name and password unless
        // FullPrivileges is set.
        if (mode > 2)
            RaiseUdbError(kErrCorruption, "Unknown security mode " + std::to_string(mode),
                          kComponent, "Connect");
        if (mode != 0) {
            const bool ask_user = mode == 2 && !Login.FullPrivileges;
            const bool ask_key = Login.MasterKey.empty();
            if (ask_key || ask_user) AskLogin(ask_key, ask_user, {});
            disk_->SetPageCipher(MakePageCipher(Login.MasterKey));
            CheckMasterKey();
        }
        const bool encrypted = mode != 0;
        user_master_ = std::make_unique<TOpenTable>(*disk_, disk_->SystemTables(),
                                                    MasterTableDef(false, encrypted));
        user_defs_ = std::make_unique<TDiskTableDefMgr>(*disk_, disk_->UserTables(), *user_master_);
        if (HasInternalTables(definition_)) {
            system_master_ = std::make_unique<TOpenTable>(*disk_, disk_->SystemTables(),
                                                          MasterTableDef(true, encrypted));
            system_defs_ =
                std::make_unique<TDiskTableDefMgr>(*disk_, disk_->SystemTables(), *system_master_);
        }
    } catch (...) {
        // A failure before connected_ is set resets every partial object and closes the file. A
        // close error is dropped so the first error propagates.
        user_defs_.reset();
        system_defs_.reset();
        user_master_.reset();
        system_master_.reset();
        try {
            disk_->Close();
        } catch (...) {
        }
        throw;
    }
    // This is set before logon and the collation check because Disconnect returns at once on an
    // unconnected connection. A failure there therefore runs the full Disconnect.
    connected_ = true;
    try {
        if (definition_.SecurityMode == 2 && !Login.FullPrivileges) LogonUser();
        CheckCollation(read_only);
    } catch (...) {
        try {
            Disconnect();
        } catch (...) {
        }
        throw;
    }
}

void TDatabaseConnection::CheckCollation(bool read_only) {
    const uint32_t here = CollationVersion();
    const uint32_t recorded = definition_.CollationVersion;
    if (recorded == here) return;
    if (recorded != 0) {
        // Every file has locale-sorted text keys (the master tables' name index, besides the
        // user tables' own), so the file is read as it is and never written.
        disk_->File().RefuseWrites(connmsg::kCollationChanged);
        return;
    }
    // A file made before the version was recorded: its indexes are taken as they are, and the
    // version is recorded by the first connection that has the file to itself.
    if (!exclusive_ || read_only || disk_->File().IsReadOnly()) return;
    // The new version is written in a transaction and copied into definition_ only after the write
    // succeeds. A failed write leaves the recorded version at 0 for a later connection.
    TDBDefinition definition = definition_;
    definition.CollationVersion = here;
    InOwnTransaction([&] { disk_->WriteDBDef(definition); });
    definition_ = definition;
}

void TDatabaseConnection::AskLogin(bool ask_key, bool ask_user, const std::string& failed_logon) {
    TLoginRequest request;
    size_t slash = path_.rfind('/');
    // The name shown to the handler is the part after the last slash, or the whole path when there
    // is none.
    request.DatabaseName = slash == std::string::npos ? path_ : path_.substr(slash + 1);
    request.AskMasterKey = ask_key;
    request.AskUser = ask_user;
    request.MasterKey = Login.MasterKey;
    request.UserName = Login.UserName;
    request.Password = Login.Password;
    request.FailedLogon = failed_logon;
    // A missing handler, or one returning false, fails the login. Only the values that were asked
    // for are copied back.
    if (!Login.OnLogin || !Login.OnLogin(request))
        RaiseUdbError(kErrInvalidLogin, "", kComponent, "Connect");
    if (ask_key) Login.MasterKey = request.MasterKey;
    if (ask_user) {
        Login.UserName = request.UserName;
        Login.Password = request.Password;
    }
}

void TDatabaseConnection::CheckMasterKey() {
    TSecurityHeader header;
    if (!disk_->ReadSecurityHeader(&header)) {
        // The key is cleared on each failure, so the next Connect finds it empty and asks for it
        // again.
        Login.MasterKey.clear();
        RaiseUdbError(kErrCorruption, "The Security Header CRC is incorrect", kComponent,
                      "Connect");
    }
    // An empty key is checked against the digest of the default key.
    const std::string& key = Login.MasterKey.empty() ? DefaultCryptKey() : Login.MasterKey;
    if (!SameDigest(header.KeyDigest, Sha1Words(key))) {
        Login.MasterKey.clear();
        RaiseUdbError(kErrCorruption, "The MasterKey is incorrect", kComponent, "Connect");
    }
}

void TDatabaseConnection::LogonUser() {
    security_ = std::make_unique<TSecurityManager>(*this);
    security_->SetPasswordExpiryPeriod(PasswordExpiryPeriod);
    // Each failed logon asks the handler again, with the error's text as the failed-logon message.
    // This repeats until logon succeeds; when retries are off or there is no handler, the error
    // propagates.
    for (;;) {
        try {
            security_->Logon(Login.UserName, Login.Password, path_);
            return;
        } catch (const EUdbDatabaseError& e) {
            if (!Login.AskAgainAfterFailedLogon || !Login.OnLogin) throw;
            AskLogin(false, true, e.what());
        }
    }
}

void TDatabaseConnection::Disconnect() {
    if (!connected_) return;
    // Cleared first, so a second call, including the destructor's, does nothing.
    connected_ = false;
    // Iterates over a copy, because each Close runs the OnClose callback from Track, which erases
    // that table from open_tables_. Errors from individual tables are dropped.
    std::vector<TOpenTable*> open = open_tables_;
    for (TOpenTable* table : open) {
        try {
            table->Close();
        } catch (...) {
        }
    }
    open_tables_.clear();
    security_.reset();
    // An in-memory database opened nothing on disk.
    if (memory_db_) return;
    user_defs_.reset();
    system_defs_.reset();
    std::exception_ptr error;
    // A master table's close error is held until the disk is closed, then rethrown.
    try {
        if (user_master_) user_master_->Close();
        if (system_master_) system_master_->Close();
    } catch (...) {
        error = std::current_exception();
    }
    user_master_.reset();
    system_master_.reset();
    disk_->Close();
    if (error) std::rethrow_exception(error);
}

TBaseTableDefMgr& TDatabaseConnection::ManagerFor(const std::string& name, bool memory) {
    // The memory flag and in-memory databases come first. Internal table names go to the system
    // manager, which a file without system tables lacks, and all other names go to the user
    // manager.
    if (memory || memory_db_) return memory_defs_;
    if (IsInternalTableName(name)) {
        if (!system_defs_) RaiseUdbError(kErrNoSuchTable, name, kComponent, "OpenTable");
        return *system_defs_;
    }
    return *user_defs_;
}

void TDatabaseConnection::Track(TOpenTable& table) {
    open_tables_.push_back(&table);
    // The callback removes the table when it closes, so the list holds only tables still open.
    table.OnClose = [this](TOpenTable* closed) { std::erase(open_tables_, closed); };
}

TTableDef TDatabaseConnection::CreateTable(const std::string& name,
                                           const std::vector<TFieldDef>& fields,
                                           const std::vector<TIndexDef>& indexes,
                                           const TTableOptions& options) {
    // A stored DefaultSortOrder of 1 selects ASCII order; any other value selects ANSI.
    TSortOrder order = definition_.DefaultSortOrder == 1 ? TSortOrder::soASCII : TSortOrder::soANSI;
    TTableDef def = BuildTableDef(name, fields, indexes, order);
    def.Memory = options.Memory || memory_db_;
    def.DefaultBlobSize = options.DefaultBlobSize;
    def.BlobCompression = options.BlobCompression;
    def.InternalTable = IsInternalTableName(name);
    def.EncryptionLevel = options.EncryptionLevel;
    return CreateTableFromDef(def);
}

TTableDef TDatabaseConnection::CreateTableFromDef(const TTableDef& source) {
    RequireConnected("CreateTable");
    if (InTransaction()) RaiseUdbError(kErrTransactionActive, "", kComponent, "CreateTable");
    // Blob block sizes from 9 to 65536 are accepted.
    if (source.DefaultBlobSize <= 8 || source.DefaultBlobSize > 65536)
        RaiseUdbError(kErrInternal, "The blob block size is out of range", kComponent,
                      "CreateTable");
    TTableDef def = source;
    def.Version = kDiskFormatVersion;
    const bool memory = def.Memory || memory_db_;
    // Encryption needs a database whose security mode is not 0, and a table of the file.
    if (def.EncryptionLevel != TEncryptionLevel::encNone) {
        if (SecurityMode() == 0)
            RaiseUdbError(kErrTableType, "This database does not use/support encryption",
                          kComponent, "CreateTable");
        if (memory) RaiseUdbError(kErrInMemory, "", kComponent, "CreateTable");
    }
    if (memory) return memory_defs_.CreateTableDef(def.TableName, def);
    TTableDef created;
    // The definition and its object reference row are written in one transaction, so both are kept
    // or neither is. Internal tables, and files without system tables, get no row.
    InOwnTransaction([&] {
        created = ManagerFor(def.TableName, false).CreateTableDef(def.TableName, def);
        if (created.InternalTable || !system_defs_) return;
        // The object reference row of the new table.
        std::unique_ptr<TOpenTable> refs = system_defs_->OpenTableDefConnection(kObjectIdRefTable);
        TRecordBuffer row = NewRecordBuffer(refs->Def());
        SetFieldValue(row, *refs->Def().FindField("ObjectID"), int64_t(created.TableID));
        SetFieldValue(row, *refs->Def().FindField("ObjectName"), created.TableName);
        refs->InsertRecord(row, refs->Records().Blobs());
    });
    // Refreshed after the commit, from every table definition then stored.
    if (SaveTableDefinitions) WriteDefinitionsCopy();
    return created;
}

void TDatabaseConnection::WriteDefinitionsCopy() {
    // The copy sits beside the database with its extension replaced by ".udd": "/data/shop.udb"
    // gives "/data/shop.udd". A dot that appears only in a directory, as in "/data.v1/shop", is
    // ignored and gives "/data.v1/shop.udd".
    std::string target = path_;
    size_t dot = target.rfind('.');
    if (dot == std::string::npos || dot < target.rfind('/')) dot = target.size();
    target = target.substr(0, dot) + ".udd";
    TCreateDatabaseOptions options;
    options.DBOwner = Utf16ToSystem(definition_.DBOwner);
    // The copy is enciphered like the database (without its users).
    options.SecurityMode = std::min<uint32_t>(definition_.SecurityMode, 1);
    options.MasterKey = Login.MasterKey;
    pgh::CreateDatabase(target, options);
    // The copy is connected exclusively and receives each user table definition. Its security mode
    // is capped at 1, so it has no users.
    TDatabaseConnection copy(target);
    copy.Login.MasterKey = Login.MasterKey;
    copy.Connect(true);
    for (const std::string& name : GetTableNames()) {
        std::optional<TTableDef> def = FindTableDef(name);
        if (def) copy.CreateTableFromDef(*def);
    }
    copy.Disconnect();
}

std::optional<TTableDef> TDatabaseConnection::FindTableDef(const std::string& name, bool memory) {
    RequireConnected("FindTableDef");
    return ManagerFor(name, memory).ReadTableDef(name);
}

std::unique_ptr<TOpenTable> TDatabaseConnection::OpenTable(const std::string& name, bool memory) {
    RequireConnected("OpenTable");
    std::unique_ptr<TOpenTable> table = ManagerFor(name, memory).OpenTableDefConnection(name);
    // A user of a database with users opens the tables of the file their group may open.
    if (security_ && !table->IsMemory() && !IsInternalTableName(name) &&
        !security_->HasObjectPrivilege(int(table->TableID()), TObjectPrivilege::opOpenObject))
        RaiseUdbError(kErrNoPrivilege, name, kComponent, "OpenTable");
    // security_ exists only after a user logon, so only such users are checked. The table is
    // tracked only once the check has passed.
    Track(*table);
    return table;
}

void TDatabaseConnection::DeleteTable(const std::string& name, bool memory) {
    RequireConnected("DeleteTable");
    const bool in_memory = memory || memory_db_;
    if (!in_memory && !exclusive_) RaiseUdbError(kErrNeedsExclusive, "", kComponent, "DeleteTable");
    TBaseTableDefMgr& manager = ManagerFor(name, memory);
    std::optional<TTableDef> def = manager.ReadTableDef(name);
    if (!def) RaiseUdbError(kErrNoSuchTable, name, kComponent, "DeleteTable");
    if (security_ && !in_memory &&
        !security_->HasObjectPrivilege(def->TableID, TObjectPrivilege::opDeleteObject))
        RaiseUdbError(kErrNoPrivilege, "", kComponent, "DeleteTable");
    // A table open anywhere on this connection blocks the delete when it matches by name, compared
    // case-insensitively, and by memory flag.
    for (TOpenTable* table : open_tables_)
        if (table->IsMemory() == in_memory && AsciiSameText(table->Def().TableName, name))
            RaiseUdbError(kErrTableDelete, "The table " + name + " is in use", kComponent,
                          "DeleteTable");
    if (in_memory) {
        manager.DeleteTableDef(name);
        return;
    }
    InOwnTransaction([&] {
        manager.DeleteTableDef(name);
        // After the definition is gone, the table's object reference rows are deleted by name in
        // the same transaction.
        if (IsInternalTableName(name) || !system_defs_) return;
        std::unique_ptr<TOpenTable> refs = system_defs_->OpenTableDefConnection(kObjectIdRefTable);
        const TInternalFieldDef& object_name = *refs->Def().FindField("ObjectName");
        TRecordBuffer row;
        for (uint32_t address : refs->OrderedAddresses()) {
            if (!refs->ReadRecord(address, row)) continue;
            TFieldValue value = GetFieldValue(row, object_name);
            if (auto* text = std::get_if<std::string>(&value); text && AsciiSameText(*text, name))
                refs->DeleteRecord(address, &row);
        }
    });
}

TTableDef TDatabaseConnection::PrepareSchemaChange(const std::string& table, bool in_memory,
                                                   const char* operation) {
    RequireConnected(operation);
    // These are the checks common to every schema change. The returned copy of the current
    // definition is the base the caller modifies.
    if (!in_memory && !exclusive_) RaiseUdbError(kErrNeedsExclusive, "", kComponent, operation);
    if (InTransaction()) RaiseUdbError(kErrTransactionActive, "", kComponent, operation);
    std::optional<TTableDef> def = ManagerFor(table, in_memory).ReadTableDef(table);
    if (!def) RaiseUdbError(kErrNoSuchTable, table, kComponent, operation);
    // Any open table of the same name and kind blocks the change, including one opened by the
    // calling dataset. This is why TUdbTable closes itself before a change.
    for (TOpenTable* open : open_tables_)
        if (open->IsMemory() == in_memory && AsciiSameText(open->Def().TableName, table))
            RaiseUdbError(kErrNeedsExclusive, "The table " + table + " is in use", kComponent,
                          operation);
    return *def;
}

void TDatabaseConnection::ChangeSchema(const std::string& table, bool in_memory,
                                       const TTableDef& new_def, const std::vector<int>& sources,
                                       const std::function<void(TDiskTableDefMgr&)>& on_file) {
    // An in-memory table's data is rebuilt in memory through the field mapping. A table of the
    // file runs on_file in a transaction and then refreshes the definitions copy when that is
    // enabled.
    if (in_memory) {
        TMemoryTableData* data = memory_defs_.FindTableData(table);
        if (!data) RaiseUdbError(kErrNoSuchTable, table, kComponent, "RestructureTable");
        memory_defs_.ReplaceTableData(table, RestructureMemoryTable(*data, new_def, sources));
        return;
    }
    auto& manager = static_cast<TDiskTableDefMgr&>(ManagerFor(table, false));
    InOwnTransaction([&] { on_file(manager); });
    if (SaveTableDefinitions) WriteDefinitionsCopy();
}

void TDatabaseConnection::AddIndex(const std::string& table, const TIndexDef& index, bool memory) {
    const bool in_memory = memory || memory_db_;
    TTableDef new_def = PrepareSchemaChange(table, in_memory, "AddIndex");
    AddIndexToTableDef(new_def, index);
    ChangeSchema(table, in_memory, new_def, SameFields(new_def),
                 [&](TDiskTableDefMgr& manager) { AddStoredIndex(manager, table, index); });
}

void TDatabaseConnection::DeleteIndex(const std::string& table, const std::string& index,
                                      bool memory) {
    const bool in_memory = memory || memory_db_;
    const TTableDef new_def =
        WithoutIndex(PrepareSchemaChange(table, in_memory, "DeleteIndex"), index);
    ChangeSchema(table, in_memory, new_def, SameFields(new_def),
                 [&](TDiskTableDefMgr& manager) { DeleteStoredIndex(manager, table, index); });
}

void TDatabaseConnection::RestructureTable(const std::string& table,
                                           const std::vector<TFieldDef>& fields,
                                           const std::vector<TIndexDef>& indexes,
                                           const std::vector<std::string>& sources, bool memory) {
    const bool in_memory = memory || memory_db_;
    const TTableDef old_def = PrepareSchemaChange(table, in_memory, "RestructureTable");
    std::vector<int> from(fields.size(), -1);
    for (size_t i = 0; i < fields.size(); ++i) {
        // With no sources, each field takes the old field of its own name; otherwise it takes
        // sources[i], and a missing or empty entry makes a new empty field. An unknown name fails.
        // For example, old fields Id and Name with FieldIndex 0 and 1, new fields Id, Title, Name
        // and sources "Id", "", "Name" give from = {0, -1, 1}.
        const std::string& name = sources.empty()      ? fields[i].Name
                                  : i < sources.size() ? sources[i]
                                                       : std::string();
        if (name.empty()) continue;
        const TInternalFieldDef* old_field = old_def.FindField(name);
        if (!old_field) RaiseUdbError(kErrNoSuchField, name, kComponent, "RestructureTable");
        from[i] = old_field->FieldIndex;
    }
    const TTableDef new_def = BuildRestructuredDef(old_def, fields, indexes, from);
    ChangeSchema(table, in_memory, new_def, from, [&](TDiskTableDefMgr& manager) {
        RestructureStoredTable(manager, table, new_def, from);
    });
}

void TDatabaseConnection::ReIndex(const std::string& table, bool memory) {
    const bool in_memory = memory || memory_db_;
    // Called only for its checks; the definition it returns is not needed.
    PrepareSchemaChange(table, in_memory, "ReIndex");
    if (in_memory) {
        TMemoryTableData* data = memory_defs_.FindTableData(table);
        if (!data) RaiseUdbError(kErrNoSuchTable, table, kComponent, "ReIndex");
        ReIndexMemoryTable(*data);
        return;
    }
    auto& manager = static_cast<TDiskTableDefMgr&>(ManagerFor(table, false));
    InOwnTransaction([&] { ReIndexStoredTable(manager, table); });
}

void TDatabaseConnection::RenameTable(const std::string& old_name, const std::string& new_name,
                                      bool memory) {
    const bool in_memory = memory || memory_db_;
    // Internal tables keep their names, and a user table cannot take one of theirs.
    for (const std::string* name : {&old_name, &new_name})
        if (IsInternalTableName(*name) || name->empty() || AsciiSameText(*name, "ALL"))
            RaiseUdbError(kErrReservedName, "Table: " + *name, kComponent, "RenameTable");
    // Only the new name's length is checked here, because empty names were already refused above.
    if (int(new_name.size()) > kMaxTableNameLength)
        RaiseUdbError(kErrFieldName,
                      new_name + " is not a valid value (min. length 1, max. length " +
                          std::to_string(kMaxTableNameLength) + ")",
                      kComponent, "RenameTable");
    const TTableDef def = PrepareSchemaChange(old_name, in_memory, "RenameTable");
    if (in_memory) {
        memory_defs_.RenameTableDef(old_name, new_name);
        return;
    }
    InOwnTransaction([&] {
        user_defs_->RenameTableDef(old_name, new_name);
        if (!system_defs_) return;
        std::unique_ptr<TOpenTable> refs = system_defs_->OpenTableDefConnection(kObjectIdRefTable);
        const TInternalFieldDef& object_id = *refs->Def().FindField("ObjectID");
        const TInternalFieldDef& object_name = *refs->Def().FindField("ObjectName");
        TRecordBuffer row;
        for (uint32_t address : refs->OrderedAddresses()) {
            if (!refs->ReadRecord(address, row)) continue;
            const TFieldValue id = GetFieldValue(row, object_id);
            const TFieldValue name = GetFieldValue(row, object_name);
            const int64_t* id_value = std::get_if<int64_t>(&id);
            const std::string* name_value = std::get_if<std::string>(&name);
            // A reference row is renamed when it matches either the table's ID or its old name.
            if (!(id_value && *id_value == def.TableID) &&
                !(name_value && AsciiSameText(*name_value, old_name)))
                continue;
            TRecordBuffer changed = row;
            SetFieldValue(changed, object_name, new_name);
            refs->UpdateRecord(address, row, changed, refs->Records().Blobs());
        }
        refs->Close();
    });
    if (SaveTableDefinitions) WriteDefinitionsCopy();
}

void TDatabaseConnection::InOwnTransaction(const std::function<void()>& work) {
    // Inside a running transaction the work joins it and is committed or rolled back with it.
    if (disk_->IsTransactionActive()) {
        work();
        return;
    }
    disk_->DiskStartTransaction();
    try {
        work();
        disk_->DiskCommit();
    } catch (...) {
        try {
            // Rollback also reloads the indexes and blob state of open tables.
            Rollback();
        } catch (...) {
            // The work's own error is the one to report.
        }
        throw;
    }
}

std::vector<std::string> TDatabaseConnection::GetTableNames(bool memory) {
    RequireConnected("GetTableNames");
    if (memory || memory_db_) return memory_defs_.GetCurrentTableNames();
    return user_defs_->GetCurrentTableNames();
}

std::vector<std::string> TDatabaseConnection::GetSystemTableNames() {
    RequireConnected("GetSystemTableNames");
    if (memory_db_ || !system_defs_) return {};
    return system_defs_->GetCurrentTableNames();
}

void TDatabaseConnection::StartTransaction() {
    RequireConnected("StartTransaction");
    // In-memory databases have no transactions; StartTransaction, Commit and Rollback do nothing
    // for them.
    if (memory_db_) return;
    disk_->DiskStartTransaction();
}

void TDatabaseConnection::Commit() {
    if (memory_db_ || !connected_) return;
    disk_->DiskCommit();
}

void TDatabaseConnection::Rollback() {
    if (memory_db_ || !connected_) return;
    disk_->DiskRollback();
    // After the disk rollback, the open tables' indexes and blob state and both master tables'
    // indexes are reloaded, so they no longer reflect rolled-back writes.
    for (TOpenTable* table : open_tables_) {
        table->Indexes().Reload();
        table->Records().Blobs().Reset();
    }
    for (TOpenTable* master : {user_master_.get(), system_master_.get()})
        if (master) master->Indexes().Reload();
}

bool TDatabaseConnection::InTransaction() const {
    return !memory_db_ && connected_ && disk_->IsTransactionActive();
}

}  // namespace pgh
