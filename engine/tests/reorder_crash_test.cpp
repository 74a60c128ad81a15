// A power loss on a disk that reorders: of the 512-byte sectors written since a file's last sync,
// any subset reaches the disk, in any order (a sector written several times holds any one of its
// versions, or its old bytes), and a file that grew may keep its new size with the lost sectors
// reading as zeros. Syncs make everything written before them last; cuts (truncations), renames
// and deletions are taken as lasting at once.
//
// The crash runs happen in a child process whose file access is wrapped to keep, per file, the
// bytes as of its last sync and every write since. At the cut point the child writes that down
// and ends; the parent then puts many random subsets of the unsynced sectors together, one after
// the other, and opens the database as the next connection would. Every commit that returned
// survives whole, any other is whole or absent, and the check of the file finds nothing wrong.
// Commits are tried with every changed page in memory and with most of them spilled; the rebuild
// is tried too.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <set>

#include "engine/components/database_check.h"
#include "engine/connection/database_maintenance.h"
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
constexpr int kNotSpilled = 9;
constexpr uint64_t kSector = 512;

// A file as the power loss sees it: its bytes as of its last sync and the writes since.
struct TTrackedFile {
    dev_t device = 0;
    ino_t inode = 0;
    int fd = -1;  // a descriptor of its own, which outlives the engine's
    std::string durable;
    std::vector<std::pair<uint64_t, std::string>> writes;

    std::string Current() const {
        std::string bytes;
        struct stat st {};
        if (::fstat(fd, &st) != 0) return bytes;
        bytes.resize(size_t(st.st_size));
        if (!bytes.empty() && ::pread(fd, bytes.data(), bytes.size(), 0) != long(bytes.size()))
            ADD_FAILURE() << "a tracked file cannot be read";
        return bytes;
    }
};

struct TReorderPlan {
    bool armed = false;
    int events = 0;
    int cut_at = 0;    // 0: never during the work
    std::string dump;  // where the child writes down the crash
    std::vector<std::shared_ptr<TTrackedFile>> files;

    std::shared_ptr<TTrackedFile> Track(int engine_fd) {
        struct stat st {};
        if (engine_fd < 0 || ::fstat(engine_fd, &st) != 0) return nullptr;
        for (const auto& f : files)
            if (f->device == st.st_dev && f->inode == st.st_ino) return f;
        auto file = std::make_shared<TTrackedFile>();
        file->device = st.st_dev;
        file->inode = st.st_ino;
        const std::string self = "/proc/self/fd/" + std::to_string(engine_fd);
        file->fd = ::open(self.c_str(), O_RDWR | O_CLOEXEC);
        if (file->fd < 0) return nullptr;
        file->durable = file->Current();
        files.push_back(file);
        return file;
    }
    void Event() {
        if (armed && ++events == cut_at) LoseThePower();
    }

    // Writes down, for every tracked file that still has a name, its name, its bytes as of its
    // last sync, its size now and the writes since; then ends the process.
    [[noreturn]] void LoseThePower() {
        std::ofstream out(dump, std::ios::binary | std::ios::trunc);
        auto put = [&](uint64_t v) { out.write(reinterpret_cast<const char*>(&v), sizeof v); };
        auto put_text = [&](const std::string& s) {
            put(s.size());
            out.write(s.data(), std::streamsize(s.size()));
        };
        for (const auto& f : files) {
            char link[4096];
            const std::string self = "/proc/self/fd/" + std::to_string(f->fd);
            const ssize_t n = ::readlink(self.c_str(), link, sizeof link - 1);
            if (n <= 0) continue;
            const std::string path(link, size_t(n));
            if (path.ends_with(" (deleted)")) continue;
            struct stat st {};
            (void)::fstat(f->fd, &st);
            put_text(path);
            put_text(f->durable);
            put(uint64_t(st.st_size));
            put(f->writes.size());
            for (const auto& [offset, bytes] : f->writes) {
                put(offset);
                put_text(bytes);
            }
        }
        out.close();
        _exit(kCrashed);
    }
};

