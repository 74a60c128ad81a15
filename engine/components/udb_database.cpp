/*
 * Wraps one database connection for the component layer. The path, exclusivity, read-only,
 * encryption and key settings may change only while disconnected. SetConnected builds a
 * TDatabaseConnection from them, wiring in the login callbacks, progress and lock retry settings.
 * Datasets register themselves; they are closed on disconnect, and cancelled and refreshed on
 * rollback. An execution database and a schema cache are made lazily on the connection and dropped
 * when tables are deleted, renamed or rolled back, or when the connection ends. Generators are
 * rows of the generator table, found by a walk that compares names without ASCII case.
 */
#include "engine/components/udb_database.h"

#include <algorithm>
#include <exception>
#include <map>

#include "engine/components/udb_dataset.h"
#include "engine/connection/database_connection.h"
#include "engine/connection/database_maintenance.h"
#include "engine/connection/security_manager.h"
#include "engine/crypto/login_dialog.h"
#include "engine/errors/udb_error.h"
#include "engine/exec/open_table_adapter.h"
#include "engine/records/open_table.h"
#include "engine/schema/system_tables.h"
#include "engine/sql/sql_resolver.h"
#include "engine/storage/disk_mgr.h"
#include "platform/text/ascii_case.h"
#include "platform/text/code_page.h"

namespace pgh {
namespace {

constexpr const char* kComponent = "TUdbDataBase";

bool SameName(const std::string& a, const std::string& b) {
    return AsciiSameText(a, b);
}

}  // namespace

// Memoizes table field lists from another resolver, keyed by the upper-cased table name, so names
// differing only in ASCII case share one entry. A failed look-up is not cached and is asked again
// next time. Date-time conversion passes straight through.
class TSchemaCache : public IUdbSQLSchemaResolver {
  public:
    explicit TSchemaCache(IUdbSQLSchemaResolver& source) : source_(source) {}
    bool GetTableFields(const std::string& table_name,
                        std::vector<TFieldDef>& fields) const override {
        std::string key = AsciiUpperCase(table_name);
        auto it = cache_.find(key);
        if (it == cache_.end()) {
            std::vector<TFieldDef> found;
            if (!source_.GetTableFields(table_name, found)) return false;
            it = cache_.emplace(key, std::move(found)).first;
        }
        fields = it->second;
        return true;
    }
    bool ConvertDateTimeText(const std::string& text, TFieldType type,
                             double& value) const override {
        return source_.ConvertDateTimeText(text, type, value);
    }

