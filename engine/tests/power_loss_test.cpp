// A power loss during a commit or a rebuild: at a chosen write, sync or cut, every write to the
// database, its journal, its backup or the rebuilt database that was not yet synced is undone,
// whole pages of it, except that the last write keeps its first half of 512-byte sectors (a torn
// write at the edge); then the process ends. A commit that returned must survive whole, any
// other leaves the database as before or after it; a rebuild leaves the old database or the new
// one, never a half-built one; and the check of the file finds nothing wrong. Each commit is
// tried with every changed page in memory and with a budget so small that most of them were
// spilled before the commit. Cuts (truncations), renames and deletions are taken as lasting at
// once; only writes are undone, and a sync of any descriptor of a file makes its writes last.
//
// The crash runs happen in a child process, whose file access is wrapped to keep what each
// unsynced write overwrote; the parent opens the database as the next connection would.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <set>

#include "engine/components/database_check.h"
#include "engine/storage/rollback_journal.h"
#include "engine/connection/database_maintenance.h"
#include "engine/tests/records_fixture.h"

namespace pgh {
namespace {

using testing::AddArticle;
using testing::CreateArticles;
using testing::ReadFile;
using testing::WriteFile;

constexpr int kCrashed = 42;
constexpr int kCommitted = 7;
constexpr int kNotSpilled = 9;
constexpr size_t kSector = 512;

// A file of the run as the power loss sees it: its identity, and a descriptor of its own that
// outlives the engine's (files are closed with writes not yet synced) and holds no lock.
struct TLossFile {
    dev_t device = 0;
    ino_t inode = 0;
    std::unique_ptr<TPosixFileIO> io;
};

// What a write overwrote, to be put back when the power goes before the next sync.
struct TUndo {
    std::shared_ptr<TLossFile> file;
    uint64_t offset;
    size_t length;
    std::string old;   // the bytes it overwrote inside the old size
    int64_t old_size;  // the file's size before the write
};

// Cuts (truncations) are taken as lasting at once; only writes are undone.
struct TPowerPlan {
    bool armed = false;
    int events = 0;
    int cut_at = 0;  // 0: never during the commit
    std::vector<TUndo> unsynced;

    // Undoes every unsynced write, newest first (the newest keeps its first half of sectors),
    // and ends the process.
    [[noreturn]] void LoseThePower() {
        for (size_t i = unsynced.size(); i-- > 0;) {
            const TUndo& u = unsynced[i];
            const size_t keep = i + 1 == unsynced.size() ? u.length / kSector / 2 * kSector : 0;
            IUdbFileIO& io = *u.file->io;
            if (u.old.size() > keep)
                (void)io.WriteAt(u.offset + keep, u.old.data() + keep, u.old.size() - keep);
            const int64_t end = std::max<int64_t>(u.old_size, int64_t(u.offset + keep));
            if (io.Size() > end) (void)io.Truncate(uint64_t(end));
        }
        _exit(kCrashed);
    }
    void Event() {
        if (armed && ++events == cut_at) LoseThePower();
    }
    void Synced(const TLossFile& file) {
        std::erase_if(unsynced, [&](const TUndo& u) {
            return u.file->device == file.device && u.file->inode == file.inode;
        });
    }
};

std::shared_ptr<TLossFile> OpenLossFile(const IUdbFileIO& io) {
    auto file = std::make_shared<TLossFile>();
    struct stat st {};
    const int fd = io.Descriptor();
    if (fd >= 0 && ::fstat(fd, &st) == 0) {
        file->device = st.st_dev;
        file->inode = st.st_ino;
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        int own = ::open(self.c_str(), O_RDWR | O_CLOEXEC);
        if (own >= 0) file->io = std::make_unique<TPosixFileIO>(own);
    }
    return file;
}

class TPowerLossFileIO : public IUdbFileIO {
  public:
    TPowerLossFileIO(std::unique_ptr<IUdbFileIO> inner, TPowerPlan* plan)
        : inner_(std::move(inner)), plan_(plan), file_(OpenLossFile(*inner_)) {}
    long ReadAt(uint64_t offset, void* buffer, size_t length) override {
        return inner_->ReadAt(offset, buffer, length);
    }
    long WriteAt(uint64_t offset, const void* data, size_t length) override {
        if (!file_->io) ADD_FAILURE() << "a written file cannot be opened again";
        int64_t size = inner_->Size();
        TUndo undo{file_, offset, length, {}, size};
        if (int64_t(offset) < size) {
            undo.old.resize(std::min<uint64_t>(length, uint64_t(size) - offset));
            (void)inner_->ReadAt(offset, undo.old.data(), undo.old.size());
        }
        long n = inner_->WriteAt(offset, data, length);
        plan_->unsynced.push_back(std::move(undo));
        plan_->Event();
        return n;
    }
    int64_t Size() override { return inner_->Size(); }
    // The power loss itself decides what lasts; a real sync would only cost time.
    bool Sync() override {
        plan_->Event();
        plan_->Synced(*file_);
        return true;
    }
    bool Truncate(uint64_t size) override {
        plan_->Event();
        return inner_->Truncate(size);
    }

