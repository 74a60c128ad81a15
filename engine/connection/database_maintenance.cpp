/*
 * Creates a database file with its master tables and internal tables, copies a database file, and
 * rebuilds one table or a whole database from a ".udx" backup copy. CreateDatabase writes the
 * definition block, the security header of an encrypted file and the internal table definitions
 * through a TDiskTableDefMgr bound to an open master table. RebuildTable and RebuildDatabase both
 * call CopyDatabase to make the backup first. They then connect to it read-only and exclusive with
 * FullPrivileges and move each table's records with CopyRawTableData. RebuildDatabase builds a new
 * file beside the old one and renames it over the old file only once the copy is complete.
 */
#include "engine/connection/database_maintenance.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <filesystem>
#include <system_error>

#include "engine/connection/database_connection.h"
#include "engine/connection/table_def_mgr.h"
#include "engine/crypto/crypto_settings.h"
#include "engine/crypto/key_digest.h"
#include "engine/crypto/page_cipher.h"
#include "engine/errors/db_logger.h"
#include "engine/errors/udb_error.h"
#include "engine/records/raw_copy.h"
#include "engine/schema/system_tables.h"
#include "engine/storage/disk_mgr.h"
#include "engine/storage/rollback_journal.h"
#include "engine/storage/table_header.h"
#include "platform/files/shared_open.h"
#include "platform/text/ascii_case.h"
#include "platform/text/code_page.h"
#include "platform/text/collation.h"

namespace pgh {

namespace {

// The component name passed with every error raised in this file.
constexpr const char* kComponent = "TUdbDataBase";
namespace fs = std::filesystem;

void Log(const char* operation, const std::string& text) {
    TDBLogger::Instance().Log(operation, text);
}

// Keeps the text after the last '/', or the whole path when there is none: "data/shop.udb" gives
// "shop.udb".
std::string FileNameOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Keeps the trailing '/', so callers can append a file name directly: "data/shop.udb" gives
// "data/"; a bare "shop.udb" gives "./".
std::string DirectoryOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

// Asks the filesystem first whether both names reach the same existing file; when that is false or
// fails, for example because the target does not exist yet, it compares the weakly_canonical
// forms, so "a/../x.udb" and "x.udb" still match.
bool SameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    if (fs::equivalent(a, b, ec) && !ec) return true;
    return fs::weakly_canonical(a, ec) == fs::weakly_canonical(b, ec);
}

}  // namespace

// Only a dot after the last '/' counts as an extension, and the new extension brings its own dot:
// "shop.udb" gives "shop.udx", while "dir.v1/shop" gives "dir.v1/shop.udx".
std::string ChangeFileExt(const std::string& path, const std::string& extension) {
    size_t slash = path.rfind('/');
    size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return path + extension;
    return path.substr(0, dot) + extension;
}