class TReorderFileIO : public IUdbFileIO {
  public:
    TReorderFileIO(std::unique_ptr<IUdbFileIO> inner, TReorderPlan* plan)
        : inner_(std::move(inner)), plan_(plan), file_(plan->Track(inner_->Descriptor())) {}
    long ReadAt(uint64_t offset, void* buffer, size_t length) override {
        return inner_->ReadAt(offset, buffer, length);
    }
    long WriteAt(uint64_t offset, const void* data, size_t length) override {
        if (!file_) ADD_FAILURE() << "a written file cannot be tracked";
        long n = inner_->WriteAt(offset, data, length);
        if (file_ && n > 0)
            file_->writes.emplace_back(offset,
                                       std::string(static_cast<const char*>(data), size_t(n)));
        plan_->Event();
        return n;
    }
    int64_t Size() override { return inner_->Size(); }
    bool Sync() override {
        plan_->Event();
        if (file_) {
            file_->durable = file_->Current();
            file_->writes.clear();
        }
        return true;  // the power loss decides what lasts; a real sync would only cost time
    }
    bool Truncate(uint64_t size) override {
        plan_->Event();
        const bool ok = inner_->Truncate(size);
        if (ok && file_) {
            // A cut lasts at once, and so do the bytes it cut away.
            file_->durable.resize(size_t(size), '\0');
            for (auto& [offset, bytes] : file_->writes)
                bytes.resize(
                    offset >= size ? 0 : size_t(std::min<uint64_t>(bytes.size(), size - offset)));
        }
        return ok;
    }
    int Descriptor() const override { return inner_->Descriptor(); }

  private:
    std::unique_ptr<IUdbFileIO> inner_;
    TReorderPlan* plan_;
    std::shared_ptr<TTrackedFile> file_;
};

TUdbFile::TIOWrapper ReorderWrapper(TReorderPlan* plan) {
    return [plan](std::unique_ptr<IUdbFileIO> inner) -> std::unique_ptr<IUdbFileIO> {
        return std::make_unique<TReorderFileIO>(std::move(inner), plan);
    };
}

// One file of a crash as the child wrote it down.
struct TCrashedFile {
    std::string path;
    std::string durable;
    uint64_t size = 0;
    std::vector<std::pair<uint64_t, std::string>> writes;
};

std::vector<TCrashedFile> ReadCrash(const std::string& dump) {
    std::ifstream in(dump, std::ios::binary);
    auto get = [&] {
        uint64_t v = 0;
        in.read(reinterpret_cast<char*>(&v), sizeof v);
        return v;
    };
    auto get_text = [&] {
        std::string s(size_t(get()), '\0');
        in.read(s.data(), std::streamsize(s.size()));
        return s;
    };
    std::vector<TCrashedFile> files;
    while (in.peek() != EOF) {
        TCrashedFile f;
        f.path = get_text();
        f.durable = get_text();
        f.size = get();
        for (uint64_t n = get(); n > 0; --n) {
            const uint64_t offset = get();
            f.writes.emplace_back(offset, get_text());
        }
        files.push_back(std::move(f));
    }
    return files;
}

size_t UnsyncedSectors(const std::vector<TCrashedFile>& files) {
    size_t sectors = 0;
    for (const TCrashedFile& f : files)
        for (const auto& [offset, bytes] : f.writes)
            if (!bytes.empty())
                sectors += (offset + bytes.size() - 1) / kSector - offset / kSector + 1;
    return sectors;
}

