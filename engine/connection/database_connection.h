#pragma once
// TDatabaseConnection: one connection to a database, the engine object that the database
// component wraps. It owns the disk manager of the file (none for the in-memory database
// "MEMORY"), the open master tables and the table definition managers of both directories and of
// in-memory tables, and keeps track of the tables opened through it. Used by one thread.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/connection/table_def_mgr.h"
#include "engine/records/open_table.h"
#include "engine/schema/table_def.h"
#include "engine/storage/db_definition.h"
#include "engine/storage/udb_file.h"

namespace pgh {

class TDiskMgr;
class TSecurityManager;

// How a new table is made besides its fields and indexes.
struct TTableOptions {
    bool Memory = false;
    int DefaultBlobSize = 512;
    bool BlobCompression = false;
    // Anything but encNone needs an encrypted database (10766) and a table of the file (10880).
    TEncryptionLevel EncryptionLevel = TEncryptionLevel::encNone;
};

// What connecting to an encrypted database or one with users asks for, and the answer.
struct TLoginRequest {
    std::string DatabaseName;  // the file name
    bool AskMasterKey = false;
    bool AskUser = false;                       // user name and password
    std::string MasterKey, UserName, Password;  // in-out: the values known so far
    std::string FailedLogon;  // the error of the logon that failed, when asked again
};
// Fills in the request; false cancels the connect (10015).
using TLoginEvent = std::function<bool(TLoginRequest& request)>;

// The credentials a connection uses, and who to ask for missing ones.
struct TConnectLogin {
    std::string MasterKey;  // empty: ask for it (the built-in key when the answer is empty)
    std::string UserName;
    std::string Password;
    TLoginEvent OnLogin;
    // Ask again, for user and password only, after a failed logon (the login dialog); otherwise
    // the connect fails with the logon's error.
    bool AskAgainAfterFailedLogon = false;
    // Skip the logon of a database with users and allow everything: the maintenance operations'
    // own connections, after the caller has logged on (or for the consistency check, which only
    // reads and still needs the master key).
    bool FullPrivileges = false;
};

class TDatabaseConnection {
  public:
    // Progress of raw copies and rebuilds: the whole-number percentage; setting abort stops.
    using TProgressEvent = std::function<void(int percent, bool& abort)>;

    // path: the database file; "MEMORY" (any case) names the in-memory database.
    explicit TDatabaseConnection(std::string path);
    ~TDatabaseConnection();
    TDatabaseConnection(const TDatabaseConnection&) = delete;
    TDatabaseConnection& operator=(const TDatabaseConnection&) = delete;

    // Creates the database file (database_maintenance.h); refused with 10120 while connected
    // and with 10118 for the in-memory database or a path without a name.
    void CreateDatabase(const std::string& owner = {}, TSortOrder order = TSortOrder::soANSI);
    // Raises 9988 "File not found" with the path when the file does not exist. For an encrypted
    // database or one with users, asks Login.OnLogin for what is missing (10015 when there is
    // nobody to ask or the asking is cancelled), sets the key and checks it against the security
    // header (8451 "The Security Header CRC is incorrect" or "The MasterKey is incorrect", with
    // Login.MasterKey cleared), opens the tables and logs the user on. A file whose text indexes
    // were sorted by another collation version (CollationVersion) is connected but refuses every
    // write with 10501 until it is rebuilt.
    void Connect(bool exclusive = false, bool read_only = false);
    // Closes every table opened through the connection first.
    void Disconnect();
    bool Connected() const { return connected_; }
    bool IsMemory() const { return memory_db_; }
    bool Exclusive() const { return exclusive_; }
    const std::string& Path() const { return path_; }
    // The folder of the database with a trailing "/".
    std::string Directory() const;
    // The file's definition block as read when connecting.
    const TDBDefinition& Definition() const { return definition_; }
    TDiskMgr& Disk() { return *disk_; }
    // Lets tests wrap the file access (before Connect).
    void SetIOWrapper(TUdbFile::TIOWrapper wrapper);

    TProgressEvent OnUpdateProgress;
    bool SaveTableDefinitions = false;
    TConnectLogin Login;
    // Days after which passwords expire for the logon at connect (0: never).
    int PasswordExpiryPeriod = 0;

    // The security mode of the open file: 0 plain, 1 encrypted, 2 encrypted with users.
    uint32_t SecurityMode() const { return memory_db_ ? 0 : definition_.SecurityMode; }
    // The users and privileges of a connected database with users; null otherwise.
    TSecurityManager* SecurityManager() { return security_.get(); }

