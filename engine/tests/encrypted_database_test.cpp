/*
 * Tests encrypted databases through TUdbDataBase and TUdbTable. The fixture creates one encrypted
 * file with one table per encryption level, each holding a record whose text and blob are easy to
 * search for in the raw bytes. The tests then check that enciphered data and the master tables do
 * not show in the file while the plain table does. They also check how a wrong, missing or
 * supplied master key, a damaged security header and changes to the encryption settings are
 * handled. The last test checks that enciphered tables cannot be created in a database without
 * encryption.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/components/database_check.h"
#include "engine/components/udb_database.h"
#include "engine/components/udb_table.h"
#include "engine/connection/database_connection.h"
#include "engine/crypto/page_cipher.h"
#include "engine/errors/db_logger.h"
#include "engine/errors/udb_error.h"
#include "engine/tests/storage_fixtures.h"
#include "platform/testing/test_env.h"

namespace pgh {
namespace {

using testing::ErrorCodeOf;
using testing::TempDir;

// The master key every test uses; the wrong-key test also checks that it never reaches the engine
// log.
constexpr const char* kKey = "correct horse";

// A database created encrypted with one table per encryption level; each holds one record whose
// text and blob are easy to find in the raw file.
class EncryptedDatabaseTest : public ::testing::Test {
  protected:
    // Each table's record is written and the table closed before the next, and the database is
    // closed at the end, so every test starts from a closed file.
    void SetUp() override {
        path_ = dir_.file("Secret.udb");
        TUdbDataBase db;
        db.SetDataBaseName(path_);
        db.SetUseEncryption(true);
        db.SetMasterKey(kKey);
        db.CreateDatabase();
        db.Open();
        for (auto [name, level] : {std::pair{"Strong", TEncryptionLevel::encStrong},
                                   std::pair{"Weak", TEncryptionLevel::encWeak},
                                   std::pair{"Plain", TEncryptionLevel::encNone}}) {
            TUdbTable table;
            // Declare sets only the structure; the encryption level is set afterwards, per table,
            // before CreateTable.
            Declare(table, db, name);
            table.EncryptionLevel = level;
            table.CreateTable();
            table.Open();
            table.Append();
            table.FieldByName("Name").SetAsString(std::string("NEEDLE-") + name + "-1234");
            table.WriteBlob("Body", Bytes(std::string("BLOBNEEDLE-") + name));
            table.Post();
            table.Close();
        }
        db.Close();
    }

    // An autoinc primary key, a 30-character name with its own index, and a blob, so both record
    // text and blob pages carry the searchable markers.
    static void Declare(TUdbTable& table, TUdbDataBase& db, const std::string& name) {
        table.SetDataBase(&db);
        table.SetTableName(name);
        table.FieldDefs = {{"ID", TFieldType::ftAutoInc, 0, true},
                           {"Name", TFieldType::ftString, 30},
                           {"Body", TFieldType::ftBlob}};
        table.IndexDefs = {{"ID", "ID", ixPrimary | ixUnique}, {"Name", "Name", 0}};
    }
    static std::vector<uint8_t> Bytes(const std::string& text) {
        return std::vector<uint8_t>(text.begin(), text.end());
    }
    // Reads the first record's name and checks the blob on the way, so every call also proves the
    // blob was deciphered.
    std::string ReadName(TUdbDataBase& db, const std::string& table_name) {
        TUdbTable table;
        table.SetDataBase(&db);
        table.SetTableName(table_name);
        table.Open();
        table.First();
        std::vector<uint8_t> body = table.ReadBlob("Body");
        std::string name = table.FieldByName("Name").AsString();
        EXPECT_EQ(std::string(body.begin(), body.end()), "BLOBNEEDLE-" + table_name);
        table.Close();
        return name;
    }

    TempDir dir_;
    std::string path_;
};

TEST_F(EncryptedDatabaseTest, EncipheredTablesAreUnreadableOnDiskAndReadBackThroughTheEngine) {
    const std::string raw = testing::ReadFile(path_);
    // The enciphered names must not appear anywhere in the file, while the plain checks below show
    // the search itself would have found them.
    EXPECT_EQ(raw.find("NEEDLE-Strong"), std::string::npos);
    EXPECT_EQ(raw.find("NEEDLE-Weak"), std::string::npos);
    // The master tables are enciphered too: no definition text shows.
    EXPECT_EQ(raw.find("TTableDef"), std::string::npos);
    EXPECT_EQ(raw.find("$SYSTBL_OBJECTIDREF"), std::string::npos);
    // A plain table of the same file stays plain (the search itself works).
    EXPECT_NE(raw.find("NEEDLE-Plain-1234"), std::string::npos);
    EXPECT_NE(raw.find("BLOBNEEDLE-Plain"), std::string::npos);

    TUdbDataBase db;
    db.SetDataBaseName(path_);
    db.SetMasterKey(kKey);
    db.Open();
    // Opening with only the key shows the file's own settings: encryption on, security not
    // enforced.
    EXPECT_TRUE(db.UseEncryption());
    EXPECT_FALSE(db.EnforceSecurity());
    EXPECT_EQ(ReadName(db, "Strong"), "NEEDLE-Strong-1234");
    EXPECT_EQ(ReadName(db, "Weak"), "NEEDLE-Weak-1234");
    EXPECT_EQ(ReadName(db, "Plain"), "NEEDLE-Plain-1234");
    const TTableDef strong = *db.Connection().FindTableDef("Strong");
    EXPECT_EQ(strong.EncryptionLevel, TEncryptionLevel::encStrong);
    // An enciphered table's stored alternative name is the scrambled name, while a plain table
    // keeps its own name.
    EXPECT_EQ(strong.AltName, ScrambleTableName("Strong"));
    EXPECT_EQ(db.Connection().FindTableDef("Plain")->AltName, "Plain");
    db.Close();

    TConnectLogin login;
    login.MasterKey = kKey;
    // The file check, given the key, reports no problems.
    EXPECT_EQ(CheckDatabaseFile(path_, login), std::vector<std::string>{});
}

TEST_F(EncryptedDatabaseTest, AWrongMasterKeyLeavesTheDatabaseDisconnectedAndTheKeyCleared) {
    TDBLogger::Instance().Clear();
    TUdbDataBase db;
    db.SetDataBaseName(path_);
    db.SetMasterKey("not the key");
    std::string detail;
    // After a wrong key the stored key is cleared and the database stays disconnected, so a retry
    // must supply a key again.
    EXPECT_EQ(ErrorCodeOf([&] { db.Open(); }, &detail), 8451);
    EXPECT_EQ(detail, "The MasterKey is incorrect");
    EXPECT_EQ(db.MasterKey(), "");
    EXPECT_FALSE(db.Connected());
    // Neither key reached the engine log.
    for (const std::string& line : TDBLogger::Instance().Lines()) {
        EXPECT_EQ(line.find("not the key"), std::string::npos) << line;
        EXPECT_EQ(line.find(kKey), std::string::npos) << line;
    }

    // Without a key and with nobody to ask (no BeforeLogin, no GUI): cancelled.
    EXPECT_EQ(ErrorCodeOf([&] { db.Open(); }), 10015);
    EXPECT_FALSE(db.Connected());

    // A damaged security header is told apart from a wrong key.
    std::string bytes = testing::ReadFile(path_);
    // Damaging the security header at 768 gives the same code as a wrong key but a different
    // detail text, and still clears the key.
    bytes[768 + 20] ^= 0x55;
    testing::WriteFile(path_, bytes);
    db.SetMasterKey(kKey);
    EXPECT_EQ(ErrorCodeOf([&] { db.Open(); }, &detail), 8451);
    EXPECT_EQ(detail, "The Security Header CRC is incorrect");
    EXPECT_EQ(db.MasterKey(), "");
}

TEST_F(EncryptedDatabaseTest, BeforeLoginSuppliesTheMasterKey) {
    TUdbDataBase db;
    db.SetDataBaseName(path_);
    int calls = 0;
    db.BeforeLogin = [&](TUdbDataBase& asked, std::string& user, std::string& password,
                         std::string& key) {
        ++calls;
        EXPECT_EQ(&asked, &db);
        // The callback is called with empty user, password and key, and the key it sets is used
        // for the open and kept afterwards.
        EXPECT_EQ(key, "");
        EXPECT_EQ(user, "");
        EXPECT_EQ(password, "");
        key = kKey;
    };
    db.Open();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(db.MasterKey(), kKey);
    EXPECT_EQ(ReadName(db, "Strong"), "NEEDLE-Strong-1234");
    db.Close();
    // With the key known nothing is asked.
    db.Open();
    EXPECT_EQ(calls, 1);
}

TEST_F(EncryptedDatabaseTest, EncryptionSettingsAreCheckedAndFixedWhileConnected) {
    TUdbDataBase db;
    struct Case {
        std::string key;
        int code;
    };
    // Keys of 3 and 101 characters are refused; 4, 100 and the empty key are accepted, so the
    // empty key leaves db without a key.
    for (const Case& c : {Case{"abc", 9602}, Case{std::string(101, 'k'), 9602}, Case{"abcd", 0},
                          Case{std::string(100, 'k'), 0}, Case{"", 0}}) {
        std::string detail;
        EXPECT_EQ(ErrorCodeOf([&] { db.SetMasterKey(c.key); }, &detail), c.code) << c.key.size();
        if (c.code) {
            EXPECT_EQ(detail, "MasterKey is not a valid value (min. length 4, max. length 100)");
        }
    }
    // Enforcing security switches encryption on, and encryption cannot be switched off until
    // enforcement is switched off again.
    db.SetEnforceSecurity(true);
    EXPECT_TRUE(db.UseEncryption());
    std::string detail;
    EXPECT_EQ(ErrorCodeOf([&] { db.SetUseEncryption(false); }, &detail), 10766);
    EXPECT_EQ(detail, "This operation can not be performed on this database/table");
    db.SetEnforceSecurity(false);
    db.SetUseEncryption(false);

    // An encrypted database needs a key of at least four characters.
    db.SetDataBaseName(dir_.file("New.udb"));
    db.SetUseEncryption(true);
    // The key left empty by the loop above makes creating an encrypted database fail with the same
    // code as a cancelled login.
    EXPECT_EQ(ErrorCodeOf([&] { db.CreateDatabase(); }), 10015);

    db.SetDataBaseName(path_);
    db.SetMasterKey(kKey);
    db.Open();
    // While connected, none of the key, encryption, enforcement or owner settings can be changed;
    // each fails the same way.
    for (auto set : std::vector<std::function<void()>>{
             [&] { db.SetMasterKey("other key"); }, [&] { db.SetUseEncryption(false); },
             [&] { db.SetEnforceSecurity(true); }, [&] { db.SetDBOwner("someone"); }})
        EXPECT_EQ(ErrorCodeOf(set), 10120);

    // Enciphered in-memory tables do not exist.
    TUdbTable memory;
    Declare(memory, db, "Scratch");
    memory.Memory = true;
    memory.EncryptionLevel = TEncryptionLevel::encWeak;
    // An in-memory table cannot be enciphered even in an encrypted database.
    EXPECT_EQ(ErrorCodeOf([&] { memory.CreateTable(); }), 10880);
}

TEST(PlainDatabaseTest, EncipheredTablesNeedAnEncryptedDatabase) {
    TempDir dir;
    TUdbDataBase db;
    db.SetDataBaseName(dir.file("Plain.udb"));
    db.CreateDatabase();
    db.Open();
    EXPECT_FALSE(db.UseEncryption());
    TUdbTable table;
    table.SetDataBase(&db);
    table.SetTableName("T");
    table.FieldDefs = {{"Name", TFieldType::ftString, 10}};
    for (TEncryptionLevel level : {TEncryptionLevel::encWeak, TEncryptionLevel::encStrong}) {
        table.EncryptionLevel = level;
        std::string detail;
        // Both enciphered levels are refused in a database without encryption, and the loop leaves
        // no table behind.
        EXPECT_EQ(ErrorCodeOf([&] { table.CreateTable(); }, &detail), 10766);
        EXPECT_EQ(detail, "This database does not use/support encryption");
    }
    EXPECT_TRUE(db.GetTableNames().empty());
}

}  // namespace
}  // namespace pgh
