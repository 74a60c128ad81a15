/*
 * Runs one benchmark workload on SQLite through its C API and the same workload on the engine's
 * table and query components, with both loading identical rows from RowName, RowDate and RowBlob.
 * A caller gets each side from a factory, calls Open with a file path, runs InsertRows and then
 * the phases that read or update Rows, and finally calls Close, which each destructor also calls.
 * Every phase returns a checksum built the same way on both sides, so equal data gives equal sums:
 * integers are added as they are, floats are truncated, text adds its length, and a blob adds its
 * length plus its last byte.
 */
#include "bench/engine_vs_sqlite/workloads.h"

#include <sqlite3.h>

#include <cstdio>
#include <random>
#include <stdexcept>

#include "engine/components/udb_database.h"
#include "engine/components/udb_query.h"
#include "engine/components/udb_table.h"
#include "engine/connection/database_connection.h"
#include "engine/connection/database_maintenance.h"
#include "engine/storage/disk_mgr.h"

namespace pgh::bench {

std::string RowName(int i) {
    // About 30 characters; one name in 16 holds an "x" for the LIKE scan.
    char text[48];
    // %07d pads the number to seven digits, so most names are 29 or 30 characters long. For
    // example, i=48 gives "box 0000048 article name alpha", since 48 is divisible by both 16 and
    // 3. Numbers with more digits are still far below the 48-byte buffer.
    std::snprintf(text, sizeof text, "%s %07d article name %s", (i % 16 == 0) ? "box" : "row", i,
                  (i % 3 == 0) ? "alpha" : "beta");
    return text;
}

double RowDate(int i) {
    // Each row is 1/1440 later than the row before it, so row 1440 gets 45001.0. The checksums
    // truncate this value, so it adds 45001 to the sum.
    return 45000.0 + i / 1440.0;
}

std::vector<uint8_t> RowBlob(int i, int size) {
    // A size of 0 gives an empty blob. The checksum paths treat an empty blob as adding nothing
    // beyond its length.
    std::vector<uint8_t> blob(static_cast<size_t>(size));
    // The state is seeded from i, so every row gets its own byte sequence, and the same i and size
    // always rebuild the same blob on both sides.
    uint32_t state = uint32_t(i) * 2654435761u + 1;
    for (uint8_t& b : blob) {
        state = state * 1103515245u + 12345u;
        // Each byte is bits 16 to 23 of the state after that step.
        b = uint8_t(state >> 16);
    }
    return blob;
}

std::vector<int> RandomIds(int count, int rows, uint32_t seed) {
    // Draws are uniform over 1..rows inclusive and may repeat. A given seed gives the same list
    // within one build, so both databases look up and update the same IDs.
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> pick(1, rows);
    std::vector<int> ids(static_cast<size_t>(count));
    for (int& id : ids) id = pick(random);
    return ids;
}

namespace {

// ---------------------------------------------------------------------------------------------
// SQLite: a file database with 4 KiB pages and a cache of 1000 pages (the engine's largest).

class TSqliteWorkload : public IWorkload {
  public:
    TSqliteWorkload(const TSizes& sizes, bool synchronous_off)
        : sizes_(sizes), sync_off_(synchronous_off) {}
    ~TSqliteWorkload() override { Close(); }

    std::string Name() const override {
        return sync_off_ ? "SQLite synchronous=OFF" : "SQLite default";
    }

    void Open(const std::string& path) override {
        // Deletes any earlier file so that each run starts from an empty database.
        std::remove(path.c_str());
        if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) throw std::runtime_error("sqlite open");
        // SQLite applies page_size only before the first table is written, so this must come
        // before the CREATE TABLE statements.
        Exec("PRAGMA page_size=4096");
        Exec("PRAGMA cache_size=1000");
        if (sync_off_) Exec("PRAGMA synchronous=OFF");
        Exec(
            "CREATE TABLE Rows(ID INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT, Created REAL, "
            "Data BLOB)");
        Exec("CREATE TABLE Blobs(ID INTEGER PRIMARY KEY AUTOINCREMENT, Data BLOB)");
    }