    int Descriptor() const override { return inner_->Descriptor(); }

  private:
    std::unique_ptr<IUdbFileIO> inner_;
    TPowerPlan* plan_;
    std::shared_ptr<TLossFile> file_;
};

TUdbFile::TIOWrapper PowerLossWrapper(TPowerPlan* plan) {
    return [plan](std::unique_ptr<IUdbFileIO> inner) -> std::unique_ptr<IUdbFileIO> {
        return std::make_unique<TPowerLossFileIO>(std::move(inner), plan);
    };
}

using Names = std::set<std::string>;

Names ReadNames(TDatabaseConnection& db) {
    TTableCursor cursor(db.OpenTable("Articles"));
    Names names;
    for (bool ok = cursor.First(); ok; ok = cursor.Next())
        names.insert(std::get<std::string>(cursor.FieldValue("Name")) + "/" +
                     std::to_string(std::get<int64_t>(cursor.FieldValue("Size"))));
    return names;
}

// A database of twelve articles with blobs, restored before every run.
class PowerLossBase : public testing::DatabaseTest {
  protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        auto db = Connect();
        CreateArticles(*db);
        TTableCursor cursor(db->OpenTable("Articles"));
        for (int i = 0; i < 12; ++i)
            AddArticle(cursor, "old " + std::to_string(i), i, std::string(150 + 301 * i, 'o'));
        cursor.Table().Close();
        before_names_ = ReadNames(*db);
        db->Disconnect();
        before_ = ReadFile(path_);
    }

    void Restore() {
        WriteFile(path_, before_);
        std::filesystem::remove(JournalPath(path_));
    }

    Names OpenAndRead() {
        TDatabaseConnection db(path_);
        db.Connect();
        return ReadNames(db);
    }

