/*
 * Tests the B-tree behind a unique TIndexItem. It covers key size limits, a root that keeps its
 * block address through splits, collapse and a reopen, and deletions checked step by step against
 * a model of the merge and even-out rules. It also covers cursor walks, positioning and searches
 * on a three-level tree, and damaged nodes that are reported as error 8581. Trees are built either
 * through TIndexManager on a database file or directly on a TMemoryIOInterface whose block size is
 * kNodeSize. ReadShape reads nodes straight from the store, so the expected layout never goes
 * through the index's own cursor. Seeded random orders make every run the same.
 */
#include "engine/index/btree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "engine/index/index_item.h"
#include "engine/index/index_manager.h"
#include "engine/index/node.h"
#include "engine/storage/memory_io_interface.h"
#include "engine/storage/table_header.h"
#include "engine/tests/index_disk_support.h"
#include "engine/tests/index_test_support.h"
#include "platform/testing/test_env.h"
#include "platform/text/code_page.h"

namespace pgh {
namespace {

using testing::ErrorCodeOf;
using testing::IndexTestDatabase;
using testing::TestRecord;

// Zero-pads to five digits so that string order matches numeric order for 0 to 99999; for example
// 7 gives "k00007", which sorts before "k00010". Sixteen bytes hold the six characters and the
// terminator with room to spare.
std::string KeyName(int i) {
    char text[16];
    std::snprintf(text, sizeof text, "k%05d", i);
    return text;
}

// A table whose one unique index is on a string of 255 characters: 269-byte keys, so a node
// holds 14 entries and splits on the 15th.
TTableDef WideKeyTable() {
    return BuildTableDef("Wide", {{"Name", TFieldType::ftString, 255}},
                         {{"ByName", "Name", ixUnique}});
}

// Steps from First through NextKey and collects the record address under the cursor at each step,
// so the result lists addresses in key order; an empty index gives an empty vector.
std::vector<uint32_t> Addresses(TIndexItem& index) {
    std::vector<uint32_t> out;
    for (bool on = index.First(); on; on = index.NextKey()) out.push_back(index.GetRecordAddress());
    return out;
}

TEST(BTreeTest, KeyLimits) {
    EXPECT_EQ(WideKeyTable().InternalIndexDefs[0].MaximumKeySize, 269);
    std::string detail;
    // A compound key over three 255-character strings is over the key size limit, so building the
    // definition fails with code 9602 and the detail names the index.
    EXPECT_EQ(ErrorCodeOf(
                  [] {
                      BuildTableDef("T",
                                    {{"A", TFieldType::ftString, 255},
                                     {"B", TFieldType::ftString, 255},
                                     {"C", TFieldType::ftString, 255}},
                                    {{"ABC", "A;B;C", ixUnique}});
                  },
                  &detail),
              9602);
    EXPECT_EQ(detail, "Index ABC");
}

// Splitting the root keeps its address; deleting every key again leaves one empty leaf there.
// Runs on a database file, through the table header slots, across a reopen.
TEST(BTreeTest, RootKeepsItsAddressThroughSplitsAndCollapse) {
    testing::TempDir dir;
    IndexTestDatabase db(dir.file("wide.udb"), 1);
    const TTableDef def = WideKeyTable();
    TIndexManager indexes;
    indexes.Open(def, db.NodeStore(), db.Header());
    TIndexItem& index = indexes.Item(0);
    // Open creates the root, and header slot 0 records its address with depth 1.
    const uint32_t root = index.Root();
    ASSERT_NE(root, 0u);
    EXPECT_EQ(db.Header()->IndexRoot(0), root);
    EXPECT_EQ(db.Header()->IndexDepth(0), 1);

    std::vector<TestRecord> records;
    for (int i = 0; i < 15; ++i) {
        records.emplace_back(def);
        // The 200-character padding makes each key long, but the KeyName prefix still decides the
        // order, so record i sorts i-th.
        records.back().Str("Name", KeyName(i) + std::string(200, 'x'));
    }
    // Fourteen keys fill the single leaf, so the depth stays 1 until the fifteenth key forces the
    // split.
    for (int i = 0; i < 14; ++i) indexes.InsertKeys(records[i], 4096u * (i + 1));
    EXPECT_EQ(index.Depth(), 1);
    indexes.InsertKeys(records[14], 4096u * 15);
    EXPECT_EQ(index.Depth(), 2);
    // The root stays at its address as an inner node and the two halves live in other blocks,
    // which makes the three index pages counted below.
    EXPECT_EQ(index.Root(), root);
    EXPECT_EQ(db.Header()->IndexDepth(0), 2);
    EXPECT_EQ(index.Tree().Verify(), "");
    EXPECT_EQ(db.IndexPages(), 3u);

    // The header slots carry the tree across a reopen.
    indexes.Close();
    db.Reopen();
    indexes.Open(def, db.NodeStore(), db.Header());
    TIndexItem& reopened = indexes.Item(0);
    // The reopened index takes its root and depth from the header slots alone.
    EXPECT_EQ(reopened.Root(), root);
    EXPECT_EQ(reopened.Depth(), 2);
    std::vector<uint32_t> expected;
    // Because key i sorts i-th, the walk must yield 4096, 8192 and so on up to 61440, in that
    // order.
    for (int i = 0; i < 15; ++i) expected.push_back(4096u * (i + 1));
    EXPECT_EQ(Addresses(reopened), expected);

    // The scrambled order removes keys from both leaves and from both ends before the tree shrinks
    // back to one level.
    for (int i : {7, 0, 14, 3, 9, 1, 12, 5, 10, 2, 13, 4, 8, 6, 11})
        indexes.DeleteKeys(records[i], 4096u * (i + 1));
    EXPECT_EQ(reopened.Root(), root);
    EXPECT_EQ(reopened.Depth(), 1);
    EXPECT_EQ(db.Header()->IndexDepth(0), 1);
    EXPECT_EQ(reopened.GetRecordCount(), 0u);
    EXPECT_EQ(reopened.Tree().Verify(), "");
    EXPECT_EQ(db.IndexPages(), 1u);  // the other nodes went back to the file's map
    EXPECT_FALSE(reopened.First());
}

// A depth-2 tree as its root sees it: the leaves in order with their keys.
struct Shape {
    // Leaf block addresses, left to right; keys[i] holds the names in leaf i in entry order, so
    // the two vectors run in parallel.
    std::vector<uint32_t> leaves;
    std::vector<std::vector<std::string>> keys;
};

// Takes a 16-bit little-endian length from bytes 11 and 12 of the entry and returns that many
// bytes from byte 13 on as the key text, for comparison with KeyName values.
std::string EntryName(const uint8_t* entry) {
    const int length = entry[11] | entry[12] << 8;
    return std::string(reinterpret_cast<const char*>(entry + 13), static_cast<size_t>(length));
}

// Loads the root and, if it is a leaf, returns it as the only leaf; otherwise it loads each
// entry's child and expects a leaf, so it only describes trees of depth 1 or 2.
Shape ReadShape(TBaseIOInterface& store, uint32_t root, int key_size) {
    Shape shape;
    TNode node;
    node.Load(store, root, key_size);
    auto add_leaf = [&](const TNode& leaf) {
        shape.leaves.push_back(leaf.Address());
        shape.keys.emplace_back();
        for (int i = 0; i < leaf.Count(); ++i)
            shape.keys.back().push_back(EntryName(leaf.Entry(i)));
    };
    if (node.IsLeaf()) {
        add_leaf(node);
        return shape;
    }
    for (int i = 0; i < node.Count(); ++i) {
        TNode leaf;
        leaf.Load(store, node.EntryAddress(i), key_size);
        EXPECT_TRUE(leaf.IsLeaf());
        add_leaf(leaf);
    }
    return shape;
}

// Deleting keys one by one from a two-level tree: each removal is predicted from the tree as it
// was (which neighbour an under-full leaf takes, whether the two merge or even out, the root
// taking over its last child) and the tree is compared with the prediction.
TEST(BTreeTest, DeletionMergesOrEvensOutWithTheSmallerNeighbour) {
    const TTableDef def = WideKeyTable();
    TMemoryIOInterface store;
    store.SetBlockSize(kNodeSize);
    store.Open();
    TIndexItem index(def, def.InternalIndexDefs[0], store, kCodePageUtf8);
    index.CreateIndex();
    const uint32_t root = index.Root();
    const int key_size = 269;

    // The fixed seed makes the insert and delete orders repeatable; the counters checked at the
    // end rely on this run reaching every rule.
    std::mt19937 random(7);
    std::vector<int> order(80);
    for (int i = 0; i < 80; ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), random);
    auto key_of = [&](int i) {
        TestRecord record(def);
        record.Str("Name", KeyName(i));
        return index.CreateKeyBuffer(record);
    };
    for (int i : order) ASSERT_TRUE(index.InsertKey(key_of(i), 100u + i));
    ASSERT_EQ(index.Depth(), 2);
    ASSERT_EQ(index.Tree().Verify(), "");

