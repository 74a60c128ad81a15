// A commit that stops anywhere leaves the database exactly as before or after the transaction.
//
// The crash runs happen in a child process: the file access of its connection is wrapped so that
// the Nth write, sync or cut during the commit ends the process on the spot (_exit: no destructor
// runs, nothing of the commit is finished), after writing half of a write when the write is to
// be torn. The parent then opens the database as the next connection would.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "engine/records/tree_indexes.h"
#include "engine/storage/disk_mgr.h"
#include "engine/storage/rollback_journal.h"
#include "engine/storage/storage_messages.h"
#include "engine/tests/records_fixture.h"
#include "platform/files/shared_open.h"

namespace pgh {
namespace {

using testing::AddArticle;
using testing::CreateArticles;
using testing::ErrorCodeOf;
using testing::ReadFile;
using testing::WriteFile;

constexpr int kCrashed = 42;
constexpr int kCommitted = 7;

struct Row {
    std::string name;
    int64_t size;
    std::string body;
    bool operator==(const Row&) const = default;
};
using Rows = std::map<int64_t, Row>;

Rows ReadRows(TTableCursor& cursor) {
    Rows rows;
    cursor.SetIndexName("ixID");
    for (bool ok = cursor.First(); ok; ok = cursor.Next()) {
        TFieldValue body = cursor.FieldValue("Body");
        rows[std::get<int64_t>(cursor.FieldValue("ID"))] = {
            std::get<std::string>(cursor.FieldValue("Name")),
            std::get<int64_t>(cursor.FieldValue("Size")),
            IsNull(body) ? std::string() : std::get<std::string>(body)};
    }
    return rows;
}

// Every index tree is sound and holds exactly the live records; empty when all is well.
std::string CheckIndexes(TOpenTable& table) {
    std::vector<uint32_t> live;
    TRecordBuffer record;
    for (uint32_t address : table.Records().ListBlocks())
        if (table.ReadRecord(address, record)) live.push_back(address);
    std::sort(live.begin(), live.end());
    auto* trees = dynamic_cast<TTreeIndexes*>(&table.Indexes());
    if (!trees) return "not tree indexes";
    for (int i = 0; i < trees->Manager().Count(); ++i) {
        TBTree& tree = trees->Manager().Item(i).Tree();
        if (std::string fault = tree.Verify(); !fault.empty()) return fault;
        std::vector<uint32_t> indexed = tree.AllAddresses();
        std::sort(indexed.begin(), indexed.end());
        if (indexed != live) return "index " + std::to_string(i) + " does not hold every record";
    }
    return {};
}

// Writes, syncs and cuts of the files of one connection, counted while armed.
struct TCrashPlan {
    bool armed = false;
    int count = 0;
    int crash_at = 0;         // 0: never
    bool torn = false;        // write half of the fatal write first
    int database_writes = 0;  // writes to the database file itself while armed
    int crash_at_database_write = 0;
    bool Hit() { return armed && ++count == crash_at; }
};

class TCrashingFileIO : public IUdbFileIO {
  public:
    TCrashingFileIO(std::unique_ptr<IUdbFileIO> inner, TCrashPlan* plan, bool database)
        : inner_(std::move(inner)), plan_(plan), database_(database) {}
    long ReadAt(uint64_t offset, void* buffer, size_t length) override {
        return inner_->ReadAt(offset, buffer, length);
    }
    long WriteAt(uint64_t offset, const void* data, size_t length) override {
        bool fatal = plan_->Hit();
        if (plan_->armed && database_ && ++plan_->database_writes == plan_->crash_at_database_write)
            fatal = true;
        if (fatal) {
            if (plan_->torn) (void)inner_->WriteAt(offset, data, length / 2);
            _exit(kCrashed);
        }
        return inner_->WriteAt(offset, data, length);
    }
    int64_t Size() override { return inner_->Size(); }
    bool Sync() override {
        if (plan_->Hit()) _exit(kCrashed);
        return inner_->Sync();
    }
    bool Truncate(uint64_t size) override {
        if (plan_->Hit()) _exit(kCrashed);
        return inner_->Truncate(size);
    }