    std::string before_;
    Names before_names_;
};

// The parameter: the transaction's budget of changed pages in memory (0: the default).
class PowerLossTest : public PowerLossBase, public ::testing::WithParamInterface<size_t> {
  protected:
    // New rows with blobs (pages appended) and changes in place; the power goes at the
    // cut_at-th file event of the commit, or just after the commit returned when cut_at is 0.
    int RunChild(int cut_at) {
        Restore();
        return testing::RunInChild([&] {
            TPowerPlan plan;
            plan.cut_at = cut_at;
            TDatabaseConnection db(path_);
            db.SetIOWrapper(PowerLossWrapper(&plan));
            db.Connect();
            if (GetParam()) db.Disk().File().SetDirtyPageBudget(GetParam());
            TTableCursor cursor(db.OpenTable("Articles"));
            db.StartTransaction();
            for (int i = 0; i < 10; ++i)
                AddArticle(cursor, "new " + std::to_string(i), i, std::string(900 * (i + 1), 'n'));
            cursor.SetIndexName("ixID");
            cursor.First();
            for (int i = 0; i < 4; ++i, cursor.Next()) {
                cursor.Edit();
                cursor.SetFieldValue("Size", int64_t(1000 + i));
                cursor.Post();
            }
            if (GetParam() && db.Disk().File().SpilledPageCount() == 0) return kNotSpilled;
            plan.unsynced.clear();
            plan.armed = true;
            db.Commit();
            plan.armed = false;
            if (cut_at == 0) plan.LoseThePower();
            return kCommitted;
        });
    }
};

TEST_P(PowerLossTest, EveryCutPointOfACommitLeavesTheTransactionWholeOrAbsent) {
    // After a commit that returned, the power goes: nothing of it may be lost.
    ASSERT_EQ(RunChild(0), kCrashed);
    const Names after = OpenAndRead();
    ASSERT_NE(after, before_names_);
    EXPECT_EQ(CheckDatabaseFile(path_, {}), std::vector<std::string>{});

    int tried = 0, rolled_back = 0;
    for (int cut = 1;; ++cut) {
        ASSERT_LT(cut, 500) << "the commit never ended";
        int rc = RunChild(cut);
        if (rc == kCommitted) break;  // the commit had fewer file events than cut
        ASSERT_EQ(rc, kCrashed) << cut;
        ++tried;
        Names names = OpenAndRead();
        EXPECT_TRUE(names == before_names_ || names == after) << "cut at event " << cut;
        if (names == before_names_) ++rolled_back;
        EXPECT_EQ(CheckDatabaseFile(path_, {}), std::vector<std::string>{}) << cut;
        EXPECT_FALSE(std::filesystem::exists(JournalPath(path_))) << cut;
    }
    EXPECT_GT(tried, 3);
    EXPECT_GT(rolled_back, 0);
    RecordProperty("cut_points", tried);
    std::cout << "power-loss cut points tried: " << tried << " (" << rolled_back
              << " rolled back)\n";
}

INSTANTIATE_TEST_SUITE_P(Budgets, PowerLossTest, ::testing::Values(size_t(0), size_t(8)),
                         [](const auto& info) {
                             return info.param ? "SpilledPages" : "PagesInMemory";
                         });

}  // namespace
}  // namespace pgh

namespace pgh {
namespace {

using RebuildPowerLossTest = PowerLossBase;

// Every file the rebuild writes (the backup, the new database, their journals) goes through the
// power loss; the power goes at the cut_at-th file event, or just after the rebuild returned.
// A rebuild has many more events than a commit, all alike (pages of the new database written one
// by one), so every fifth is tried, from the first on.
TEST_F(RebuildPowerLossTest, EveryCutPointOfARebuildLeavesTheOldDatabaseOrTheNewOne) {
    auto run = [&](int cut_at) {
        Restore();
        return testing::RunInChild([&] {
            TPowerPlan plan;
            plan.cut_at = cut_at;
            TUdbFile::SetProcessIOWrapper(PowerLossWrapper(&plan));
            plan.armed = true;
            RebuildDatabase(path_);
            plan.armed = false;
            if (cut_at == 0) plan.LoseThePower();
            return kCommitted;
        });
    };
    int tried = 0;
    constexpr int kStride = 5;
    for (int cut = 0;; cut += cut == 0 ? 1 : kStride) {
        ASSERT_LT(cut, 2000) << "the rebuild never ended";
        int rc = run(cut);
        if (rc == kCommitted) break;
        ASSERT_EQ(rc, kCrashed) << cut;
        if (cut > 0) ++tried;
        EXPECT_EQ(OpenAndRead(), before_names_) << "cut at event " << cut;
        EXPECT_EQ(CheckDatabaseFile(path_, {}), std::vector<std::string>{}) << cut;
    }
    EXPECT_GT(tried, 3);
    RecordProperty("cut_points", tried);
    std::cout << "rebuild power-loss cut points tried: " << tried << "\n";
}

}  // namespace
}  // namespace pgh
