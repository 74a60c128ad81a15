#include "engine/index/key_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/errors/udb_error.h"
#include "engine/storage/storage_layout.h"
#include "engine/tests/index_test_support.h"
#include "platform/text/code_page.h"

namespace pgh {
namespace {

using testing::ErrorCodeOf;
using testing::TestRecord;

int Sign(int v) {
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

TEST(IndexKeyTest, EntryLayoutFromRecord) {
    TTableDef def = BuildTableDef(
        "People", {{"Name", TFieldType::ftString, 10}, {"Age", TFieldType::ftSmallint, 0}},
        {{"ByName", "Name;Age", 0}});
    const TInternalIndexDef& index = *def.FindIndex("ByName");
    TKeyFormat format(def, index, kCodePageUtf8);
    ASSERT_EQ(format.FieldCount(), 3);  // Name, Age and the hidden logical record number
    EXPECT_EQ(format.VisibleFieldCount(), 2);
    ASSERT_EQ(format.KeySize(), 10 + 1 + (2 + 11) + 2 + 4);

    TestRecord record(def);
    record.Str("Name", "Bob").Int("Age", -2).LogicalNo(0x01020304);
    TKeyBuffer key = format.BuildFromRecord(record);
    std::vector<uint8_t> expected(static_cast<size_t>(format.KeySize()), 0);
    expected[0] = static_cast<uint8_t>(format.KeySize());
    expected[10] = 0xE0;  // three fields present, the first in the highest bit
    const uint8_t values[] = {3, 0, 'B', 'o', 'b', 0xFE, 0xFF, 4, 3, 2, 1};
    std::copy(std::begin(values), std::end(values), expected.begin() + 11);
    EXPECT_EQ(key.bytes, expected);

    // A null field leaves its bit clear and takes no bytes; the next values move up.
    record.Null("Name");
    key = format.BuildFromRecord(record);
    EXPECT_EQ(key.bytes[10], 0x60);
    EXPECT_EQ(key.bytes[11], 0xFE);
    EXPECT_EQ(key.bytes[13], 4);
    EXPECT_TRUE(format.EntryValid(key.data()));

    // A search key over the first field only.
    record.Str("Name", "Al");
    key = format.BuildSearchKey(record, 1);
    EXPECT_EQ(key.field_count, 1);
    EXPECT_EQ(key.bytes[10], 0x80);
    EXPECT_EQ(ErrorCodeOf([&] { format.BuildSearchKey(record, 4); }), 8581);
}

TEST(IndexKeyTest, DamagedEntriesAndRecordsAreErrors) {
    TTableDef def =
        BuildTableDef("T", {{"Name", TFieldType::ftString, 10}}, {{"ByName", "Name", ixUnique}});
    TKeyFormat format(def, def.InternalIndexDefs[0], kCodePageUtf8);
    TestRecord record(def);
    record.Str("Name", "abc");
    // A length marker beyond the field's width.
    PutLE16(record.Bytes().data() + def.InternalFields[0].SizeMarkerOffset, 200);
    EXPECT_EQ(ErrorCodeOf([&] { format.BuildFromRecord(record); }), 8581);
    // A record buffer shorter than the record.
    std::vector<uint8_t> short_record(4, 1);
    EXPECT_EQ(ErrorCodeOf([&] { format.BuildFromRecord(short_record); }), 8581);
    // An entry whose string length runs past the entry.
    record.Str("Name", "abc");
    TKeyBuffer good = format.BuildFromRecord(record);
    TKeyBuffer bad = good;
    PutLE16(bad.bytes.data() + 11, 400);
    EXPECT_FALSE(format.EntryValid(bad.data()));
    EXPECT_EQ(ErrorCodeOf([&] { format.Compare(good.data(), bad.data(), 1); }), 8581);
}

TEST(IndexKeyTest, StringOrders) {
    struct Case {
        const char* a;
        const char* b;
        TSortOrder order;
        bool case_insensitive;
        int expected;
    } cases[] = {
        // A string sorts after every proper prefix of it and before a string that first
        // differs from it by a greater character.
        {"abc", "abcd", TSortOrder::soANSI, false, -1},
        {"ab", "abcdef", TSortOrder::soANSI, false, -1},
        {"abd", "abcz", TSortOrder::soANSI, false, 1},
        {"", "a", TSortOrder::soANSI, false, -1},
        {"abc", "abc", TSortOrder::soANSI, false, 0},
        // The locale orders letters without regard to case first, unlike the byte order.
        {"apple", "Banana", TSortOrder::soANSI, false, -1},
        {"apple", "Banana", TSortOrder::soASCII, false, 1},
        // Case-insensitive keys: equal when only the case differs.
        {"Hello", "hELLO", TSortOrder::soANSI, true, 0},
        {"Hello", "hELLO", TSortOrder::soASCII, true, 0},
        {"Hello", "hello", TSortOrder::soANSI, false, 1},
        {"Hello", "hello", TSortOrder::soASCII, false, -1},
        {"Hello", "hELLO!", TSortOrder::soANSI, true, -1},
        // soASCII: byte order over the shorter length, then the shorter first; folding takes
        // letters to upper case, so '_' sorts after them.
        {"ab", "abc", TSortOrder::soASCII, false, -1},
        {"b", "abc", TSortOrder::soASCII, false, 1},
        {"a_", "aZ", TSortOrder::soASCII, true, 1},
        {"a_", "az", TSortOrder::soASCII, false, -1},
        // Multi-byte characters are never cut: a prefix of whole characters sorts first.
        {"\xE4\xB8\xAD", "\xE4\xB8\xAD\xE6\x96\x87", TSortOrder::soANSI, false, -1},
        {"\xE4\xB8\xAD\xE6\x96\x87", "\xE4\xB8\xAD", TSortOrder::soANSI, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(
            Sign(TKeyFormat::CompareStrings(c.a, c.b, c.order, c.case_insensitive, kCodePageUtf8)),
            c.expected);
        EXPECT_EQ(
            Sign(TKeyFormat::CompareStrings(c.b, c.a, c.order, c.case_insensitive, kCodePageUtf8)),
            -c.expected);
    }
    EXPECT_LT(TKeyFormat::CompareWideStrings(u"abc", u"abcd", false), 0);
    EXPECT_EQ(TKeyFormat::CompareWideStrings(u"ABC", u"abc", true), 0);
    EXPECT_GT(TKeyFormat::CompareWideStrings(u"abd", u"abcz", false), 0);
}

// Keys of single-field indexes over each type, compared as the type says.
TEST(IndexKeyTest, ValuesCompareByTypeAndDirection) {
    TTableDef def = BuildTableDef("T",
                                  {{"S", TFieldType::ftSmallint, 0},
                                   {"W", TFieldType::ftWord, 0},
                                   {"I", TFieldType::ftInteger, 0},
                                   {"B", TFieldType::ftBoolean, 0},
                                   {"F", TFieldType::ftFloat, 0},
                                   {"D", TFieldType::ftDateTime, 0},
                                   {"Y", TFieldType::ftBytes, 4},
                                   {"U", TFieldType::ftWideString, 8},
                                   {"Down", TFieldType::ftInteger, 0}},
                                  {{"S", "S", ixUnique},
                                   {"W", "W", ixUnique},
                                   {"I", "I", ixUnique},
                                   {"B", "B", ixUnique},
                                   {"F", "F", ixUnique},
                                   {"D", "D", ixUnique},
                                   {"Y", "Y", ixUnique},
                                   {"U", "U", ixUnique | ixCaseInsensitive},
                                   {"Down", "Down", ixUnique | ixDescending}});
    auto compare = [&](const char* index, auto set_a, auto set_b) {
        TKeyFormat format(def, *def.FindIndex(index), kCodePageUtf8);
        TestRecord a(def), b(def);
        set_a(a);
        set_b(b);
        TKeyBuffer ka = format.BuildFromRecord(a), kb = format.BuildFromRecord(b);
        return Sign(format.Compare(ka, kb.data()));
    };
    EXPECT_EQ(compare(
                  "S", [](TestRecord& r) { r.Int("S", -5); }, [](TestRecord& r) { r.Int("S", 3); }),
              -1);
    EXPECT_EQ(
        compare(
            "W", [](TestRecord& r) { r.Int("W", 65535); }, [](TestRecord& r) { r.Int("W", 3); }),
        1);
    EXPECT_EQ(
        compare(
            "I", [](TestRecord& r) { r.Int("I", -100000); }, [](TestRecord& r) { r.Int("I", 7); }),
        -1);
    EXPECT_EQ(compare(
                  "B", [](TestRecord& r) { r.Int("B", 0); }, [](TestRecord& r) { r.Int("B", 1); }),
              -1);
    EXPECT_EQ(
        compare(
            "F", [](TestRecord& r) { r.Dbl("F", -0.5); }, [](TestRecord& r) { r.Dbl("F", -0.25); }),
        -1);
    EXPECT_EQ(
        compare(
            "F", [](TestRecord& r) { r.Dbl("F", 0.0); }, [](TestRecord& r) { r.Dbl("F", -0.0); }),
        0);
    EXPECT_EQ(compare(
                  "D", [](TestRecord& r) { r.Dbl("D", 46000.75); },
                  [](TestRecord& r) { r.Dbl("D", 46000.5); }),
              1);
    EXPECT_EQ(compare(
                  "U", [](TestRecord& r) { r.Wide("U", u"Straße"); },
                  [](TestRecord& r) { r.Wide("U", u"STRASSE"); }),
              Sign(TKeyFormat::CompareWideStrings(u"Straße", u"STRASSE", true)));
    EXPECT_EQ(compare(
                  "U", [](TestRecord& r) { r.Wide("U", u"Abc"); },
                  [](TestRecord& r) { r.Wide("U", u"aBC"); }),
              0);
    // Nulls come first ascending and last descending.
    EXPECT_EQ(compare(
                  "I", [](TestRecord& r) { r.Null("I"); },
                  [](TestRecord& r) { r.Int("I", -2147483647 - 1); }),
              -1);
    EXPECT_EQ(compare(
                  "I", [](TestRecord& r) { r.Null("I"); }, [](TestRecord& r) { r.Null("I"); }),
              0);
    EXPECT_EQ(
        compare(
            "Down", [](TestRecord& r) { r.Null("Down"); }, [](TestRecord& r) { r.Int("Down", 5); }),
        1);
    EXPECT_EQ(compare(
                  "Down", [](TestRecord& r) { r.Int("Down", 9); },
                  [](TestRecord& r) { r.Int("Down", 5); }),
              -1);
}

TEST(IndexKeyTest, PartialKeysAndRangeEnds) {
    TTableDef def =
        BuildTableDef("T", {{"A", TFieldType::ftInteger, 0}, {"B", TFieldType::ftString, 10}},
                      {{"AB", "A;B", ixUnique | ixDescending}});
    TKeyFormat format(def, def.InternalIndexDefs[0], kCodePageUtf8);
    TestRecord full(def);
    full.Int("A", 4).Str("B", "x");
    const TKeyBuffer entry = format.BuildFromRecord(full);

    TestRecord search(def);
    search.Int("A", 4).Str("B", "zzz");
    TKeyBuffer partial = format.BuildSearchKey(search, 1);
    EXPECT_EQ(format.Compare(partial, entry.data()), 0);  // only A is compared
    TKeyBuffer both = format.BuildSearchKey(search, 2);
    EXPECT_LT(format.Compare(both, entry.data()), 0);  // descending: "zzz" comes first

    // A range end compares after every value, whatever the direction of the field.
    format.SetRangeEnd(partial, 1);
    EXPECT_EQ(partial.field_count, 2);
    EXPECT_GT(format.Compare(partial, entry.data()), 0);
    search.Int("A", 3);
    TKeyBuffer below = format.BuildSearchKey(search, 1);
    format.SetRangeEnd(below, 1);
    EXPECT_GT(format.Compare(below, entry.data()), 0);  // A = 3 sorts after A = 4
    EXPECT_EQ(ErrorCodeOf([&] { format.SetRangeEnd(below, 2); }), 8581);
}

}  // namespace
}  // namespace pgh
