/*
 * Drives the record manager through table cursors on file and in-memory tables. It covers
 * auto-increment and logical-number counters, case-insensitive unique keys, record locks and
 * change detection between two connections, blob storage, and two opens sharing one table's trees.
 * Failures are injected in two ways: by swapping a table's indexes for TFailingIndexes, which
 * throws once the record is stored, or by wrapping file I/O in testing::TFailingFileIO. The tests
 * then check that the file, counters and blob blocks are unchanged and that the table keeps
 * working.
 */
#include <gtest/gtest.h>

#include "engine/storage/disk_mgr.h"
#include "engine/storage/table_header.h"
#include "engine/tests/records_fixture.h"

namespace pgh {
namespace {

using testing::AddArticle;
using testing::CreateArticles;
using testing::ErrorCodeOf;

class RecordMgrTest : public testing::DatabaseTest {};

// IDs in the cursor's current index order.
std::vector<int64_t> Ids(TTableCursor& cursor) {
    std::vector<int64_t> ids;
    for (bool ok = cursor.First(); ok; ok = cursor.Next())
        ids.push_back(std::get<int64_t>(cursor.FieldValue("ID")));
    return ids;
}

TEST_F(RecordMgrTest, AutoIncrementIsAssignedByTheEngineAndSurvivesEmptying) {
    auto db = Connect();
    CreateArticles(*db);
    TTableCursor cursor(db->OpenTable("Articles"));
    AddArticle(cursor, "first");
    EXPECT_EQ(cursor.FieldValue("ID"), TFieldValue(int64_t(1)));
    cursor.Append();
    // ID 50 is set by hand, yet the engine replaces it with the next counter value, 2.
    cursor.SetFieldValue("ID", int64_t(50));
    cursor.SetFieldValue("Name", std::string("second"));
    cursor.Post();
    EXPECT_EQ(cursor.FieldValue("ID"), TFieldValue(int64_t(2)));
    EXPECT_EQ(cursor.Table().NextAutoIncValue(), 3u);

    // EmptyTable resets the record count and logical number to 0 but keeps the auto-increment
    // counter. So the next ID is 3 while its logical number restarts at 1.
    cursor.EmptyTable();
    EXPECT_EQ(cursor.RecordCount(), 0u);
    EXPECT_EQ(cursor.Table().LogicalRecordNo(), 0u);
    AddArticle(cursor, "third");
    EXPECT_EQ(cursor.FieldValue("ID"), TFieldValue(int64_t(3)));
    EXPECT_EQ(RecordLogicalNo(cursor.Buffer()), 1u);

    // The counters are in the table header, so a new connection sees them.
    cursor.Table().Close();
    db->Disconnect();
    db = Connect();
    TTableCursor again(db->OpenTable("Articles"));
    EXPECT_EQ(Ids(again), (std::vector<int64_t>{3}));
    // After reopening, only the record with ID 3 is left, and the counter has moved on to 4.
    EXPECT_EQ(again.Table().NextAutoIncValue(), 4u);
}

TEST_F(RecordMgrTest, KeyViolationIsFoundBeforeAnythingIsWritten) {
    auto db = Connect();
    CreateArticles(*db);
    TTableCursor cursor(db->OpenTable("Articles"));
    AddArticle(cursor, "Same", 1, std::string(2000, 'b'));
    const uint32_t blocks_before = uint32_t(cursor.Table().Records().ListBlocks().size());
    std::string detail;
    // "SAME" clashes with "Same", so ixName ignores case. The refused row carries a 3000-byte
    // body, yet the block list below must be unchanged.
    EXPECT_EQ(ErrorCodeOf([&] { AddArticle(cursor, "SAME", 2, std::string(3000, 'c')); }, &detail),
              9729);
    EXPECT_EQ(detail, "Index ixName");
    EXPECT_EQ(cursor.State(), TTableCursor::TState::Insert) << "the failed post stays editable";
    cursor.Cancel();
    EXPECT_EQ(cursor.RecordCount(), 1u);
    // Neither the logical number nor the auto-increment counter moved for the refused row.
    EXPECT_EQ(cursor.Table().LogicalRecordNo(), 1u);
    EXPECT_EQ(cursor.Table().NextAutoIncValue(), 2u);
    EXPECT_EQ(cursor.Table().Records().ListBlocks().size(), blocks_before);

    // An update onto another record's key is refused too, and onto its own key is not.
    AddArticle(cursor, "Other", 3);
    cursor.Edit();
    cursor.SetFieldValue("Name", std::string("same"));
    EXPECT_EQ(ErrorCodeOf([&] { cursor.Post(); }, &detail), 9729);
    cursor.SetFieldValue("Name", std::string("OTHER"));
    // "OTHER" differs from the record's own key only in case, so it counts as its own key and is
    // accepted.
    EXPECT_EQ(ErrorCodeOf([&] { cursor.Post(); }), 0);
}

TEST_F(RecordMgrTest, ChangesByAnotherConnectionAreDetected) {
    auto a = Connect();
    CreateArticles(*a);
    TTableCursor mine(a->OpenTable("Articles"));
    AddArticle(mine, "shared", 1);
    AddArticle(mine, "gone", 2);
    // mine reads the first record here; its later Post is judged against this read.
    ASSERT_TRUE(mine.First());  // the record as read now

    auto b = Connect();
    TTableCursor theirs(b->OpenTable("Articles"));
    ASSERT_TRUE(theirs.First());
    theirs.Edit();
    // While they edit, the record lock keeps this connection off the record.
    a->Disk().SetLockRetryCount(2);
    a->Disk().SetLockRetryInterval(10);
    EXPECT_EQ(ErrorCodeOf([&] { mine.Edit(); }), 10249);
    theirs.SetFieldValue("Size", int64_t(99));
    theirs.Post();

    // The lock is released after their Post, so Edit succeeds. Post then finds the record changed
    // since mine read it and is refused with 8708.
    mine.Edit();
    mine.SetFieldValue("Size", int64_t(5));
    EXPECT_EQ(ErrorCodeOf([&] { mine.Post(); }), 8708);
    mine.Cancel();
    // Cancel shows their 99 instead of the 1 read before.
    EXPECT_EQ(mine.FieldValue("Size"), TFieldValue(int64_t(99)));

    // A delete of a record another connection already deleted deletes nothing and is no error.
    ASSERT_TRUE(mine.Last());
    ASSERT_TRUE(theirs.Last());
    ASSERT_TRUE(theirs.Delete());
    // It returns false instead of raising; of the two records only the one they left remains.
    EXPECT_FALSE(mine.Delete());
    EXPECT_EQ(mine.RecordCount(), 1u);
}

TEST_F(RecordMgrTest, BlobsFollowTheirRecord) {
    auto db = Connect();
    CreateArticles(*db, {false, 512, true});
    TTableCursor cursor(db->OpenTable("Articles"));
    std::string body(5000, 'x');
    AddArticle(cursor, "a", 1, body);
    const TInternalFieldDef& field = *cursor.Def().FindField("Body");
    TBlobRef ref = GetBlobRef(cursor.Buffer(), field);
    // The 5000-byte body's reference holds its length and a zlib compression mode.
    EXPECT_EQ(ref.Length, 5000u);
    EXPECT_EQ(ref.Mode, TCompressionMode::dcUdbZLib);
    EXPECT_EQ(cursor.FieldValue("Body"), TFieldValue(body));

    cursor.Edit();
    // An empty value clears the whole reference, leaving the field null.
    cursor.SetBlobValue("Body", {});
    cursor.Post();
    EXPECT_TRUE(IsNull(cursor.FieldValue("Body")));
    EXPECT_EQ(GetBlobRef(cursor.Buffer(), field), TBlobRef{});

    std::vector<uint32_t> blob_blocks;
    // Listed while no record holds a blob. A 600-byte body is then written, freed by the delete
    // and written again, and the count must stay the same.
    cursor.Table().BlobStore().ListBlocks(blob_blocks);
    cursor.Edit();
    cursor.SetFieldValue("Body", std::string(600, 'y'));
    cursor.Post();
    ASSERT_TRUE(cursor.Delete());
    // The freed blocks are reused before the store grows.
    AddArticle(cursor, "b", 2, std::string(600, 'z'));
    std::vector<uint32_t> after;
    cursor.Table().BlobStore().ListBlocks(after);
    EXPECT_EQ(after.size(), blob_blocks.size());
}

// Wraps the indexes of a table and fails the key insert after the record was stored.
class TFailingIndexes : public ITableIndexes {
  public:
    explicit TFailingIndexes(std::unique_ptr<ITableIndexes> inner) : inner_(std::move(inner)) {}
    // Key checks pass through, so the duplicate check succeeds and the failure comes only after
    // the record was written.
    std::string FindKeyViolation(std::span<const uint8_t> r, uint32_t a) override {
        return inner_->FindKeyViolation(r, a);
    }
    // Every key insert fails, so each new record fails after it has been stored.
    void InsertKeys(std::span<const uint8_t>, uint32_t) override {
        RaiseUdbError(8581, "Failed to add key to Index ixName");
    }
    void DeleteKeys(std::span<const uint8_t> r, uint32_t a) override { inner_->DeleteKeys(r, a); }
    // Key updates fail the same way, so an edit fails after its new data was stored.
    void UpdateKeys(std::span<const uint8_t> o, std::span<const uint8_t> n, uint32_t a) override {
        RaiseUdbError(8581, "Key not found in Index - ixName");
        inner_->UpdateKeys(o, n, a);
    }
    std::string FindMissingKey(std::span<const uint8_t> r, uint32_t a) override {
        return inner_->FindMissingKey(r, a);
    }
    void CreateIndexes() override { inner_->CreateIndexes(); }
    void Reload() override { inner_->Reload(); }
    std::vector<uint32_t> OrderedAddresses(std::string_view name) override {
        return inner_->OrderedAddresses(name);
    }
    // Hands back the wrapped indexes so a test can put them back on the table.
    std::unique_ptr<ITableIndexes> TakeInner() { return std::move(inner_); }