    // Creates a table; raises the limits' errors, 13060 for a taken name, 10122 inside a
    // transaction.
    TTableDef CreateTable(const std::string& name, const std::vector<TFieldDef>& fields,
                          const std::vector<TIndexDef>& indexes, const TTableOptions& options = {});
    // Creates a table from a complete definition (a rebuild re-creating a table).
    TTableDef CreateTableFromDef(const TTableDef& def);
    std::optional<TTableDef> FindTableDef(const std::string& name, bool memory = false);
    // Raises 10024 with the name for a table that does not exist, 10624 for a table of the file
    // that the logged-on user's group may not open ("Open object").
    std::unique_ptr<TOpenTable> OpenTable(const std::string& name, bool memory = false);
    // Needs an exclusive connection for tables of the file (10121); a table open through this
    // connection is refused with 10053 "The table <name> is in use".
    void DeleteTable(const std::string& name, bool memory = false);
    // Schema changes of a table, each all or nothing: they need no active transaction (10122),
    // the table not open through this connection (10121 with "The table <name> is in use") and,
    // for a table of the file, an exclusive connection (10121). AddIndex builds the new index from
    // every live record (9729 for a unique key two records share); DeleteIndex refuses the primary
    // index; RestructureTable gives the table new fields and indexes and moves the records into
    // them: sources names, per new field, the old field whose values it takes ("" for none; without
    // sources, the field of the same name).
    void AddIndex(const std::string& table, const TIndexDef& index, bool memory = false);
    void DeleteIndex(const std::string& table, const std::string& index, bool memory = false);
    void RestructureTable(const std::string& table, const std::vector<TFieldDef>& fields,
                          const std::vector<TIndexDef>& indexes,
                          const std::vector<std::string>& sources = {}, bool memory = false);
    // Rebuilds every index of the table from its records (the same checks as a schema change).
    void ReIndex(const std::string& table, bool memory = false);
    // Gives a table a new name, all or nothing: its master row, its definition and its object
    // reference row. Needs no active transaction (10122), an exclusive connection for a table of
    // the file (10121) and the table not open through this connection (10121 with "The table
    // <name> is in use"); 10024 for a missing table, 13060 for a name another table has, 10041
    // or 10038 for a name a user table cannot have.
    void RenameTable(const std::string& old_name, const std::string& new_name, bool memory = false);
    // User tables (or in-memory tables), and the internal tables of the system directory.
    std::vector<std::string> GetTableNames(bool memory = false);
    std::vector<std::string> GetSystemTableNames();

    void StartTransaction();
    void Commit();
    void Rollback();
    bool InTransaction() const;

  private:
    TBaseTableDefMgr& ManagerFor(const std::string& name, bool memory);
    void Track(TOpenTable& table);
    void RequireConnected(const char* operation) const;
    void WriteDefinitionsCopy();
    // Steps of Connect for encrypted databases and databases with users.
    void AskLogin(bool ask_key, bool ask_user, const std::string& failed_logon);
    void CheckMasterKey();
    void LogonUser();
    // Compares the collation version the file's text indexes were built with to this machine's:
    // writes are refused (10501) when they differ; a file without one gets it recorded.
    void CheckCollation(bool read_only);
    // The checks of a schema change; the table's definition.
    TTableDef PrepareSchemaChange(const std::string& table, bool in_memory, const char* operation);
    // Carries out a schema change: on the file in a transaction of its own, an in-memory table
    // by rebuilding it in the shape of new_def.
    void ChangeSchema(const std::string& table, bool in_memory, const TTableDef& new_def,
                      const std::vector<int>& sources,
                      const std::function<void(TDiskTableDefMgr&)>& on_file);
    // Runs a change of the definitions all or nothing: in a transaction of its own when none is
    // active.
    void InOwnTransaction(const std::function<void()>& work);

    std::string path_;
    bool memory_db_ = false;
    bool connected_ = false;
    bool exclusive_ = false;
    std::unique_ptr<TDiskMgr> disk_;
    TDBDefinition definition_;
    std::unique_ptr<TOpenTable> user_master_;
    std::unique_ptr<TOpenTable> system_master_;
    std::unique_ptr<TDiskTableDefMgr> user_defs_;
    std::unique_ptr<TDiskTableDefMgr> system_defs_;
    TMemoryTableDefMgr memory_defs_;
    std::vector<TOpenTable*> open_tables_;
    std::unique_ptr<TSecurityManager> security_;
};

}  // namespace pgh
