// A commit meets the read locks of other connections: inside a transaction a change holds the
// table only for reading, and the commit must first make every such lock a write lock. While a
// connection in another process holds the table's read lock the commit waits and then fails with
// 10249, changing nothing that reader sees; once the reader lets go, the same commit goes through.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <set>
#include <stdexcept>

#include "engine/storage/disk_mgr.h"
#include "engine/tests/records_fixture.h"

namespace pgh {
namespace {

using testing::AddArticle;
using testing::CreateArticles;
using testing::ErrorCodeOf;

// A child process stepped by one-byte messages in both directions.
class Stepper {
  public:
    explicit Stepper(const std::function<int(Stepper&)>& body) {
        if (pipe(down_) != 0 || pipe(up_) != 0) throw std::runtime_error("pipe");
        pid_ = fork();
        if (pid_ < 0) throw std::runtime_error("fork");
        // Each side keeps only its own ends, so a side that ended is seen as such.
        close(pid_ == 0 ? down_[1] : down_[0]);
        close(pid_ == 0 ? up_[0] : up_[1]);
        if (pid_ == 0) {
            child_ = true;
            int rc = 99;
            try {
                rc = body(*this);
            } catch (...) {
                rc = 98;
            }
            _exit(rc);
        }
    }
    ~Stepper() {
        if (!child_ && !waited_) {
            Send('q');
            Wait();
        }
    }
    void Send(char c) { (void)!write(child_ ? up_[1] : down_[1], &c, 1); }
    char Receive() {
        char c = 0;
        return read(child_ ? down_[0] : up_[0], &c, 1) == 1 ? c : 0;
    }
    int Wait() {
        int status = 0;
        waitpid(pid_, &status, 0);
        waited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

  private:
    int down_[2], up_[2];
    pid_t pid_ = -1;
    bool child_ = false;
    bool waited_ = false;
};

std::set<int64_t> Sizes(TTableCursor& cursor) {
    std::set<int64_t> sizes;
    for (bool ok = cursor.First(); ok; ok = cursor.Next())
        sizes.insert(std::get<int64_t>(cursor.FieldValue("Size")));
    return sizes;
}

using CommitLockTest = testing::DatabaseTest;

TEST_F(CommitLockTest, ACommitWaitsForAReadersTableLockInAnotherProcess) {
    {
        auto db = Connect();
        CreateArticles(*db);
        TTableCursor cursor(db->OpenTable("Articles"));
        for (int i = 1; i <= 3; ++i) AddArticle(cursor, "a" + std::to_string(i), i);
    }
    const std::set<int64_t> old_sizes = {1, 2, 3}, new_sizes = {1, 2, 3, 100};

    // The reader: holds the table's read lock, reads on request, lets go on request.
    Stepper reader([&](Stepper& self) {
        TDatabaseConnection db(path_);
        db.Connect();
        TTableCursor cursor(db.OpenTable("Articles"));
        const uint32_t table = cursor.Table().TableID();
        db.Disk().SetTableLock(table, kLockRead);
        self.Send('l');
        if (self.Receive() != 'r') return 10;
        if (Sizes(cursor) != old_sizes) return 11;  // the failed commit changed nothing here
        self.Send('r');
        if (self.Receive() != 'u') return 12;
        db.Disk().ReleaseTableLock(table);
        self.Send('u');
        if (self.Receive() != 'n') return 13;
        return Sizes(cursor) == new_sizes ? 0 : 14;
    });
    ASSERT_EQ(reader.Receive(), 'l');

    auto db = Connect();
    db->Disk().SetLockRetryCount(3);
    db->Disk().SetLockRetryInterval(20);
    TTableCursor cursor(db->OpenTable("Articles"));
    db->StartTransaction();
    // Inside the transaction the change takes the table for reading only: it goes through.
    AddArticle(cursor, "a100", 100);
    std::string detail;
    EXPECT_EQ(ErrorCodeOf([&] { db->Commit(); }, &detail), 10249);
    EXPECT_EQ(detail, "A write lock could not be obtained on the table");
    EXPECT_TRUE(db->InTransaction());

    reader.Send('r');
    ASSERT_EQ(reader.Receive(), 'r') << "the reader saw the uncommitted change";
    reader.Send('u');
    ASSERT_EQ(reader.Receive(), 'u');
    EXPECT_EQ(ErrorCodeOf([&] { db->Commit(); }), 0);
    EXPECT_FALSE(db->InTransaction());
    reader.Send('n');
    EXPECT_EQ(reader.Wait(), 0);
    EXPECT_EQ(Sizes(cursor), new_sizes);
}

}  // namespace
}  // namespace pgh
