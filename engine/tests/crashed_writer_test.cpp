// A writer process killed with SIGKILL in the middle of a commit, and the connections that meet
// its hot journal afterwards: new read-only ones, and ones that were open all along.
//
// The writer is a child process whose database file access stops at a chosen write of a commit
// (after writing half of it, as a torn write), tells the parent through a pipe and waits; the
// parent kills it with SIGKILL, so nothing of the commit is finished and no lock survives it.

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <set>

#include "engine/components/database_check.h"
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

using Names = std::set<std::string>;

Names ReadNames(TDatabaseConnection& db) {
    TTableCursor cursor(db.OpenTable("Articles"));
    Names names;
    for (bool ok = cursor.First(); ok; ok = cursor.Next())
        names.insert(std::get<std::string>(cursor.FieldValue("Name")));
    return names;
}

// Stops the process at the stop_at-th write to the database file once armed.
class TStoppingFileIO : public IUdbFileIO {
  public:
    TStoppingFileIO(std::unique_ptr<IUdbFileIO> inner, const bool* armed, int stop_at, int pipe)
        : inner_(std::move(inner)), armed_(armed), stop_at_(stop_at), pipe_(pipe) {}
    long ReadAt(uint64_t offset, void* buffer, size_t length) override {
        return inner_->ReadAt(offset, buffer, length);
    }
    long WriteAt(uint64_t offset, const void* data, size_t length) override {
        if (*armed_ && ++writes_ == stop_at_) {
            (void)inner_->WriteAt(offset, data, length / 2);
            (void)!::write(pipe_, "k", 1);
            // The test kills the process now; should the test itself die first, the writer
            // gives up after a minute rather than wait for ever.
            for (int tenth = 0; tenth < 600; ++tenth) ::usleep(100 * 1000);
            ::_exit(3);
        }
        return inner_->WriteAt(offset, data, length);
    }
    int64_t Size() override { return inner_->Size(); }
    bool Sync() override { return inner_->Sync(); }
    bool Truncate(uint64_t size) override { return inner_->Truncate(size); }

  private:
    std::unique_ptr<IUdbFileIO> inner_;
    const bool* armed_;
    int stop_at_;
    int pipe_;
    int writes_ = 0;
};

class CrashedWriterTest : public testing::DatabaseTest {
  protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        acknowledged_.clear();
        auto db = Connect();
        CreateArticles(*db);
        TTableCursor cursor(db->OpenTable("Articles"));
        for (int i = 0; i < 10; ++i) {
            std::string name = "old " + std::to_string(i);
            AddArticle(cursor, name, i, std::string(300 + 211 * i, 'o'));
            acknowledged_.insert(name);
        }
    }

    // A child commits three transactions (acknowledged: their rows are in acknowledged_), then
    // starts a fourth whose commit stops at the stop_at-th database write; it is killed there.
    void KillWriterInCommit(int stop_at) {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(fds[0]);
            int rc = 99;
            try {
                bool armed = false;
                bool database = true;
                TDatabaseConnection db(path_);
                db.SetIOWrapper([&](std::unique_ptr<IUdbFileIO> inner) {
                    std::unique_ptr<IUdbFileIO> io = std::make_unique<TStoppingFileIO>(
                        std::move(inner), &armed, database ? stop_at : 0, fds[1]);
                    database = false;  // the journal's file is not counted
                    return io;
                });
                db.Connect();
                TTableCursor cursor(db.OpenTable("Articles"));
                for (int t = 0; t < 4; ++t) {
                    db.StartTransaction();
                    for (int r = 0; r < 5; ++r)
                        AddArticle(cursor, Name(t, r), r, std::string(700 * (r + 1), 'n'));
                    if (t == 1) {  // and pages overwritten in place
                        cursor.First();
                        cursor.Edit();
                        cursor.SetFieldValue("Size", int64_t(999));
                        cursor.Post();
                    }
                    armed = t == 3;
                    db.Commit();
                }
                rc = 0;  // the commit never reached the stop
            } catch (...) {
            }
            ::_exit(rc);
        }
        ::close(fds[1]);
        pollfd p{fds[0], POLLIN, 0};
        char c = 0;
        bool stopped = ::poll(&p, 1, 30000) == 1 && ::read(fds[0], &c, 1) == 1;
        ::close(fds[0]);
        ::kill(pid, SIGKILL);
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        ASSERT_TRUE(stopped) << "the writer did not stop in its commit at write " << stop_at;
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        ASSERT_TRUE(std::filesystem::exists(JournalPath(path_)));
        for (int t = 0; t < 3; ++t)
            for (int r = 0; r < 5; ++r) acknowledged_.insert(Name(t, r));
    }

    static std::string Name(int t, int r) {
        return "t" + std::to_string(t) + " r" + std::to_string(r);
    }

    Names acknowledged_;
};