  private:
    std::unique_ptr<ITableIndexes> inner_;
};

TEST_F(RecordMgrTest, AFailureAfterTheRecordWasStoredLeavesNoTrace) {
    auto db = Connect();
    CreateArticles(*db);
    TTableCursor cursor(db->OpenTable("Articles"));
    AddArticle(cursor, "kept", 1, "old body");
    // Snapshot after the good record; both failed changes below must leave the file identical to
    // it.
    const std::string before = testing::ReadFile(path_);

    cursor.Table().SetIndexes(std::make_unique<TFailingIndexes>(cursor.Table().TakeIndexes()));
    // The new record carries a 3000-byte body, so a blob is written before the failure.
    EXPECT_EQ(ErrorCodeOf([&] { AddArticle(cursor, "lost", 2, std::string(3000, 'q')); }), 8581);
    cursor.Cancel();
    ASSERT_TRUE(cursor.First());
    cursor.Edit();
    cursor.SetFieldValue("Name", std::string("renamed"));
    // The edit changes a field and the blob together, so both must be undone.
    cursor.SetBlobValue("Body", std::vector<uint8_t>(4000, 'r'));
    EXPECT_EQ(ErrorCodeOf([&] { cursor.Post(); }), 8581);
    cursor.Cancel();

    // Nothing of either change reached the file: no record without its keys, no orphan blob,
    // no counter moved.
    EXPECT_EQ(testing::ReadFile(path_), before);
    cursor.Table().Close();
    db->Disconnect();
    db = Connect();
    TTableCursor again(db->OpenTable("Articles"));
    ASSERT_TRUE(again.First());
    EXPECT_EQ(again.FieldValue("Name"), TFieldValue(std::string("kept")));
    EXPECT_EQ(again.FieldValue("Body"), TFieldValue(std::string("old body")));
    EXPECT_FALSE(again.Next());
    // The failed insert took no ID: "kept" has 1 and the counter stays at 2.
    EXPECT_EQ(again.Table().NextAutoIncValue(), 2u);
}

TEST_F(RecordMgrTest, InMemoryTablesWorkTheSameWay) {
    TDatabaseConnection db("memory");
    db.Connect();
    CreateArticles(db);
    TTableCursor cursor(db.OpenTable("Articles"));
    AddArticle(cursor, "b", 2, std::string(1000, 'b'));
    AddArticle(cursor, "a", 1);
    // "A" clashes with "a" just as on a file table.
    EXPECT_EQ(ErrorCodeOf([&] { AddArticle(cursor, "A"); }), 9729);
    cursor.Cancel();
    cursor.SetIndexName("ixName");
    ASSERT_TRUE(cursor.First());
    // By name, "a" (ID 2, added second) comes before "b" (ID 1).
    EXPECT_EQ(cursor.FieldValue("ID"), TFieldValue(int64_t(2)));
    ASSERT_TRUE(cursor.Next());
    EXPECT_EQ(cursor.FieldValue("Body"), TFieldValue(std::string(1000, 'b')));
    // A second open of the table shares its records and trees.
    TTableCursor second(db.OpenTable("Articles"));
    EXPECT_EQ(second.RecordCount(), 2u);
    EXPECT_EQ(ErrorCodeOf([&] { AddArticle(second, "B"); }), 9729);
    second.Cancel();
    // A delete through the first open is seen by the second at once.
    EXPECT_TRUE(cursor.Delete());
    EXPECT_EQ(second.RecordCount(), 1u);
}

}  // namespace
}  // namespace pgh

