/*
 * Builds fixed-size index entries from record buffers and orders them field by field. An entry
 * holds its size at kKeyLengthOffset, then at kKeyDataStart a bitmap of data_offset_ bytes with
 * one bit per key field, the first field in the top bit. After the bitmap come the values of the
 * present fields, packed in key order. A null field has its bit clear and takes no bytes, and a
 * variable-length value is a 2-byte length followed by that many bytes. The constructor checks
 * that the largest possible entry fits, BuildInto writes entries, Compare walks two entries in
 * step, and EntryValid checks an entry read back from the store.
 */
#include "engine/index/key_format.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/errors/udb_error.h"
#include "engine/storage/storage_layout.h"
#include "platform/text/ascii_case.h"
#include "platform/text/code_page.h"
#include "platform/text/collation.h"

namespace pgh {

namespace {

constexpr const char* kComponent = "TIndexItem";

[[noreturn]] void Internal(std::string detail, const char* operation) {
    RaiseUdbError(kErrInternal, std::move(detail), kComponent, operation);
}

// Bits run from the top bit of each byte: field 0 is 0x80 of byte 0, and field 9 is 0x40 of byte
// 1.
bool BitSet(const uint8_t* bitmap, int i) {
    return (bitmap[i / 8] & (0x80 >> (i % 8))) != 0;
}

void SetBit(uint8_t* bitmap, int i) {
    bitmap[i / 8] = static_cast<uint8_t>(bitmap[i / 8] | (0x80 >> (i % 8)));
}

template <typename T>
int Sign(T a, T b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

// Doubles in a total order: NaN after every number, -0 equal to 0.
int CompareDoubles(double a, double b) {
    // Sign alone would report a NaN as equal to everything; testing for NaN first puts it after
    // every number and makes two NaNs equal.
    const bool na = std::isnan(a), nb = std::isnan(b);
    if (na || nb) return na == nb ? 0 : (na ? 1 : -1);
    return Sign(a, b);
}

std::u16string Widen(std::string_view text, unsigned code_page) {
    // Pure ASCII bytes map one-to-one to UTF-16 units, so the code-page conversion is needed only
    // when some byte is 0x80 or above.
    bool ascii = std::all_of(text.begin(), text.end(),
                             [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (!ascii) return CodePageToUtf16(code_page, text);
    return std::u16string(text.begin(), text.end());
}

// Byte order over the common prefix, then the shorter string first: "abc" sorts before "abcd". The
// n check keeps memcmp away from empty views.
int CompareBytesThenLength(std::string_view a, std::string_view b) {
    const size_t n = std::min(a.size(), b.size());
    if (n) {
        int r = std::memcmp(a.data(), b.data(), n);
        if (r) return r < 0 ? -1 : 1;
    }
    return Sign(a.size(), b.size());
}

}  // namespace

bool TKeyBuffer::HasRangeEnd() const {
    // True when SetRangeEnd has marked any field.
    return std::find(range_end.begin(), range_end.end(), true) != range_end.end();
}

TKeyFormat::TKeyFormat(const TTableDef& def, const TInternalIndexDef& index, unsigned code_page)
    : key_size_(index.MaximumKeySize),
      data_offset_(index.KeyDataOffset),
      record_size_(def.RecordSize),
      sort_order_(def.SortOrder),
      code_page_(code_page) {
    // Fields are put in KeyIndex order, which is the order of their bits and of their values in an
    // entry.
    for (const TKeyFieldItem* key : def.KeyFieldsOf(index.IndexName)) fields_.push_back(*key);
    std::stable_sort(
        fields_.begin(), fields_.end(),
        [](const TKeyFieldItem& a, const TKeyFieldItem& b) { return a.KeyIndex < b.KeyIndex; });
    // Entries are always written at their full size; a definition asking for entries cut to
    // their data describes nodes this engine does not read.
    if (index.IndexKeyType != TIndexKeyType::ikFixed)
        Internal("Invalid key size: " + std::to_string(key_size_), "TIndexItem.Create");
    // The bitmap size must be FieldCount()/8 + 1: 3 fields need 1 byte, and 8 fields need 2 bytes.
    if (fields_.empty() || data_offset_ != FieldCount() / 8 + 1 ||
        key_size_ < kKeyDataStart + data_offset_ || key_size_ > kMaxKeySize)
        Internal("Invalid key size: " + std::to_string(key_size_), "TIndexItem.Create");
    // Sums the widest value each field can take, with a variable field counting its 2-byte length
    // plus FieldSize. For a 20-byte string and an 8-byte ftBytes field that is kKeyDataStart + 1 +
    // 22 + 8, which must not exceed key_size_.
    int needed = kKeyDataStart + data_offset_;
    for (const TKeyFieldItem& field : fields_)
        needed += field.IsVariable ? 2 + field.FieldSize : FixedWidth(field);
    if (needed > key_size_)
        Internal("Invalid key size: " + std::to_string(key_size_), "TIndexItem.Create");
}

int TKeyFormat::VisibleFieldCount() const {
    return static_cast<int>(std::count_if(fields_.begin(), fields_.end(),
                                          [](const TKeyFieldItem& f) { return !f.Hidden; }));
}

int TKeyFormat::FixedWidth(const TKeyFieldItem& field) const {
    // ftBytes always uses its declared size; other types use their core size, or FieldSize when
    // KeyCoreSize gives 0.
    if (field.DataType == TFieldType::ftBytes) return field.FieldSize;
    const int core = KeyCoreSize(field.DataType);
    return core ? core : field.FieldSize;
}

int TKeyFormat::ValueWidth(const TKeyFieldItem& field, const uint8_t* value) const {
    // For a variable field, value must point at the length prefix, and the width includes the
    // prefix.
    return field.IsVariable ? 2 + GetLE16(value) : FixedWidth(field);
}

void TKeyFormat::BuildInto(std::span<const uint8_t> record, int field_count,
                           TKeyBuffer& key) const {
    if (field_count < 0 || field_count > FieldCount())
        Internal("The specified index field count is out of range", "TIndexItem.CreateKeyBuffer");
    if (static_cast<int>(record.size()) < record_size_)
        Internal("Invalid key size: " + std::to_string(record.size()),
                 "TIndexItem.CreateKeyBuffer");
    // Zero-filling to key_size_ clears the bitmap and the unused tail, so two keys built from
    // equal values have equal bytes, which ChangedIndexes relies on.
    key.bytes.assign(static_cast<size_t>(key_size_), 0);
    key.field_count = field_count;
    // A freshly built key carries no range-end marks; SetRangeEnd adds them afterwards.
    key.range_end.clear();
    uint8_t* out = key.bytes.data();
    PutLE16(out + kKeyLengthOffset, static_cast<uint16_t>(key_size_));
    uint8_t* bitmap = out + kKeyDataStart;
    int pos = kKeyDataStart + data_offset_;
    auto inside = [&](int offset, int width) {
        return offset >= 0 && width >= 0 && offset + width <= static_cast<int>(record.size());
    };
    for (int i = 0; i < field_count; ++i) {
        const TKeyFieldItem& field = fields_[static_cast<size_t>(i)];
        // Only fields with a physical field number have a null flag. A zero flag byte means null,
        // which leaves the bit clear and writes no bytes. Fields without a flag are always
        // present.
        if (field.PhysicalFieldNo >= 0) {
            if (!inside(field.NullFlagOffset, 1)) Internal("KeySize out of range", "TIndexItem");
            if (record[static_cast<size_t>(field.NullFlagOffset)] == 0) continue;
        }
        int width;
        const uint8_t* value;
        if (field.IsVariable) {
            if (!inside(field.SizeMarkerOffset, 2) || !inside(field.RecBufOffset, field.FieldSize))
                Internal("KeySize out of range", "TIndexItem.CreateKeyBuffer");
            // The stored length, at most FieldSize, decides how many bytes are copied, not the
            // field's full size.
            const int length = GetLE16(record.data() + field.SizeMarkerOffset);
            if (length > field.FieldSize)
                Internal("Invalid key size: " + std::to_string(length),
                         "TIndexItem.CreateKeyBuffer");
            if (pos + 2 + length > key_size_)
                Internal("KeySize out of range", "TIndexItem.CreateKeyBuffer");
            PutLE16(out + pos, static_cast<uint16_t>(length));
            pos += 2;
            width = length;
        } else {
            width = FixedWidth(field);
            if (!inside(field.RecBufOffset, width) || pos + width > key_size_)
                Internal("KeySize out of range", "TIndexItem.CreateKeyBuffer");
        }
        value = record.data() + field.RecBufOffset;
        if (width) std::memcpy(out + pos, value, static_cast<size_t>(width));
        pos += width;
        // Fields at or past field_count keep a clear bit, so a search key built over 1 field
        // carries only the first value.
        SetBit(bitmap, i);
    }
}

TKeyBuffer TKeyFormat::BuildFromRecord(std::span<const uint8_t> record) const {
    TKeyBuffer key;
    BuildInto(record, FieldCount(), key);
    return key;
}

TKeyBuffer TKeyFormat::BuildSearchKey(std::span<const uint8_t> record, int field_count) const {
    TKeyBuffer key;
    BuildInto(record, field_count, key);
    return key;
}

void TKeyFormat::SetRangeEnd(TKeyBuffer& key, int field) const {
    if (field < 0 || field >= FieldCount())
        Internal("The specified index field count is out of range", "TIndexItem.SetRangeEnd");
    // range_end grows to one flag per field, and raising field_count makes Compare reach the
    // marked field. An end key marked on field 1 with field 0 = 5 then compares after every entry
    // whose field 0 is 5.
    key.range_end.resize(static_cast<size_t>(FieldCount()), false);
    key.range_end[static_cast<size_t>(field)] = true;
    key.field_count = std::max(key.field_count, field + 1);
}

int TKeyFormat::CompareStrings(std::string_view a, std::string_view b, TSortOrder order,
                               bool case_insensitive, unsigned code_page) {
    // Equal bytes are equal under every order, so the locale call is skipped.
    if (a == b) return 0;
    if (order == TSortOrder::soASCII)
        return case_insensitive ? AsciiCompareText(a, b, code_page) : CompareBytesThenLength(a, b);
    // The locale's comparison over the shorter length plus one character: past the end of the
    // shorter string its terminator meets a character of the longer one, so a string sorts after
    // its own prefixes.
    const bool a_shorter = a.size() < b.size();
    std::string_view shorter = a_shorter ? a : b;
    std::string_view longer = a_shorter ? b : a;
    // Walks whole characters of the longer string until it is one character past the shorter
    // length. In a single-byte code page, "ab" against "abcd" moves end through 1, 2 and 3, so
    // longer becomes "abc".
    size_t end = 0;
    while (end < longer.size() && end <= shorter.size())
        end += CharByteLength(code_page, longer, end);
    longer = longer.substr(0, std::min(end, longer.size()));
    const CaseRule rule = case_insensitive ? CaseRule::Insensitive : CaseRule::Sensitive;
    int r = LocaleCompare(Widen(shorter, code_page), Widen(longer, code_page), rule);
    // A locale tie between strings of different lengths still puts the shorter one first.
    if (r == 0 && a.size() != b.size()) r = -1;
    // r was computed as shorter against longer, so it is negated when a is the longer one.
    return a_shorter ? r : -r;
}

int TKeyFormat::CompareWideStrings(std::u16string_view a, std::u16string_view b,
                                   bool case_insensitive) {
    if (a == b) return 0;
    const bool a_shorter = a.size() < b.size();
    std::u16string_view shorter = a_shorter ? a : b;
    std::u16string_view longer = a_shorter ? b : a;
    size_t end = std::min(longer.size(), shorter.size() + 1);
    // When the cut ends right after a high surrogate, one more unit keeps the surrogate pair
    // whole.
    if (end < longer.size() && longer[end - 1] >= 0xD800 && longer[end - 1] <= 0xDBFF) ++end;
    longer = longer.substr(0, end);
    const CaseRule rule = case_insensitive ? CaseRule::Insensitive : CaseRule::Sensitive;
    int r = LocaleCompare(shorter, longer, rule);
    if (r == 0 && a.size() != b.size()) r = -1;
    return a_shorter ? r : -r;
}

int TKeyFormat::CompareValues(const TKeyFieldItem& field, const uint8_t* a,
                              const uint8_t* b) const {
    switch (field.DataType) {
        case TFieldType::ftString:
            return CompareStrings(
                std::string_view(reinterpret_cast<const char*>(a + 2), GetLE16(a)),
                std::string_view(reinterpret_cast<const char*>(b + 2), GetLE16(b)), sort_order_,
                field.CaseInsensitive, code_page_);
        case TFieldType::ftWideString: {
            // The length prefix counts bytes; each UTF-16 unit after it is read little-endian.
            std::u16string wa(GetLE16(a) / 2, u'\0'), wb(GetLE16(b) / 2, u'\0');
            for (size_t i = 0; i < wa.size(); ++i) wa[i] = GetLE16(a + 2 + 2 * i);
            for (size_t i = 0; i < wb.size(); ++i) wb[i] = GetLE16(b + 2 + 2 * i);
            return CompareWideStrings(wa, wb, field.CaseInsensitive);
        }
        case TFieldType::ftSmallint:
            // Smallint and Integer compare as signed values, Word as unsigned, and Boolean by
            // whether the byte is nonzero.
            return Sign(static_cast<int16_t>(GetLE16(a)), static_cast<int16_t>(GetLE16(b)));
        case TFieldType::ftWord:
            return Sign(GetLE16(a), GetLE16(b));
        case TFieldType::ftInteger:
        case TFieldType::ftAutoInc:
            return Sign(static_cast<int32_t>(GetLE32(a)), static_cast<int32_t>(GetLE32(b)));
        case TFieldType::ftBoolean:
            return Sign(a[0] != 0, b[0] != 0);
        case TFieldType::ftFloat:
        case TFieldType::ftCurrency:
        case TFieldType::ftDate:
        case TFieldType::ftTime:
        case TFieldType::ftDateTime:
            return CompareDoubles(GetLEDouble(a), GetLEDouble(b));
        default: {
            // Other types compare as bytes over their fixed width.
            int r = std::memcmp(a, b, static_cast<size_t>(FixedWidth(field)));
            return r < 0 ? -1 : (r > 0 ? 1 : 0);
        }
    }
}

int TKeyFormat::Compare(const uint8_t* a, const uint8_t* b, int field_count,
                        const std::vector<bool>* a_range_end) const {
    const uint8_t* bits_a = a + kKeyDataStart;
    const uint8_t* bits_b = b + kKeyDataStart;
    const uint8_t* end_a = a + key_size_;
    const uint8_t* end_b = b + key_size_;
    const uint8_t* pa = bits_a + data_offset_;
    const uint8_t* pb = bits_b + data_offset_;
    const int n = std::min(field_count, FieldCount());
    for (int i = 0; i < n; ++i) {
        // The range-end mark is checked before the field's values, so a marked field makes a sort
        // after any b that matched on the earlier fields.
        if (a_range_end && static_cast<size_t>(i) < a_range_end->size() && (*a_range_end)[i])
            return 1;
        const TKeyFieldItem& field = fields_[static_cast<size_t>(i)];
        const bool has_a = BitSet(bits_a, i), has_b = BitSet(bits_b, i);
        // Two nulls are equal, and neither pointer moves because nulls take no bytes.
        if (!has_a && !has_b) continue;
        int wa = 0, wb = 0;
        if (has_a) {
            if (field.IsVariable && pa + 2 > end_a) Internal("KeySize out of range", "TIndexItem");
            wa = ValueWidth(field, pa);
            if (pa + wa > end_a) Internal("KeySize out of range", "TIndexItem.CompareKeys");
        }
        if (has_b) {
            if (field.IsVariable && pb + 2 > end_b) Internal("KeySize out of range", "TIndexItem");
            wb = ValueWidth(field, pb);
            if (pb + wb > end_b) Internal("KeySize out of range", "TIndexItem.CompareKeys");
        }
        // A null sorts before any value; Descending reverses this as well.
        int r = !has_a ? -1 : (!has_b ? 1 : CompareValues(field, pa, pb));
        if (field.Descending) r = -r;
        if (r) return r;
        pa += wa;
        pb += wb;
    }
    // The keys are equal over the compared fields, so a key with fewer fields equals every entry
    // that starts with its values.
    return 0;
}

bool TKeyFormat::EntryValid(const uint8_t* entry) const {
    // An entry must carry this format's size.
    if (GetLE16(entry + kKeyLengthOffset) != key_size_) return false;
    const uint8_t* bits = entry + kKeyDataStart;
    const uint8_t* p = bits + data_offset_;
    const uint8_t* end = entry + key_size_;
    for (int i = 0; i < FieldCount(); ++i) {
        if (!BitSet(bits, i)) continue;
        const TKeyFieldItem& field = fields_[static_cast<size_t>(i)];
        if (field.IsVariable) {
            // A stored length above FieldSize, or a value running past the entry, makes the entry
            // invalid; unlike Compare, this returns false instead of raising.
            if (p + 2 > end || GetLE16(p) > field.FieldSize) return false;
        }
        const int width = ValueWidth(field, p);
        if (p + width > end) return false;
        p += width;
    }
    // Bitmap bits past the last field must be clear.
    for (int i = FieldCount(); i < data_offset_ * 8; ++i)
        if (BitSet(bits, i)) return false;
    return true;
}

}  // namespace pgh
