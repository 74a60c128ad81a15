/*
 * Checks how BuildTableDef lays out records and key fields, and which error codes it gives when a
 * limit is broken. It also checks that WriteTableDefText and ParseTableDefText round-trip a
 * definition. Errors are read through ErrorCodeOf, which returns the code an engine error carried,
 * or 0 if no error was raised. The text tests write a definition, check selected lines, then parse
 * the text back and compare it with the original. Damaged variants of that text must all fail with
 * one parse code.
 */
#include "engine/schema/table_def.h"

#include <gtest/gtest.h>

#include "engine/errors/udb_error.h"
#include "engine/schema/table_def_text.h"
#include "engine/tests/storage_fixtures.h"

namespace pgh {
namespace {

using F = TFieldType;

using testing::ErrorCodeOf;

TEST(TableDefTest, RecordLayoutFollowsFieldOrder) {
    TTableDef def = BuildTableDef("T",
                                  {{"ID", F::ftAutoInc, 0, true},
                                   {"Name", F::ftString, 100},
                                   {"Wide", F::ftWideString, 10},
                                   {"Body", F::ftBlob, 0},
                                   {"Raw", F::ftBytes, 6}},
                                  {{"ID", "ID", ixPrimary | ixUnique}});
    const auto& f = def.InternalFields;
    ASSERT_EQ(f.size(), 5u);
    // Each field's data starts after one presence flag per field. Offsets within a field give the
    // space each type takes: ID's data at 19 and Name's marker at 23 leave four bytes for the
    // auto-increment value.
    EXPECT_EQ(f[0].NullFlagOffset, 14);
    EXPECT_EQ(f[0].DataOffset, 19);  // 14 + five presence flags
    EXPECT_EQ(f[1].SizeMarkerOffset, 23);
    EXPECT_EQ(f[1].DataOffset, 25);
    EXPECT_EQ(f[1].FieldSize, 101);  // 2 + 101 = 103 bytes in the record
    // Name's marker at 23, two bytes long, plus its 101 data bytes ends at 126, where Wide's
    // marker begins.
    EXPECT_EQ(f[2].SizeMarkerOffset, 126);
    EXPECT_EQ(f[2].FieldSize, 22);
    // Wide's marker at 126 plus two bytes plus its 22 bytes ends at 150, where Body's data starts.
    // Sixteen bytes lie between Body's data and Raw's data at 166.
    EXPECT_EQ(f[3].DataOffset, 150);
    EXPECT_EQ(f[4].DataOffset, 166);
    // Raw's data at 166 plus its six bytes gives the record size of 172.
    EXPECT_EQ(def.RecordSize, 172);
    EXPECT_TRUE(def.UsesBlobs);
    EXPECT_EQ(def.AutoIncField(), &f[0]);
}

TEST(TableDefTest, LimitsAreRefusedWithTheirCodes) {
    struct Case {
        const char* what;
        std::string table;
        std::vector<TFieldDef> fields;
        int code;
    };
    std::vector<TFieldDef> too_many;
    for (int i = 0; i < 256; ++i) too_many.push_back({"F" + std::to_string(i), F::ftInteger});
    // The boundaries are tested on both sides. String sizes 0 and 256 fail while 255 passes, and 0
    // fields and 256 fields both fail with the same code.
    const Case cases[] = {
        {"string size 0", "T", {{"S", F::ftString, 0}}, 9606},
        {"string size 256", "T", {{"S", F::ftString, 256}}, 9606},
        {"bytes size 1", "T", {{"B", F::ftBytes, 1}}, 9606},
        {"no fields", "T", {}, 9492},
        {"256 fields", "T", too_many, 9492},
        {"reserved table", "all", {{"A", F::ftInteger}}, 10041},
        {"reserved field", "T", {{"", F::ftInteger}}, 10041},
        {"long field name", "T", {{std::string(41, 'x'), F::ftInteger}}, 10038},
        {"type not stored", "T", {{"L", F::ftLargeint}}, 10000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ErrorCodeOf([&] { BuildTableDef(c.table, c.fields, {}); }), c.code) << c.what;
    // Size 255 is the largest accepted string size, so the refusal of 256 above marks the upper
    // limit.
    EXPECT_EQ(ErrorCodeOf([] { BuildTableDef("T", {{"S", F::ftString, 255}}, {}); }), 0);
}

TEST(TableDefTest, KeySizeLimit) {
    std::vector<TFieldDef> fields = {
        {"A", F::ftString, 255}, {"B", F::ftString, 255}, {"C", F::ftString, 255}};
    TTableDef one = BuildTableDef("T", fields, {{"ixA", "A", ixUnique}});
    // A single 255-character key is accepted and reports 269 as its maximum key size. Three such
    // fields joined with ';' exceed the limit.
    EXPECT_EQ(one.InternalIndexDefs[0].MaximumKeySize, 269);
    EXPECT_EQ(ErrorCodeOf([&] {
                  BuildTableDef("T", fields, {{"ixABC", "A;B;C", ixUnique}});
              }),
              9602);
    // An index naming an unknown field fails with its own code, which differs from the key-size
    // code.
    EXPECT_EQ(ErrorCodeOf([&] { BuildTableDef("T", fields, {{"ix", "A;Nope", 0}}); }), 10116);
    std::vector<TIndexDef> many;
    for (int i = 0; i < 33; ++i) many.push_back({"ix" + std::to_string(i), "A", 0});
    // 33 indexes are refused. No case with fewer indexes is checked here.
    EXPECT_EQ(ErrorCodeOf([&] { BuildTableDef("T", fields, many); }), 9604);
}

TEST(TableDefTest, NonUniqueIndexesGetTheHiddenRecordNumberKey) {
    TTableDef def = BuildTableDef(
        "T", {{"ID", F::ftAutoInc}, {"Name", F::ftString, 30}},
        {{"ID", "ID", ixPrimary | ixUnique}, {"ixName", "Name", ixCaseInsensitive, "Name", ""}});
    // The index has one listed field, but two key fields come back: Name and then the hidden
    // record-number key.
    auto keys = def.KeyFieldsOf("ixName");
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_TRUE(keys[0]->CaseInsensitive);
    EXPECT_TRUE(keys[0]->Descending);
    // The hidden key reads the record buffer at offset 6 and has no physical field (-1).
    EXPECT_EQ(keys[1]->RecBufOffset, 6);
    EXPECT_EQ(keys[1]->PhysicalFieldNo, -1);
    EXPECT_TRUE(keys[1]->Hidden);
    EXPECT_EQ(def.KeyFieldsOf("ID").size(), 1u);

    // A table with no indexes still gets exactly one index, the hidden _LogicalRecNo.
    TTableDef bare = BuildTableDef("T", {{"X", F::ftInteger}}, {});
    ASSERT_EQ(bare.InternalIndexDefs.size(), 1u);
    EXPECT_EQ(bare.InternalIndexDefs[0].IndexName, "_LogicalRecNo");
    EXPECT_TRUE(bare.InternalIndexDefs[0].Hidden);
}

TEST(TableDefTextTest, RoundTripsEveryProperty) {
    TTableDef def =
        BuildTableDef("Pgh'Article", {{"ID", F::ftAutoInc}, {"Name", F::ftString, 40}},
                      {{"ID", "ID", ixPrimary | ixUnique}, {"", "Name", 0}}, TSortOrder::soASCII);
    def.TableID = 7;
    def.OwnerFlag = 112;
    def.OS = "Linux: 6.1 \r\n";
    def.CreationDate = 46000.5123456789;
    def.CreatedBy = "\xe7\x94\xa8\xe6\x88\xb7";
    def.EncryptionLevel = TEncryptionLevel::encWeak;
    def.InternalFields[1].CompressionMode = TCompressionMode::dcUdbZLib;
    def.BlobCompression = true;
    std::string text = WriteTableDefText(def);
    EXPECT_EQ(text.rfind("object TTableDef\n  TableID = 7\n", 0), 0u) << text;
    EXPECT_NE(text.find("  TableName = 'Pgh''Article'\n"), std::string::npos);
    EXPECT_NE(text.find("      DataType = ftAutoInc\n"), std::string::npos);
    // Every changed property, including the encryption level, the compression flags and the OS
    // text with its trailing CR LF, must come back equal after parsing.
    EXPECT_EQ(ParseTableDefText(text), def);

    // A default definition also round-trips. Its empty key list is written as <>, and the name
    // line is left out entirely.
    TTableDef empty;
    std::string empty_text = WriteTableDefText(empty);
    EXPECT_NE(empty_text.find("  KeyFields = <>\n"), std::string::npos);
    EXPECT_EQ(empty_text.find("TableName"), std::string::npos);
    EXPECT_EQ(ParseTableDefText(empty_text), empty);
}

TEST(TableDefTextTest, DamagedTextIsRefused) {
    TTableDef def = BuildTableDef("T", {{"ID", F::ftAutoInc}}, {{"ID", "ID", ixUnique}});
    const std::string good = WriteTableDefText(def);
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        // `from` must occur in the written text, because a failed find would make replace throw.
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    // The damage: empty text, a truncated text, a wrong object class, a non-number, a boolean
    // other than True, an unknown type name, an unclosed quote, an unknown property, a missing
    // list terminator, and a repeated property.
    const std::string damaged[] = {
        "",
        good.substr(0, good.size() / 2),
        replaced("object TTableDef", "object TOther"),
        replaced("TableID = 0", "TableID = zero"),
        replaced("Unique = True", "Unique = Yes"),
        replaced("DataType = ftAutoInc", "DataType = ftNothing"),
        replaced("TableName = 'T'", "TableName = 'T"),
        replaced("TableID = 0", "Bogus = 1"),
        replaced("end>", "end"),
        std::string("object TTableDef\n  A = 1\n  A = 1\nend\n"),
    };
    // Every form of damage is reported with the same code, so the test shows only that the text
    // was refused, not why.
    for (const std::string& text : damaged)
        EXPECT_EQ(ErrorCodeOf([&] { ParseTableDefText(text); }), 8581) << text;
}

}  // namespace
}  // namespace pgh