// The file as the disk kept it: each sector written since the last sync holds its old bytes or
// the bytes of one of its writes (each write laid over the ones before it), chosen with keep as
// the chance that some write reached it (1: every write of every sector); the size is the old
// one, grown to the last sector kept or, at random, to the size the process saw.
std::string Survivor(const TCrashedFile& f, double keep, std::mt19937& random) {
    std::map<uint64_t, std::vector<size_t>> versions;  // sector -> writes touching it, in order
    for (size_t w = 0; w < f.writes.size(); ++w) {
        const auto& [offset, bytes] = f.writes[w];
        if (bytes.empty()) continue;
        for (uint64_t s = offset / kSector; s <= (offset + bytes.size() - 1) / kSector; ++s)
            versions[s].push_back(w);
    }
    std::string content = f.durable;
    uint64_t end = content.size();
    std::uniform_real_distribution<double> chance(0, 1);
    for (const auto& [sector, writes] : versions) {
        if (chance(random) >= keep) continue;
        const size_t upto = keep >= 1.0
                                ? writes.size()
                                : std::uniform_int_distribution<size_t>(1, writes.size())(random);
        for (size_t k = 0; k < upto; ++k) {
            const auto& [offset, bytes] = f.writes[writes[k]];
            const uint64_t from = std::max(offset, sector * kSector);
            const uint64_t to = std::min(offset + bytes.size(), (sector + 1) * kSector);
            if (content.size() < to) content.resize(size_t(to), '\0');
            content.replace(size_t(from), size_t(to - from), bytes, size_t(from - offset),
                            size_t(to - from));
            end = std::max(end, to);
        }
    }
    if (keep >= 1.0 || chance(random) < 0.5) end = std::max(end, f.size);
    content.resize(size_t(end), '\0');
    return content;
}

using Names = std::set<std::string>;

Names ReadNames(TDatabaseConnection& db) {
    TTableCursor cursor(db.OpenTable("Articles"));
    Names names;
    for (bool ok = cursor.First(); ok; ok = cursor.Next()) {
        TFieldValue body = cursor.FieldValue("Body");
        names.insert(std::get<std::string>(cursor.FieldValue("Name")) + "/" +
                     std::to_string(std::get<int64_t>(cursor.FieldValue("Size"))) + "/" +
                     std::to_string(IsNull(body) ? 0 : std::get<std::string>(body).size()));
    }
    return names;
}

class ReorderCrashBase : public testing::DatabaseTest {
  protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        dump_ = dir_.file("crash.bin");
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
        std::filesystem::remove(dump_);
    }

    Names OpenAndRead() {
        TDatabaseConnection db(path_);
        db.Connect();
        return ReadNames(db);
    }

    // Puts subsets of the crash together one after the other and checks each: the names read
    // are one of the allowed sets, the file is sound and no journal is left. Returns the number
    // of subsets tried (one when nothing was unsynced).
    int CheckSubsets(int subsets, const std::vector<Names>& allowed, uint32_t seed,
                     const std::string& where) {
        const std::vector<TCrashedFile> files = ReadCrash(dump_);
        EXPECT_FALSE(files.empty()) << where;
        if (UnsyncedSectors(files) == 0) subsets = 1;
        std::mt19937 random(seed);
        static constexpr double kKeep[] = {0.1, 0.5, 0.9};
        for (int s = 0; s < subsets; ++s) {
            const double keep = kKeep[s % 3];
            for (const TCrashedFile& f : files) WriteFile(f.path, Survivor(f, keep, random));
            Names names;
            try {
                names = OpenAndRead();
            } catch (const EUdbDatabaseError& e) {
                ADD_FAILURE() << where << ", subset " << s << ": " << e.what();
                continue;
            }
            EXPECT_TRUE(std::find(allowed.begin(), allowed.end(), names) != allowed.end())
                << where << ", subset " << s;
            EXPECT_EQ(CheckDatabaseFile(path_, {}), std::vector<std::string>{})
                << where << ", subset " << s;
            EXPECT_FALSE(std::filesystem::exists(JournalPath(path_))) << where << ", subset " << s;
            if (::testing::Test::HasFailure()) return s + 1;
        }
        return subsets;
    }

    std::string dump_;
    std::string before_;
    Names before_names_;
};