    uint64_t InsertRows() override {
        // One transaction around all the inserts, so the data is committed once rather than once
        // per row.
        Exec("BEGIN");
        // The statement is prepared once and reset after every row. SQLITE_TRANSIENT makes SQLite
        // copy name and blob, which are destroyed at the end of each iteration.
        sqlite3_stmt* insert = Prepare("INSERT INTO Rows(Name, Created, Data) VALUES (?, ?, ?)");
        for (int i = 1; i <= sizes_.Rows; ++i) {
            std::string name = RowName(i);
            std::vector<uint8_t> blob = RowBlob(i, sizes_.RowBlobSize);
            sqlite3_bind_text(insert, 1, name.data(), int(name.size()), SQLITE_TRANSIENT);
            sqlite3_bind_double(insert, 2, RowDate(i));
            sqlite3_bind_blob(insert, 3, blob.data(), int(blob.size()), SQLITE_TRANSIENT);
            Step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        Exec("COMMIT");
        // Reports the number of rows requested, not a checksum.
        return uint64_t(sizes_.Rows);
    }

    uint64_t FullScan() override {
        return ReadRows(Prepare("SELECT ID, Name, Created, Data FROM Rows"), true);
    }

    uint64_t CursorLookups(const std::vector<int>& ids) override {
        // Prepared once and rebound for each ID. ReadRows is told not to finalize it, so it can be
        // reset and reused, and it is finalized after the loop.
        sqlite3_stmt* select = Prepare("SELECT ID, Name, Created, Data FROM Rows WHERE ID = ?");
        uint64_t sum = 0;
        for (int id : ids) {
            sqlite3_bind_int(select, 1, id);
            sum += ReadRows(select, false);
            sqlite3_reset(select);
        }
        sqlite3_finalize(select);
        return sum;
    }

    // Builds and prepares new SQL text for every ID, so the parse is part of the measured cost.
    // ReadRows finalizes each of these statements.
    bool SqlLookups(const std::vector<int>& ids, uint64_t* sum) override {
        *sum = 0;
        for (int id : ids) {
            std::string text =
                "select ID, Name, Created, Data from Rows where ID=" + std::to_string(id);
            *sum += ReadRows(Prepare(text.c_str()), true);
        }
        return true;
    }

    uint64_t Updates(const std::vector<int>& ids) override {
        Exec("BEGIN");
        sqlite3_stmt* update = Prepare("UPDATE Rows SET Name = ? WHERE ID = ?");
        for (int id : ids) {
            // "updated " adds 8 characters, so a 30-character name grows to 38.
            std::string name = "updated " + RowName(id);
            sqlite3_bind_text(update, 1, name.data(), int(name.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int(update, 2, id);
            Step(update);
            sqlite3_reset(update);
        }
        sqlite3_finalize(update);
        Exec("COMMIT");
        // Counts the IDs passed in, including repeats and IDs that matched no row.
        return ids.size();
    }

    bool LikeScan(uint64_t* sum) override {
        *sum = ReadRows(Prepare("SELECT ID, Name FROM Rows WHERE Name LIKE '%x%'"), true);
        return true;
    }

    // No BEGIN here, so every insert commits in a transaction of its own. The engine side does not
    // start a transaction for this phase either.
    uint64_t BigBlobs() override {
        sqlite3_stmt* insert = Prepare("INSERT INTO Blobs(Data) VALUES (?)");
        for (int i = 1; i <= sizes_.Blobs; ++i) {
            std::vector<uint8_t> blob = RowBlob(i, sizes_.BlobSize);
            sqlite3_bind_blob(insert, 1, blob.data(), int(blob.size()), SQLITE_TRANSIENT);
            Step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        // Sums ID plus blob length plus last byte for every stored blob.
        return ReadRows(Prepare("SELECT ID, Data FROM Blobs"), true);
    }

    void Close() override {
        // Leaves db_ null, so a later call, such as the one from the destructor, does nothing.
        if (db_) sqlite3_close(db_);
        db_ = nullptr;
    }

  private:
    void Exec(const char* sql) {
        // On failure the message SQLite allocated is copied and then released with sqlite3_free
        // before the throw; "?" stands in when SQLite gave none.
        char* error = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
            std::string message = error ? error : "?";
            sqlite3_free(error);
            throw std::runtime_error(message);
        }
    }
    sqlite3_stmt* Prepare(const char* sql) {
        sqlite3_stmt* statement = nullptr;
        // A length of -1 makes SQLite read the SQL up to its terminating NUL.
        if (sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db_));
        return statement;
    }
    void Step(sqlite3_stmt* statement) {
        // Any result other than SQLITE_DONE throws, including SQLITE_ROW, so this is only for
        // statements that return no rows.
        if (sqlite3_step(statement) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db_));
    }
    // Reads every column of every row: the sum of IDs, text lengths and blob bytes' first value.
    uint64_t ReadRows(sqlite3_stmt* statement, bool finalize) {
        uint64_t sum = 0;
        int columns = sqlite3_column_count(statement);
        while (sqlite3_step(statement) == SQLITE_ROW) {
            for (int c = 0; c < columns; ++c) {
                switch (sqlite3_column_type(statement, c)) {
                    case SQLITE_INTEGER:
                        sum += uint64_t(sqlite3_column_int64(statement, c));
                        break;
                    case SQLITE_FLOAT:
                        sum += uint64_t(sqlite3_column_double(statement, c));
                        break;
                    case SQLITE_TEXT:
                        // Calling sqlite3_column_text first makes sqlite3_column_bytes report the
                        // UTF-8 length.
                        sqlite3_column_text(statement, c);
                        sum += uint64_t(sqlite3_column_bytes(statement, c));
                        break;
                    case SQLITE_BLOB: {
                        auto* bytes =
                            static_cast<const uint8_t*>(sqlite3_column_blob(statement, c));
                        int n = sqlite3_column_bytes(statement, c);
                        // Adds the blob's length plus its last byte, matching what the engine side
                        // adds for blobs.
                        sum += uint64_t(n) + (n > 0 ? bytes[n - 1] : 0);
                        break;
                    }
                    default:
                        break;
                }
            }
        }
        // With finalize false the caller still owns the statement and must reset or finalize it.
        if (finalize) sqlite3_finalize(statement);
        return sum;
    }

    TSizes sizes_;
    bool sync_off_;
    sqlite3* db_ = nullptr;
};

// ---------------------------------------------------------------------------------------------
// The engine through its components.

uint64_t TextSum(const std::string& s) {
    // Text adds only its length, as on the SQLite side.
    return s.size();
}

class TEngineWorkload : public IWorkload {
  public:
    explicit TEngineWorkload(const TSizes& sizes) : sizes_(sizes) {}
    ~TEngineWorkload() override { Close(); }

