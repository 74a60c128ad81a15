// `tabula info`, `tabula check` and a read-only database component on a file whose writer was
// killed with SIGKILL in the middle of a commit.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <sstream>

#include "engine/components/udb_database.h"
#include "engine/components/udb_table.h"
#include "engine/connection/database_connection.h"
#include "engine/records/table_cursor.h"
#include "engine/storage/rollback_journal.h"
#include "engine/storage/storage_messages.h"
#include "platform/files/shared_open.h"
#include "platform/testing/test_env.h"
#include "tools/tabula/tabula_commands.h"

namespace pgh {
namespace {

using testing::TempDir;

// Kills its own process with SIGKILL at the second write to the database file once armed.
class TKillingFileIO : public IUdbFileIO {
  public:
    // The armed flag is read through a pointer so the caller can switch killing on after the file
    // is opened; a null pointer leaves every call passing straight through to the inner file.
    TKillingFileIO(std::unique_ptr<IUdbFileIO> inner, const bool* armed)
        : inner_(std::move(inner)), armed_(armed) {}
    long ReadAt(uint64_t offset, void* buffer, size_t length) override {
        return inner_->ReadAt(offset, buffer, length);
    }
    // Writes are counted only while armed, because the && stops before ++writes_ otherwise. On the
    // second armed write, half the buffer goes to disk and the process then kills itself, which
    // leaves a torn page with the commit unfinished.
    long WriteAt(uint64_t offset, const void* data, size_t length) override {
        if (armed_ && *armed_ && ++writes_ == 2) {
            (void)inner_->WriteAt(offset, data, length / 2);
            ::kill(::getpid(), SIGKILL);
        }
        return inner_->WriteAt(offset, data, length);
    }
    int64_t Size() override { return inner_->Size(); }
    bool Sync() override { return inner_->Sync(); }
    bool Truncate(uint64_t size) override { return inner_->Truncate(size); }

  private:
    std::unique_ptr<IUdbFileIO> inner_;
    const bool* armed_;
    // Counts armed writes only, so the earlier writes made by the 20 appends never bring it closer
    // to the kill.
    int writes_ = 0;
};

class TabulaRecoveryTest : public ::testing::Test {
  protected:
    // Builds a file with one committed record, "acknowledged", then has a forked child try to
    // commit 20 more and die during that commit. A test starts only once the parent has seen the
    // SIGKILL and the journal is still on disk.
    void SetUp() override {
        path_ = dir_.file("Crashed.pgl");
        std::istringstream in;
        std::ostringstream out, err;
        ASSERT_EQ(RunTabula({"create", path_}, {in, out, err, false}), 0);
        {
            // These objects are declared in an inner block, so they are destroyed before the fork
            // and the child opens the file with its own connection.
            TUdbDataBase db;
            db.SetDataBaseName(path_);
            db.Open();
            TUdbTable table;
            table.SetDataBase(&db);
            table.SetTableName("Notes");
            table.FieldDefs = {{"ID", TFieldType::ftAutoInc, 0, true},
                               {"Title", TFieldType::ftString, 40},
                               {"Body", TFieldType::ftBlob}};
            table.IndexDefs = {{"ID", "ID", ixPrimary | ixUnique}};
            table.CreateTable();
            table.Open();
            table.Append();
            table.FieldByName("Title").SetAsString("acknowledged");
            table.Post();
        }
        // The writer: its second commit dies half way through writing the database.
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // The child swallows any exception and leaves with _exit so it never runs the test
        // framework's teardown. If the commit ends without the kill, the child exits with status 0
        // and the parent's SIGKILL assertion fails.
        if (pid == 0) {
            try {
                bool armed = false;
                // True only for the first file the connection wraps, so only that file gets the
                // armed pointer; every file wrapped later gets null and is never killed.
                bool database = true;
                TDatabaseConnection db(path_);
                db.SetIOWrapper([&](std::unique_ptr<IUdbFileIO> inner) {
                    auto io = std::make_unique<TKillingFileIO>(std::move(inner),
                                                               database ? &armed : nullptr);
                    database = false;
                    return io;
                });
                db.Connect();
                TTableCursor cursor(db.OpenTable("Notes"));
                db.StartTransaction();
                for (int i = 0; i < 20; ++i) {
                    cursor.Append();
                    cursor.SetFieldValue("Title", "lost " + std::to_string(i));
                    std::string body(3000, char('a' + i));
                    cursor.SetBlobValue("Body", std::vector<uint8_t>(body.begin(), body.end()));
                    cursor.Post();
                }
                // Arming happens after the appends so that only writes made by Commit count toward
                // the kill.
                armed = true;
                db.Commit();
            } catch (...) {
            }
            ::_exit(0);
        }
        int status = 0;
        // waitpid is retried when a signal interrupts it, so status always comes from the child's
        // actual end.
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        ASSERT_TRUE(std::filesystem::exists(JournalPath(path_)));
    }