  private:
    std::unique_ptr<IUdbFileIO> inner_;
    TCrashPlan* plan_;
    bool database_;
};

// The transaction under test: many new rows with blobs of one and of several blocks (new pages
// at the end of the file), and changes and deletions of existing rows (pages overwritten).
void RunTransaction(TTableCursor& cursor) {
    for (int i = 0; i < 30; ++i)
        AddArticle(cursor, "new " + std::to_string(i), i,
                   std::string(200 + 173 * i, char('A' + i % 26)));
    cursor.SetIndexName("ixID");
    cursor.First();
    for (int i = 0; i < 12 && !cursor.Eof(); ++i) {
        if (i % 3 == 0) {
            cursor.Delete();
            continue;
        }
        cursor.Edit();
        cursor.SetFieldValue("Size", int64_t(5000 + i));
        if (i % 3 == 1) {
            std::string body(900 + 50 * i, 'z');
            cursor.SetBlobValue("Body", std::vector<uint8_t>(body.begin(), body.end()));
        }
        cursor.Post();
        cursor.Next();
    }
}

class CrashCommitTest : public testing::DatabaseTest {
  protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        journal_ = JournalPath(path_);
        auto db = Connect();
        CreateArticles(*db);
        TTableCursor cursor(db->OpenTable("Articles"));
        for (int i = 0; i < 25; ++i)
            AddArticle(cursor, "old " + std::to_string(i), i,
                       i % 4 ? std::string(100 + 97 * i, char('a' + i % 26)) : std::string());
        before_rows_ = ReadRows(cursor);
        cursor.Table().Close();
        db->Disconnect();
        before_ = ReadFile(path_);
    }

    // Puts the database back to its state before the transaction.
    void Restore() {
        WriteFile(path_, before_);
        std::filesystem::remove(journal_);
    }

    // Runs the transaction in a child whose connection stops as the plan says.
    int RunChild(TCrashPlan plan) {
        return testing::RunInChild([&] {
            int opened = 0;
            TDatabaseConnection db(path_);
            db.SetIOWrapper([&](std::unique_ptr<IUdbFileIO> inner) -> std::unique_ptr<IUdbFileIO> {
                return std::make_unique<TCrashingFileIO>(std::move(inner), &plan, opened++ == 0);
            });
            db.Connect();
            TTableCursor cursor(db.OpenTable("Articles"));
            db.StartTransaction();
            RunTransaction(cursor);
            plan.armed = true;
            db.Commit();
            plan.armed = false;
            return kCommitted;
        });
    }

    // The rows after the transaction, from one run without a crash.
    Rows AfterRows() {
        Restore();
        EXPECT_EQ(RunChild({}), kCommitted);
        auto db = Connect();
        TTableCursor cursor(db->OpenTable("Articles"));
        Rows rows = ReadRows(cursor);
        cursor.Table().Close();
        db->Disconnect();
        Restore();
        return rows;
    }

    // Leaves a hot journal: the commit stopped at its third (torn) write to the database.
    void MakeHotJournal() {
        Restore();
        TCrashPlan plan;
        plan.crash_at_database_write = 3;
        plan.torn = true;
        ASSERT_EQ(RunChild(plan), kCrashed);
        ASSERT_TRUE(std::filesystem::exists(journal_));
        ASSERT_NE(ReadFile(path_), before_);
    }

    // Opens the database and returns its rows; checks the indexes on the way.
    Rows OpenAndRead(bool read_only = false) {
        TDatabaseConnection db(path_);
        db.Connect(false, read_only);
        TTableCursor cursor(db.OpenTable("Articles"));
        EXPECT_EQ(CheckIndexes(cursor.Table()), "");
        return ReadRows(cursor);
    }