// Cut points: the first database write of the commit, and later ones of the same commit.
TEST_F(CrashedWriterTest, AReadOnlyConnectionRecoversTheCommitOfAKilledWriter) {
    for (int stop_at : {1, 2, 4}) {
        SCOPED_TRACE(stop_at);
        SetUp();
        KillWriterInCommit(stop_at);
        if (HasFatalFailure()) return;
        TDatabaseConnection reader(path_);
        reader.Connect(false, true);
        EXPECT_FALSE(std::filesystem::exists(JournalPath(path_)));
        EXPECT_EQ(ReadNames(reader), acknowledged_);
        reader.Disconnect();
        EXPECT_EQ(CheckDatabaseFile(path_, {}), std::vector<std::string>{});
    }
}

TEST_F(CrashedWriterTest, ARawCheckRecoversBeforeItWalksTheFile) {
    KillWriterInCommit(2);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(CheckDatabaseFile(path_, {}), std::vector<std::string>{});
    EXPECT_FALSE(std::filesystem::exists(JournalPath(path_)));
    TDatabaseConnection reader(path_);
    reader.Connect(false, true);
    EXPECT_EQ(ReadNames(reader), acknowledged_);
}

TEST_F(CrashedWriterTest, AFileThatCannotBeWrittenRefusesWithoutCallingItCorruption) {
    KillWriterInCommit(2);
    ASSERT_FALSE(HasFatalFailure());
    const std::string half = ReadFile(path_);
    const std::string hot = ReadFile(JournalPath(path_));
    ASSERT_TRUE(SetReadOnlyAttribute(path_, true));
    for (bool read_only : {true, false}) {
        TDatabaseConnection db(path_);
        std::string detail;
        EXPECT_EQ(ErrorCodeOf([&] { db.Connect(false, read_only); }, &detail), 10501);
        EXPECT_EQ(detail, storemsg::kJournalNeedsWriter);
        EXPECT_FALSE(db.Connected());
    }
    EXPECT_EQ(ReadFile(path_), half);
    EXPECT_EQ(ReadFile(JournalPath(path_)), hot);
    ASSERT_TRUE(SetReadOnlyAttribute(path_, false));
    TDatabaseConnection reader(path_);
    reader.Connect(false, true);
    EXPECT_EQ(ReadNames(reader), acknowledged_);
}

TEST_F(CrashedWriterTest, AConnectionOpenAllAlongRecoversAndGoesOnCommitting) {
    auto open = Connect();
    TTableCursor cursor(open->OpenTable("Articles"));
    KillWriterInCommit(2);
    ASSERT_FALSE(HasFatalFailure());
    // Its next transaction replays the journal before it reads anything.
    AddArticle(cursor, "after the crash", 1);
    EXPECT_FALSE(std::filesystem::exists(JournalPath(path_)));
    Names expected = acknowledged_;
    expected.insert("after the crash");
    EXPECT_EQ(ReadNames(*open), expected);
    cursor.Table().Close();
    open.reset();
    EXPECT_EQ(CheckDatabaseFile(path_, {}), std::vector<std::string>{});
}

TEST_F(CrashedWriterTest, ATransactionThatRanWhileTheWriterDiedIsRefusedOnceThenRepeated) {
    auto open = Connect();
    open->CreateTable("Notes",
                      {{"ID", TFieldType::ftAutoInc, 0, true}, {"Name", TFieldType::ftString, 40}},
                      {{"ixID", "ID", ixPrimary | ixUnique}});
    TTableCursor notes(open->OpenTable("Notes"));
    notes.Append();
    notes.SetFieldValue("Name", std::string("first"));
    notes.Post();
    auto edit = [&](const std::string& name) {
        notes.First();
        notes.Edit();
        notes.SetFieldValue("Name", name);
        notes.Post();
    };
    // A change in place in another table: the transaction holds no lock the writer waits for.
    open->StartTransaction();
    edit("during the crash");
    KillWriterInCommit(2);
    ASSERT_FALSE(HasFatalFailure());
    std::string detail;
    EXPECT_EQ(ErrorCodeOf([&] { open->Commit(); }, &detail), 8708);
    EXPECT_EQ(detail, storemsg::kCrashedCommitUndone);
    EXPECT_FALSE(std::filesystem::exists(JournalPath(path_)));
    open->Rollback();
    open->StartTransaction();
    edit("repeated");
    open->Commit();
    notes.First();
    EXPECT_EQ(std::get<std::string>(notes.FieldValue("Name")), "repeated");
    EXPECT_EQ(ReadNames(*open), acknowledged_);
    notes.Table().Close();
    open.reset();
    EXPECT_EQ(CheckDatabaseFile(path_, {}), std::vector<std::string>{});
}

}  // namespace
}  // namespace pgh