// An empty file name or "MEMORY" in any case is refused, because Connect treats that name as the
// in-memory database.
void CreateDatabase(const std::string& path, const TCreateDatabaseOptions& options) {
    const std::string name = FileNameOf(path);
    if (name.empty() || AsciiSameText(name, "MEMORY"))
        RaiseUdbError(kErrDatabaseName, name, kComponent, "CreateDatabase");
    TDBDefinition definition;
    definition.DataBaseName = SystemToUtf16(name);
    definition.OSDescription = CurrentOSDescription();
    definition.DateCreated = CurrentDateTime();
    definition.DBOwner =
        options.DBOwner.empty() ? CurrentUserName() : SystemToUtf16(options.DBOwner);
    // The sort order is stored as 1 for soASCII and 0 for anything else; RebuildDatabase maps the
    // number back the same way.
    definition.DefaultSortOrder = options.DefaultSortOrder == TSortOrder::soASCII ? 1 : 0;
    definition.Version = SystemToUtf16(kDiskFormatVersion);
    definition.SecurityMode = options.SecurityMode;
    // The collation version recorded here is what Connect's collation check compares against.
    definition.CollationVersion = CollationVersion();
    const bool encrypted = options.SecurityMode != 0;
    // In an encrypted database every internal table gets encStrong, whatever its definition
    // function returns.
    auto internal_def = [&](TTableDef def) {
        if (encrypted) def.EncryptionLevel = TEncryptionLevel::encStrong;
        return def;
    };

    TDiskMgr disk;
    disk.CreateNewFile(path, definition);
    disk.SetPageCipher(MakePageCipher(options.MasterKey));
    disk.Open(path, false, true);
    try {
        THeaderLock lock(disk, true);
        if (encrypted) {
            TSecurityHeader header;
            header.DateWritten = CurrentDateTime();
            // The security header holds a SHA-1 digest of the master key, or of DefaultCryptKey
            // when no key is given; Connect checks the key against this header.
            header.KeyDigest =
                Sha1Words(options.MasterKey.empty() ? DefaultCryptKey() : options.MasterKey);
            disk.WriteSecurityHeader(header);
        }
        TTableHeaderMgr& system = disk.SystemTables();
        // The first two tables added to the system directory must get the two master table
        // identifiers, because other code looks the masters up by those constants.
        const uint32_t user_master = system.AddTable(1);
        const uint32_t system_master = system.AddTable(1);
        if (user_master != uint32_t(kUserMasterTableID) ||
            system_master != uint32_t(kSystemMasterTableID))
            RaiseUdbError(kErrInternal, "Master tables did not get their identifiers", kComponent,
                          "CreateDatabase");
        // The first master is opened and closed at once; the second stays open so the definition
        // manager can record the internal tables in it.
        TOpenTable(disk, system, MasterTableDef(false, encrypted)).Close();
        TOpenTable master(disk, system, MasterTableDef(true, encrypted));
        TDiskTableDefMgr internal(disk, system, master);
        internal.CreateTableDef(kObjectIdRefTable, internal_def(ObjectIdRefTableDef()));
        internal.CreateTableDef(kGeneratorTable, internal_def(GeneratorTableDef()));
        // Security mode 2, encrypted with users, also gets the groups, users and privilege tables.
        if (options.SecurityMode == 2) {
            internal.CreateTableDef(kSecGroupsTable, internal_def(SecGroupsTableDef()));
            internal.CreateTableDef(kSecUsersTable, internal_def(SecUsersTableDef()));
            internal.CreateTableDef(kSecObjPrivTable, internal_def(SecObjPrivTableDef()));
            internal.CreateTableDef(kSecSysPrivTable, internal_def(SecSysPrivTableDef()));
        }
        master.Close();
        lock.Release();
    } catch (...) {
        try {
            disk.Close();
        } catch (...) {
        }
        throw;
    }
    disk.Close();
}

// Checks come in this order: the source must exist, the target must not be the same file, and an
// existing target needs overwrite.
void CopyDatabase(TDatabaseConnection& db, const std::string& target, bool overwrite) {
    const std::string& source = db.Path();
    struct stat st;
    if (::stat(source.c_str(), &st) != 0)
        RaiseUdbError(kErrFileNotFound, source, kComponent, "CopyDatabase");
    if (SameFile(source, target))
        RaiseUdbError(kErrFileCopyFailed, target, kComponent, "CopyDatabase");
    std::error_code ec;
    if (fs::exists(target, ec) && !overwrite)
        RaiseUdbError(kErrTargetExists, target, kComponent, "CopyDatabase");
    // While this connection holds the file exclusively, the copy goes through its disk manager and
    // is checked against the disk manager's file size; otherwise the file on disk is copied with
    // CopyFileDurably.
    if (db.Connected() && db.Exclusive()) {
        db.Disk().CopyCurrentFile(target);
        if (fs::file_size(target, ec) != uint64_t(db.Disk().GetFileSize()) || ec)
            RaiseUdbError(kErrFileCopyFailed, "The file could not be copied correctly", kComponent,
                          "CopyDatabase");
    } else {
        TUdbFile::CopyFileDurably(source, target);
    }
    if (!fs::exists(target, ec))
        RaiseUdbError(kErrFileCopyFailed, target, kComponent, "CopyDatabase");
}

