#pragma once
// The definition of a table as the database stores it (TTableDef and its field, key-field and
// index items), and BuildTableDef, which turns the declared fields and indexes of a new table
// into that definition: it checks every limit and lays out the record and the keys.
//
// Record layout (n fields):
//   offset 0   1  state: 1 = live record, 0 in a free block
//   offset 1   1  0
//   offset 2   4  owner stamp: table identifier x 16 + 9
//   offset 6   4  logical record number
//   offset 10  4  change count
//   offset 14  n  presence flags, one byte per field in field order (1 = has a value)
//   14 + n        the fields in field order; a variable field is a 16-bit length marker
//                 followed by its FieldSize bytes, any other field is its FieldSize bytes
//
// Key entry (index nodes): 2-byte entry length, 4-byte record count, 4-byte address, then
// KeyDataOffset bytes of presence bits and the present values: MaximumKeySize is
// 10 + KeyDataOffset + sum of (KeyCoreSize + stored size for strings) over the key fields.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/schema/field_type.h"
#include "engine/storage/db_definition.h"

namespace pgh {

inline constexpr int kRecordHeaderSize = 14;
inline constexpr int kRecordStateOffset = 0;
inline constexpr int kRecordOwnerStampOffset = 2;
inline constexpr int kRecordLogicalNoOffset = 6;
inline constexpr int kRecordChangeCountOffset = 10;
inline constexpr int kMaxFieldNameLength = 40;
inline constexpr int kMaxTableNameLength = 40;
inline constexpr int kMaxFields = 255;
inline constexpr int kMaxIndexes = 32;
inline constexpr int kMaxKeySize = 500;
inline constexpr int kIndexPageSize = 4096;
inline constexpr int kKeyEntryHeaderSize = 10;
inline constexpr const char* kLogicalRecNoIndexName = "_LogicalRecNo";

enum class TSortOrder : std::uint8_t { soANSI, soASCII };
enum class TEncryptionLevel : std::uint8_t { encNone, encWeak, encStrong };
enum class TCompressionMode : std::uint8_t { dcNone, dcUdbZLib, dcUdbCustom, dcUsrCustom };
enum class TIndexKeyType : std::uint8_t { ikFixed, ikMinStringLen };

struct TInternalFieldDef {
    std::string FieldName;
    int FieldNo = 0;     // position, from 1
    int FieldIndex = 0;  // position, from 0
    TFieldType DataType = TFieldType::ftUnknown;
    int FieldSize = 0;  // stored width of the value (see StoredFieldSize)
    int NumDecimalPlaces = 0;
    bool Required = false;
    int SizeMarkerOffset = 0;  // offset of the 16-bit length marker; 0 for fixed fields
    int DataOffset = 0;
    int NullFlagOffset = 0;
    bool IsVariable = false;
    int FieldGeneratorID = 0;  // random, 0 .. 2^31 - 2, kept across restructuring
    bool Hidden = false;
    TCompressionMode CompressionMode = TCompressionMode::dcNone;

    bool operator==(const TInternalFieldDef&) const = default;
};

struct TKeyFieldItem {
    std::string FieldName;
    TFieldType DataType = TFieldType::ftUnknown;
    int FieldSize = 0;
    bool CaseInsensitive = false;
    bool Descending = false;
    bool IsVariable = false;
    int RecBufOffset = 0;  // where the value lies in the record
    int NullFlagOffset = 0;
    int SizeMarkerOffset = 0;
    int PhysicalFieldNo = 0;  // FieldIndex of the field; -1 for the hidden record-number field
    std::string IndexName;
    bool Hidden = false;
    int KeyIndex = 0;  // position in the key

    bool operator==(const TKeyFieldItem&) const = default;
};

struct TInternalIndexDef {
    int IndexSequence = 0;  // slot in the table header
    std::string IndexName;
    bool Unique = false;
    bool Primary = false;
    bool Hidden = false;
    bool Maintained = true;
    bool Memory = false;
    int MaximumKeySize = 0;
    int KeyDataOffset = 0;
    int IndexPageSize = kIndexPageSize;
    TIndexKeyType IndexKeyType = TIndexKeyType::ikFixed;