    int merges_before = 0, merges_after = 0, evened = 0;
    std::shuffle(order.begin(), order.end(), random);
    // For each victim the expected shape is read from the tree before the deletion and then edited
    // by the rules, so every prediction starts from the real tree.
    for (int victim : order) {
        Shape expected = ReadShape(store, root, key_size);
        const std::string name = KeyName(victim);
        size_t at = 0;
        while (at < expected.keys.size() &&
               std::find(expected.keys[at].begin(), expected.keys[at].end(), name) ==
                   expected.keys[at].end())
            ++at;
        ASSERT_LT(at, expected.keys.size()) << name << " is in no leaf";
        auto& keys = expected.keys[at];
        keys.erase(std::find(keys.begin(), keys.end(), name));
        const size_t leaves = expected.leaves.size();
        // Bytes that the leaf's remaining entries take, key_size each; for example 5 keys take
        // 1345.
        const int used = static_cast<int>(keys.size()) * key_size;
        // A leaf is under-full when its used bytes plus the header fall below half a node; a lone
        // leaf is never rebalanced.
        if (leaves > 1 && used + kNodeHeaderSize < kNodeSize / 2) {
            size_t other;
            // The first leaf pairs with the second and the last with the one before it. A middle
            // leaf takes the neighbour with fewer keys, and on a tie it takes the right one
            // because the comparison is strict.
            if (at == 0)
                other = 1;
            else if (at == leaves - 1)
                other = at - 1;
            else
                other =
                    expected.keys[at - 1].size() < expected.keys[at + 1].size() ? at - 1 : at + 1;
            auto& neighbour = expected.keys[other];
            // If both fit within kNodeMergeLimit they merge. The neighbour's keys go in front if
            // it lies to the left and behind if it lies to the right. The neighbour's slot leaves
            // both lists, so the surviving leaf keeps its own address.
            if (used + static_cast<int>(neighbour.size()) * key_size <= kNodeMergeLimit) {
                if (other < at) {
                    keys.insert(keys.begin(), neighbour.begin(), neighbour.end());
                    ++merges_before;
                } else {
                    keys.insert(keys.end(), neighbour.begin(), neighbour.end());
                    ++merges_after;
                }
                expected.keys.erase(expected.keys.begin() + static_cast<long>(other));
                expected.leaves.erase(expected.leaves.begin() + static_cast<long>(other));
            } else if (keys.size() != neighbour.size()) {
                auto& first = expected.keys[std::min(at, other)];
                auto& second = expected.keys[std::max(at, other)];
                std::vector<std::string> all = first;
                all.insert(all.end(), second.begin(), second.end());
                const size_t half = all.size() / 2;
                first.assign(all.begin(), all.begin() + static_cast<long>(half));
                second.assign(all.begin() + static_cast<long>(half), all.end());
                ++evened;
            }
        }
        // Once one leaf remains, the root takes over its contents, so the only leaf is expected at
        // the root's address.
        if (expected.leaves.size() == 1) expected.leaves[0] = root;

        ASSERT_TRUE(index.DeleteKey(key_of(victim), 100u + victim)) << name;
        ASSERT_EQ(index.Tree().Verify(), "") << name;
        const Shape actual = ReadShape(store, root, key_size);
        ASSERT_EQ(actual.leaves, expected.leaves) << "after deleting " << name;
        ASSERT_EQ(actual.keys, expected.keys) << "after deleting " << name;
        EXPECT_EQ(index.Depth(), actual.leaves.size() == 1 ? 1 : 2);
    }
    EXPECT_EQ(index.Root(), root);
    EXPECT_EQ(index.GetRecordCount(), 0u);
    // The run went through every rule.
    EXPECT_GT(merges_before, 0);
    EXPECT_GT(merges_after, 0);
    EXPECT_GT(evened, 0);
}

// Builds a unique index of 3000 keys over the even numbers 0 to 5998, inserted in an order
// shuffled with seed 3. Odd numbers are therefore absent keys that searches and inserts can use.
// Each key's record address is 1000 plus the key.
class BTreeCursorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        store_.SetBlockSize(kNodeSize);
        store_.Open();
        index_ =
            std::make_unique<TIndexItem>(def_, def_.InternalIndexDefs[0], store_, kCodePageUtf8);
        index_->CreateIndex();
        std::vector<int> order(kCount);
        for (int i = 0; i < kCount; ++i) order[i] = i * 2;  // even numbers only
        std::shuffle(order.begin(), order.end(), std::mt19937(3));
        for (int i : order) ASSERT_TRUE(index_->InsertKey(Key(i), Address(i)));
    }
    TKeyBuffer Key(int i) {
        TestRecord record(def_);
        record.Str("Name", KeyName(i));
        return index_->CreateKeyBuffer(record);
    }
    static uint32_t Address(int i) { return 1000u + static_cast<uint32_t>(i); }

    static constexpr int kCount = 3000;
    // 114-byte keys: 34 to a node, three levels for 3000 keys.
    const TTableDef def_ =
        BuildTableDef("T", {{"Name", TFieldType::ftString, 100}}, {{"ByName", "Name", ixUnique}});
    TMemoryIOInterface store_;
    std::unique_ptr<TIndexItem> index_;
};

