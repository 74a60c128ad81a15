// A transaction that changes more pages than its budget moves the oldest to a private spill file:
// the pages it holds in memory stay within the budget, it reads its own changes back (pages come
// back from the spill file when used again), a rollback leaves the file byte for byte as it was,
// and a commit writes every page, enciphered where its store is.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/storage/disk_mgr.h"
#include "engine/tests/storage_fixtures.h"

namespace pgh {
namespace {

using testing::CreateDatabaseFile;
using testing::ReadFile;
using testing::TempDir;
using testing::TFlipCipher;

constexpr uint32_t kTable = 3;
constexpr uint32_t kMarkAt = 100;  // offset of a page's marker text
constexpr size_t kBudget = 8;

std::string Tag(const char* kind, int i) {
    char text[8];
    std::snprintf(text, sizeof text, "%s%03d", kind, i);
    return text;
}

class SpillTest : public ::testing::TestWithParam<uint32_t> {
  protected:
    void SetUp() override {
        path_ = dir_.file("spill.udb");
        CreateDatabaseFile(path_);
        disk_.File().SetPageCipher(std::make_unique<TFlipCipher>());
        disk_.Open(path_, false, true);
        for (int i = 0; i < 20; ++i) old_.push_back(Append(Tag("old", i)));
    }
    uint32_t Append(const std::string& mark) {
        std::vector<uint8_t> page(kPageSize);
        mark.copy(reinterpret_cast<char*>(page.data()) + kMarkAt, mark.size());
        return disk_.WriteNewPages(kTable, GetParam(), page.data(), 1, kPageKindRecord);
    }
    void Mark(uint32_t page, const std::string& mark) {
        disk_.WriteCustomSize(page + kMarkAt, uint32_t(mark.size()), kTable, GetParam(),
                              mark.data());
    }
    std::string MarkOf(uint32_t page) {
        char text[7] = {};
        disk_.ReadCustomSize(page + kMarkAt, 6, kTable, GetParam(), text);
        return std::string(text, 6);
    }

    TempDir dir_;
    std::string path_;
    TDiskMgr disk_;
    std::vector<uint32_t> old_;
};

TEST_P(SpillTest, ATransactionOverItsBudgetSpillsAndStillRollsBackOrCommitsWhole) {
    const bool enciphered = (GetParam() & kAccessWeakCrypt) != 0;
    const std::string before = ReadFile(path_);
    disk_.File().SetDirtyPageBudget(kBudget);
    for (bool commit : {false, true}) {
        SCOPED_TRACE(commit ? "commit" : "rollback");
        disk_.DiskStartTransaction();
        std::vector<uint32_t> added;
        size_t most_in_memory = 0;
        for (int i = 0; i < 60; ++i) {
            added.push_back(Append(Tag("new", i)));
            most_in_memory = std::max(most_in_memory, disk_.File().DirtyPageCount());
        }
        for (int i = 0; i < 20; ++i) {
            Mark(old_[i], Tag("chg", i));
            most_in_memory = std::max(most_in_memory, disk_.File().DirtyPageCount());
        }
        Mark(added[0], "again!");  // spilled long ago, changed once more
        EXPECT_LE(most_in_memory, kBudget);
        EXPECT_GT(disk_.File().SpilledPageCount(), 40u);
        auto expect_changes = [&] {
            for (int i = 0; i < 60; ++i)
                EXPECT_EQ(MarkOf(added[i]), i == 0 ? "again!" : Tag("new", i)) << i;
            for (int i = 0; i < 20; ++i) EXPECT_EQ(MarkOf(old_[i]), Tag("chg", i)) << i;
        };
        expect_changes();

        if (!commit) {
            disk_.DiskRollback();
            EXPECT_EQ(disk_.File().SpilledPageCount(), 0u);
            EXPECT_EQ(ReadFile(path_), before);
            for (int i = 0; i < 20; ++i) EXPECT_EQ(MarkOf(old_[i]), Tag("old", i)) << i;
            continue;
        }
        disk_.DiskCommit();
        EXPECT_EQ(disk_.File().SpilledPageCount(), 0u);
        const std::string file = ReadFile(path_);
        EXPECT_EQ(file.find("new059") == std::string::npos, enciphered);
        EXPECT_EQ(file.find("chg019") == std::string::npos, enciphered);
        disk_.NotifyPageChange(kTable);  // read back from the file
        expect_changes();
    }
}

// The private temporary folder is often memory (a tmpfs): spilled pages kept there would take the
// memory the spill saves. They go beside the database, on its disk.
TEST_P(SpillTest, SpilledPagesLieBesideTheDatabase) {
    namespace fs = std::filesystem;
    disk_.File().SetDirtyPageBudget(kBudget);
    disk_.DiskStartTransaction();
    for (int i = 0; i < 30; ++i) Append(Tag("new", i));
    ASSERT_GT(disk_.File().SpilledPageCount(), 0u);
    const std::string folder = fs::canonical(fs::path(path_).parent_path()).string() + "/";
    int beside = 0;
    for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        const std::string target = fs::read_symlink(fd.path(), ec).string();
        if (!ec && target.rfind(folder, 0) == 0 && target.ends_with(" (deleted)")) ++beside;
    }
    EXPECT_EQ(beside, 1);
    disk_.DiskRollback();
}

INSTANTIATE_TEST_SUITE_P(Stores, SpillTest,
                         ::testing::Values(kAccessCached, kAccessCached | kAccessWeakCrypt),
                         [](const auto& info) {
                             return (info.param & kAccessWeakCrypt) ? "Enciphered" : "Plain";
                         });

}  // namespace
}  // namespace pgh