  private:
    IUdbSQLSchemaResolver& source_;
    mutable std::map<std::string, std::vector<TFieldDef>> cache_;
};

TUdbDataBase::TUdbDataBase() = default;

TUdbDataBase::~TUdbDataBase() {
    try {
        // Disconnecting closes every registered dataset; any failure there is swallowed because a
        // destructor cannot report it.
        SetConnected(false);
    } catch (...) {
    }
    // Afterwards each dataset still registered is told it has no database, walking a copy of the
    // list in case SetDataBase changes the registration.
    for (TUdbDataSet* dataset : std::vector<TUdbDataSet*>(datasets_)) dataset->SetDataBase(nullptr);
}

void TUdbDataBase::RequireDisconnected(const char* operation) const {
    if (Connected()) RaiseUdbError(kErrConnected, "", kComponent, operation);
}

void TUdbDataBase::SetExclusive(bool value) {
    RequireDisconnected("SetExclusive");
    exclusive_ = value;
}

void TUdbDataBase::SetReadOnly(bool value) {
    RequireDisconnected("SetReadOnly");
    read_only_ = value;
}

void TUdbDataBase::SetDirectory(const std::string& value) {
    RequireDisconnected("SetDirectory");
    directory_ = value;
    // Keeps the directory ending in a slash so FullPath can join it to the name: "data" becomes
    // "data/", and "data/" plus "shop" gives "data/shop".
    if (!directory_.empty() && directory_.back() != '/') directory_ += '/';
}

void TUdbDataBase::SetDataBaseName(const std::string& value) {
    RequireDisconnected("SetDataBaseName");
    // A value with a slash sets both parts: "data/shop" gives directory "data/" and name "shop".
    // Without a slash only the name changes and the directory stays.
    size_t slash = value.find_last_of('/');
    if (slash == std::string::npos) {
        name_ = value;
        return;
    }
    directory_ = value.substr(0, slash + 1);
    name_ = value.substr(slash + 1);
}

void TUdbDataBase::SetDefaultSortOrder(TSortOrder value) {
    RequireDisconnected("SetDefaultSortOrder");
    sort_order_ = value;
}

void TUdbDataBase::SetMasterKey(const std::string& value) {
    RequireDisconnected("SetMasterKey");
    // The detail names the property, never the key: every raise reaches the engine log.
    if (!value.empty() && (value.size() < 4 || value.size() > 100))
        RaiseUdbError(kErrKeyTooLarge,
                      "MasterKey is not a valid value (min. length 4, max. length 100)", kComponent,
                      "SetMasterKey");
    master_key_ = value;
}

void TUdbDataBase::SetUseEncryption(bool value) {
    RequireDisconnected("SetUseEncryption");
    // Security cannot be enforced without encryption, so turning encryption off is refused while
    // EnforceSecurity is set; SetEnforceSecurity in turn switches encryption on.
    if (!value && enforce_security_)
        RaiseUdbError(kErrTableType, "This operation can not be performed on this database/table",
                      kComponent, "SetUseEncryption");
    use_encryption_ = value;
}

void TUdbDataBase::SetEnforceSecurity(bool value) {
    RequireDisconnected("SetEnforceSecurity");
    enforce_security_ = value;
    if (value) use_encryption_ = true;
}

void TUdbDataBase::SetDBOwner(const std::string& value) {
    RequireDisconnected("SetDBOwner");
    db_owner_ = value;
}

TSecurityManager* TUdbDataBase::SecurityManager() {
    return Connected() ? connection_->SecurityManager() : nullptr;
}

TConnectLogin TUdbDataBase::MakeLogin() {
    TConnectLogin login;
    login.MasterKey = master_key_;
    // With BeforeLogin a failed logon ends the connect; the dialog is offered again.
    login.AskAgainAfterFailedLogon = !BeforeLogin;
    // With BeforeLogin, the handler is handed the request's user name, password and master key,
    // and the logon goes ahead. Otherwise any failed-logon message is shown first, and the
    // dialog's result decides whether to go on.
    login.OnLogin = [this](TLoginRequest& request) {
        if (BeforeLogin) {
            BeforeLogin(*this, request.UserName, request.Password, request.MasterKey);
            return true;
        }
        if (!request.FailedLogon.empty()) ShowUdbLoginError(request.FailedLogon);
        // Only the parts the request asks for become dialog flags; a request needing just the
        // master key gives laMasterKey alone.
        unsigned ask = (request.AskMasterKey ? laMasterKey : 0u) | (request.AskUser ? laUser : 0u);
        return ShowUdbLoginDialog(request.DatabaseName, ask, request.MasterKey, request.Password,
                                  request.UserName);
    };
    return login;
}

void TUdbDataBase::SetLockRetryMaximum(int value) {
    lock_retry_maximum_ = value;
    // The value is stored for the next connect and is also pushed at once to a live connection;
    // memory connections are skipped because they are not reached through Disk.
    if (connection_ && !connection_->IsMemory()) connection_->Disk().SetLockRetryCount(value);
}

void TUdbDataBase::SetLockRetryInterval(int value) {
    lock_retry_interval_ = value;
    if (connection_ && !connection_->IsMemory()) connection_->Disk().SetLockRetryInterval(value);
}

bool TUdbDataBase::IsMemory() const {
    // The name MEMORY in any ASCII case selects an in-memory database, for which FullPath ignores
    // the directory.
    return SameName(name_, "MEMORY");
}

std::string TUdbDataBase::FullPath() const {
    if (IsMemory()) return "MEMORY";
    return directory_ + name_;
}

bool TUdbDataBase::Connected() const {
    return connection_ && connection_->Connected();
}

void TUdbDataBase::SetConnected(bool value) {
    if (value == Connected()) return;
    if (value) {
        // Connecting needs a database name. BeforeConnect runs before the connection object is
        // built, while the settings can still be changed.
        if (name_.empty()) RaiseUdbError(kErrNoEngine, "", kComponent, "Connect");
        if (BeforeConnect) BeforeConnect(*this);
        auto connection = std::make_unique<TDatabaseConnection>(FullPath());
        connection->SaveTableDefinitions = SaveTableDefinitions;
        connection->OnUpdateProgress = [this](int percent, bool& abort) {
            if (OnUpdateProgress) OnUpdateProgress(percent, abort);
        };
        connection->Login = MakeLogin();
        connection->PasswordExpiryPeriod = PasswordExpiryPeriod;
        // Connect may rewrite Login.MasterKey, so the key it ends with is copied back on both
        // paths. On failure the exception goes on to the caller with connection_ still empty.
        try {
            connection->Connect(exclusive_, read_only_);
        } catch (...) {
            master_key_ = connection->Login.MasterKey;  // cleared when it was wrong
            throw;
        }
        master_key_ = connection->Login.MasterKey;
        if (!connection->IsMemory()) {
            // For a disk database the flags are read back from the file's security mode, the same
            // 0, 1 or 2 that CreateDatabase writes.
            use_encryption_ = connection->SecurityMode() != 0;
            enforce_security_ = connection->SecurityMode() == 2;
        }
        // connection_ is set only after Connect succeeds, so Connected() stays false through a
        // failed attempt.
        connection_ = std::move(connection);
        if (!connection_->IsMemory()) {
            connection_->Disk().SetLockRetryCount(lock_retry_maximum_);
            connection_->Disk().SetLockRetryInterval(lock_retry_interval_);
        }
        if (AfterConnect) AfterConnect(*this);
        return;
    }
    if (BeforeDisconnect) BeforeDisconnect(*this);
    // Every dataset is closed before the statement tables and the connection go. The loop walks a
    // copy of the list, so a dataset that unregisters while closing does not upset it.
    for (TUdbDataSet* dataset : std::vector<TUdbDataSet*>(datasets_)) dataset->Close();
    schema_cache_.reset();
    exec_db_.reset();
    // Moving the connection out first makes Connected() false from here on, even if Disconnect
    // raises; the object is freed when this scope ends.
    std::unique_ptr<TDatabaseConnection> connection = std::move(connection_);
    connection->Disconnect();
    if (AfterDisconnect) AfterDisconnect(*this);
}

TDatabaseConnection& TUdbDataBase::Connection() {
    // Any use of the connection connects on demand, so the getters built on it may raise whatever
    // connecting raises.
    if (!Connected()) SetConnected(true);
    return *connection_;
}

TConnectionExecDatabase& TUdbDataBase::ExecDatabase() {
    TDatabaseConnection& connection = Connection();
    if (!exec_db_) {
        exec_db_ = std::make_unique<TConnectionExecDatabase>(connection);
        // One execution database serves the connection and keeps the tables its statements open
        // until CloseStatementTables or a disconnect releases them.
        exec_db_->KeepTablesOpen(true);
    }
    return *exec_db_;
}

const IUdbSQLSchemaResolver& TUdbDataBase::SchemaResolver() {
    TConnectionExecDatabase& exec = ExecDatabase();
    if (!schema_cache_) schema_cache_ = std::make_unique<TSchemaCache>(exec);
    return *schema_cache_;
}

// The held tables are closed by switching keeping off for the close and back on afterwards. The
// schema cache goes too, since its field lists may no longer match the tables.
void TUdbDataBase::CloseStatementTables() {
    schema_cache_.reset();
    if (!exec_db_) return;
    exec_db_->KeepTablesOpen(false);
    exec_db_->CloseTables();
    exec_db_->KeepTablesOpen(true);
}

void TUdbDataBase::RequireConnected(const char* operation) {
    if (!Connected()) RaiseUdbError(kErrNoEngine, "", kComponent, operation);
}

std::string TUdbDataBase::DataFileVersion() const {
    return Connected() ? Utf16ToUtf8(connection_->Definition().Version) : std::string();
}

double TUdbDataBase::DateCreated() const {
    return Connected() ? connection_->Definition().DateCreated : 0;
}

std::string TUdbDataBase::DBOwner() const {
    return Connected() ? Utf16ToUtf8(connection_->Definition().DBOwner) : db_owner_;
}

void TUdbDataBase::CreateDatabase() {
    RequireDisconnected("CreateDatabase");
    if (name_.empty() || IsMemory())
        RaiseUdbError(kErrDatabaseName, name_, kComponent, "CreateDatabase");
    // With encryption, a master key of 4 to 100 bytes is required here. SetMasterKey alone does
    // not force this, because it also accepts an empty key.
    if (use_encryption_ && (master_key_.size() < 4 || master_key_.size() > 100))
        RaiseUdbError(kErrInvalidLogin,
                      "MasterKey is not a valid value (min. length 4, max. length 100)", kComponent,
                      "CreateDatabase");
    TCreateDatabaseOptions options;
    options.DBOwner = db_owner_;
    options.DefaultSortOrder = sort_order_;
    // Enforced security wins: 2 when security is enforced, 1 when only encryption is on, 0
    // otherwise.
    options.SecurityMode = enforce_security_ ? 2 : use_encryption_ ? 1 : 0;
    if (use_encryption_) options.MasterKey = master_key_;
    pgh::CreateDatabase(FullPath(), options);
}

bool TUdbDataBase::RebuildDatabase() {
    RequireDisconnected("RebuildDatabase");
    TConnectLogin login = MakeLogin();
    bool done = pgh::RebuildDatabase(
        FullPath(),
        [this](int percent, bool& abort) {
            if (OnUpdateProgress) OnUpdateProgress(percent, abort);
        },
        login);
    return done;
}

void TUdbDataBase::CopyDatabase(const std::string& target, bool overwrite) {
    pgh::CopyDatabase(Connection(), target, overwrite);
}

void TUdbDataBase::StartTransaction() {
    Connection().StartTransaction();
}

void TUdbDataBase::Commit() {
    // Commit and Rollback do nothing while disconnected, whereas StartTransaction connects first.
    if (Connected()) connection_->Commit();
}

void TUdbDataBase::Rollback() {
    if (!Connected()) return;
    connection_->Rollback();
    // After rolling back, tables and records seen before may differ. So the statement tables and
    // schema cache are dropped, and each open dataset cancels its pending change and rereads its
    // records.
    CloseStatementTables();
    // Every dataset is brought back in step, even when one of them fails; the first failure is
    // reported afterwards.
    std::exception_ptr failure;
    for (TUdbDataSet* dataset : std::vector<TUdbDataSet*>(datasets_)) {
        if (!dataset->Active()) continue;
        try {
            dataset->Cancel();
            dataset->Refresh();
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
    }
    if (failure) std::rethrow_exception(failure);
}

bool TUdbDataBase::InTransaction() const {
    return Connected() && connection_->InTransaction();
}

void TUdbDataBase::FlushBuffers() {
    if (Connected() && !connection_->IsMemory()) connection_->Disk().ForceToDisk();
}

void TUdbDataBase::DeleteTable(const std::string& name, bool memory) {
    RequireConnected("DeleteTable");
    // The statement tables and schema cache are released first, so no statement still holds the
    // table open or keeps its old field list.
    CloseStatementTables();
    connection_->DeleteTable(name, memory);
}

void TUdbDataBase::RenameTable(const std::string& old_name, const std::string& new_name,
                               bool memory) {
    RequireConnected("RenameTable");
    CloseStatementTables();
    connection_->RenameTable(old_name, new_name, memory);
}

std::vector<std::string> TUdbDataBase::GetTableNames(bool memory) {
    return Connection().GetTableNames(memory);
}

std::vector<std::string> TUdbDataBase::GetSystemTableNames() {
    return Connection().GetSystemTableNames();
}

std::vector<std::string> TUdbDataBase::GetCurrentUsers() {
    TDatabaseConnection& c = Connection();
    // A memory database reports no users here and a size of 0 below.
    if (c.IsMemory()) return {};
    return c.Disk().GetCurrentUsers();
}

uint64_t TUdbDataBase::DatabaseSize() {
    TDatabaseConnection& c = Connection();
    return c.IsMemory() ? 0 : c.Disk().GetFileSize();
}

void TUdbDataBase::CheckGeneratorName(const std::string& name) const {
    // A name must be non-empty and must not start with '$'; a bad name raises before the generator
    // table is opened.
    if (name.empty() || name[0] == '$')
        RaiseUdbError(kErrGeneratorName,
                      "'" + name +
                          "' is not a valid generator name (min. length 1, '$' is a reserved "
                          "first character",
                      kComponent, "Generator");
}

namespace {

// Runs work over the generator table's rows; `visit` returns true to stop.
template <typename Visit>
void ForEachGenerator(TOpenTable& table, Visit visit) {
    // Records are visited in the table's current order. A record that cannot be read is skipped,
    // and the walk stops at the first visit that returns true.
    TRecordBuffer record;
    for (uint32_t address : table.OrderedAddresses())
        if (table.ReadRecord(address, record) && visit(address, record)) return;
}

std::string GeneratorName(TOpenTable& table, const TRecordBuffer& record) {
    TFieldValue v = GetFieldValue(record, *table.Def().FindField("GeneratorName"));
    // A value that is not a string, such as a null, yields an empty name; likewise, GeneratorField
    // yields 0 for anything but an integer.
    const std::string* s = std::get_if<std::string>(&v);
    return s ? *s : std::string();
}

int64_t GeneratorField(TOpenTable& table, const TRecordBuffer& record, const char* field) {
    TFieldValue v = GetFieldValue(record, *table.Def().FindField(field));
    const int64_t* i = std::get_if<int64_t>(&v);
    return i ? *i : 0;
}

}  // namespace

void TUdbDataBase::CreateGenerator(const std::string& name, int start, int step) {
    CheckGeneratorName(name);
    std::unique_ptr<TOpenTable> table = Connection().OpenTable(kGeneratorTable);
    bool taken = false;
    // Names are compared without ASCII case, so "Ids" cannot be created beside "IDS".
    ForEachGenerator(*table, [&](uint32_t, const TRecordBuffer& r) {
        taken = SameName(GeneratorName(*table, r), name);
        return taken;
    });
    if (taken)
        RaiseUdbError(kErrGeneratorName, "'" + name + "' already exists", kComponent,
                      "CreateGenerator");
    TRecordBuffer row = NewRecordBuffer(table->Def());
    const TTableDef& def = table->Def();
    SetFieldValue(row, *def.FindField("GeneratorName"), name);
    SetFieldValue(row, *def.FindField("GeneratorValue"), int64_t(start));
    SetFieldValue(row, *def.FindField("GeneratorStep"), int64_t(step));
    SetFieldValue(row, *def.FindField("GeneratorResetValue"), int64_t(start));
    table->InsertRecord(row, table->Records().Blobs());
}

void TUdbDataBase::DeleteGenerator(const std::string& name) {
    CheckGeneratorName(name);
    std::unique_ptr<TOpenTable> table = Connection().OpenTable(kGeneratorTable);
    uint32_t found = 0;
    TRecordBuffer kept;
    ForEachGenerator(*table, [&](uint32_t a, const TRecordBuffer& r) {
        if (!SameName(GeneratorName(*table, r), name)) return false;
        found = a;
        kept = r;
        return true;
    });
    if (!found)
        RaiseUdbError(kErrGeneratorName, "'" + name + "' does not exist", kComponent,
                      "DeleteGenerator");
    table->DeleteRecord(found, &kept);
}

int TUdbDataBase::GetGeneratorValue(const std::string& name, bool advance) {
    CheckGeneratorName(name);
    std::unique_ptr<TOpenTable> table = Connection().OpenTable(kGeneratorTable);
    uint32_t found = 0;
    TRecordBuffer record;
    ForEachGenerator(*table, [&](uint32_t a, const TRecordBuffer& r) {
        if (!SameName(GeneratorName(*table, r), name)) return false;
        found = a;
        record = r;
        return true;
    });
    if (!found)
        RaiseUdbError(kErrGeneratorName, "'" + name + "' does not exist", kComponent,
                      "GetGeneratorValue");
    int64_t value = GeneratorField(*table, record, "GeneratorValue");
    // Advancing adds the step and stores the sum before returning it: value 10 with step 5 stores
    // and returns 15. Without advancing, the stored 10 is returned and nothing is written.
    if (advance) {
        value += GeneratorField(*table, record, "GeneratorStep");
        TRecordBuffer changed = record;
        SetFieldValue(changed, *table->Def().FindField("GeneratorValue"), value);
        table->UpdateRecord(found, record, changed, table->Records().Blobs());
    }
    return int(value);
}

std::vector<std::string> TUdbDataBase::GetGeneratorNames() {
    std::unique_ptr<TOpenTable> table = Connection().OpenTable(kGeneratorTable);
    std::vector<std::string> names;
    ForEachGenerator(*table, [&](uint32_t, const TRecordBuffer& r) {
        names.push_back(GeneratorName(*table, r));
        return false;
    });
    return names;
}

bool TUdbDataBase::QueryGenerator(const std::string& name) {
    std::vector<std::string> names = GetGeneratorNames();
    return std::any_of(names.begin(), names.end(),
                       [&](const std::string& n) { return SameName(n, name); });
}

void TUdbDataBase::RegisterDataSet(TUdbDataSet* dataset) {
    // A dataset registered twice is kept only once, so each walk over the list visits it once.
    if (std::find(datasets_.begin(), datasets_.end(), dataset) == datasets_.end())
        datasets_.push_back(dataset);
}

void TUdbDataBase::UnregisterDataSet(TUdbDataSet* dataset) {
    std::erase(datasets_, dataset);
}

}  // namespace pgh
