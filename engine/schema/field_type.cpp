/*
 * Maps field types to their names and sorts them into the classes the schema checks: storable,
 * blob, variable, integer and double. It also gives each type's byte width in a record and in a
 * key. The name table is indexed by the enum's numeric value, so its order must follow the enum
 * declaration. The static_assert below catches a difference in length, but not a reordering.
 */
#include "engine/schema/field_type.h"

#include <array>

#include "platform/text/ascii_case.h"

namespace pgh {

namespace {

constexpr std::array kNames = {
    "ftUnknown", "ftString",    "ftSmallint",   "ftInteger",  "ftWord", "ftBoolean",
    "ftFloat",   "ftCurrency",  "ftBCD",        "ftDate",     "ftTime", "ftDateTime",
    "ftBytes",   "ftVarBytes",  "ftAutoInc",    "ftBlob",     "ftMemo", "ftGraphic",
    "ftFmtMemo", "ftFixedChar", "ftWideString", "ftLargeint", "ftGuid", "ftVariant",
};
static_assert(kNames.size() == static_cast<std::size_t>(TFieldType::ftVariant) + 1);

}  // namespace

const char* FieldTypeName(TFieldType type) {
    // The type must be one of the declared enumerators, because its value indexes the name table
    // directly.
    return kNames[static_cast<std::size_t>(type)];
}

std::optional<TFieldType> FieldTypeFromName(std::string_view name) {
    // The position of the matching name is cast back to the enum, which relies on the table order;
    // "FTSTRING" gives ftString, and an unknown name gives nullopt.
    for (std::size_t i = 0; i < kNames.size(); ++i)
        if (AsciiSameText(name, kNames[i])) return static_cast<TFieldType>(i);
    return std::nullopt;
}

bool IsStorableFieldType(TFieldType type) {
    switch (type) {
        case TFieldType::ftString:
        case TFieldType::ftWideString:
        case TFieldType::ftSmallint:
        case TFieldType::ftWord:
        case TFieldType::ftInteger:
        case TFieldType::ftAutoInc:
        case TFieldType::ftBoolean:
        case TFieldType::ftFloat:
        case TFieldType::ftCurrency:
        case TFieldType::ftDate:
        case TFieldType::ftTime:
        case TFieldType::ftDateTime:
        case TFieldType::ftBytes:
        case TFieldType::ftBlob:
        case TFieldType::ftMemo:
        case TFieldType::ftGraphic:
        case TFieldType::ftFmtMemo:
            return true;
        // ftUnknown, ftBCD, ftVarBytes, ftFixedChar, ftLargeint, ftGuid and ftVariant land here;
        // BuildTableDef refuses a field of any of them with error 10000 and the type's name.
        default:
            return false;
    }
}

bool IsBlobFieldType(TFieldType type) {
    return type == TFieldType::ftBlob || type == TFieldType::ftMemo ||
           type == TFieldType::ftGraphic || type == TFieldType::ftFmtMemo;
}

bool IsVariableFieldType(TFieldType type) {
    return type == TFieldType::ftString || type == TFieldType::ftWideString;
}

bool IsIntegerFieldType(TFieldType type) {
    return type == TFieldType::ftSmallint || type == TFieldType::ftWord ||
           type == TFieldType::ftInteger || type == TFieldType::ftAutoInc;
}

bool IsDoubleFieldType(TFieldType type) {
    return type == TFieldType::ftFloat || type == TFieldType::ftCurrency ||
           type == TFieldType::ftDate || type == TFieldType::ftTime ||
           type == TFieldType::ftDateTime;
}

// Worked values: ftString declared 40 takes 41 bytes, ftWideString declared 40 takes 82, and
// ftBytes declared 16 takes 16. The declared size is ignored for every fixed-width type.
int StoredFieldSize(TFieldType type, int declared_size) {
    switch (type) {
        case TFieldType::ftString:
            return declared_size + 1;
        case TFieldType::ftWideString:
            return 2 * declared_size + 2;
        case TFieldType::ftBytes:
            return declared_size;
        case TFieldType::ftSmallint:
        case TFieldType::ftWord:
            return 2;
        case TFieldType::ftInteger:
        case TFieldType::ftAutoInc:
            return 4;
        case TFieldType::ftBoolean:
            return 1;
        default:
            if (IsDoubleFieldType(type)) return 8;
            if (IsBlobFieldType(type)) return 16;
            return 0;
    }
}

// For the string types this counts only the extra 2 bytes. KeyValueSize in table_def.cpp adds the
// stored field size on top, so a string declared 40 (FieldSize 41) takes 43 bytes in a key.
int KeyCoreSize(TFieldType type) {
    switch (type) {
        case TFieldType::ftString:
        case TFieldType::ftWideString:
        case TFieldType::ftSmallint:
        case TFieldType::ftWord:
            return 2;
        case TFieldType::ftInteger:
        case TFieldType::ftAutoInc:
            return 4;
        case TFieldType::ftBoolean:
            return 1;
        default:
            return IsDoubleFieldType(type) ? 8 : 0;
    }
}

}  // namespace pgh