namespace pgh {
namespace {

TEST_F(RecordMgrTest, TwoOpensOfOneTableSeeEachOthersTreeChanges) {
    auto db = testing::DatabaseTest::Connect();
    CreateArticles(*db);
    TTableCursor early(db->OpenTable("Articles"));
    AddArticle(early, "seed");
    ASSERT_TRUE(early.First());  // the trees as they are before the splits below
    TTableCursor other(db->OpenTable("Articles"));
    // Three hundred inserts through a second open change the trees under early's saved position.
    for (int i = 0; i < 300; ++i) AddArticle(other, "name " + std::to_string(1000 + i), i);
    AddArticle(early, "late");
    early.SetIndexName("ixName");
    std::vector<std::string> names;
    for (bool ok = early.First(); ok; ok = early.Next())
        names.push_back(std::get<std::string>(early.FieldValue("Name")));
    // seed, the 300 names and late: 302 names.
    EXPECT_EQ(names.size(), 302u);
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    // "LATE" clashes with the row added through early, so other sees early's change as well.
    EXPECT_EQ(ErrorCodeOf([&] { AddArticle(other, "LATE"); }), 9729);
    other.Cancel();
}

}  // namespace
}  // namespace pgh

namespace pgh {
namespace {

TEST_F(RecordMgrTest, AFailingFileWriteLeavesTheTableAsItWas) {
    // Shared with the wrapper through a pointer: at -1 the setup writes go through, and it is set
    // to 0 only around the insert that must fail.
    int writes_left = -1;
    TDatabaseConnection db(path_);
    db.SetIOWrapper([&](std::unique_ptr<IUdbFileIO> inner) -> std::unique_ptr<IUdbFileIO> {
        return std::make_unique<testing::TFailingFileIO>(std::move(inner), &writes_left);
    });
    db.Connect();
    CreateArticles(db);
    TTableCursor cursor(db.OpenTable("Articles"));
    AddArticle(cursor, "before", 1, std::string(2000, 'b'));
    const std::string before = testing::ReadFile(path_);

    writes_left = 0;
    EXPECT_NE(ErrorCodeOf([&] { AddArticle(cursor, "during", 2, std::string(3000, 'd')); }), 0);
    cursor.Cancel();
    // The failed insert, with its 3000-byte body, left the file byte for byte as before.
    EXPECT_EQ(testing::ReadFile(path_), before);
    writes_left = -1;

    // The connection goes on from the file as it is.
    AddArticle(cursor, "after", 3);
    std::vector<std::string> names;
    cursor.SetIndexName("ixName");
    for (bool ok = cursor.First(); ok; ok = cursor.Next())
        names.push_back(std::get<std::string>(cursor.FieldValue("Name")));
    // "during" is absent, and "after" sorts before "before".
    EXPECT_EQ(names, (std::vector<std::string>{"after", "before"}));
    // "before" has ID 1 and "after" ID 2; the failed insert took none, so the counter is at 3.
    EXPECT_EQ(cursor.Table().NextAutoIncValue(), 3u);
}

}  // namespace
}  // namespace pgh