// Returns the error count from CopyRawTableData. The live table is emptied before its records come
// back from the backup, so if the copy fails partway, the backup file holds the only full copy of
// the records.
int RebuildTable(TDatabaseConnection& db, const std::string& table_name) {
    if (!db.Connected()) RaiseUdbError(kErrNoEngine, "", kComponent, "RebuildTable");
    if (!db.Exclusive() && !db.IsMemory())
        RaiseUdbError(kErrNeedsExclusive, "", kComponent, "RebuildTable");
    if (!db.FindTableDef(table_name))
        RaiseUdbError(kErrNoSuchTable, table_name, kComponent, "RebuildTable");
    const std::string backup = ChangeFileExt(db.Path(), ".udx");
    CopyDatabase(db, backup, true);
    std::unique_ptr<TOpenTable> table = db.OpenTable(table_name);
    table->EmptyTable();
    TDatabaseConnection source(backup);
    // The backup has the same key and users as the live file, so the same login opens it, and
    // FullPrivileges skips the logon.
    source.Login = db.Login;
    source.Login.FullPrivileges = true;
    source.Connect(true, true);
    std::unique_ptr<TOpenTable> from = source.OpenTable(table_name);
    int errors = CopyRawTableData(*from, *table, db.OnUpdateProgress, db.Directory());
    from->Close();
    table->Close();
    source.Disconnect();
    return errors;
}

