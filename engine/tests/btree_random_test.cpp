// Random inserts, updates and deletes through the index manager, checked after every batch
// against a reference kept beside it: every tree well formed (order, leaf chain both ways, inner
// counts and first keys, depth), every index listing exactly the live records in key order, key
// violations reported exactly when a unique index already holds the key.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/index/index_manager.h"
#include "engine/storage/memory_io_interface.h"
#include "engine/tests/index_disk_support.h"
#include "engine/tests/index_test_support.h"
#include "platform/testing/test_env.h"
#include "platform/text/code_page.h"

namespace pgh {
namespace {

using testing::TestRecord;

// The five indexes mix a unique integer key, a case-insensitive string, a descending float, a
// unique compound Grp;Name key and a compound key ending in Id. CheckAll and Run rely on this
// order, since entry 1 is Name and entry 3 is GrpName.
TTableDef RandomTable(TSortOrder order) {
    return BuildTableDef("Rand",
                         {{"Id", TFieldType::ftInteger, 0},
                          {"Name", TFieldType::ftString, 100},
                          {"Score", TFieldType::ftFloat, 0},
                          {"Grp", TFieldType::ftSmallint, 0},
                          {"Stamp", TFieldType::ftDateTime, 0}},
                         {{"Id", "Id", ixPrimary | ixUnique},
                          {"Name", "Name", ixCaseInsensitive},
                          {"Score", "Score", ixDescending},
                          {"GrpName", "Grp;Name", ixUnique, "Grp"},
                          {"Stamp", "Stamp;Id", 0, "Id"}},
                         order);
}

struct RandomRun {
    TSortOrder order;
    int batches;
    int batch_size;
    bool on_disk;
};

class RandomIndexTest : public ::testing::TestWithParam<RandomRun> {
  protected:
    // One reference per index: the live records' keys in key order.
    struct Less {
        // Only the key bytes are compared, never the address. Lookups can therefore pass address
        // 0, and AddToReferences' assertion requires each key buffer within an index to differ.
        const TKeyFormat* format;
        bool operator()(const std::pair<std::vector<uint8_t>, uint32_t>& a,
                        const std::pair<std::vector<uint8_t>, uint32_t>& b) const {
            return format->Compare(a.first.data(), b.first.data(), format->FieldCount()) < 0;
        }
    };
    using Reference = std::set<std::pair<std::vector<uint8_t>, uint32_t>, Less>;

    // Id is drawn from 0 to 60000, so random inserts sometimes repeat an Id and hit the unique
    // index. Names of up to 7 characters from mixed-case letters tie under the case-insensitive
    // index. Score takes quarter steps from -12.5 to 12.5, and about one Name and one Score in ten
    // is null.
    void Fill(TestRecord& record) {
        record.Int("Id", Pick(0, 60000));
        if (Pick(0, 9) == 0) {
            record.Null("Name");
        } else {
            static const char letters[] = "abAB_zZ";
            std::string name(static_cast<size_t>(Pick(0, 7)), ' ');
            for (char& c : name) c = letters[Pick(0, 6)];
            record.Str("Name", name);
        }
        if (Pick(0, 9) == 0)
            record.Null("Score");
        else
            record.Dbl("Score", Pick(-50, 50) / 4.0);
        record.Int("Grp", Pick(-3, 3));
        record.Dbl("Stamp", 46000 + Pick(0, 1000) / 7.0);
    }
    void Mutate(TestRecord& record) {
        TestRecord fresh(def_);
        Fill(fresh);
        // Changes 1 to 3 fields picked by position in InternalFields, so the same field may change
        // twice. Changed names are three repeats of one of four letters, so they collide often.
        for (int changes = Pick(1, 3); changes > 0; --changes) {
            const std::string field = def_.InternalFields[Pick(0, 4)].FieldName;
            if (field == "Id") record.Int("Id", Pick(0, 60000));
            if (field == "Name")
                Pick(0, 9) ? record.Str("Name", std::string(3, 'a' + Pick(0, 3)))
                           : record.Null("Name");
            if (field == "Score") record.Dbl("Score", Pick(-50, 50) / 4.0);
            if (field == "Grp") record.Int("Grp", Pick(-3, 3));
            if (field == "Stamp") record.Dbl("Stamp", 46000 + Pick(0, 1000) / 7.0);
        }
    }
    // The range includes both ends.
    int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

