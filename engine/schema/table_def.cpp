/*
 * Turns declared fields and indexes into a table's internal definition. It validates names, counts
 * and sizes, lays out each field's offsets in the record, then lays out each index's key fields
 * and maximum key entry size. DeclaredFields and DeclaredIndexes go the other way, rebuilding
 * declarations from a finished definition and skipping hidden fields, indexes and key fields.
 * Every failed check raises a UDB error tagged with the build operation and does not return.
 * Fields must be complete before indexes are added, because key fields are resolved by name
 * against InternalFields and copy their offsets.
 */
#include "engine/schema/table_def.h"

#include <random>

#include "engine/errors/udb_error.h"
#include "platform/text/ascii_case.h"

namespace pgh {

namespace {

constexpr const char* kComponent = "TTableDef";
constexpr const char* kOperation = "TTableDef.Build";

[[noreturn]] void Fail(int code, std::string detail) {
    RaiseUdbError(code, std::move(detail), kComponent, kOperation);
}

std::string LengthText(const std::string& value, int min, int max) {
    return value + " is not a valid value (min. length " + std::to_string(min) + ", max. length " +
           std::to_string(max) + ")";
}

// Refused for both table and field names: the empty name and "ALL" in any case, each raising
// 10041.
bool IsReservedName(std::string_view name) {
    return name.empty() || AsciiSameText(name, "ALL");
}

// "A; B ;C" -> {"A", "B", "C"}; empty pieces are dropped.
std::vector<std::string> SplitFieldList(std::string_view list) {
    std::vector<std::string> names;
    std::size_t start = 0;
    // Using <= lets the piece after the last ";" be visited. "A;B" yields "A" (start 0, end 1),
    // then "B" (start 2, end 3), and stops at start 4. "A;" yields "A" and then an empty piece
    // that is dropped.
    while (start <= list.size()) {
        std::size_t end = list.find(';', start);
        if (end == std::string_view::npos) end = list.size();
        std::string_view piece = AsciiTrim(list.substr(start, end - start));
        if (!piece.empty()) names.emplace_back(piece);
        start = end + 1;
    }
    return names;
}

bool ListContains(const std::vector<std::string>& list, std::string_view name) {
    for (const std::string& item : list)
        if (AsciiSameText(item, name)) return true;
    return false;
}

// Values lie in 0 to 0x7FFFFFFE; the engine is seeded once per process from random_device and
// shared by every call.
int RandomGeneratorId() {
    static std::mt19937 engine{std::random_device{}()};
    return std::uniform_int_distribution<int>(0, 0x7FFFFFFE)(engine);
}

// A hidden integer key field that reads the logical record number at kRecordLogicalNoOffset in the
// record header; PhysicalFieldNo is -1 because it is no declared field.
TKeyFieldItem LogicalRecNoKeyField(const std::string& index_name, int key_index) {
    TKeyFieldItem key;
    key.FieldName = kLogicalRecNoIndexName;
    key.DataType = TFieldType::ftInteger;
    key.FieldSize = 4;
    key.RecBufOffset = kRecordLogicalNoOffset;
    key.NullFlagOffset = 0;
    key.PhysicalFieldNo = -1;
    key.IndexName = index_name;
    key.Hidden = true;
    key.KeyIndex = key_index;
    return key;
}

// Bytes of one key field's value in a key entry. Byte fields are counted at their full size:
// their values go into the key as they are.
int KeyValueSize(const TKeyFieldItem& key) {
    // Worked values: a string with FieldSize 41 gives 2 + 41 = 43; ftBytes of 16 gives 0 + 16 =
    // 16, since its core size is 0; an integer gives 4.
    int size = KeyCoreSize(key.DataType);
    if (IsVariableFieldType(key.DataType) || key.DataType == TFieldType::ftBytes)
        size += key.FieldSize;
    return size;
}

}  // namespace

const TInternalFieldDef* TTableDef::FindField(std::string_view name) const {
    for (const TInternalFieldDef& field : InternalFields)
        if (AsciiSameText(field.FieldName, name)) return &field;
    return nullptr;
}

const TInternalIndexDef* TTableDef::FindIndex(std::string_view name) const {
    for (const TInternalIndexDef& index : InternalIndexDefs)
        if (AsciiSameText(index.IndexName, name)) return &index;
    return nullptr;
}

// Key fields come back in the order they were appended; AddIndexToTableDef appends each index's
// fields together, so they are in key order.
std::vector<const TKeyFieldItem*> TTableDef::KeyFieldsOf(std::string_view index_name) const {
    std::vector<const TKeyFieldItem*> keys;
    for (const TKeyFieldItem& key : KeyFields)
        if (AsciiSameText(key.IndexName, index_name)) keys.push_back(&key);
    return keys;
}

// The loop does not stop at a match, so with several AutoInc fields the last one is returned; with
// none, the result is nullptr.
const TInternalFieldDef* TTableDef::AutoIncField() const {
    const TInternalFieldDef* counter = nullptr;
    for (const TInternalFieldDef& field : InternalFields)
        if (field.DataType == TFieldType::ftAutoInc) counter = &field;
    return counter;
}

namespace {

// The key fields and the index item of `index` over the fields of `def`, unchecked for size.
void LayOutIndex(const TTableDef& def, const TIndexDef& index, std::vector<TKeyFieldItem>& keys,
                 TInternalIndexDef& item) {
    const bool primary = (index.Options & ixPrimary) != 0;
    const std::vector<std::string> names = SplitFieldList(index.Fields);
    const std::vector<std::string> desc = SplitFieldList(index.DescFields);
    const std::vector<std::string> caseins = SplitFieldList(index.CaseInsFields);
    // A list of only separators or blanks, such as " ; ", also counts as no fields.
    if (names.empty()) Fail(8581, "The specified index field count is out of range");

    keys.clear();
    for (const std::string& name : names) {
        const TInternalFieldDef* field = def.FindField(name);
        // Names are matched without regard to case, and the key takes the field's stored spelling
        // rather than the one given in the index.
        if (!field)
            Fail(10116, "The field '" + name + "' in index '" + index.Name +
                            "' was not found in the table field definitions.");
        if (IsBlobFieldType(field->DataType)) Fail(10000, "Field type cannot be indexed");
        TKeyFieldItem key;
        key.FieldName = field->FieldName;
        key.DataType = field->DataType;
        key.FieldSize = field->FieldSize;
        // An index-wide option applies to every key field; otherwise only the fields named in the
        // CaseInsFields or DescFields list are affected.
        key.CaseInsensitive = (index.Options & ixCaseInsensitive) || ListContains(caseins, name);
        key.Descending = (index.Options & ixDescending) || ListContains(desc, name);
        key.IsVariable = field->IsVariable;
        key.RecBufOffset = field->DataOffset;
        key.NullFlagOffset = field->NullFlagOffset;
        key.SizeMarkerOffset = field->SizeMarkerOffset;
        key.PhysicalFieldNo = field->FieldIndex;
        key.IndexName = index.Name;
        key.KeyIndex = static_cast<int>(keys.size());
        keys.push_back(std::move(key));
    }
    const bool unique = (index.Options & ixUnique) != 0;
    // Only an index that is neither unique nor primary gets the logical record number as its last
    // key field; a primary index without ixUnique gets none.
    if (!unique && !primary)
        keys.push_back(LogicalRecNoKeyField(index.Name, static_cast<int>(keys.size())));

    item = TInternalIndexDef{};
    // The sequence is the number of indexes already in def, which is the position the index takes
    // if it is appended.
    item.IndexSequence = static_cast<int>(def.InternalIndexDefs.size());
    item.IndexName = index.Name;
    item.Unique = unique;
    item.Primary = primary;
    item.Memory = def.Memory;
    // 1 to 7 key fields give 1, and 8 to 15 give 2; the hidden record-number field counts too.
    item.KeyDataOffset = static_cast<int>(keys.size()) / 8 + 1;
    // Example: ixName over a 40-character string is one key field, so the offset is 1 and the
    // maximum is kKeyEntryHeaderSize + 1 + 43.
    item.MaximumKeySize = kKeyEntryHeaderSize + item.KeyDataOffset;
    for (const TKeyFieldItem& key : keys) item.MaximumKeySize += KeyValueSize(key);
}

}  // namespace

// Only the layout checks raise here. The index count, duplicate names, a second primary index and
// the key size limit go unchecked, and def is left unchanged.
TIndexShape MeasureIndex(const TTableDef& def, const TIndexDef& index) {
    std::vector<TKeyFieldItem> keys;
    TInternalIndexDef item;
    LayOutIndex(def, index, keys, item);
    return TIndexShape{static_cast<int>(keys.size()), item.MaximumKeySize};
}

void AddIndexToTableDef(TTableDef& def, const TIndexDef& index) {
    // Checks run in order: index count, a duplicate name in any case, a second primary index, the
    // layout, then key size. Nothing is appended until all of them pass, so a failure leaves def
    // as it was.
    if (static_cast<int>(def.InternalIndexDefs.size()) >= kMaxIndexes)
        Fail(9604, "Maximum allowed is " + std::to_string(kMaxIndexes));
    if (def.FindIndex(index.Name)) Fail(8581, "Index already exists");
    if (index.Options & ixPrimary)
        for (const TInternalIndexDef& other : def.InternalIndexDefs)
            if (other.Primary) Fail(8581, "Only one primary index is permitted per table");
    std::vector<TKeyFieldItem> keys;
    TInternalIndexDef item;
    LayOutIndex(def, index, keys, item);
    if (item.MaximumKeySize > kMaxKeySize) Fail(9602, "Index " + index.Name);

    def.InternalIndexDefs.push_back(std::move(item));
    // The key fields go to the end, keeping each index's fields next to each other for
    // KeyFieldsOf.
    def.KeyFields.insert(def.KeyFields.end(), keys.begin(), keys.end());
}

TTableDef BuildTableDef(const std::string& table_name, const std::vector<TFieldDef>& fields,
                        const std::vector<TIndexDef>& indexes, TSortOrder sort_order) {
    if (IsReservedName(table_name)) Fail(10041, "Table: " + table_name);
    // The length is counted in bytes of the name.
    if (static_cast<int>(table_name.size()) > kMaxTableNameLength)
        Fail(10038, LengthText(table_name, 1, kMaxTableNameLength));
    const int count = static_cast<int>(fields.size());
    // No fields, or more than kMaxFields, raises 9492.
    if (count < 1 || count > kMaxFields)
        Fail(9492, std::to_string(count) + " is not a valid value (min. 1, max. " +
                       std::to_string(kMaxFields) + ")");

    TTableDef def;
    def.TableName = table_name;
    def.AltName = table_name;
    def.SortOrder = sort_order;

    // The record begins with its header, then one null-flag byte per field, then the data. Example
    // with a 40-character string followed by an integer: the null flags sit at header+0 and
    // header+1. The string's size marker is at header+2 and its data at header+4, taking 41 bytes.
    // The integer sits at header+45, and RecordSize is header+49.
    int offset = kRecordHeaderSize + count;
    for (int i = 0; i < count; ++i) {
        const TFieldDef& declared = fields[i];
        if (IsReservedName(declared.Name)) Fail(10041, "Field: " + declared.Name);
        if (static_cast<int>(declared.Name.size()) > kMaxFieldNameLength)
            Fail(10038, LengthText(declared.Name, 1, kMaxFieldNameLength));
        // A duplicate name in any case raises 10038, the same code as a name that is too long.
        if (def.FindField(declared.Name)) Fail(10038, "Field already exists: " + declared.Name);
        if (!IsStorableFieldType(declared.DataType)) Fail(10000, FieldTypeName(declared.DataType));
        // Strings and wide strings take a declared size from 1 to 255; byte fields take 2 to 256.
        if (IsVariableFieldType(declared.DataType) && (declared.Size < 1 || declared.Size > 255))
            Fail(9606, LengthText(declared.Name, 1, 255));
        if (declared.DataType == TFieldType::ftBytes && (declared.Size < 2 || declared.Size > 256))
            Fail(9606, LengthText(declared.Name, 2, 256));

        TInternalFieldDef field;
        field.FieldName = declared.Name;
        field.FieldNo = i + 1;
        field.FieldIndex = i;
        field.DataType = declared.DataType;
        field.FieldSize = StoredFieldSize(declared.DataType, declared.Size);
        field.Required = declared.Required;
        field.IsVariable = IsVariableFieldType(declared.DataType);
        field.NullFlagOffset = kRecordHeaderSize + i;
        if (field.IsVariable) {
            field.SizeMarkerOffset = offset;
            offset += 2;
        }
        field.DataOffset = offset;
        offset += field.FieldSize;
        field.FieldGeneratorID = RandomGeneratorId();
        def.UsesBlobs = def.UsesBlobs || IsBlobFieldType(field.DataType);
        def.InternalFields.push_back(std::move(field));
    }
    def.RecordSize = offset;

    // Without declared indexes the hidden record-number index is added. Otherwise the indexes are
    // added in declaration order, and the first failure aborts the whole build.
    if (indexes.empty()) {
        AddRecordNumberIndex(def);
    } else {
        if (static_cast<int>(indexes.size()) > kMaxIndexes)
            Fail(9604, "Maximum allowed is " + std::to_string(kMaxIndexes));
        for (const TIndexDef& index : indexes) AddIndexToTableDef(def, index);
    }
    return def;
}

// A hidden unique index whose only key is the logical record number: the key data offset is 1 and
// the maximum size is header + 1 + 4. It checks neither the index count nor existing names.
void AddRecordNumberIndex(TTableDef& def) {
    TInternalIndexDef item;
    item.IndexSequence = static_cast<int>(def.InternalIndexDefs.size());
    item.IndexName = kLogicalRecNoIndexName;
    item.Unique = true;
    item.Hidden = true;
    item.Memory = def.Memory;
    item.KeyDataOffset = 1;
    item.MaximumKeySize = kKeyEntryHeaderSize + 1 + KeyCoreSize(TFieldType::ftInteger);
    def.InternalIndexDefs.push_back(item);
    def.KeyFields.push_back(LogicalRecNoKeyField(kLogicalRecNoIndexName, 0));
}

// Inverts StoredFieldSize: 41 gives 40 for a string, 82 gives 40 for a wide string, and other
// fixed types give 0.
int DeclaredFieldSize(const TInternalFieldDef& field) {
    switch (field.DataType) {
        case TFieldType::ftString:
            return field.FieldSize - 1;
        case TFieldType::ftWideString:
            return (field.FieldSize - 2) / 2;
        case TFieldType::ftBytes:
        case TFieldType::ftVarBytes:
            return field.FieldSize;
        default:
            return 0;
    }
}

std::vector<TFieldDef> DeclaredFields(const TTableDef& def) {
    std::vector<TFieldDef> fields;
    for (const TInternalFieldDef& f : def.InternalFields)
        if (!f.Hidden)
            fields.push_back(TFieldDef{f.FieldName, f.DataType, DeclaredFieldSize(f), f.Required});
    return fields;
}

// Options recover only the primary and unique flags. Descending and case-insensitive fields go
// into the lists even when an index-wide option set them, so the rebuilt key fields match though
// the Options differ. The hidden record-number index is skipped, so a table declared without
// indexes gives an empty list, and building from it adds that index again.
std::vector<TIndexDef> DeclaredIndexes(const TTableDef& def) {
    std::vector<TIndexDef> indexes;
    for (const TInternalIndexDef& index : def.InternalIndexDefs) {
        if (index.Hidden) continue;
        TIndexDef declared;
        declared.Name = index.IndexName;
        if (index.Primary) declared.Options |= ixPrimary;
        if (index.Unique) declared.Options |= ixUnique;
        for (const TKeyFieldItem* key : def.KeyFieldsOf(index.IndexName)) {
            if (key->Hidden) continue;
            auto append = [&](std::string& list) {
                // Joins names with ";", so "GroupID" becomes "GroupID;UserName" after the second
                // field.
                list += (list.empty() ? "" : ";") + key->FieldName;
            };
            append(declared.Fields);
            if (key->Descending) append(declared.DescFields);
            if (key->CaseInsensitive) append(declared.CaseInsFields);
        }
        indexes.push_back(std::move(declared));
    }
    return indexes;
}

}  // namespace pgh
