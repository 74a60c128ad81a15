#pragma once
// The field types of the dataset layer, as tables declare them and as the stored table
// definitions name them ("ftAutoInc"). Only some of them can be stored by the engine; the rest
// exist so that a definition naming them can be refused by name.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pgh {

enum class TFieldType : std::uint8_t {
    ftUnknown,
    ftString,
    ftSmallint,
    ftInteger,
    ftWord,
    ftBoolean,
    ftFloat,
    ftCurrency,
    ftBCD,
    ftDate,
    ftTime,
    ftDateTime,
    ftBytes,
    ftVarBytes,
    ftAutoInc,
    ftBlob,
    ftMemo,
    ftGraphic,
    ftFmtMemo,
    ftFixedChar,
    ftWideString,
    ftLargeint,
    ftGuid,
    ftVariant,
};

// "ftString" and so on; FieldTypeFromName compares without regard to case.
const char* FieldTypeName(TFieldType type);
std::optional<TFieldType> FieldTypeFromName(std::string_view name);

// True for the types the engine stores.
bool IsStorableFieldType(TFieldType type);
// Blob, memo, graphic and formatted memo: stored as a 16-byte reference to a block chain.
bool IsBlobFieldType(TFieldType type);
// String and wide string: a 16-bit length marker in front of the characters.
bool IsVariableFieldType(TFieldType type);
// Integer-valued types compared as integers in keys and expressions.
bool IsIntegerFieldType(TFieldType type);
// Float, currency and the three date-time types: an IEEE double.
bool IsDoubleFieldType(TFieldType type);

// The bytes a field of this type and declared size takes in the record, without the marker of a
// variable field ("FieldSize"): declared + 1 for strings, 2 x declared + 2 for wide strings, the
// declared size for bytes, 16 for blobs, the fixed width otherwise. 0 for types not stored.
int StoredFieldSize(TFieldType type, int declared_size);

// Bytes of a key field of this type beyond its stored value: 2 for the string types, small
// integers and words, 4 for integers, 1 for booleans, 8 for doubles; 0 otherwise.
int KeyCoreSize(TFieldType type);

}  // namespace pgh
