#pragma once
// TUdbDataBase: the database component, one open database file (or the in-memory database
// "MEMORY") with its connection state, transactions, table operations and generators. The
// datasets that name it as their database register with it and are closed when it disconnects.
// Owned by its user; one thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/connection/database_connection.h"
#include "engine/schema/table_def.h"

namespace pgh {

class IUdbSQLSchemaResolver;
class TSecurityManager;
class TConnectionExecDatabase;
class TSchemaCache;
class TDatabaseConnection;
class TUdbDataSet;

class TUdbDataBase {
  public:
    using TNotifyEvent = std::function<void(TUdbDataBase&)>;
    using TProgressEvent = std::function<void(int percent, bool& abort)>;
    // Supplies the credentials of an encrypted database or one with users instead of the login
    // dialog: user name, password and master key come in with the values known and go out with
    // the ones to use.
    using TLoginEvent = std::function<void(TUdbDataBase& database, std::string& user_name,
                                           std::string& password, std::string& master_key)>;

    TUdbDataBase();
    ~TUdbDataBase();
    TUdbDataBase(const TUdbDataBase&) = delete;
    TUdbDataBase& operator=(const TUdbDataBase&) = delete;

    // Properties; the setters of the ones fixed by an open file raise 10120 while connected.
    bool Exclusive() const { return exclusive_; }
    void SetExclusive(bool value);
    bool ReadOnly() const { return read_only_; }
    void SetReadOnly(bool value);
    // Kept with a trailing "/" when not empty.
    const std::string& Directory() const { return directory_; }
    void SetDirectory(const std::string& value);
    const std::string& DataBaseName() const { return name_; }
    // A name with a folder sets Directory as well.
    void SetDataBaseName(const std::string& value);
    TSortOrder DefaultSortOrder() const { return sort_order_; }
    void SetDefaultSortOrder(TSortOrder value);
    std::string Version() const { return kDiskFormatVersion; }
    void SetVersion(const std::string&) {}
    int LockRetryMaximum() const { return lock_retry_maximum_; }
    void SetLockRetryMaximum(int value);
    int LockRetryInterval() const { return lock_retry_interval_; }
    void SetLockRetryInterval(int value);
    bool Connected() const;
    void SetConnected(bool value);
    bool SaveTableDefinitions = false;

    // The key of an encrypted database: 4 to 100 characters (9602), or empty to be asked for it
    // at connect. A wrong key met at connect clears it; a key entered at connect is kept.
    const std::string& MasterKey() const { return master_key_; }
    void SetMasterKey(const std::string& value);
    // The file is (to be) encrypted; with EnforceSecurity it has users and groups as well.
    // Setting EnforceSecurity sets UseEncryption; clearing UseEncryption while EnforceSecurity is
    // set is refused (10766). While connected they tell what the file is.
    bool UseEncryption() const { return use_encryption_; }
    void SetUseEncryption(bool value);
    bool EnforceSecurity() const { return enforce_security_; }
    void SetEnforceSecurity(bool value);
    // The owner a new database gets (the user running the process unless set).
    void SetDBOwner(const std::string& value);
    // Days after which users' passwords expire (0: never); used by the logon at connect.
    int PasswordExpiryPeriod = 0;
    // The users and privileges of a connected database with users, else null.
    TSecurityManager* SecurityManager();

    TLoginEvent BeforeLogin;
    TNotifyEvent BeforeConnect, AfterConnect, BeforeDisconnect, AfterDisconnect;
    TProgressEvent OnUpdateProgress;

    void Open() { SetConnected(true); }
    void Close() { SetConnected(false); }
    // The full path of the file, "MEMORY" for the in-memory database.
    std::string FullPath() const;
    bool IsMemory() const;

    // Read from the file while connected.
    std::string DataFileVersion() const;
    double DateCreated() const;
    std::string DBOwner() const;

    void CreateDatabase();
    // Rebuilds the disconnected database from a ".udx" backup (OnUpdateProgress reports); false
    // when the progress handler stopped it.
    bool RebuildDatabase();
    // Copies the database file to target.
    void CopyDatabase(const std::string& target, bool overwrite);
    void StartTransaction();
    void Commit();
    void Rollback();
    bool InTransaction() const;
    void FlushBuffers();

    // Need a connection; tables of the file need an exclusive one (10121).
    void DeleteTable(const std::string& name, bool memory = false);
    // Gives a table a new name (all or nothing); refused inside a transaction (10122), for a
    // table a dataset has open, a missing table (10024) and a name another table has (13060).
    void RenameTable(const std::string& old_name, const std::string& new_name, bool memory = false);
    std::vector<std::string> GetTableNames(bool memory = false);
    std::vector<std::string> GetSystemTableNames();
    std::vector<std::string> GetCurrentUsers();
    uint64_t DatabaseSize();

    // Named counters in the generator table; names must be 1+ characters and not start with "$"
    // (10125).
    void CreateGenerator(const std::string& name, int start, int step);
    void DeleteGenerator(const std::string& name);
    // The value; with advance the counter moves on by its step first.
    int GetGeneratorValue(const std::string& name, bool advance);
    std::vector<std::string> GetGeneratorNames();
    bool QueryGenerator(const std::string& name);

    // The engine connection (connected on demand by the datasets).
    TDatabaseConnection& Connection();
    // The tables as SQL statements see them; they stay open from one statement to the next
    // (each access re-reads the table header, so other connections' changes show) until the
    // database disconnects, rolls back, deletes a table or runs a schema statement.
    TConnectionExecDatabase& ExecDatabase();
    void CloseStatementTables();
    // The declared fields of tables for the SQL parser, remembered until a schema statement,
    // a table delete or a disconnect (definitions change only through an exclusive connection or
    // this one).
    const IUdbSQLSchemaResolver& SchemaResolver();
    void RegisterDataSet(TUdbDataSet* dataset);
    void UnregisterDataSet(TUdbDataSet* dataset);
    const std::vector<TUdbDataSet*>& DataSets() const { return datasets_; }

  private:
    void RequireDisconnected(const char* operation) const;
    void RequireConnected(const char* operation);
    void CheckGeneratorName(const std::string& name) const;
    // The credentials and the asker of a connection of this database.
    TConnectLogin MakeLogin();

    bool exclusive_ = false;
    bool read_only_ = false;
    std::string directory_;
    std::string name_;
    TSortOrder sort_order_ = TSortOrder::soANSI;
    int lock_retry_maximum_ = 10;
    int lock_retry_interval_ = 200;
    std::string master_key_;
    bool use_encryption_ = false;
    bool enforce_security_ = false;
    std::string db_owner_;                              // empty: the user running the process
    std::unique_ptr<TDatabaseConnection> connection_;   // present while connected
    std::unique_ptr<TConnectionExecDatabase> exec_db_;  // made on first use while connected
    std::unique_ptr<TSchemaCache> schema_cache_;
    std::vector<TUdbDataSet*> datasets_;
};

}  // namespace pgh