    std::string Name() const override { return "engine"; }

    void Open(const std::string& path) override {
        std::remove(path.c_str());
        db_.SetDataBaseName(path);
        // Creates the file at the path set on the line above and then opens it, so
        // db_.Connection() is valid by the time the cache is resized.
        db_.CreateDatabase();
        db_.Open();
        // A connection sizes its cache by the file it opens (a quarter of its pages, 50 at
        // least); this one starts empty, so it gets the cache SQLite is given.
        db_.Connection().Disk().File().SetCacheSize(1000);
        rows_.SetDataBase(&db_);
        rows_.SetTableName("Rows");
        // The 40-character limit holds the longest updated name, which is 38 characters.
        rows_.FieldDefs = {{"ID", TFieldType::ftAutoInc, 0, true},
                           {"Name", TFieldType::ftString, 40},
                           {"Created", TFieldType::ftDateTime},
                           {"Data", TFieldType::ftBlob}};
        rows_.IndexDefs = {{"ID", "ID", ixPrimary | ixUnique}};
        // 2112 bytes, a little above the default RowBlobSize of 2048.
        rows_.DefaultBlobSize = 2048 + 64;
        rows_.CreateTable();
        rows_.Open();
        blobs_.SetDataBase(&db_);
        blobs_.SetTableName("Blobs");
        blobs_.FieldDefs = {{"ID", TFieldType::ftAutoInc, 0, true}, {"Data", TFieldType::ftBlob}};
        blobs_.IndexDefs = {{"ID", "ID", ixPrimary | ixUnique}};
        blobs_.DefaultBlobSize = 4096 * 8;
        blobs_.CreateTable();
        blobs_.Open();
    }

    uint64_t InsertRows() override {
        db_.StartTransaction();
        // Field handles are fetched once outside the loop and written through after each Append.
        TUdbField name = rows_.FieldByName("Name");
        TUdbField created = rows_.FieldByName("Created");
        for (int i = 1; i <= sizes_.Rows; ++i) {
            rows_.Append();
            name.SetAsString(RowName(i));
            created.SetAsDateTime(RowDate(i));
            rows_.WriteBlob("Data", RowBlob(i, sizes_.RowBlobSize));
            // Post stores the row appended above together with the blob written to it. The whole
            // loop is one transaction, committed below.
            rows_.Post();
        }
        db_.Commit();
        return uint64_t(sizes_.Rows);
    }