    std::string journal_;
    std::string before_;
    Rows before_rows_;
};

TEST_F(CrashCommitTest, ACommitStoppedAtAnyWriteLeavesTheTransactionWholeOrAbsent) {
    const Rows after_rows = AfterRows();
    ASSERT_NE(after_rows, before_rows_);
    int crashes = 0, repaired = 0, dropped_journals = 0;
    for (bool torn : {false, true}) {
        for (int n = 1;; ++n) {
            Restore();
            TCrashPlan plan;
            plan.crash_at = n;
            plan.torn = torn;
            int rc = RunChild(plan);
            ASSERT_TRUE(rc == kCrashed || rc == kCommitted) << "child ended with " << rc;
            const bool file_touched = ReadFile(path_) != before_;
            const bool journal_left = std::filesystem::exists(journal_);
            if (rc == kCrashed) {
                // Opening alone puts the file back byte for byte.
                TDatabaseConnection(path_).Connect();
                EXPECT_EQ(ReadFile(path_), before_) << "stop at " << n;
            }
            Rows rows;
            {
                TDatabaseConnection db(path_);
                db.Connect();
                TTableCursor cursor(db.OpenTable("Articles"));
                ASSERT_EQ(CheckIndexes(cursor.Table()), "") << "stop at " << n;
                rows = ReadRows(cursor);
                // The database goes on working: pages and blocks are allocated from a sound map.
                AddArticle(cursor, "later", 1, std::string(3000, 'l'));
                EXPECT_EQ(CheckIndexes(cursor.Table()), "") << "stop at " << n;
            }
            EXPECT_FALSE(std::filesystem::exists(journal_));
            if (rc == kCommitted) {
                EXPECT_EQ(rows, after_rows);
                break;
            }
            ++crashes;
            // The commit point is the deletion of the journal, which no stop reaches.
            EXPECT_EQ(rows, before_rows_) << "stop at " << n << (torn ? " (torn)" : "");
            if (file_touched && journal_left) ++repaired;
            if (!file_touched && journal_left) ++dropped_journals;
        }
    }
    // Stops fell while the journal was written and while the database was.
    EXPECT_GT(crashes, 20);
    EXPECT_GT(repaired, 5);
    EXPECT_GT(dropped_journals, 5);
}

TEST_F(CrashCommitTest, ARecoveryStoppedHalfWayIsDoneAgainByTheNextConnection) {
    MakeHotJournal();
    const std::string half = ReadFile(path_);
    const std::string hot = ReadFile(journal_);
    int stops = 0;
    for (int n = 1;; ++n) {
        WriteFile(path_, half);
        WriteFile(journal_, hot);
        int rc = testing::RunInChild([&] {
            TCrashPlan plan;
            plan.armed = true;  // the replay runs inside Connect
            plan.crash_at = n;
            plan.torn = n % 2 == 0;
            TDatabaseConnection db(path_);
            db.SetIOWrapper([&](std::unique_ptr<IUdbFileIO> inner) -> std::unique_ptr<IUdbFileIO> {
                return std::make_unique<TCrashingFileIO>(std::move(inner), &plan, true);
            });
            db.Connect();
            return kCommitted;
        });
        ASSERT_TRUE(rc == kCrashed || rc == kCommitted) << "child ended with " << rc;
        if (rc == kCrashed) {
            ++stops;
            EXPECT_TRUE(std::filesystem::exists(journal_)) << n;
        }
        EXPECT_EQ(OpenAndRead(), before_rows_) << n;
        EXPECT_EQ(ReadFile(path_), before_) << n;  // byte for byte
        EXPECT_FALSE(std::filesystem::exists(journal_)) << n;
        if (rc == kCommitted) break;
    }
    EXPECT_GT(stops, 2);
}

TEST_F(CrashCommitTest, AJournalThatIsIncompleteOrDamagedIsDeletedUnused) {
    MakeHotJournal();
    const std::string hot = ReadFile(journal_);
    struct Case {
        const char* what;
        std::function<std::string(std::string)> change;
    };
    const Case cases[] = {
        {"cut inside the header", [](std::string j) { return j.substr(0, 20); }},
        {"cut inside a record", [](std::string j) { return j.substr(0, j.size() - 3000); }},
        {"last byte missing", [](std::string j) { return j.substr(0, j.size() - 1); }},
        {"a page byte changed",
         [](std::string j) {
             j[kJournalHeaderSize + 4 + 100] ^= 1;
             return j;
         }},
        {"a header field changed",
         [](std::string j) {
             j[16] ^= 1;
             return j;
         }},
    };
    for (const Case& c : cases) {
        // A journal cut short means the commit never reached the database.
        WriteFile(path_, before_);
        WriteFile(journal_, c.change(hot));
        EXPECT_EQ(OpenAndRead(), before_rows_) << c.what;
        EXPECT_EQ(ReadFile(path_), before_) << c.what;
        EXPECT_FALSE(std::filesystem::exists(journal_)) << c.what;
    }
}

TEST_F(CrashCommitTest, AJournalOfAnotherDatabaseIsNeverReplayed) {
    MakeHotJournal();
    const std::string hot = ReadFile(journal_);
    Restore();
    // Another database, made the same way: same tables and sizes, another definition block.
    const std::string other = dir_.file("Other.pgl");
    TDatabaseConnection maker(other);
    maker.CreateDatabase("someone else");
    maker.Connect();
    CreateArticles(maker);
    maker.Disconnect();
    WriteFile(JournalPath(other), hot);
    const std::string other_before = ReadFile(other);
    {
        TDatabaseConnection db(other);
        db.Connect();
    }
    EXPECT_EQ(ReadFile(other), other_before);
    EXPECT_FALSE(std::filesystem::exists(JournalPath(other)));

    // The same database grown beyond what the commit could have made: not its journal any more.
    WriteFile(journal_, hot);
    std::string grown = before_ + std::string(512 * kPageSize, '\0');
    WriteFile(path_, grown);
    {
        TDatabaseConnection db(path_);
        db.Connect();
    }
    EXPECT_EQ(ReadFile(path_), grown);
}

// A read-only connection recovers like a writer when this process may write the file; only a
// file with the read-only attribute refuses (killed writers: crashed_writer_test.cpp).
TEST_F(CrashCommitTest, AReadOnlyConnectionRecoversUnlessTheFileCannotBeWritten) {
    for (bool read_only_attribute : {false, true}) {
        SCOPED_TRACE(read_only_attribute);
        MakeHotJournal();
        const std::string half = ReadFile(path_);
        const std::string hot = ReadFile(journal_);
        if (read_only_attribute) {
            ASSERT_TRUE(SetReadOnlyAttribute(path_, true));
            std::string detail;
            TDatabaseConnection db(path_);
            EXPECT_EQ(ErrorCodeOf([&] { db.Connect(false, true); }, &detail), 10501);
            EXPECT_EQ(detail, storemsg::kJournalNeedsWriter);
            EXPECT_FALSE(db.Connected());
            EXPECT_EQ(ReadFile(path_), half);
            EXPECT_EQ(ReadFile(journal_), hot);
            ASSERT_TRUE(SetReadOnlyAttribute(path_, false));
        }
        EXPECT_EQ(OpenAndRead(true), before_rows_);
        EXPECT_FALSE(std::filesystem::exists(journal_));
        EXPECT_EQ(ReadFile(path_), before_);
    }
}

// A file access that calls back at the first write to the database file once armed.
class TWatchedFileIO : public IUdbFileIO {
  public:
    TWatchedFileIO(std::unique_ptr<IUdbFileIO> inner, bool* armed, std::function<void()> hook)
        : inner_(std::move(inner)), armed_(armed), hook_(std::move(hook)) {}
    long ReadAt(uint64_t offset, void* buffer, size_t length) override {
        return inner_->ReadAt(offset, buffer, length);
    }
    long WriteAt(uint64_t offset, const void* data, size_t length) override {
        if (*armed_ && hook_) {
            *armed_ = false;
            hook_();
        }
        return inner_->WriteAt(offset, data, length);
    }
    int64_t Size() override { return inner_->Size(); }
    bool Sync() override { return inner_->Sync(); }
    bool Truncate(uint64_t size) override { return inner_->Truncate(size); }

