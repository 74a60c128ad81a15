/*
 * Checks that a temporary sort of record keys orders addresses the same way as the index it is
 * built from, and that it can look keys up. The fixture defines a two-field result table whose
 * index sorts Grp descending and then Name. It also builds a key format from that index, and Key
 * makes search keys over one or both fields. The first test appends 2000 random rows, sorts them
 * and compares the result with a std::stable_sort in the same order, so equal keys must keep their
 * append order; it then probes FindKey and FindNearest. The second test checks that the manager
 * finds sorts by name without regard to case.
 */
#include "engine/index/temporary_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "engine/tests/index_test_support.h"
#include "platform/text/code_page.h"

namespace pgh {
namespace {

using testing::TestRecord;

class TemporarySortTest : public ::testing::Test {
  protected:
    // ORDER BY Grp DESC, Name: the result table's "idxorderby".
    const TTableDef def_ = BuildTableDef(
        "Result", {{"Grp", TFieldType::ftInteger, 0}, {"Name", TFieldType::ftString, 10}},
        {{"idxorderby", "Grp;Name", ixUnique, "Grp"}}, TSortOrder::soASCII);
    const TKeyFormat format_{def_, def_.InternalIndexDefs[0], kCodePageUtf8};

    // fields limits the key to the leading index fields; 1 gives a partial key over Grp alone, as
    // the group search below uses.
    TKeyBuffer Key(int grp, const std::string& name, int fields = 2) {
        TestRecord record(def_);
        record.Int("Grp", grp).Str("Name", name);
        return format_.BuildSearchKey(record, fields);
    }
};

TEST_F(TemporarySortTest, SortsLikeTheIndexAndKeepsEqualKeysInOrder) {
    TTemporarySort sort(format_);
    // A fixed seed makes the 2000 rows, and any failing position printed by the loop, the same on
    // every run.
    std::mt19937 random(5);
    struct Row {
        int grp;
        std::string name;
        uint32_t address;
    };
    std::vector<Row> rows;
    for (uint32_t i = 0; i < 2000; ++i) {
        // Grp falls in 0..4 and Name is one or two copies of a, b or c, so many rows share a key
        // and the order of duplicates is really tested; the address is the append position i.
        Row row{static_cast<int>(random() % 5), std::string(1 + random() % 2, 'a' + random() % 3),
                i};
        rows.push_back(row);
        TestRecord record(def_);
        record.Int("Grp", row.grp).Str("Name", row.name);
        sort.AppendRecord(record, i);
    }
    EXPECT_FALSE(sort.Sorted());
    sort.Sort();
    // This is the index's order, Grp descending then Name ascending; stable so that equal keys
    // stay in append order, which Address must match row for row.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        return a.grp != b.grp ? a.grp > b.grp : a.name < b.name;
    });
    ASSERT_EQ(sort.Count(), 2000);
    for (int i = 0; i < sort.Count(); ++i) ASSERT_EQ(sort.Address(i), rows[i].address) << i;

    // FindKey: the first of the equal keys; FindNearest: the first at or after.
    const int at = sort.FindKey(Key(3, "b"));
    ASSERT_GE(at, 0);
    // The first matching row of the sorted vector is the first of the equal keys, so it is the one
    // FindKey must land on.
    const auto first = std::find_if(rows.begin(), rows.end(),
                                    [](const Row& r) { return r.grp == 3 && r.name == "b"; });
    EXPECT_EQ(sort.Address(at), first->address);
    // Names are at most two equal letters, so in ascending order bb < bb0 < c; bb0 is absent, and
    // the nearest key at or after it is the first (3, c) row.
    EXPECT_EQ(sort.FindKey(Key(3, "bb0")), -1);
    const int near = sort.FindNearest(Key(3, "bb0"));
    EXPECT_EQ(rows[near].grp, 3);
    EXPECT_EQ(rows[near].name, "c");
    // With Grp descending, -1 sorts after every group from 0 to 4, so nothing is at or after it
    // and the result is Count(), one past the end.
    EXPECT_EQ(sort.FindNearest(Key(-1, "")), sort.Count());
    // A partial key over the group only.
    const int group = sort.FindKey(Key(2, "", 1));
    ASSERT_GE(group, 0);
    EXPECT_EQ(rows[group].grp, 2);
    // A one-field key matches any Name, so the result is the first row of group 2, and the row
    // before it can only belong to group 3.
    EXPECT_TRUE(group == 0 || rows[group - 1].grp == 3);
}

TEST_F(TemporarySortTest, ManagerKeepsSortsByName) {
    TTemporarySortManager sorts;
    TTemporarySort& a = sorts.Add("idxorderby", format_);
    a.AppendKey(Key(1, "x"), 10);
    // IDXORDERBY and idxOrderBy both reach the sort added as idxorderby, and Find returns the very
    // object that Add handed back.
    EXPECT_EQ(sorts.Find("IDXORDERBY"), &a);
    EXPECT_EQ(sorts.Find("other"), nullptr);
    sorts.Remove("idxOrderBy");
    EXPECT_EQ(sorts.Find("idxorderby"), nullptr);
    TTemporarySort& b = sorts.Add("s", format_);
    EXPECT_EQ(b.Count(), 0);
    // An empty key buffer is refused with 8581 rather than appended.
    EXPECT_EQ(testing::ErrorCodeOf([&] { b.AppendKey(TKeyBuffer{}, 1); }), 8581);
}

}  // namespace
}  // namespace pgh
