#pragma once
// Field access on record buffers. A record buffer holds exactly the record bytes of its table
// (TTableDef::RecordSize); the layout is the one in table_def.h:
//
//   offset 0   1  state: 1 = live record, 0 in a free block
//   offset 1   1  0
//   offset 2   4  owner stamp: table identifier x 16 + 9
//   offset 6   4  logical record number
//   offset 10  4  change count: 0 when inserted, plus one on every update
//   offset 14  n  presence flags, one per field
//   then          the fields
//
// Setting null clears the presence flag and zero-fills the field; a value is copied in and
// zero-padded, and a variable field's marker gets its length in bytes. Reading hands out the
// marker's length of bytes for a variable field and the whole width otherwise.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "engine/schema/table_def.h"

namespace pgh {

using TRecordBuffer = std::vector<uint8_t>;

inline constexpr uint8_t kRecordLive = 1;
inline constexpr uint32_t kRecordPageKind = 9;

inline uint32_t RecordOwnerStamp(uint32_t table_id) {
    return table_id * 16 + kRecordPageKind;
}

// A buffer of the table's record size with every field null.
TRecordBuffer NewRecordBuffer(const TTableDef& def);

uint8_t RecordState(const TRecordBuffer& record);
uint32_t RecordOwner(const TRecordBuffer& record);
uint32_t RecordLogicalNo(const TRecordBuffer& record);
uint32_t RecordChangeCount(const TRecordBuffer& record);
void SetRecordHeader(TRecordBuffer& record, uint8_t state, uint32_t owner, uint32_t logical_no,
                     uint32_t change_count);
void SetRecordChangeCount(TRecordBuffer& record, uint32_t change_count);
// State 1 and the owner stamp of the table: anything else in a record store is a free block.
bool IsLiveRecordOf(const TRecordBuffer& record, uint32_t table_id);

bool IsFieldNull(const TRecordBuffer& record, const TInternalFieldDef& field);
void SetFieldNull(TRecordBuffer& record, const TInternalFieldDef& field);
// Raises 8581 "Field data length is out of range" for a value longer than the stored width and
// "Unable to use this method to access blob fields" for blob fields.
void SetFieldData(TRecordBuffer& record, const TInternalFieldDef& field, const void* data,
                  size_t length);
// The value's bytes (marker length for variable fields), nullopt when null. A marker larger
// than the field is damage (8451).
std::optional<std::vector<uint8_t>> GetFieldData(const TRecordBuffer& record,
                                                 const TInternalFieldDef& field);

// A typed field value: null, integer (the integer types and booleans as 0/1 go through
// int64_t), double (float, currency and the date-time types: days since 1899-12-30), boolean,
// an 8-bit string (ftString, ftBytes, blob contents), or UTF-16 text (ftWideString).
using TFieldValue =
    std::variant<std::monostate, int64_t, double, bool, std::string, std::u16string>;

inline bool IsNull(const TFieldValue& value) {
    return std::holds_alternative<std::monostate>(value);
}

// The number a value holds (integers, doubles, booleans as 0/1); nullopt for null and text.
inline std::optional<double> FieldValueAsNumber(const TFieldValue& value) {
    if (auto* i = std::get_if<int64_t>(&value)) return double(*i);
    if (auto* d = std::get_if<double>(&value)) return *d;
    if (auto* b = std::get_if<bool>(&value)) return *b ? 1.0 : 0.0;
    return std::nullopt;
}

// The value converted to what a field of `type` holds, by the usual dataset conversions
// (numbers to and from text, booleans as 0/1 and "True"/"False"). Raises 10756 with a message
// when the value cannot be converted, 8581 when it does not fit the type's range.
TFieldValue ConvertFieldValue(const TFieldValue& value, TFieldType type);
std::string FieldValueTypeName(const TFieldValue& value);

// Typed access on plain (non-blob) fields.
void SetFieldValue(TRecordBuffer& record, const TInternalFieldDef& field, const TFieldValue& value);
TFieldValue GetFieldValue(const TRecordBuffer& record, const TInternalFieldDef& field);

// The 16-byte blob reference kept in the record for a blob field:
//   0  4  address of the first block, 0 when empty
//   4  4  length of the value before compression
//   8  4  compression mode of the stored bytes (TCompressionMode)
//   12 4  1 when the engine itself compressed the value
struct TBlobRef {
    uint32_t FirstAddress = 0;
    uint32_t Length = 0;
    TCompressionMode Mode = TCompressionMode::dcNone;
    bool Compressed = false;

    bool operator==(const TBlobRef&) const = default;
};
inline constexpr int kBlobRefSize = 16;

TBlobRef GetBlobRef(const TRecordBuffer& record, const TInternalFieldDef& field);
// Sets the presence flag exactly when the length is not 0.
void SetBlobRef(TRecordBuffer& record, const TInternalFieldDef& field, const TBlobRef& ref);

}  // namespace pgh