  private:
    std::unique_ptr<IUdbFileIO> inner_;
    bool* armed_;
    std::function<void()> hook_;
};

TEST_F(CrashCommitTest, TheJournalOfALiveCommitIsLeftAlone) {
    bool armed = false;
    bool opened_during_commit = false;
    std::string seen_journal;
    TDatabaseConnection db(path_);
    auto opened = std::make_shared<int>(0);
    db.SetIOWrapper([&, opened](std::unique_ptr<IUdbFileIO> inner) -> std::unique_ptr<IUdbFileIO> {
        if ((*opened)++ != 0) return inner;  // the journal
        return std::make_unique<TWatchedFileIO>(std::move(inner), &armed, [&] {
            // The journal is complete and the database about to be written: another
            // connection opens now, in the middle of the commit.
            seen_journal = ReadFile(journal_);
            TDatabaseConnection other(path_);
            other.Connect();
            opened_during_commit = other.Connected();
            EXPECT_EQ(ReadFile(journal_), seen_journal);
        });
    });
    db.Connect();
    TTableCursor cursor(db.OpenTable("Articles"));
    db.StartTransaction();
    // Changes in place only: the commit holds no header lock the other connection would wait
    // for.
    cursor.SetIndexName("ixID");
    for (bool ok = cursor.First(); ok; ok = cursor.Next()) {
        cursor.Edit();
        cursor.SetFieldValue("Size", int64_t(777));
        cursor.Post();
    }
    armed = true;
    db.Commit();
    EXPECT_TRUE(opened_during_commit);
    EXPECT_FALSE(seen_journal.empty());
    EXPECT_FALSE(std::filesystem::exists(journal_));
    cursor.Table().Close();
    db.Disconnect();
    Rows expected = before_rows_;
    for (auto& [id, row] : expected) row.size = 777;
    EXPECT_EQ(OpenAndRead(), expected);
}

// Writes that fail inside one process: the Nth write of the commit fails once, or every write
// to the database file fails from its Nth on.
struct TFailPlan {
    int fail_at = 0;             // the write (1, 2, ...) that fails once; 0: none
    int fail_database_from = 0;  // the database write from which all fail; 0: none
    int writes = 0, database_writes = 0;
};

class TFailingWritesIO : public IUdbFileIO {
  public:
    TFailingWritesIO(std::unique_ptr<IUdbFileIO> inner, TFailPlan* plan, bool database)
        : inner_(std::move(inner)), plan_(plan), database_(database) {}
    long ReadAt(uint64_t offset, void* buffer, size_t length) override {
        return inner_->ReadAt(offset, buffer, length);
    }
    long WriteAt(uint64_t offset, const void* data, size_t length) override {
        if (++plan_->writes == plan_->fail_at) return -1;
        if (database_ && plan_->fail_database_from != 0 &&
            ++plan_->database_writes >= plan_->fail_database_from)
            return -1;
        return inner_->WriteAt(offset, data, length);
    }
    int64_t Size() override { return inner_->Size(); }
    bool Sync() override { return inner_->Sync(); }
    bool Truncate(uint64_t size) override { return inner_->Truncate(size); }