TEST_F(BTreeCursorTest, WalksBothWaysAndCountsPositions) {
    ASSERT_EQ(index_->Depth(), 3);
    ASSERT_EQ(index_->Tree().Verify(), "");
    EXPECT_EQ(index_->GetRecordCount(), static_cast<uint32_t>(kCount));
    int i = 0;
    // The i-th entry in order holds key 2i, so its address is 1000 + 2i.
    for (bool on = index_->First(); on; on = index_->NextKey(), ++i)
        ASSERT_EQ(index_->GetRecordAddress(), Address(2 * i));
    EXPECT_EQ(i, kCount);
    EXPECT_TRUE(index_->IsEOF());
    EXPECT_FALSE(index_->NextKey());
    // PriorKey from the end-of-file position steps back over all 3000 entries, bringing i back to
    // 0.
    for (bool on = index_->PriorKey(); on; on = index_->PriorKey()) --i;  // from the end
    EXPECT_EQ(i, 0);
    EXPECT_TRUE(index_->IsBOF());

    // Record numbers start at 1, and record n holds key 2(n-1). The values probe both ends, the
    // 34-entry node capacity and one past it, and the middle.
    for (uint32_t n : {1u, 2u, 34u, 35u, 1500u, 2999u, 3000u}) {
        ASSERT_TRUE(index_->SetRecordNo(n));
        EXPECT_EQ(index_->GetRecordAddress(), Address(2 * static_cast<int>(n - 1)));
        EXPECT_EQ(index_->GetRecordNo(), n);
    }
    // Numbers 0 and 3001 lie outside 1 to 3000, so positioning fails.
    EXPECT_FALSE(index_->SetRecordNo(0));
    EXPECT_FALSE(index_->SetRecordNo(kCount + 1));

    ASSERT_TRUE(index_->SetRecordNo(10));
    // MoveBy returns the steps actually taken. From record 10, +100 reaches 110; -200 can only go
    // back 109 steps to record 1, and the cursor ends at the beginning-of-file position.
    EXPECT_EQ(index_->MoveBy(100), 100);
    EXPECT_EQ(index_->GetRecordNo(), 110u);
    EXPECT_EQ(index_->MoveBy(-200), -109);
    EXPECT_TRUE(index_->IsBOF());
}

