/*
 * Creates a fresh database file before each test and gives helpers to define the sample table and
 * append rows to it. SetUp makes the file, Connect opens a new connection to it, and AddArticle
 * works through a cursor over the table that CreateArticles defined.
 */
#pragma once
// A database file in a temporary folder with one sample table, for the record and maintenance
// tests.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/connection/database_connection.h"
#include "engine/connection/database_maintenance.h"
#include "engine/records/table_cursor.h"
#include "engine/tests/storage_fixtures.h"
#include "platform/testing/test_env.h"

namespace pgh::testing {

// Articles: ID auto-increment (primary), Name unique without regard to case, Size integer,
// Body blob.
inline TTableDef CreateArticles(TDatabaseConnection& db, const TTableOptions& options = {}) {
    return db.CreateTable("Articles",
                          {{"ID", TFieldType::ftAutoInc, 0, true},
                           {"Name", TFieldType::ftString, 40},
                           {"Size", TFieldType::ftInteger},
                           {"Body", TFieldType::ftBlob}},
                          {{"ixID", "ID", ixPrimary | ixUnique},
                           {"ixName", "Name", ixUnique | ixCaseInsensitive},
                           {"ixSize", "Size", 0}},
                          options);
}

// ID is never set here, so the auto-increment field numbers the row. The address is read after
// Post, so it names the record as stored.
inline uint32_t AddArticle(TTableCursor& cursor, const std::string& name, int size = 0,
                           const std::string& body = {}) {
    cursor.Append();
    cursor.SetFieldValue("Name", name);
    // The cast to int64_t picks the 64-bit integer value for the Integer field, the same type
    // ReadNames reads back.
    cursor.SetFieldValue("Size", int64_t(size));
    // An empty body leaves Body unset, so the row reads back with a null blob rather than an empty
    // one.
    if (!body.empty()) cursor.SetBlobValue("Body", std::vector<uint8_t>(body.begin(), body.end()));
    cursor.Post();
    return cursor.RecordAddress();
}

class DatabaseTest : public ::testing::Test {
  protected:
    // The file is created before any test body runs, so every Connect call finds an existing
    // database at path_.
    void SetUp() override {
        path_ = dir_.file("Library.pgl");
        CreateDatabase(path_);
    }
    // Each call returns a separate connection that the caller owns. Exclusive is passed straight
    // to Connect.
    std::unique_ptr<TDatabaseConnection> Connect(bool exclusive = false) {
        auto db = std::make_unique<TDatabaseConnection>(path_);
        db->Connect(exclusive);
        return db;
    }
    TempDir dir_;
    std::string path_;
};

}  // namespace pgh::testing
