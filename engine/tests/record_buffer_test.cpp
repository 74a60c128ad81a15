/*
 * Checks the byte layout and value conversions of one record buffer built from SampleDef, which
 * holds one field of each kind. Values go in through SetFieldValue, SetFieldData or SetBlobRef and
 * come back through GetFieldValue or GetBlobRef. Along the way the null flag, length marker and
 * data bytes are inspected directly. The tests also pin down which values, lengths and field kinds
 * are refused, and with what code and message.
 */
#include "engine/records/record_buffer.h"

#include <gtest/gtest.h>

#include "engine/tests/storage_fixtures.h"

namespace pgh {
namespace {

using F = TFieldType;
using testing::ErrorCodeOf;

// One field per kind, with no indexes; Name's size of 100 drives the layout checks below.
TTableDef SampleDef() {
    return BuildTableDef("T",
                         {{"Name", F::ftString, 100},
                          {"Small", F::ftSmallint},
                          {"Word", F::ftWord},
                          {"Int", F::ftInteger},
                          {"Flag", F::ftBoolean},
                          {"Money", F::ftCurrency},
                          {"When", F::ftDateTime},
                          {"Wide", F::ftWideString, 5},
                          {"Raw", F::ftBytes, 4},
                          {"Body", F::ftMemo}},
                         {});
}

TEST(RecordBufferTest, StringOfSize100TakesItsMarkerAndTerminatorAndPadsWithZeros) {
    TTableDef def = SampleDef();
    const TInternalFieldDef& name = *def.FindField("Name");
    // Name's FieldSize is 101: the 100 characters plus a terminator.
    EXPECT_EQ(name.FieldSize + 2, 103);
    // Small's data starts 103 bytes after Name's size marker: 2 marker bytes plus 101 data bytes,
    // with nothing in between.
    EXPECT_EQ(def.FindField("Small")->DataOffset - name.SizeMarkerOffset, 103);

    TRecordBuffer record = NewRecordBuffer(def);
    // Pre-filling with 0xEE makes leftovers visible: after "abc" is written, bytes 3 to 100 must
    // all be zero.
    std::fill(record.begin() + name.DataOffset, record.begin() + name.DataOffset + 101, 0xEE);
    SetFieldValue(record, name, std::string("abc"));
    EXPECT_EQ(record[name.NullFlagOffset], 1);
    // The marker holds the length, 3, as a little-endian 16-bit value.
    EXPECT_EQ(GetLE16(record.data() + name.SizeMarkerOffset), 3);
    EXPECT_EQ(std::string(record.begin() + name.DataOffset, record.begin() + name.DataOffset + 3),
              "abc");
    for (int i = 3; i < name.FieldSize; ++i) ASSERT_EQ(record[name.DataOffset + i], 0) << i;
    EXPECT_EQ(std::get<std::string>(GetFieldValue(record, name)), "abc");
}

TEST(RecordBufferTest, EveryTypeRoundTripsAndNullClearsTheField) {
    TTableDef def = SampleDef();
    struct Case {
        const char* field;
        TFieldValue value;
    };
    // Values sit at the edges of their types: -32768 for Smallint and 65535 for Word. The Raw
    // value is 4 bytes with an embedded zero, which only the explicit length keeps.
    const Case cases[] = {
        {"Name", std::string("hello")},
        {"Small", int64_t(-32768)},
        {"Word", int64_t(65535)},
        {"Int", int64_t(-7)},
        {"Flag", true},
        {"Money", 12.25},
        {"When", 46000.75},
        {"Wide", std::u16string(u"\u4e2d\u6587ab")},
        {"Raw", std::string("\x01\x00\x02\x03", 4)},
    };
    TRecordBuffer record = NewRecordBuffer(def);
    for (const Case& c : cases) {
        const TInternalFieldDef& field = *def.FindField(c.field);
        SetFieldValue(record, field, c.value);
        EXPECT_EQ(GetFieldValue(record, field), c.value) << c.field;
        // Setting an empty value must report null and also zero every data byte, not just clear
        // the flag.
        SetFieldValue(record, field, TFieldValue{});
        EXPECT_TRUE(IsNull(GetFieldValue(record, field))) << c.field;
        for (int i = 0; i < field.FieldSize; ++i)
            ASSERT_EQ(record[field.DataOffset + i], 0) << c.field;
    }
    // A value of another type is converted the way the dataset layer does.
    SetFieldValue(record, *def.FindField("Int"), std::string(" 42 "));
    EXPECT_EQ(GetFieldValue(record, *def.FindField("Int")), TFieldValue(int64_t(42)));
    SetFieldValue(record, *def.FindField("Name"), int64_t(5));
    EXPECT_EQ(GetFieldValue(record, *def.FindField("Name")), TFieldValue(std::string("5")));
}

TEST(RecordBufferTest, RefusalsAndDamage) {
    TTableDef def = SampleDef();
    TRecordBuffer record = NewRecordBuffer(def);
    const TInternalFieldDef& name = *def.FindField("Name");
    std::string detail;
    // The limit follows FieldSize (101), not the declared 100: 102 characters are refused and 101
    // are accepted.
    EXPECT_EQ(ErrorCodeOf([&] { SetFieldValue(record, name, std::string(102, 'x')); }, &detail),
              8581);
    EXPECT_EQ(detail, "Field data length is out of range");
    EXPECT_EQ(ErrorCodeOf([&] { SetFieldValue(record, name, std::string(101, 'x')); }), 0);
    // Blob and non-blob fields have separate accessors; using the wrong one is refused with its
    // own message.
    EXPECT_EQ(ErrorCodeOf([&] { SetFieldData(record, *def.FindField("Body"), "x", 1); }, &detail),
              8581);
    EXPECT_EQ(detail, "Unable to use this method to access blob fields");
    EXPECT_EQ(ErrorCodeOf([&] { GetBlobRef(record, name); }, &detail), 8581);
    EXPECT_EQ(detail, "Unable to use this method to access non-blob fields");
    // 40000 lies outside Smallint's range and "x" is no number; both get code 10756.
    EXPECT_EQ(ErrorCodeOf([&] { SetFieldValue(record, *def.FindField("Small"), int64_t(40000)); }),
              10756);
    EXPECT_EQ(ErrorCodeOf([&] { SetFieldValue(record, *def.FindField("Int"), std::string("x")); }),
              10756);
    // A length marker beyond the field is damage, not a read past the record.
    PutLE16(record.data() + name.SizeMarkerOffset, 500);
    // The flag is set to 1, marking the field present, so the read has to face the bad marker.
    record[name.NullFlagOffset] = 1;
    EXPECT_EQ(ErrorCodeOf([&] { GetFieldValue(record, name); }), 8451);
}

TEST(RecordBufferTest, BlobReferenceIsPresentExactlyWhenItHasALength) {
    TTableDef def = SampleDef();
    TRecordBuffer record = NewRecordBuffer(def);
    const TInternalFieldDef& body = *def.FindField("Body");
    // A reference with a nonzero Length; the 32-bit word 8 bytes into its data reads 1 for it.
    TBlobRef ref{24576, 900, TCompressionMode::dcUdbZLib, true};
    SetBlobRef(record, body, ref);
    EXPECT_EQ(GetBlobRef(record, body), ref);
    EXPECT_EQ(record[body.NullFlagOffset], 1);
    EXPECT_EQ(GetLE32(record.data() + body.DataOffset + 8), 1u);
    // An empty reference has no length, and the field goes back to null.
    SetBlobRef(record, body, {});
    EXPECT_EQ(record[body.NullFlagOffset], 0);
}

}  // namespace
}  // namespace pgh