TEST_F(BTreeCursorTest, SearchesFindEqualGreaterAndLesser) {
    struct Case {
        int key;
        TKeySearchType kind;
        bool found;
        int at;  // expected key under the cursor, -1: none
    } cases[] = {
        {100, TKeySearchType::ksEQ, true, 100},  {101, TKeySearchType::ksEQ, false, 102},
        {101, TKeySearchType::ksGE, true, 102},  {101, TKeySearchType::ksLE, true, 100},
        {100, TKeySearchType::ksLE, true, 100},  {100, TKeySearchType::ksGE, true, 100},
        {-1, TKeySearchType::ksLE, false, -1},   {0, TKeySearchType::ksLE, true, 0},
        {5999, TKeySearchType::ksGE, false, -1}, {5999, TKeySearchType::ksLE, true, 5998},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        TKeyBuffer key;
        if (c.key < 0) {
            TestRecord record(def_);
            record.Str("Name", "a");  // before every "k..."
            key = index_->CreateKeyBuffer(record);
        } else {
            key = Key(c.key);
        }
        // A failed equal search still leaves the cursor on the next greater key (101 rests on
        // 102). The key "a" sorts below every entry and 5999 above the last key 5998, so those
        // searches leave no record, which reads as address 0.
        EXPECT_EQ(index_->FullIndexSearch(key, c.kind), c.found);
        EXPECT_EQ(index_->GetRecordAddress(), c.at < 0 ? 0u : Address(c.at));
    }
    // A partial key: the first entry starting with the prefix (compared as a whole string).
    TestRecord record(def_);
    record.Str("Name", "k0100");
    // "k0100" is a prefix of KeyName(1000), which is "k01000", and every smaller key such as
    // "k00998" sorts before it, so the greater-or-equal search lands on key 1000.
    EXPECT_TRUE(
        index_->PartialIndexSearch(index_->CreateTempKeyBuffer(record, 1), TKeySearchType::ksGE));
    EXPECT_EQ(index_->GetRecordAddress(), Address(1000));
}