namespace pgh {
namespace {

uint32_t LiveRecords(TOpenTable& table) {
    uint32_t live = 0;
    TRecordBuffer record;
    // ReadRecord's bool adds 1 for each block that holds a live record and nothing for the others.
    for (uint32_t address : table.Records().ListBlocks()) live += table.ReadRecord(address, record);
    return live;
}

TEST_F(RecordMgrTest, WithoutATransactionOfItsOwnAChangeTakesItsStepsBack) {
    struct Setup {
        const char* what;
        std::string path;
        bool caller_transaction;
    };
    // The same failing insert and update run twice: on an in-memory table, and inside a
    // transaction the caller opened on a file database.
    for (const Setup& setup : {Setup{"in-memory table", "MEMORY", false},
                               Setup{"caller's transaction", dir_.file("Other.pgl"), true}}) {
        SCOPED_TRACE(setup.what);
        // Only the file case needs a database created first.
        if (setup.path != "MEMORY") CreateDatabase(setup.path);
        TDatabaseConnection db(setup.path);
        db.Connect();
        CreateArticles(db);
        TTableCursor cursor(db.OpenTable("Articles"));
        AddArticle(cursor, "kept", 1, "old body");
        std::vector<uint32_t> blob_blocks;
        // Blob blocks before the failures; they are compared only in the in-memory case.
        cursor.Table().BlobStore().ListBlocks(blob_blocks);

        if (setup.caller_transaction) db.StartTransaction();
        auto failing = std::make_unique<TFailingIndexes>(cursor.Table().TakeIndexes());
        TFailingIndexes* wrapper = failing.get();
        cursor.Table().SetIndexes(std::move(failing));
        EXPECT_EQ(ErrorCodeOf([&] { AddArticle(cursor, "lost", 2, std::string(3000, 'q')); }),
                  8581);
        cursor.Cancel();
        ASSERT_TRUE(cursor.First());
        cursor.Edit();
        cursor.SetFieldValue("Name", std::string("renamed"));
        cursor.SetBlobValue("Body", std::vector<uint8_t>(4000, 'r'));
        EXPECT_EQ(ErrorCodeOf([&] { cursor.Post(); }), 8581);
        cursor.Cancel();
        // The real indexes go back before Commit and the checks below.
        cursor.Table().SetIndexes(wrapper->TakeInner());
        if (setup.caller_transaction) db.Commit();

        // Exactly one block holds a live record: the failed insert left none behind.
        EXPECT_EQ(LiveRecords(cursor.Table()), 1u);
        ASSERT_TRUE(cursor.First());
        EXPECT_EQ(cursor.FieldValue("Name"), TFieldValue(std::string("kept")));
        EXPECT_EQ(cursor.FieldValue("Body"), TFieldValue(std::string("old body")));
        std::vector<uint32_t> after;
        cursor.Table().BlobStore().ListBlocks(after);
        if (setup.path == "MEMORY") EXPECT_EQ(after, blob_blocks) << "no orphan blob chain";
        // The table goes on normally.
        AddArticle(cursor, "next", 3, "new body");
        // The kept record plus "next".
        EXPECT_EQ(cursor.RecordCount(), 2u);
    }
}

}  // namespace
}  // namespace pgh
