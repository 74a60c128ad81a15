// A power loss during a commit: at a chosen write, sync or cut of the commit, every write to the
// database and its journal that was not yet synced is undone, except that the last write keeps
// its first half of 512-byte sectors (a torn write at the edge); then the process ends. A commit
// that returned must survive whole, any other leaves the database as before or after it, and
// the check of the file finds nothing wrong.
//
// The crash runs happen in a child process, whose file access is wrapped to keep what each
// unsynced write overwrote; the parent opens the database as the next connection would.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <set>

#include "engine/components/database_check.h"
#include "engine/storage/rollback_journal.h"
#include "engine/tests/records_fixture.h"

namespace pgh {
namespace {

using testing::AddArticle;
using testing::CreateArticles;
using testing::ReadFile;
using testing::WriteFile;

constexpr int kCrashed = 42;
constexpr int kCommitted = 7;
constexpr size_t kSector = 512;

// What a write overwrote, to be put back when the power goes before the next sync.
struct TUndo {
    IUdbFileIO* file;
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
            if (u.old.size() > keep)
                (void)u.file->WriteAt(u.offset + keep, u.old.data() + keep, u.old.size() - keep);
            const int64_t end = std::max<int64_t>(u.old_size, int64_t(u.offset + keep));
            if (u.file->Size() > end) (void)u.file->Truncate(uint64_t(end));
        }
        _exit(kCrashed);
    }
    void Event() {
        if (armed && ++events == cut_at) LoseThePower();
    }
};

class TPowerLossFileIO : public IUdbFileIO {
  public:
    TPowerLossFileIO(std::unique_ptr<IUdbFileIO> inner, TPowerPlan* plan)
        : inner_(std::move(inner)), plan_(plan) {}
    long ReadAt(uint64_t offset, void* buffer, size_t length) override {
        return inner_->ReadAt(offset, buffer, length);
    }
    long WriteAt(uint64_t offset, const void* data, size_t length) override {
        int64_t size = inner_->Size();
        TUndo undo{inner_.get(), offset, length, {}, size};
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
    bool Sync() override {
        plan_->Event();
        std::erase_if(plan_->unsynced, [&](const TUndo& u) { return u.file == inner_.get(); });
        return inner_->Sync();
    }
    bool Truncate(uint64_t size) override {
        plan_->Event();
        return inner_->Truncate(size);
    }

  private:
    std::unique_ptr<IUdbFileIO> inner_;
    TPowerPlan* plan_;
};

using Names = std::set<std::string>;

Names ReadNames(TDatabaseConnection& db) {
    TTableCursor cursor(db.OpenTable("Articles"));
    Names names;
    for (bool ok = cursor.First(); ok; ok = cursor.Next())
        names.insert(std::get<std::string>(cursor.FieldValue("Name")) + "/" +
                     std::to_string(std::get<int64_t>(cursor.FieldValue("Size"))));
    return names;
}

class PowerLossTest : public testing::DatabaseTest {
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

    // New rows with blobs (pages appended) and changes in place; the power goes at the
    // cut_at-th file event of the commit, or just after the commit returned when cut_at is 0.
    int RunChild(int cut_at) {
        WriteFile(path_, before_);
        std::filesystem::remove(JournalPath(path_));
        return testing::RunInChild([&] {
            TPowerPlan plan;
            plan.cut_at = cut_at;
            TDatabaseConnection db(path_);
            db.SetIOWrapper([&](std::unique_ptr<IUdbFileIO> inner) -> std::unique_ptr<IUdbFileIO> {
                return std::make_unique<TPowerLossFileIO>(std::move(inner), &plan);
            });
            db.Connect();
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
            plan.unsynced.clear();
            plan.armed = true;
            db.Commit();
            plan.armed = false;
            if (cut_at == 0) plan.LoseThePower();
            return kCommitted;
        });
    }

    Names OpenAndRead() {
        TDatabaseConnection db(path_);
        db.Connect();
        return ReadNames(db);
    }

    std::string before_;
    Names before_names_;
};

TEST_F(PowerLossTest, EveryCutPointOfACommitLeavesTheTransactionWholeOrAbsent) {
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

}  // namespace
}  // namespace pgh