    // The unique index the reference says already holds the record's key for another record.
    std::optional<std::string> ExpectedViolation(const TestRecord& record, uint32_t address) {
        for (int i = 0; i < indexes_.Count(); ++i) {
            TIndexItem& item = indexes_.Item(i);
            if (!item.Unique()) continue;
            auto it =
                references_[static_cast<size_t>(i)].find({item.CreateKeyBuffer(record).bytes, 0});
            if (it != references_[static_cast<size_t>(i)].end() && it->second != address)
                return item.Name();
        }
        return std::nullopt;
    }
    void AddToReferences(const TestRecord& record, uint32_t address) {
        for (int i = 0; i < indexes_.Count(); ++i)
            ASSERT_TRUE(references_[static_cast<size_t>(i)]
                            .emplace(indexes_.Item(i).CreateKeyBuffer(record).bytes, address)
                            .second);
    }
    void RemoveFromReferences(const TestRecord& record) {
        for (int i = 0; i < indexes_.Count(); ++i)
            ASSERT_EQ(references_[static_cast<size_t>(i)].erase(
                          {indexes_.Item(i).CreateKeyBuffer(record).bytes, 0}),
                      1u);
    }

    // For each index, checks that Verify returns an empty string, that the addresses in tree order
    // equal the reference order and that the record count matches. It then probes up to 5
    // positions: record numbers are 1-based, so number n maps to expected[n - 1]. Finally it
    // samples up to 20 live records and checks that no index lacks their keys.
    void CheckAll() {
        for (int i = 0; i < indexes_.Count(); ++i) {
            TIndexItem& item = indexes_.Item(i);
            SCOPED_TRACE(item.Name());
            ASSERT_EQ(item.Tree().Verify(), "");
            max_depth_[static_cast<size_t>(i)] =
                std::max<int>(max_depth_[static_cast<size_t>(i)], item.Depth());
            std::vector<uint32_t> expected;
            for (const auto& entry : references_[static_cast<size_t>(i)])
                expected.push_back(entry.second);
            ASSERT_EQ(item.Tree().AllAddresses(), expected);
            ASSERT_EQ(item.GetRecordCount(), expected.size());
            for (int probe = 0; probe < 5 && !expected.empty(); ++probe) {
                const uint32_t n =
                    static_cast<uint32_t>(Pick(1, static_cast<int>(expected.size())));
                ASSERT_TRUE(item.SetRecordNo(n));
                ASSERT_EQ(item.GetRecordAddress(), expected[n - 1]);
                ASSERT_EQ(item.GetRecordNo(), n);
            }
        }
        for (int probe = 0; probe < 20 && !live_.empty(); ++probe) {
            const uint32_t address =
                addresses_[static_cast<size_t>(Pick(0, static_cast<int>(addresses_.size()) - 1))];
            ASSERT_EQ(indexes_.FindMissingKey(live_.at(address), address), std::nullopt);
        }
    }