    bool operator==(const TInternalIndexDef&) const = default;
};

struct TTableDef {
    int TableID = 0;
    int OwnerFlag = 0;  // TableID x 16
    std::string TableName;
    std::string AltName;
    std::string Version = kDiskFormatVersion;
    std::string OS;
    double CreationDate = 0;
    double LastModDate = 0;
    std::string CreatedBy;
    std::string Password;
    bool Encrypted = false;
    int SecurityLevel = 0;
    bool Memory = false;
    int RecordSize = 0;
    int DefaultBlobSize = 512;
    bool UsesBlobs = false;
    TSortOrder SortOrder = TSortOrder::soANSI;
    bool InternalTable = false;
    TEncryptionLevel EncryptionLevel = TEncryptionLevel::encNone;
    std::vector<TKeyFieldItem> KeyFields;  // grouped by IndexName, in index order
    std::vector<TInternalFieldDef> InternalFields;
    std::vector<TInternalIndexDef> InternalIndexDefs;
    bool BlobCompression = false;

    bool operator==(const TTableDef&) const = default;

    // Case-insensitive lookups; nullptr when absent.
    const TInternalFieldDef* FindField(std::string_view name) const;
    const TInternalIndexDef* FindIndex(std::string_view name) const;
    // The key fields of one index, in key order.
    std::vector<const TKeyFieldItem*> KeyFieldsOf(std::string_view index_name) const;
    // The counter field: the last ftAutoInc field, or nullptr.
    const TInternalFieldDef* AutoIncField() const;
};

// A field as a table declares it: size in characters for strings, bytes for byte fields.
struct TFieldDef {
    std::string Name;
    TFieldType DataType = TFieldType::ftUnknown;
    int Size = 0;
    bool Required = false;
};

enum TIndexOption : unsigned {
    ixPrimary = 1u << 0,
    ixUnique = 1u << 1,
    ixDescending = 1u << 2,
    ixCaseInsensitive = 1u << 3,
};

// An index as a table declares it: field names separated by ";".
struct TIndexDef {
    std::string Name;
    std::string Fields;
    unsigned Options = 0;  // TIndexOption bits
    std::string DescFields = {};
    std::string CaseInsFields = {};
};

// Builds the stored definition of a new table from its declared fields and indexes. Raises the
// engine's errors: 10041 reserved names, 10038 bad field names, 9492 field count, 10000 types,
// 9606 sizes, 9604 index count, 9602 key size, 10116 unknown index fields, 8581 for index
// definitions that contradict each other. A table without indexes gets the hidden unique index
// "_LogicalRecNo" on the logical record number. TableID, OwnerFlag, dates and the other
// bookkeeping properties are left for the caller to fill.
TTableDef BuildTableDef(const std::string& table_name, const std::vector<TFieldDef>& fields,
                        const std::vector<TIndexDef>& indexes,
                        TSortOrder sort_order = TSortOrder::soANSI);

// Computes the key fields, key size and key-data offset of one index of `def` (whose fields are
// laid out) and appends them; used by BuildTableDef and when an index is added later.
void AddIndexToTableDef(TTableDef& def, const TIndexDef& index);

// Key field count (with the hidden record-number field of a non-unique index) and maximum key
// size an index would have over the fields of `def`; raises the errors of unknown or blob fields.
struct TIndexShape {
    int KeyFieldCount = 0;
    int MaximumKeySize = 0;
};
TIndexShape MeasureIndex(const TTableDef& def, const TIndexDef& index);
// Appends the hidden unique index "_LogicalRecNo" on the logical record number: the index of a
// table that has no other.
void AddRecordNumberIndex(TTableDef& def);

// The size a field was declared with (characters of strings, bytes of byte fields, else 0).
int DeclaredFieldSize(const TInternalFieldDef& field);
// The visible fields and indexes of a stored definition, as a table declares them.
std::vector<TFieldDef> DeclaredFields(const TTableDef& def);
std::vector<TIndexDef> DeclaredIndexes(const TTableDef& def);

}  // namespace pgh