  private:
    std::unique_ptr<IUdbFileIO> inner_;
    TFailPlan* plan_;
    bool database_;
};

class FailedCommitTest : public CrashCommitTest {
  protected:
    // A connection in the middle of the transaction, its file access failing as plan says once
    // the commit starts.
    std::unique_ptr<TDatabaseConnection> ConnectFailing(TFailPlan* plan) {
        auto db = std::make_unique<TDatabaseConnection>(path_);
        auto opened = std::make_shared<int>(0);
        db->SetIOWrapper([plan, opened](std::unique_ptr<IUdbFileIO> inner) {
            return std::make_unique<TFailingWritesIO>(std::move(inner), plan, (*opened)++ == 0);
        });
        db->Connect();
        return db;
    }
};

TEST_F(FailedCommitTest, ACommitWhoseWriteFailsPutsTheOldPagesBack) {
    for (int n = 1;; ++n) {
        Restore();
        TFailPlan plan;
        auto db = ConnectFailing(&plan);
        TTableCursor cursor(db->OpenTable("Articles"));
        db->StartTransaction();
        RunTransaction(cursor);
        plan.writes = 0;
        plan.fail_at = n;
        int code = ErrorCodeOf([&] { db->Commit(); });
        if (code == 0) {
            EXPECT_GT(n, 10);
            break;
        }
        EXPECT_EQ(code, 9217) << n;
        EXPECT_EQ(ReadFile(path_), before_) << n;
        EXPECT_FALSE(std::filesystem::exists(journal_)) << n;
        // The transaction is still there to roll back, and the connection goes on.
        db->Rollback();
        EXPECT_EQ(ReadRows(cursor), before_rows_) << n;
        AddArticle(cursor, "after the failure", 3);
        EXPECT_EQ(CheckIndexes(cursor.Table()), "") << n;
    }
}

TEST_F(FailedCommitTest, WhenTheOldPagesCannotBePutBackTheNextTransactionDoes) {
    Restore();
    auto other = Connect();
    TFailPlan plan;
    auto db = ConnectFailing(&plan);
    TTableCursor cursor(db->OpenTable("Articles"));
    db->StartTransaction();
    RunTransaction(cursor);
    plan.database_writes = 0;
    plan.fail_database_from = 3;
    EXPECT_EQ(ErrorCodeOf([&] { db->Commit(); }), 9217);
    ASSERT_TRUE(std::filesystem::exists(journal_));
    const std::string half = ReadFile(path_);
    EXPECT_NE(half, before_);
    db->Rollback();
    plan.fail_database_from = 0;

    // The next transaction of either connection puts the old pages back before it reads
    // anything (the failed connection holds no commit lock any more), and goes on.
    TDiskMgr& disk = other->Disk();
    disk.DiskStartTransaction();
    EXPECT_FALSE(std::filesystem::exists(journal_));
    EXPECT_EQ(ReadFile(path_), before_);
    disk.DiskRollback();
    EXPECT_EQ(ReadRows(cursor), before_rows_);
    AddArticle(cursor, "after the recovery", 4);
    EXPECT_EQ(CheckIndexes(cursor.Table()), "");
    Rows expected = ReadRows(cursor);
    EXPECT_EQ(expected.size(), before_rows_.size() + 1);

    cursor.Table().Close();
    db.reset();
    other.reset();
    EXPECT_EQ(OpenAndRead(), expected);
}

}  // namespace
}  // namespace pgh