    // Returns stdout and stderr joined, so a test can search one string for any message.
    std::string Run(const std::vector<std::string>& args, int* status) {
        std::istringstream in;
        std::ostringstream out, err;
        *status = RunTabula(args, {in, out, err, false});
        return out.str() + err.str();
    }

    TempDir dir_;
    std::string path_;
};

// check recovers the journal, so SetUp runs again before info to leave a freshly crashed commit
// for info to recover.
TEST_F(TabulaRecoveryTest, CheckAndInfoRecoverACrashedCommit) {
    for (const char* command : {"check", "info"}) {
        SCOPED_TRACE(command);
        if (std::string(command) == "info") SetUp();
        int status = -1;
        std::string out = Run({command, path_}, &status);
        EXPECT_EQ(status, 0) << out;
        EXPECT_EQ(out.find("corruption"), std::string::npos) << out;
        if (std::string(command) == "info") {
            // Only the acknowledged record may remain; the 20 records from the killed commit must
            // be rolled back.
            EXPECT_NE(out.find("\tNotes\t1 records\t"), std::string::npos) << out;
        }
        EXPECT_FALSE(std::filesystem::exists(JournalPath(path_)));
        EXPECT_EQ(Run({"check", path_}, &status), "ok\n");
    }
}

// Even when opened read-only, the component must roll back the crashed commit and remove the
// journal.
TEST_F(TabulaRecoveryTest, AReadOnlyDatabaseComponentRecoversACrashedCommit) {
    TUdbDataBase db;
    db.SetDataBaseName(path_);
    db.SetReadOnly(true);
    db.Open();
    TUdbTable table;
    table.SetDataBase(&db);
    table.SetTableName("Notes");
    table.Open();
    EXPECT_EQ(table.RecordCount(), 1u);
    EXPECT_EQ(table.FieldByName("Title").AsString(), "acknowledged");
    EXPECT_FALSE(std::filesystem::exists(JournalPath(path_)));
}

// While the read-only attribute is set, check cannot roll back. It must report that a writer is
// needed, with status 1 and no corruption message, and it must leave the journal in place.
// Writability is restored at the end.
TEST_F(TabulaRecoveryTest, CheckOnAFileThatCannotBeWrittenSaysACommitMustBeRecovered) {
    ASSERT_TRUE(SetReadOnlyAttribute(path_, true));
    int status = -1;
    std::string out = Run({"check", path_}, &status);
    EXPECT_EQ(status, 1);
    EXPECT_NE(out.find(storemsg::kJournalNeedsWriter), std::string::npos) << out;
    EXPECT_EQ(out.find("corruption"), std::string::npos) << out;
    EXPECT_TRUE(std::filesystem::exists(JournalPath(path_)));
    ASSERT_TRUE(SetReadOnlyAttribute(path_, false));
}

}  // namespace
}  // namespace pgh
