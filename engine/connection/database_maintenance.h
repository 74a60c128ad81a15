#pragma once
// Whole-database operations: creating a database file with its master and internal tables,
// copying it, rebuilding one table and rebuilding the whole database (the repair path of a
// damaged library). Each writes its steps to the engine log.

#include <cstdint>
#include <functional>
#include <string>

#include "engine/connection/database_connection.h"
#include "engine/schema/table_def.h"

namespace pgh {

struct TCreateDatabaseOptions {
    std::string DBOwner;  // empty: the user running the process
    TSortOrder DefaultSortOrder = TSortOrder::soANSI;
    // 0 plain, 1 encrypted, 2 encrypted with users and groups.
    uint32_t SecurityMode = 0;
    // The master key of an encrypted database (empty: the built-in key).
    std::string MasterKey;
};

// Creates (or replaces) the database file at path: the empty file, then "$MSTRTBLUSER" (1024)
// and "$MSTRTBLSYSTEM" (1025) in the system directory and the internal tables. An encrypted
// database gets the security header with the digest of its master key, strongly enciphered
// master and internal tables and, with users, the four security tables. Raises 10118
// "Database name is invalid" for a path without a file name. The database is left closed.
void CreateDatabase(const std::string& path, const TCreateDatabaseOptions& options = {});

// Copies the database file of db (connected or not) to target. Raises 9344 when target is the
// database itself or the copy fails, 9988 when the file does not exist, 1 with the target path
// when it exists and overwrite is false.
void CopyDatabase(TDatabaseConnection& db, const std::string& target, bool overwrite);

// The path with its extension replaced (".udx", ".udd").
std::string ChangeFileExt(const std::string& path, const std::string& extension);

// Rebuilds one table of an exclusively connected database from a ".udx" copy of the file taken
// first: the table is emptied and its live records are copied back from the copy, so every
// record and index entry is written afresh. Returns the number of records that failed.
int RebuildTable(TDatabaseConnection& db, const std::string& table_name);

// Rebuilds the disconnected database at path: backs it up as ".udx" (synced before anything
// else), creates a new empty database with the same owner and sort order beside it (path +
// kRebuildSuffix), re-creates every table, copies every table's live records from the backup,
// syncs the new database and renames it over the old one. progress gets the percentage of each
// table's blocks in turn. Saves the engine log as "dblog.txt" beside the database. Nobody else
// may open the database meanwhile (8582 when it is open at the start).
//
// An abort from progress ends the rebuild: the half-built database is deleted, the old one is
// untouched, and false is returned. A failure that ends the rebuild (not the failed copy of one
// table's data, which leaves that table empty and goes on) drops the new database as well and
// passes the error on. The ".udx" backup stays on disk either way.
// login: the credentials of an encrypted database or one with users (the same as a connect asks
// for); the new database keeps the security mode and master key.
inline constexpr const char* kRebuildSuffix = "-rebuild";
bool RebuildDatabase(const std::string& path,
                     const std::function<void(int percent, bool& abort)>& progress = {},
                     const TConnectLogin& login = {});

}  // namespace pgh