TEST_F(BTreeCursorTest, CursorSurvivesChangesAroundIt) {
    ASSERT_TRUE(index_->FullIndexSearch(Key(500), TKeySearchType::ksEQ));
    // Deleting the current entry: the cursor stands between its neighbours.
    ASSERT_TRUE(index_->DeleteKey(Key(500), Address(500)));
    EXPECT_TRUE(index_->NextKey());
    EXPECT_EQ(index_->GetRecordAddress(), Address(502));
    // Deleting 502 while the cursor stands on it makes the previous step go back past the gap to
    // 498.
    ASSERT_TRUE(index_->DeleteKey(Key(502), Address(502)));
    EXPECT_TRUE(index_->PriorKey());
    EXPECT_EQ(index_->GetRecordAddress(), Address(498));
    // Inserting around it moves its record number but not its record.
    for (int i = 1; i < 400; i += 2) ASSERT_TRUE(index_->InsertKey(Key(i), Address(i)));
    EXPECT_EQ(index_->GetRecordAddress(), Address(498));
    // Key 498 was record 250 (498/2 + 1); the 200 smaller keys push it to 450.
    EXPECT_EQ(index_->GetRecordNo(), 250u + 200u);
    EXPECT_TRUE(index_->NextKey());
    // Key 502 is gone and no odd key above 399 was added, so the next entry is 504.
    EXPECT_EQ(index_->GetRecordAddress(), Address(504));
    // Unique keys: the same key again is refused and changes nothing.
    EXPECT_FALSE(index_->InsertKey(Key(504), Address(9)));
    EXPECT_FALSE(index_->DeleteKey(Key(504), Address(9)));
    EXPECT_FALSE(index_->DeleteKey(Key(501), Address(501)));
    // 3000 keys, minus the 2 deleted, plus the 200 inserted, gives 3198.
    EXPECT_EQ(index_->GetRecordCount(), static_cast<uint32_t>(kCount - 2 + 200));
    EXPECT_EQ(index_->Tree().Verify(), "");
}

TEST_F(BTreeCursorTest, EmptyingKeepsTheRootAndDropReleasesEverything) {
    const uint32_t root = index_->Root();
    // Emptying leaves exactly one block in the store, the root, as an empty leaf; DeleteIndex then
    // frees that block too.
    index_->EmptyIndex();
    EXPECT_EQ(index_->Root(), root);
    EXPECT_EQ(index_->Depth(), 1);
    EXPECT_EQ(index_->GetRecordCount(), 0u);
    std::vector<uint32_t> blocks;
    store_.ListBlocks(blocks);
    EXPECT_EQ(blocks, std::vector<uint32_t>{root});
    index_->DeleteIndex();
    store_.ListBlocks(blocks);
    EXPECT_TRUE(blocks.empty());
}

