#pragma once
// The key of one index: how a key entry is laid out, how it is built from a record or from
// search values, and how two keys compare under the table's sort order.
//
// Key entry (MaximumKeySize bytes for fixed-size keys, the only kind the engine writes):
//
//   offset  width  content
//   0       2      entry length: MaximumKeySize
//   2       4      inner nodes: number of records below the entry's child; 0 in leaves
//   6       4      leaves: the record's address; inner nodes: the child node's address
//   10      KDO    presence bitmap (KDO = KeyDataOffset = key fields / 8 + 1): one bit per key
//                  field, the first field in the highest bit of the first byte; 1 = has a value
//   10+KDO  ..     the values of the present key fields, packed in key order: strings (and wide
//                  strings) as a 16-bit byte length followed by the bytes, other types as their
//                  stored record bytes
//   ..             unused bytes are zero
//
// Comparison, field by field in key order until one differs: a field without a value sorts
// before one with a value; strings by the sort order (soANSI: the locale's collation over the
// shorter length plus one, so a string sorts after its prefixes; soASCII: byte-wise, ASCII letters
// folded when the field is case-insensitive, the shorter first when equal over the shorter
// length); integers as integers, booleans false first, doubles as doubles; a descending field
// reverses its own result. A search key may give fewer fields than the index (only those are
// compared) and may mark fields as "range end", which compare after every value.
//
// TKeyFormat is a value type; it copies what it needs from the table definition.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/schema/table_def.h"

namespace pgh {

inline constexpr int kKeyLengthOffset = 0;
inline constexpr int kKeyCountOffset = 2;
inline constexpr int kKeyAddressOffset = 6;
inline constexpr int kKeyDataStart = 10;
static_assert(kKeyDataStart == kKeyEntryHeaderSize);
static_assert(kKeyAddressOffset + 4 == kKeyDataStart);

enum class TKeySearchType : std::uint8_t { ksLE, ksEQ, ksGE };

// A key built for an index: a whole entry (the entry header is filled when the key goes into a
// node), the number of key fields that take part in comparisons, and the range-end marks.
struct TKeyBuffer {
    std::vector<uint8_t> bytes;   // MaximumKeySize bytes
    int field_count = 0;          // leading key fields compared; all for a record's key
    std::vector<bool> range_end;  // per key field: compares after every value

    const uint8_t* data() const { return bytes.data(); }
    bool HasRangeEnd() const;
};

class TKeyFormat {
  public:
    TKeyFormat() = default;
    // The key of `index` in `def`; the code page is the one the table's strings are in.
    TKeyFormat(const TTableDef& def, const TInternalIndexDef& index, unsigned code_page);

    int KeySize() const { return key_size_; }
    int KeyDataOffset() const { return data_offset_; }
    int FieldCount() const { return static_cast<int>(fields_.size()); }
    // Key fields the user named (without the hidden record-number field).
    int VisibleFieldCount() const;
    const std::vector<TKeyFieldItem>& Fields() const { return fields_; }
    TSortOrder SortOrder() const { return sort_order_; }
    void SetSortOrder(TSortOrder order) { sort_order_ = order; }
    unsigned CodePage() const { return code_page_; }
    void SetCodePage(unsigned code_page) { code_page_ = code_page; }
    int RecordSize() const { return record_size_; }

    // The full key of a record buffer (the record bytes as stored).
    TKeyBuffer BuildFromRecord(std::span<const uint8_t> record) const;
    // A search key from the first field_count key fields of a search record (a record buffer
    // holding the search values). Fields past field_count are left out.
    TKeyBuffer BuildSearchKey(std::span<const uint8_t> record, int field_count) const;
    // Marks a key field of a search key as "range end" (its value is dropped); widens the key's
    // field count to include it.
    void SetRangeEnd(TKeyBuffer& key, int field) const;

    // Compares the key data of two entries over `field_count` leading fields; `a_range_end`
    // (may be null) marks fields of `a` that compare after every value. Negative, zero or
    // positive. Raises 8581 when an entry is malformed.
    int Compare(const uint8_t* a, const uint8_t* b, int field_count,
                const std::vector<bool>* a_range_end = nullptr) const;
    int Compare(const TKeyBuffer& a, const uint8_t* entry) const {
        return Compare(a.data(), entry, a.field_count, a.HasRangeEnd() ? &a.range_end : nullptr);
    }
    // Checks that an entry read from a node is well formed: length field and values inside it.
    bool EntryValid(const uint8_t* entry) const;

    // The string comparison of a sort order over two byte strings in `code_page`.
    static int CompareStrings(std::string_view a, std::string_view b, TSortOrder order,
                              bool case_insensitive, unsigned code_page);
    // Wide strings: the locale's comparison on the UTF-16 text, same length rule as soANSI.
    static int CompareWideStrings(std::u16string_view a, std::u16string_view b,
                                  bool case_insensitive);

  private:
    // Bytes a present field's value takes in the key (including a string's length).
    int ValueWidth(const TKeyFieldItem& field, const uint8_t* value) const;
    int FixedWidth(const TKeyFieldItem& field) const;
    int CompareValues(const TKeyFieldItem& field, const uint8_t* a, const uint8_t* b) const;
    void BuildInto(std::span<const uint8_t> record, int field_count, TKeyBuffer& key) const;

    std::vector<TKeyFieldItem> fields_;
    int key_size_ = 0;
    int data_offset_ = 1;
    int record_size_ = 0;
    TSortOrder sort_order_ = TSortOrder::soANSI;
    unsigned code_page_ = 0;
};

}  // namespace pgh
