/*
 * Tests the dataset event handlers and the finer features of datasets on a file database whose
 * People table is opened on its unique Name index. The fixture mirrors the components test, but
 * because Name is unique a duplicate name fails on post, and opening on Name makes traversal
 * follow the names. Column walks any dataset from First to Eof and collects one field as text. The
 * tests cover the order in which events fire, calculated fields, error handlers that fail, abort
 * or retry, blob streams, filter options, range ends set field by field, rollback across several
 * datasets, and where field and index definitions come from.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/components/database_check.h"
#include "engine/components/udb_blob_stream.h"
#include "engine/components/udb_database.h"
#include "engine/components/udb_table.h"
#include "engine/errors/udb_error.h"
#include "engine/tests/storage_fixtures.h"
#include "platform/testing/test_env.h"

namespace pgh {
namespace {

using testing::ErrorCodeOf;
using testing::TempDir;
using Strings = std::vector<std::string>;

// A file database with the table "People" (ID, Name unique, Age, Photo), open on "Name".
class DataSetTest : public ::testing::Test {
  protected:
    void SetUp() override {
        path_ = dir_.file("Library.pgl");
        db_.SetDataBaseName(path_);
        db_.CreateDatabase();
        db_.Open();
        table_.SetDataBase(&db_);
        table_.SetTableName("People");
        table_.FieldDefs = {{"ID", TFieldType::ftAutoInc, 0, true},
                            {"Name", TFieldType::ftString, 30},
                            {"Age", TFieldType::ftInteger},
                            {"Photo", TFieldType::ftBlob}};
        table_.IndexDefs = {
            {"ID", "ID", ixPrimary | ixUnique}, {"Name", "Name", ixUnique}, {"Age", "Age", 0}};
        table_.CreateTable();
        table_.SetIndexName("Name");
        table_.Open();
    }
    void TearDown() override {
        table_.Close();
        db_.Close();
        EXPECT_EQ(CheckDatabaseFile(path_), Strings{});
    }
    void Add(const std::string& name, int age) {
        table_.Append();
        table_.FieldByName("Name").SetAsString(name);
        table_.FieldByName("Age").SetAsInteger(age);
        table_.Post();
    }
    Strings Column(TUdbDataSet& d, const std::string& field) {
        Strings values;
        for (d.First(); !d.Eof(); d.Next()) values.push_back(d.FieldByName(field).AsString());
        return values;
    }

    TempDir dir_;
    std::string path_;
    TUdbDataBase db_;
    TUdbTable table_;
};

TEST_F(DataSetTest, EventsComeInTheirOrder) {
    Add("Ann", 20);
    Add("Bob", 30);
    Strings log;
    auto note = [&](const char* name) {
        // The handler captures log by reference and the name pointer by value, so each handler
        // records its own name.
        return [&log, name](TUdbDataSet&) { log.push_back(name); };
    };
    table_.BeforeInsert = note("BeforeInsert");
    table_.OnNewRecord = note("OnNewRecord");
    table_.AfterInsert = note("AfterInsert");
    table_.BeforeEdit = note("BeforeEdit");
    table_.AfterEdit = note("AfterEdit");
    table_.BeforePost = note("BeforePost");
    table_.AfterPost = note("AfterPost");
    table_.BeforeCancel = note("BeforeCancel");
    table_.AfterCancel = note("AfterCancel");
    table_.BeforeDelete = note("BeforeDelete");
    table_.AfterDelete = note("AfterDelete");
    table_.BeforeScroll = note("BeforeScroll");
    table_.AfterScroll = note("AfterScroll");
    table_.BeforeRefresh = note("BeforeRefresh");
    table_.AfterRefresh = note("AfterRefresh");

    table_.Append();
    table_.FieldByName("Name").SetAsString("Cid");
    table_.Post();
    // Append and Post fire no scroll events, even though the cursor ends on the new record.
    EXPECT_EQ(log,
              (Strings{"BeforeInsert", "OnNewRecord", "AfterInsert", "BeforePost", "AfterPost"}));
    log.clear();
    table_.First();
    table_.Next();
    // Each move, First and then Next, gives one Before/After scroll pair.
    EXPECT_EQ(log, (Strings{"BeforeScroll", "AfterScroll", "BeforeScroll", "AfterScroll"}));
    log.clear();
    table_.Edit();
    table_.Cancel();
    table_.Refresh();
    table_.Delete();
    // Delete's move to the following record adds no scroll events of its own.
    EXPECT_EQ(log, (Strings{"BeforeEdit", "AfterEdit", "BeforeCancel", "AfterCancel",
                            "BeforeRefresh", "AfterRefresh", "BeforeDelete", "AfterDelete"}));
    log.clear();
    // A key search scrolls once, whatever it does inside.
    table_.SetKey();
    table_.FieldByName("Name").SetAsString("Cid");
    EXPECT_TRUE(table_.GotoKey());
    EXPECT_EQ(log, (Strings{"BeforeScroll", "AfterScroll"}));
    log.clear();
    table_.Close();
    table_.Open();
    EXPECT_EQ(std::count(log.begin(), log.end(), "BeforeScroll"), 0) << "opening is no scroll";
    // A handler that raises stops the operation before anything changes.
    table_.BeforeInsert = [](TUdbDataSet&) { RaiseUdbError(8581, "refused"); };
    EXPECT_EQ(ErrorCodeOf([&] { table_.Append(); }), 8581);
    // The refused Append leaves the table browsing.
    EXPECT_EQ(table_.State(), TDataSetState::dsBrowse);
}

TEST_F(DataSetTest, CalculatedFieldsFollowTheCurrentRecord) {
    table_.Close();
    // Calculated fields are set while the table is closed and come after the four stored fields,
    // which makes Older field 5 of 6.
    table_.CalcFieldDefs = {{"Label", TFieldType::ftString, 40}, {"Older", TFieldType::ftInteger}};
    int runs = 0;
    table_.OnCalcFields = [&](TUdbDataSet& d) {
        ++runs;
        d.FieldByName("Label").SetAsString(d.FieldByName("Name").AsString() + "/" +
                                           d.FieldByName("Age").AsString());
        d.FieldByName("Older").SetAsInteger(d.FieldByName("Age").AsInteger() + 1);
    };
    table_.Open();
    EXPECT_TRUE(table_.FieldByName("Label").IsNull()) << "no record, no values";
    Add("Ann", 20);
    Add("Bob", 30);
    // Each record visited gets Name/Age as its label.
    EXPECT_EQ(Column(table_, "Label"), (Strings{"Ann/20", "Bob/30"}));
    EXPECT_EQ(table_.FieldCount(), 6);
    EXPECT_EQ(table_.Fields(5).FieldName(), "Older");
    EXPECT_EQ(table_.Fields(5).AsInteger(), 31);

    // Each record is worked out once as it becomes current, and again after its values change.
    table_.First();
    runs = 0;
    table_.FieldByName("Label").AsString();
    table_.FieldByName("Older").AsString();
    // Reading calculated values does not run the handler again.
    EXPECT_EQ(runs, 0);
    table_.Edit();
    table_.FieldByName("Age").SetAsInteger(21);
    // Setting Age during an edit reruns the handler, so the label follows the unposted value;
    // Cancel brings back the stored one.
    EXPECT_EQ(table_.FieldByName("Label").AsString(), "Ann/21");
    table_.Cancel();
    EXPECT_EQ(table_.FieldByName("Label").AsString(), "Ann/20");
    table_.Append();
    table_.FieldByName("Name").SetAsString("Cid");
    // Cid has no age yet, so the text after the slash is empty, both before and after the post.
    EXPECT_EQ(table_.FieldByName("Label").AsString(), "Cid/");
    table_.Post();
    EXPECT_EQ(table_.FieldByName("Label").AsString(), "Cid/");

    // Only the handler sets them, and it sets nothing else; they are not stored.
    EXPECT_EQ(ErrorCodeOf([&] { table_.FieldByName("Label").SetAsString("x"); }), 8581);
    table_.OnCalcFields = [](TUdbDataSet& d) { d.FieldByName("Age").SetAsInteger(1); };
    // A handler that sets a stored field makes every call that runs it fail with 8581, here
    // Refresh and Next.
    EXPECT_EQ(ErrorCodeOf([&] { table_.Refresh(); }), 8581);
    EXPECT_EQ(ErrorCodeOf([&] { table_.Next(); }), 8581);
    table_.OnCalcFields = nullptr;
    // The table definition still holds only the four stored fields.
    EXPECT_EQ(table_.Def().InternalFields.size(), 4u);

    // A calculated field cannot take a stored field's name.
    table_.Close();
    table_.CalcFieldDefs = {{"age", TFieldType::ftInteger}};
    // Field names are compared without case, so age clashes with Age and Open fails with 10038.
    EXPECT_EQ(ErrorCodeOf([&] { table_.Open(); }), 10038);
    EXPECT_FALSE(table_.Active());
    table_.CalcFieldDefs.clear();
    table_.Open();
}

TEST_F(DataSetTest, ErrorHandlersFailAbortOrRetry) {
    Add("Ann", 20);
    // A second Ann breaks the unique index: failing raises and keeps the values entered.
    table_.Append();
    table_.FieldByName("Name").SetAsString("Ann");
    // Without a handler the post fails with 9729 and the dataset stays in insert state.
    EXPECT_EQ(ErrorCodeOf([&] { table_.Post(); }), 9729);
    EXPECT_EQ(table_.State(), TDataSetState::dsInsert);
    int calls = 0;
    table_.OnPostError = [&](TUdbDataSet&, const EUdbDatabaseError& e, TDataAction& action) {
        ++calls;
        EXPECT_EQ(e.ErrorCode(), 9729);
        // daAbort ends the post without raising, and the record stays in insert state.
        action = TDataAction::daAbort;
    };
    table_.Post();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(table_.State(), TDataSetState::dsInsert) << "aborted: nothing changed";
    table_.OnPostError = [&](TUdbDataSet& d, const EUdbDatabaseError&, TDataAction& action) {
        ++calls;
        d.FieldByName("Name").SetAsString("Ann2");
        // daRetry runs the post again after the handler has renamed the record, so it succeeds as
        // Ann2.
        action = TDataAction::daRetry;
    };
    table_.Post();
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(Column(table_, "Name"), (Strings{"Ann", "Ann2"}));

    // Another connection holding the record or the table.
    TUdbDataBase other;
    other.SetDataBaseName(path_);
    TUdbTable second;
    second.SetDataBase(&other);
    second.SetTableName("People");
    second.Open();
    // The other connection now holds the lock on Ann, the first record in Name order, which is
    // where table_ stands after reopening.
    second.Edit();
    db_.Close();
    db_.SetLockRetryMaximum(1);
    // db_ is reopened with one retry at interval 5, so each lock conflict ends quickly with 10249.
    db_.SetLockRetryInterval(5);
    db_.Open();
    table_.Open();
    std::vector<int> codes;
    table_.OnEditError = [&](TUdbDataSet&, const EUdbDatabaseError& e, TDataAction& action) {
        codes.push_back(e.ErrorCode());
        action = TDataAction::daAbort;
    };
    // The lock fails with 10249, and daAbort leaves the table browsing without an error.
    table_.Edit();
    EXPECT_EQ(table_.State(), TDataSetState::dsBrowse);
    table_.OnEditError = [&](TUdbDataSet&, const EUdbDatabaseError& e, TDataAction& action) {
        codes.push_back(e.ErrorCode());
        // This handler releases the other connection's edit before asking for a retry, so the
        // second attempt gets the lock.
        second.Cancel();
        action = TDataAction::daRetry;
    };
    table_.Edit();
    EXPECT_EQ(table_.State(), TDataSetState::dsEdit);
    table_.Cancel();

    second.LockTable(TUdbTable::TLockType::ltReadLock);
    table_.OnDeleteError = [&](TUdbDataSet&, const EUdbDatabaseError& e, TDataAction& action) {
        codes.push_back(e.ErrorCode());
        action = TDataAction::daAbort;
    };
    // The other connection's read lock blocks the delete; the handler aborts, so both records
    // remain.
    table_.Delete();
    EXPECT_EQ(table_.RecordCount(), 2u);
    table_.OnDeleteError = nullptr;
    // Without a handler the same failure raises 10249.
    EXPECT_EQ(ErrorCodeOf([&] { table_.Delete(); }), 10249);
    second.UnlockTable();
    table_.Delete();
    EXPECT_EQ(table_.RecordCount(), 1u);
    // The codes come from the aborted edit, the retried edit and the aborted delete.
    EXPECT_EQ(codes, (std::vector<int>{10249, 10249, 10249}));
    second.Close();
    other.Close();
}

TEST_F(DataSetTest, BlobStreamsReadOnceAndReplaceTheValueWhenPosted) {
    Add("Pic", 1);
    EXPECT_EQ(ErrorCodeOf([&] { table_.CreateBlobStream("Photo", TBlobStreamMode::bmWrite); }),
              8581)
        << "writing needs the editing state";
    // A field that is not a blob is refused with 8581, and an unknown field with 10116.
    EXPECT_EQ(ErrorCodeOf([&] { table_.CreateBlobStream("Age", TBlobStreamMode::bmRead); }), 8581);
    EXPECT_EQ(ErrorCodeOf([&] { table_.CreateBlobStream("Nope", TBlobStreamMode::bmRead); }),
              10116);

    std::vector<uint8_t> photo(3000);
    for (size_t i = 0; i < photo.size(); ++i) photo[i] = uint8_t(i * 13);
    table_.Edit();
    {
        auto out = table_.CreateBlobStream("Photo", TBlobStreamMode::bmWrite);
        // Three writes of 1000 bytes make up the 3000-byte value.
        for (size_t at = 0; at < photo.size(); at += 1000) out->Write(photo.data() + at, 1000);
        EXPECT_EQ(out->Size(), 3000u);
        // The stream is still open when the record is posted: its contents go in.
        table_.Post();
        // The post detaches the stream, and any later write fails with 8581.
        EXPECT_FALSE(out->Attached());
        EXPECT_EQ(ErrorCodeOf([&] { out->Write("x", 1); }), 8581);
    }
    auto in = table_.CreateBlobStream("Photo", TBlobStreamMode::bmRead);
    std::vector<uint8_t> back(4000);
    // Asking for 4000 bytes returns the 3000 that exist.
    EXPECT_EQ(in->Read(back.data(), back.size()), 3000u);
    back.resize(3000);
    EXPECT_EQ(back, photo);
    // A read stream refuses writes.
    EXPECT_EQ(ErrorCodeOf([&] { in->Write("x", 1); }), 8581);

    // Read-write starts from the value; a stream destroyed before the post hands over its bytes.
    table_.Edit();
    {
        auto more = table_.CreateBlobStream("Photo", TBlobStreamMode::bmReadWrite);
        // Seeking to the end and writing appends to the value, making 3003 bytes.
        more->Seek(0, TUdbBlobStream::TSeekOrigin::soEnd);
        more->Write("end", 3);
    }
    table_.Post();
    EXPECT_EQ(table_.ReadBlob("Photo").size(), 3003u);

    // Cancelled writes leave the value; an emptied stream makes the field null.
    table_.Edit();
    // This temporary stream is destroyed at the end of the statement, handing over zz, but Cancel
    // discards it.
    table_.CreateBlobStream("Photo", TBlobStreamMode::bmWrite)->Write("zz", 2);
    table_.Cancel();
    EXPECT_EQ(table_.ReadBlob("Photo").size(), 3003u);
    table_.Edit();
    {
        auto cut = table_.CreateBlobStream("Photo", TBlobStreamMode::bmReadWrite);
        cut->Seek(0, TUdbBlobStream::TSeekOrigin::soBeginning);
        // Truncating at position 0 empties the value.
        cut->Truncate();
    }
    table_.Post();
    EXPECT_TRUE(table_.FieldByName("Photo").IsNull());
}

TEST_F(DataSetTest, FilterOptionsSetCaseAndPrefixComparison) {
    for (auto [name, age] : std::vector<std::pair<const char*, int>>{
             {"Anna", 1}, {"annex", 2}, {"An*", 3}, {"Bob", 4}})
        Add(name, age);
    struct Case {
        const char* filter;
        unsigned options;
        Strings names;
    };
    // A trailing * matches as a prefix unless foNoPartialCompare is set, in which case it is
    // compared literally; foCaseInsensitive also brings in annex and lets bob exclude Bob.
    for (const Case& c : std::vector<Case>{
             {"Name = 'An*'", 0, {"An*", "Anna"}},
             {"Name = 'An*'", foNoPartialCompare, {"An*"}},
             {"Name = 'an*'", foCaseInsensitive, {"An*", "Anna", "annex"}},
             {"Name = 'ANNA'", foCaseInsensitive | foNoPartialCompare, {"Anna"}},
             {"Name <> 'bob'", foCaseInsensitive, {"An*", "Anna", "annex"}},
         }) {
        // Filtering is turned off first, so the new text and options are both in place before it
        // is turned on again.
        table_.SetFiltered(false);
        table_.SetFilter(c.filter);
        table_.SetFilterOptions(c.options);
        table_.SetFiltered(true);
        EXPECT_EQ(Column(table_, "Name"), c.names) << c.filter << " options " << c.options;
    }
    std::string detail;
    // Filtering is still on here, so SetFilter itself fails with 9645, and the detail names
    // arithmetic as unsupported.
    EXPECT_EQ(ErrorCodeOf([&] { table_.SetFilter("Age + 1 > 2"); }, &detail), 9645);
    EXPECT_NE(detail.find("Arithmetic operators not supported"), std::string::npos) << detail;
    table_.SetFiltered(false);
}

TEST_F(DataSetTest, RangeEndsAreSetFieldByField) {
    for (auto [name, age] : std::vector<std::pair<const char*, int>>{
             {"Ann", 20}, {"Bob", 30}, {"Cid", 40}, {"Dee", 50}})
        Add(name, age);
    table_.SetIndexName("Age");
    // SetRangeStart enters key state, and the assignments that follow set the start until
    // SetRangeEnd switches to the end; ApplyRange returns to browsing.
    table_.SetRangeStart();
    EXPECT_EQ(table_.State(), TDataSetState::dsSetKey);
    table_.FieldByName("Age").SetAsInteger(30);
    table_.SetRangeEnd();
    table_.FieldByName("Age").SetAsInteger(40);
    table_.ApplyRange();
    EXPECT_EQ(table_.State(), TDataSetState::dsBrowse);
    // Both ends are included, so the ages are 30 and 40.
    EXPECT_EQ(Column(table_, "Name"), (Strings{"Bob", "Cid"}));
    // Editing one end keeps the other; an end with no field set is open.
    table_.EditRangeStart();
    EXPECT_EQ(table_.FieldByName("Age").AsInteger(), 30);
    table_.FieldByName("Age").SetAsInteger(20);
    table_.ApplyRange();
    EXPECT_EQ(Column(table_, "Name"), (Strings{"Ann", "Bob", "Cid"}));
    // SetRangeEnd begins a fresh, empty end, so with Post leaving key state the end is open and
    // Dee at 50 comes in.
    table_.SetRangeEnd();
    table_.Post();  // leaving the key state keeps what was set
    table_.ApplyRange();
    EXPECT_EQ(Column(table_, "Name"), (Strings{"Ann", "Bob", "Cid", "Dee"}));
    EXPECT_EQ(table_.RecordCount(), 4u);
    // SetRangeStart likewise begins a fresh start; the end is still open, so only Dee is at or
    // above 45.
    table_.SetRangeStart();
    table_.FieldByName("Age").SetAsInteger(45);
    table_.ApplyRange();
    EXPECT_EQ(Column(table_, "Name"), (Strings{"Dee"}));
    table_.CancelRange();
    EXPECT_EQ(table_.RecordCount(), 4u);
}

TEST_F(DataSetTest, RollbackCancelsAndRefreshesEveryDataset) {
    Add("Ann", 20);
    Add("Bob", 30);
    TUdbTable by_age;
    by_age.SetDataBase(&db_);
    by_age.SetTableName("People");
    by_age.SetIndexName("Age");
    by_age.Open();
    Strings refreshed;
    by_age.AfterRefresh = [&](TUdbDataSet& d) {
        refreshed.push_back(d.FieldByName("Name").AsString());
    };

    db_.StartTransaction();
    // One dataset changes a record and adds one that it then stands on...
    table_.First();
    table_.Edit();
    table_.FieldByName("Age").SetAsInteger(99);
    table_.Post();
    // Cid is added after the edit, and table_ stands on it.
    Add("Cid", 40);
    EXPECT_EQ(table_.FieldByName("Name").AsString(), "Cid");
    // ...the other stands on the changed record, half-way through an edit of its own.
    by_age.Last();
    // In Age order, Ann at 99 is now last.
    EXPECT_EQ(by_age.FieldByName("Age").AsInteger(), 99);
    by_age.Edit();
    by_age.FieldByName("Age").SetAsInteger(7);
    // The rollback cancels by_age's pending edit and refreshes both datasets onto records that
    // exist in the restored file.
    db_.Rollback();

    EXPECT_FALSE(db_.InTransaction());
    EXPECT_EQ(by_age.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(by_age.FieldByName("Name").AsString(), "Ann");
    EXPECT_EQ(by_age.FieldByName("Age").AsInteger(), 20) << "the record as it was";
    // by_age's AfterRefresh fired once, while it stood on Ann.
    EXPECT_EQ(refreshed, Strings{"Ann"});
    EXPECT_EQ(table_.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(table_.FieldByName("Name").AsString(), "Ann") << "the added record is gone";
    EXPECT_EQ(Column(table_, "Name"), (Strings{"Ann", "Bob"}));
    EXPECT_EQ(Column(by_age, "Age"), (Strings{"20", "30"}));

    // The edit's record lock went with the cancel: another connection can edit the record.
    TUdbDataBase other;
    other.SetDataBaseName(path_);
    other.SetLockRetryMaximum(1);
    other.SetLockRetryInterval(5);
    TUdbTable second;
    second.SetDataBase(&other);
    second.SetTableName("People");
    second.Open();
    // Were the cancelled edit's lock still held, this would fail with 10249.
    second.Edit();
    second.Cancel();
    second.Close();
    other.Close();
    by_age.Close();
}

TEST_F(DataSetTest, ARollbackBringsBackEveryDatasetWhenOneFails) {
    Add("Ann", 20);
    TUdbTable second;
    second.SetDataBase(&db_);
    second.SetTableName("People");
    second.Open();
    // table_'s refresh handler throws during the rollback.
    table_.AfterRefresh = [](TUdbDataSet&) { throw std::runtime_error("a handler that fails"); };
    db_.StartTransaction();
    second.First();
    second.Edit();
    second.FieldByName("Age").SetAsInteger(7);
    // The exception reaches the caller, yet the transaction still ends.
    EXPECT_THROW(db_.Rollback(), std::runtime_error);
    EXPECT_FALSE(db_.InTransaction());
    EXPECT_EQ(second.State(), TDataSetState::dsBrowse) << "the dataset after the failing one";
    // second is cancelled and refreshed back to Ann's stored age.
    EXPECT_EQ(second.FieldByName("Age").AsInteger(), 20);
    table_.AfterRefresh = nullptr;
}

TEST_F(DataSetTest, DefinitionsComeFromTheTableUnlessStored) {
    EXPECT_EQ(table_.Version(), "1.50.03");
    // SetVersion has no effect; the version shown comes from the open file.
    table_.SetVersion("9");
    EXPECT_EQ(table_.Version(), "1.50.03");
    TUdbTable other;
    other.SetDataBase(&db_);
    other.SetTableName("People");
    other.Open();
    // Opened without definitions, the table takes its field and index definitions from the file.
    ASSERT_EQ(other.FieldDefs.size(), 4u);
    EXPECT_EQ(other.FieldDefs[1].Name, "Name");
    EXPECT_EQ(other.FieldDefs[1].Size, 30);
    ASSERT_EQ(other.IndexDefs.size(), 3u);
    EXPECT_EQ(other.IndexDefs[1].Fields, "Name");
    other.Close();
    other.StoreDefs = true;
    other.FieldDefs = {{"Only", TFieldType::ftInteger}};
    other.Open();
    // With StoreDefs set, the given definitions are kept on Open instead of being replaced.
    EXPECT_EQ(other.FieldDefs.size(), 1u);
}

}  // namespace
}  // namespace pgh