    void Run() {
        const RandomRun run = GetParam();
        def_ = RandomTable(run.order);
        testing::TempDir dir;
        std::unique_ptr<testing::IndexTestDatabase> db;
        TMemoryIOInterface memory;
        // The on-disk run keeps nodes in a database file; the in-memory run uses a 4096-byte
        // memory store and no header.
        if (run.on_disk) {
            db = std::make_unique<testing::IndexTestDatabase>(dir.file("random.udb"), 5);
            indexes_.Open(def_, db->NodeStore(), db->Header());
        } else {
            memory.SetBlockSize(4096);
            memory.Open();
            indexes_.Open(def_, memory, nullptr);
        }
        // The references hold pointers to each index's key format, so they can be built only after
        // Open, and the indexes must stay open while they are used.
        for (int i = 0; i < indexes_.Count(); ++i)
            references_.emplace_back(Less{&indexes_.Item(i).Format()});
        max_depth_.assign(static_cast<size_t>(indexes_.Count()), 0);

        // Addresses step by 64 and are never reused, so a deleted record's address cannot come
        // back.
        uint32_t next_address = 64, next_logical = 0;
        int violations = 0, updates = 0, deletes = 0;
        for (int batch = 0; batch < run.batches; ++batch) {
            // Grow for the first half, shrink in the second, so merges and collapses happen.
            const int grow = batch < run.batches / 2 ? 60 : 25;
            for (int op = 0; op < run.batch_size; ++op) {
                const int roll = Pick(0, 99);
                if (roll < grow || live_.empty()) {
                    TestRecord record(def_);
                    Fill(record);
                    record.LogicalNo(++next_logical);
                    const auto expected = ExpectedViolation(record, 0);
                    // A violating record is skipped, leaving the trees and the references
                    // unchanged.
                    ASSERT_EQ(indexes_.FindKeyViolation(record), expected);
                    if (expected) {
                        ++violations;
                        continue;
                    }
                    const uint32_t address = next_address;
                    next_address += 64;
                    indexes_.InsertKeys(record, address);
                    AddToReferences(record, address);
                    live_.emplace(address, record);
                    addresses_.push_back(address);
                    continue;
                }
                const size_t slot =
                    static_cast<size_t>(Pick(0, static_cast<int>(addresses_.size()) - 1));
                const uint32_t address = addresses_[slot];
                TestRecord& current = live_.at(address);
                if (roll < grow + 20) {
                    TestRecord changed = current;
                    Mutate(changed);
                    const auto expected = ExpectedViolation(changed, address);
                    // Passing the record's own address keeps its current keys from counting as a
                    // violation.
                    ASSERT_EQ(indexes_.FindKeyViolation(changed, address), expected);
                    if (expected) {
                        ++violations;
                        continue;
                    }
                    // The old record is needed to remove its keys; the references follow the same
                    // remove-then-add order.
                    indexes_.UpdateKeys(current, changed, address);
                    RemoveFromReferences(current);
                    AddToReferences(changed, address);
                    current = changed;
                    ++updates;
                } else {
                    indexes_.DeleteKeys(current, address);
                    RemoveFromReferences(current);
                    live_.erase(address);
                    // Swap-and-pop removal; the order of addresses_ does not matter, since slots
                    // are picked at random.
                    addresses_[slot] = addresses_.back();
                    addresses_.pop_back();
                    ++deletes;
                }
            }
            ASSERT_NO_FATAL_FAILURE(CheckAll()) << "after batch " << batch;
        }
        EXPECT_GT(violations, 0);
        EXPECT_GT(updates, 0);
        EXPECT_GT(deletes, 0);
        // Every tree grew past its root; the string keys (116 and 118 bytes) to three levels.
        for (int depth : max_depth_) EXPECT_GE(depth, 2);
        // Only runs of 20 or more batches are long enough to pin Name and GrpName at exactly three
        // levels.
        if (run.batches >= 20) {
            EXPECT_EQ(max_depth_[1], 3);
            EXPECT_EQ(max_depth_[3], 3);
        }
        indexes_.Close();
    }

    TTableDef def_;
    TIndexManager indexes_;
    std::vector<Reference> references_;
    std::map<uint32_t, TestRecord> live_;
    std::vector<uint32_t> addresses_;
    std::vector<int> max_depth_;
    // A fixed seed makes every run repeat the same sequence of operations.
    std::mt19937 random_{20261212};
};

TEST_P(RandomIndexTest, TreesMatchTheReference) {
    Run();
}

// The three runs are named AsciiInMemory, AnsiInMemory and AsciiOnDisk.
INSTANTIATE_TEST_SUITE_P(Orders, RandomIndexTest,
                         ::testing::Values(RandomRun{TSortOrder::soASCII, 20, 1000, false},
                                           RandomRun{TSortOrder::soANSI, 8, 1000, false},
                                           RandomRun{TSortOrder::soASCII, 6, 1000, true}),
                         [](const ::testing::TestParamInfo<RandomRun>& info) {
                             return std::string(info.param.order == TSortOrder::soANSI ? "Ansi"
                                                                                       : "Ascii") +
                                    (info.param.on_disk ? "OnDisk" : "InMemory");
                         });

}  // namespace
}  // namespace pgh