TEST(BTreeDamageTest, DamagedNodesAreInternalErrors) {
    const TTableDef def = WideKeyTable();
    TMemoryIOInterface store;
    store.SetBlockSize(kNodeSize);
    store.Open();
    TIndexItem index(def, def.InternalIndexDefs[0], store, kCodePageUtf8);
    index.CreateIndex();
    TestRecord record(def);
    record.Str("Name", "a");
    ASSERT_TRUE(index.InsertKey(index.CreateKeyBuffer(record), 64));

    // Copies the root's raw block so that each damage can start again from the undamaged bytes.
    std::vector<uint8_t> node(kNodeSize);
    store.ReadBlock(index.Root(), kNodeSize, node.data());
    const std::vector<uint8_t> good = node;
    struct Damage {
        int offset;
        uint32_t value;
        const char* text;
    } damages[] = {
        {kNodeLeafOffset, 7, "ReadPos is out of range: "},
        {kNodeUsedOffset, 5000, "Node is overfull"},
        {kNodeUsedOffset, 100, "Invalid key size: 100"},
        {kNodeHeaderSize, 12, "Invalid key size: 12"},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.text);
        node = good;
        // Writes a 32-bit little-endian value over one node field and stores the block back.
        PutLE32(node.data() + d.offset, d.value);
        store.WriteBlock(index.Root(), kNodeSize, node.data());
        // Drops the index's buffered nodes so that First rereads the damaged block from the store.
        index.InvalidateInternalBuffers();
        std::string detail;
        EXPECT_EQ(ErrorCodeOf([&] { index.First(); }, &detail), 8581);
        // rfind at position 0 checks that the detail starts with the expected text; values such as
        // the offset may follow it.
        EXPECT_EQ(detail.rfind(d.text, 0), 0u) << detail;
    }
    // An inner node without entries.
    node = good;
    // A leaf flag of 0 with no used bytes makes an inner node with no entries, which the search
    // must reject before it follows a child.
    PutLE32(node.data() + kNodeLeafOffset, 0);
    PutLE32(node.data() + kNodeUsedOffset, 0);
    store.WriteBlock(index.Root(), kNodeSize, node.data());
    std::string detail;
    EXPECT_EQ(
        ErrorCodeOf(
            [&] { index.FullIndexSearch(index.CreateKeyBuffer(record), TKeySearchType::ksEQ); },
            &detail),
        8581);
    EXPECT_EQ(detail, "Node is empty");
    // Verify reports the empty inner node as well.
    EXPECT_NE(index.Tree().Verify(), "");
}

// A leaf chain that loops back ends the walk with an error instead of running for ever.
TEST(BTreeDamageTest, LoopingLeafChainIsAnError) {
    const TTableDef def = WideKeyTable();
    TMemoryIOInterface store;
    store.SetBlockSize(kNodeSize);
    store.Open();
    TIndexItem index(def, def.InternalIndexDefs[0], store, kCodePageUtf8);
    index.CreateIndex();
    // Forty 269-byte keys at 14 per node need at least three leaves, which the assertion below
    // checks.
    for (int i = 0; i < 40; ++i) {
        TestRecord record(def);
        record.Str("Name", KeyName(i));
        ASSERT_TRUE(index.InsertKey(index.CreateKeyBuffer(record), 64u * (i + 1)));
    }
    const Shape shape = ReadShape(store, index.Root(), 269);
    ASSERT_GE(shape.leaves.size(), 3u);
    TNode last;
    last.Load(store, shape.leaves.back(), 269);
    // Points the last leaf's next link back at the first leaf and saves it straight to the store.
    last.SetNext(shape.leaves.front());
    last.Save(store);
    index.InvalidateInternalBuffers();
    EXPECT_NE(index.Tree().Verify(), "");
    std::string detail;
    EXPECT_EQ(ErrorCodeOf(
                  [&] {
                      for (bool on = index.First(); on; on = index.NextKey()) {
                      }
                  },
                  &detail),
              8581);
    EXPECT_EQ(detail, "Cursor is out of range");
}

}  // namespace
}  // namespace pgh