    uint64_t ReadCurrent() {
        // Adds the same four terms the SQLite ReadRows adds for a row: ID, name length, truncated
        // date, and blob length plus last byte.
        uint64_t sum = uint64_t(rows_.FieldByName("ID").AsInteger());
        sum += TextSum(rows_.FieldByName("Name").AsString());
        sum += uint64_t(rows_.FieldByName("Created").AsDateTime());
        std::vector<uint8_t> blob = rows_.ReadBlob("Data");
        sum += blob.size() + (blob.empty() ? 0 : blob.back());
        return sum;
    }

    uint64_t FullScan() override {
        uint64_t sum = 0;
        for (rows_.First(); !rows_.Eof(); rows_.Next()) sum += ReadCurrent();
        return sum;
    }

    uint64_t CursorLookups(const std::vector<int>& ids) override {
        uint64_t sum = 0;
        for (int id : ids)
            if (rows_.FindKey({int64_t(id)})) sum += ReadCurrent();
        return sum;
    }

    bool SqlLookups(const std::vector<int>& ids, uint64_t* sum) override {
        *sum = 0;
        // One query object is reused; each ID sets new SQL text, then opens, reads and closes the
        // query.
        TUdbQuery query;
        query.SetDataBase(&db_);
        for (int id : ids) {
            query.SetSQL("select ID, Name, Created, Data from Rows where ID=" + std::to_string(id));
            query.Open();
            for (; !query.Eof(); query.Next()) *sum += ReadQueryRow(query);
            query.Close();
        }
        return true;
    }

    // Every column of the current row, summed as the SQLite side sums them.
    static uint64_t ReadQueryRow(TUdbQuery& query) {
        uint64_t sum = 0;
        for (int c = 0; c < query.FieldCount(); ++c) {
            // Values arrive as a variant, and blobs come as std::string.
            TFieldValue v = query.Fields(c).Value();
            if (auto* i = std::get_if<int64_t>(&v)) sum += uint64_t(*i);
            if (auto* d = std::get_if<double>(&v)) sum += uint64_t(*d);
            if (auto* t = std::get_if<std::string>(&v)) {
                sum += t->size();
                // Only blob columns add their last byte, read as 0 to 255 through uint8_t, so text
                // columns add only their length as on the SQLite side.
                if (IsBlobFieldType(query.Fields(c).DataType()) && !t->empty())
                    sum += uint8_t(t->back());
            }
        }
        return sum;
    }

    uint64_t Updates(const std::vector<int>& ids) override {
        db_.StartTransaction();
        for (int id : ids) {
            // An ID that is not found is skipped, yet it is still counted in the return value, as
            // on the SQLite side.
            if (!rows_.FindKey({int64_t(id)})) continue;
            rows_.Edit();
            rows_.FieldByName("Name").SetAsString("updated " + RowName(id));
            rows_.Post();
        }
        db_.Commit();
        return ids.size();
    }

    bool LikeScan(uint64_t* sum) override {
        *sum = 0;
        TUdbQuery query;
        query.SetDataBase(&db_);
        query.SetSQL("select ID, Name from Rows where Name like '%x%'");
        query.Open();
        for (; !query.Eof(); query.Next()) *sum += ReadQueryRow(query);
        query.Close();
        return true;
    }

    uint64_t BigBlobs() override {
        for (int i = 1; i <= sizes_.Blobs; ++i) {
            blobs_.Append();
            blobs_.WriteBlob("Data", RowBlob(i, sizes_.BlobSize));
            blobs_.Post();
        }
        uint64_t sum = 0;
        // Reads back every blob, with the same checksum terms as the SQLite query.
        for (blobs_.First(); !blobs_.Eof(); blobs_.Next()) {
            sum += uint64_t(blobs_.FieldByName("ID").AsInteger());
            std::vector<uint8_t> blob = blobs_.ReadBlob("Data");
            sum += blob.size() + (blob.empty() ? 0 : blob.back());
        }
        return sum;
    }

    void Close() override {
        // Closes both tables before the database they were opened on.
        rows_.Close();
        blobs_.Close();
        db_.Close();
    }

  private:
    TSizes sizes_;
    TUdbDataBase db_;
    TUdbTable rows_;
    TUdbTable blobs_;
};

}  // namespace

std::unique_ptr<IWorkload> MakeSqliteWorkload(const TSizes& sizes, bool synchronous_off) {
    // The caller owns the returned workload. Destroying it closes the database.
    return std::make_unique<TSqliteWorkload>(sizes, synchronous_off);
}

std::unique_ptr<IWorkload> MakeEngineWorkload(const TSizes& sizes) {
    return std::make_unique<TEngineWorkload>(sizes);
}

}  // namespace pgh::bench
