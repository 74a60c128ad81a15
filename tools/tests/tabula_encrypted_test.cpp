/*
 * Builds an encrypted database directly through the engine classes, then runs tabula commands in
 * the same process through RunTabula with string streams. The master key reaches tabula only
 * through kTabulaMasterKeyVariable, so the test sets that variable to nothing, to a wrong key and
 * to the right key, checking check, info, a query and rebuild. Finally it reopens the rebuilt file
 * with the engine to see that encryption, the table's level and the records survived.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "engine/components/udb_database.h"
#include "engine/components/udb_table.h"
#include "platform/testing/test_env.h"
#include "tools/tabula/tabula_commands.h"

namespace pgh {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

// The same key creates the database and is later handed to tabula through the environment.
constexpr const char* kKey = "tabula key";

struct TRun {
    int status;
    std::string out, err;
};

// Runs tabula in-process with empty input and captures its output and error text.
TRun Tabula(const std::vector<std::string>& args) {
    std::istringstream in;
    std::ostringstream out, err;
    int status = RunTabula(args, {in, out, err, false});
    return {status, out.str(), err.str()};
}

// An encrypted database with a strongly enciphered table of records with blobs, some deleted
// so that the stores have empty-block chains.
void FillEncrypted(const std::string& path) {
    // Encryption and the master key are set before CreateDatabase and Open.
    TUdbDataBase db;
    db.SetDataBaseName(path);
    db.SetUseEncryption(true);
    db.SetMasterKey(kKey);
    db.CreateDatabase();
    db.Open();
    // One table for each level, named Strong and Weak, with the same fields, indexes and records.
    for (TEncryptionLevel level : {TEncryptionLevel::encStrong, TEncryptionLevel::encWeak}) {
        TUdbTable table;
        table.SetDataBase(&db);
        table.SetTableName(level == TEncryptionLevel::encStrong ? "Strong" : "Weak");
        table.EncryptionLevel = level;
        table.FieldDefs = {{"ID", TFieldType::ftAutoInc, 0, true},
                           {"Title", TFieldType::ftString, 40},
                           {"Body", TFieldType::ftBlob}};
        table.IndexDefs = {{"ID", "ID", ixPrimary | ixUnique}, {"Title", "Title", 0}};
        table.CreateTable();
        table.Open();
        // Record i has title "note i" and a blob of 700 + i bytes all equal to i, so record 5
        // holds 705 bytes of 0x05.
        for (int i = 0; i < 60; ++i) {
            table.Append();
            table.FieldByName("Title").SetAsString("note " + std::to_string(i));
            table.WriteBlob("Body", std::vector<uint8_t>(700 + i, uint8_t(i)));
            table.Post();
        }
        // Deleting the first record twenty times leaves 40 of the 60, the count that info and
        // COUNT(*) check below.
        for (int i = 0; i < 20; ++i) {
            table.First();
            table.Delete();
        }
        table.Close();
    }
}

TEST(TabulaEncryptedTest, CheckInfoAndQueriesReadAnEncryptedDatabaseWithItsKey) {
    TempDir dir;
    const std::string path = dir.file("secret.udb");
    FillEncrypted(path);
    {
        // With no key in the variable, check fails with status 1 and the engine's message on
        // standard output.
        ScopedEnv no_key(kTabulaMasterKeyVariable, nullptr);
        TRun run = Tabula({"check", path});
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.out.find("Invalid password/username given"), std::string::npos) << run.out;
    }
    {
        ScopedEnv wrong(kTabulaMasterKeyVariable, "a wrong key");
        TRun run = Tabula({"check", path});
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.out.find("The MasterKey is incorrect"), std::string::npos) << run.out;
    }
    ScopedEnv key(kTabulaMasterKeyVariable, kKey);
    TRun check = Tabula({"check", path});
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    EXPECT_EQ(check.out, "ok\n");

    TRun info = Tabula({"info", path});
    EXPECT_EQ(info.status, 0);
    EXPECT_NE(info.out.find("Security mode\t1"), std::string::npos);
    EXPECT_NE(info.out.find("Strong\t40 records"), std::string::npos) << info.out;

    TRun query = Tabula({path, "-c", "SELECT COUNT(*) FROM Weak"});
    EXPECT_EQ(query.status, 0) << query.err;
    EXPECT_NE(query.out.find("40"), std::string::npos) << query.out;

    // A rebuilt encrypted database keeps its key, its enciphered tables and its records.
    TRun rebuild = Tabula({"rebuild", path});
    EXPECT_EQ(rebuild.status, 0) << rebuild.err;
    EXPECT_EQ(Tabula({"check", path}).out, "ok\n");
    // "note 30" is a title still in the tables, so not finding it in the raw file shows the
    // rebuilt records are still enciphered.
    EXPECT_EQ(testing::ReadFile(path).find("note 30"), std::string::npos);
    TUdbDataBase db;
    db.SetDataBaseName(path);
    // UseEncryption is never set here, so the true value checked below is read from the rebuilt
    // file.
    db.SetMasterKey(kKey);
    db.Open();
    EXPECT_TRUE(db.UseEncryption());
    TUdbTable table;
    table.SetDataBase(&db);
    table.SetTableName("Strong");
    table.Open();
    EXPECT_EQ(table.RecordCount(), 40u);
    EXPECT_EQ(table.Def().EncryptionLevel, TEncryptionLevel::encStrong);
}

}  // namespace
}  // namespace pgh