// Returns false when the progress callback aborts and true after a completed rebuild; any error
// removes the half-built file and is rethrown.
bool RebuildDatabase(const std::string& path,
                     const std::function<void(int percent, bool& abort)>& progress,
                     const TConnectLogin& login) {
    constexpr const char* kOp = "RebuildDatabase";
    const std::string directory = DirectoryOf(path);
    const std::string backup = ChangeFileExt(path, ".udx");
    TDBLogger::ScopedUnlimited whole_log;
    // The new database is built beside the old one and renamed over it once it is complete and
    // synced, so a crash or power loss at any moment leaves the old database or the new one.
    const std::string building = path + kRebuildSuffix;
    Log(kOp, "Rebuild database start");
    TDatabaseConnection old(path);
    if (old.Connected()) RaiseUdbError(kErrConnected, "", kComponent, kOp);
    CopyDatabase(old, backup, true);
    Log(kOp, "Backup database created -" + backup);

    old.Login = login;
    // Connecting once before building anything makes a wrong key or failed logon stop the rebuild
    // early, and it fills in the owner, sort order, security mode and master key for the new file.
    old.Connect(true);
    TCreateDatabaseOptions options;
    options.DBOwner = Utf16ToSystem(old.Definition().DBOwner);
    options.DefaultSortOrder =
        old.Definition().DefaultSortOrder == 1 ? TSortOrder::soASCII : TSortOrder::soANSI;
    options.SecurityMode = old.Definition().SecurityMode;
    options.MasterKey = old.Login.MasterKey;
    // The user was logged on just now; the rebuild's own connections need every table.
    TConnectLogin full = old.Login;
    full.FullPrivileges = true;
    old.Disconnect();

    // Nobody may open the old database while the new one is built: a connection opened on it
    // would go on with a file that is no longer the database once the new one takes its name.
    SharedFile guard = OpenShared(path, O_RDONLY, ShareMode::kExclusive);
    if (!guard.IsOpen()) RaiseUdbError(kErrCannotCreateFile, path, kComponent, kOp);

    // Whatever ends the rebuild early drops the half-built database; the old one is untouched.
    bool aborted = false;
    // Removes the file being built and its journal, and saves the log beside the database.
    auto restore = [&](const char* why) {
        std::error_code ec;
        fs::remove(building, ec);
        fs::remove(JournalPath(building), ec);
        Log(kOp, std::string("Rebuild database ") + why + " - the database was left as it was");
        TDBLogger::Instance().SaveToFile(directory + "dblog.txt");
    };
    try {
        CreateDatabase(building, options);
        TDatabaseConnection target(building);
        target.Login = full;
        target.Connect(true);
        target.OnUpdateProgress = progress;
        Log(kOp, "Opening Backup dir " + DirectoryOf(backup));
        Log(kOp, "Opening Backup file " + FileNameOf(backup));
        Log(kOp, "Opening Source database");
        TDatabaseConnection source(backup);
        source.Login = full;
        try {
            source.Connect(true, true);
        } catch (...) {
            Log(kOp, "Could not open source database");
            throw;
        }
        Log(kOp, "Creating tables...");
        std::vector<std::string> tables = source.GetTableNames();
        for (const std::string& name : source.GetSystemTableNames()) tables.push_back(name);
        for (const std::string& name : tables) {
            // Tables for which IsEngineTableName holds are not re-created here, but the copy loop
            // below still copies their records.
            if (IsEngineTableName(name)) continue;
            std::optional<TTableDef> def = source.FindTableDef(name);
            if (!def) continue;
            // Re-created definitions are stamped with the current disk format version.
            def->Version = kDiskFormatVersion;
            Log(kOp, "Creating table " + name);
            target.CreateTableFromDef(*def);
        }
        for (const std::string& name : tables) {
            // CopyRawTableData sets aborted when the progress callback asks to stop, and then no
            // further table is copied.
            if (aborted) break;
            std::unique_ptr<TOpenTable> to;
            std::unique_ptr<TOpenTable> from;
            try {
                to = target.OpenTable(name);
                if (to->RecordCount() > 0) to->EmptyTable();
                Log(kOp, "Copying data from source table " + name);
                from = source.OpenTable(name);
                // A copy failure affects only this table: it is logged and emptied in the new
                // database, and the rebuild goes on. Failures to open either table close both and
                // end the rebuild.
                try {
                    CopyRawTableData(*from, *to, progress, directory, &aborted);
                } catch (const std::exception& e) {
                    Log(kOp, "Exception while copying data from source table " + name);
                    Log(kOp, std::string("Exception was ") + e.what());
                    from.reset();
                    Log(kOp, "Attempting to empty this table");
                    try {
                        to->EmptyTable();
                    } catch (const std::exception& e2) {
                        Log(kOp,
                            std::string("Exception attempting to empty this table ") + e2.what());
                    }
                    to.reset();
                    continue;
                }
            } catch (const std::exception& e) {
                Log(kOp, std::string("Now closing tables causing exception of ") + e.what());
                from.reset();
                to.reset();
                throw;
            }
        }
        source.Disconnect();
        // Buffers are flushed only for a complete copy; rename then replaces the old file in one
        // step, and syncing the folder makes the new name durable.
        if (!aborted) target.Disk().File().FlushBuffers();
        target.Disconnect();
        if (!aborted && ::rename(building.c_str(), path.c_str()) != 0)
            RaiseUdbError(kErrFileCopyFailed, building + ". " + std::strerror(errno), kComponent,
                          kOp);
        if (!aborted) SyncFolderOf(path);
    } catch (...) {
        try {
            restore("failed");
        } catch (...) {
            // The rebuild's own error is the one to report; the backup stays on disk.
        }
        throw;
    }
    // An aborted rebuild leaves the old database in place and drops the partial one.
    if (aborted) {
        // A half-copied database is no repair.
        restore("aborted");
        return false;
    }
    Log(kOp, "Rebuild database complete");
    TDBLogger::Instance().SaveToFile(directory + "dblog.txt");
    return true;
}

}  // namespace pgh