// The parameter: the transaction's budget of changed pages in memory (0: the default).
class ReorderCrashTest : public ReorderCrashBase, public ::testing::WithParamInterface<size_t> {
  protected:
    // New rows with blobs (pages appended), changes in place and a deletion; the power goes at
    // the cut_at-th file event of the commit, or just after the commit returned when cut_at is 0.
    int RunChild(int cut_at) {
        Restore();
        return testing::RunInChild([&] {
            TReorderPlan plan;
            plan.cut_at = cut_at;
            plan.dump = dump_;
            TDatabaseConnection db(path_);
            db.SetIOWrapper(ReorderWrapper(&plan));
            db.Connect();
            if (GetParam()) db.Disk().File().SetDirtyPageBudget(GetParam());
            TTableCursor cursor(db.OpenTable("Articles"));
            db.StartTransaction();
            for (int i = 0; i < 10; ++i)
                AddArticle(cursor, "new " + std::to_string(i), i, std::string(900 * (i + 1), 'n'));
            cursor.SetIndexName("ixID");
            cursor.First();
            cursor.Delete();
            for (int i = 0; i < 4; ++i, cursor.Next()) {
                cursor.Edit();
                cursor.SetFieldValue("Size", int64_t(1000 + i));
                cursor.Post();
            }
            if (GetParam() && db.Disk().File().SpilledPageCount() == 0) return kNotSpilled;
            plan.armed = true;
            db.Commit();
            plan.armed = false;
            if (cut_at == 0) plan.LoseThePower();
            return kCommitted;
        });
    }
};

TEST_P(ReorderCrashTest, AnySubsetOfUnsyncedSectorsLeavesTheCommitWholeOrAbsent) {
    constexpr int kSubsets = 30;
    // After a commit that returned, the power goes: nothing of it may be lost.
    ASSERT_EQ(RunChild(0), kCrashed);
    const Names after = [&] {
        // What the commit wrote, every sector of it kept.
        std::mt19937 random(1);
        for (const TCrashedFile& f : ReadCrash(dump_)) WriteFile(f.path, Survivor(f, 1.0, random));
        return OpenAndRead();
    }();
    ASSERT_NE(after, before_names_);
    int cases = CheckSubsets(kSubsets, {after}, 7, "after the commit returned");

    int cuts = 0;
    for (int cut = 1;; ++cut) {
        ASSERT_LT(cut, 500) << "the commit never ended";
        const int rc = RunChild(cut);
        if (rc == kCommitted) break;  // the commit had fewer file events than cut
        ASSERT_EQ(rc, kCrashed) << cut;
        ++cuts;
        cases += CheckSubsets(kSubsets, {before_names_, after}, uint32_t(cut),
                              "cut at event " + std::to_string(cut));
        if (HasFailure()) return;
    }
    EXPECT_GT(cuts, 3);
    RecordProperty("cases", cases);
    std::cout << "reordering power loss: " << cuts << " cut points, " << cases
              << " cut-and-subset cases\n";
}

INSTANTIATE_TEST_SUITE_P(Budgets, ReorderCrashTest, ::testing::Values(size_t(0), size_t(8)),
                         [](const auto& info) {
                             return info.param ? "SpilledPages" : "PagesInMemory";
                         });

using ReorderRebuildTest = ReorderCrashBase;

// Every file the rebuild writes goes through the reordering disk. A rebuild has many more events
// than a commit, all alike, so every fifth is tried, from the first on.
TEST_F(ReorderRebuildTest, AnySubsetOfUnsyncedSectorsLeavesTheOldDatabaseOrTheNewOne) {
    constexpr int kSubsets = 20;
    auto run = [&](int cut_at) {
        Restore();
        return testing::RunInChild([&] {
            TReorderPlan plan;
            plan.cut_at = cut_at;
            plan.dump = dump_;
            TUdbFile::SetProcessIOWrapper(ReorderWrapper(&plan));
            plan.armed = true;
            RebuildDatabase(path_);
            plan.armed = false;
            if (cut_at == 0) plan.LoseThePower();
            return kCommitted;
        });
    };
    int cuts = 0, cases = 0;
    constexpr int kStride = 5;
    for (int cut = 0;; cut += cut == 0 ? 1 : kStride) {
        ASSERT_LT(cut, 2000) << "the rebuild never ended";
        const int rc = run(cut);
        if (rc == kCommitted) break;
        ASSERT_EQ(rc, kCrashed) << cut;
        if (cut > 0) ++cuts;
        cases += CheckSubsets(kSubsets, {before_names_}, uint32_t(cut),
                              "cut at event " + std::to_string(cut));
        if (HasFailure()) return;
    }
    EXPECT_GT(cuts, 3);
    RecordProperty("cases", cases);
    std::cout << "reordering power loss of a rebuild: " << cuts << " cut points, " << cases
              << " cut-and-subset cases\n";
}

}  // namespace
}  // namespace pgh
