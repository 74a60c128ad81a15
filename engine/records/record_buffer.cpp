/*
 * Reads and writes the parts of a record buffer. A buffer has a fixed header (state, owner stamp,
 * logical number, change count) followed by field slots placed by each TInternalFieldDef. Each
 * slot has a null flag byte (0 means null), the data bytes, and, for variable fields, a 2-byte
 * little-endian length marker. Every field access first checks these offsets against the buffer
 * and raises an internal error for a damaged definition. SetFieldValue converts a TFieldValue to
 * the field's type with ConvertFieldValue and encodes it; GetFieldValue decodes it. Blob fields
 * hold only a reference, read and written by GetBlobRef and SetBlobRef.
 */
#include "engine/records/record_buffer.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/errors/udb_error.h"
#include "engine/storage/storage_layout.h"
#include "platform/text/ascii_case.h"

namespace pgh {

namespace {

constexpr const char* kComponent = "TRecordMgr";

[[noreturn]] void Internal(const std::string& detail, const char* operation) {
    RaiseUdbError(kErrInternal, detail, kComponent, operation);
}

// The field's bytes must lie inside the buffer; a definition that says otherwise is damaged.
void CheckField(const TRecordBuffer& record, const TInternalFieldDef& field,
                const char* operation) {
    // The end is summed in size_t so a large offset plus size cannot overflow int. Example: a
    // 100-byte buffer with DataOffset 90 and FieldSize 12 gives end 102 > 100 and raises. Data and
    // the length marker must also lie after the header.
    size_t end = size_t(field.DataOffset) + size_t(field.FieldSize);
    bool bad = field.DataOffset < kRecordHeaderSize || field.FieldSize < 0 || end > record.size() ||
               size_t(field.NullFlagOffset) >= record.size() ||
               (field.IsVariable && (field.SizeMarkerOffset < kRecordHeaderSize ||
                                     size_t(field.SizeMarkerOffset) + 2 > record.size()));
    if (bad) Internal("Field offsets lie outside the record: " + field.FieldName, operation);
}

// Every header accessor checks this first, so a short buffer raises instead of being read past its
// end.
void CheckHeader(const TRecordBuffer& record) {
    if (record.size() < size_t(kRecordHeaderSize))
        Internal("The record buffer is too small", "TRecordMgr.RecordHeader");
}

[[noreturn]] void CannotConvert(const TFieldValue& value, TFieldType type) {
    // Names both the value's kind and the target type in the message; used by ConvertFieldValue
    // and CheckedInteger.
    RaiseUdbError(kErrNotApplicable,
                  "Cannot convert a value of type " + FieldValueTypeName(value) + " to " +
                      FieldTypeName(type),
                  kComponent, "TRecordMgr.ConvertFieldValue");
}

// The whole trimmed text must be a decimal integer. " 42 " gives 42, while "4x", "+5" (from_chars
// accepts no plus sign) and values beyond int64 give nullopt.
std::optional<int64_t> ParseInteger(std::string_view text) {
    text = AsciiTrim(text);
    int64_t v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return v;
}

// Parsing is locale-independent with '.' as decimal point: "1.5" and "2e3" parse, "1,5" gives
// nullopt.
std::optional<double> ParseDouble(std::string_view text) {
    text = AsciiTrim(text);
    double v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return v;
}

std::string Narrow(const std::u16string& text) {
    std::string out;
    for (char16_t c : text) out += c < 0x80 ? char(c) : '?';
    return out;
}

std::u16string Widen(const std::string& text) {
    std::u16string out;
    // Each byte becomes the code unit of the same value; going through unsigned char keeps byte
    // 0xE9 as U+00E9 instead of sign-extending it.
    for (char c : text) out += char16_t(static_cast<unsigned char>(c));
    return out;
}

std::string DoubleText(double v) {
    char buffer[64];
    // to_chars without a format writes the shortest text that reads back to the same double, so
    // 0.1 gives "0.1".
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
    return ec == std::errc() ? std::string(buffer, end) : std::string("0");
}

// Smallint allows -32768..32767, Word 0..65535, and every other integer type the int32 range. For
// example, 70000 for ftWord raises with the original value in the message.
int64_t CheckedInteger(int64_t v, TFieldType type, const TFieldValue& original) {
    int64_t lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
    if (type == TFieldType::ftSmallint) lo = -32768, hi = 32767;
    if (type == TFieldType::ftWord) lo = 0, hi = 65535;
    if (v < lo || v > hi) CannotConvert(original, type);
    return v;
}

}  // namespace

TRecordBuffer NewRecordBuffer(const TTableDef& def) {
    // Zero-filled, so the state is 0 and every null flag is 0: each field reads as null. The
    // buffer is never smaller than the header, even when RecordSize is.
    return TRecordBuffer(size_t(std::max(def.RecordSize, kRecordHeaderSize)), 0);
}

uint8_t RecordState(const TRecordBuffer& record) {
    CheckHeader(record);
    return record[kRecordStateOffset];
}
uint32_t RecordOwner(const TRecordBuffer& record) {
    CheckHeader(record);
    return GetLE32(record.data() + kRecordOwnerStampOffset);
}
uint32_t RecordLogicalNo(const TRecordBuffer& record) {
    CheckHeader(record);
    return GetLE32(record.data() + kRecordLogicalNoOffset);
}
uint32_t RecordChangeCount(const TRecordBuffer& record) {
    CheckHeader(record);
    return GetLE32(record.data() + kRecordChangeCountOffset);
}

void SetRecordHeader(TRecordBuffer& record, uint8_t state, uint32_t owner, uint32_t logical_no,
                     uint32_t change_count) {
    CheckHeader(record);
    record[kRecordStateOffset] = state;
    // The byte after the state is always written as zero.
    record[1] = 0;
    PutLE32(record.data() + kRecordOwnerStampOffset, owner);
    PutLE32(record.data() + kRecordLogicalNoOffset, logical_no);
    PutLE32(record.data() + kRecordChangeCountOffset, change_count);
}

void SetRecordChangeCount(TRecordBuffer& record, uint32_t change_count) {
    CheckHeader(record);
    PutLE32(record.data() + kRecordChangeCountOffset, change_count);
}

bool IsLiveRecordOf(const TRecordBuffer& record, uint32_t table_id) {
    // The size test comes first, so a short buffer returns false and RecordOwner's header check
    // never raises here.
    return record.size() >= size_t(kRecordHeaderSize) &&
           record[kRecordStateOffset] == kRecordLive &&
           RecordOwner(record) == RecordOwnerStamp(table_id);
}

bool IsFieldNull(const TRecordBuffer& record, const TInternalFieldDef& field) {
    CheckField(record, field, "TRecordMgr.GetFieldData");
    return record[field.NullFlagOffset] == 0;
}

void SetFieldNull(TRecordBuffer& record, const TInternalFieldDef& field) {
    CheckField(record, field, "TRecordMgr.SetFieldData");
    record[field.NullFlagOffset] = 0;
    // Data and length marker are zeroed as well, leaving a null slot byte for byte like one in a
    // new buffer.
    std::memset(record.data() + field.DataOffset, 0, field.FieldSize);
    if (field.IsVariable) PutLE16(record.data() + field.SizeMarkerOffset, 0);
}

void SetFieldData(TRecordBuffer& record, const TInternalFieldDef& field, const void* data,
                  size_t length) {
    CheckField(record, field, "TRecordMgr.SetFieldData");
    if (IsBlobFieldType(field.DataType))
        Internal("Unable to use this method to access blob fields", "TRecordMgr.SetFieldData");
    // Too-long data raises instead of being cut. A value shorter than a fixed field is padded with
    // zeros.
    if (length > size_t(field.FieldSize))
        Internal("Field data length is out of range", "TRecordMgr.SetFieldData");
    uint8_t* target = record.data() + field.DataOffset;
    // Clearing the whole slot first leaves no bytes of an older, longer value. Example: "abc" into
    // a 10-byte variable field leaves bytes 3 to 9 zero and the marker 3.
    std::memset(target, 0, field.FieldSize);
    if (length) std::memcpy(target, data, length);
    if (field.IsVariable) PutLE16(record.data() + field.SizeMarkerOffset, uint16_t(length));
    // Set even for length 0, so an empty value is distinct from null.
    record[field.NullFlagOffset] = 1;
}

std::optional<std::vector<uint8_t>> GetFieldData(const TRecordBuffer& record,
                                                 const TInternalFieldDef& field) {
    CheckField(record, field, "TRecordMgr.GetFieldData");
    if (IsBlobFieldType(field.DataType))
        Internal("Unable to use this method to access blob fields", "TRecordMgr.GetFieldData");
    if (record[field.NullFlagOffset] == 0) return std::nullopt;
    // Fixed fields return all FieldSize bytes; variable fields only as many as the marker counts.
    size_t length = size_t(field.FieldSize);
    if (field.IsVariable) {
        length = GetLE16(record.data() + field.SizeMarkerOffset);
        // A marker beyond the slot comes from the stored record, not the definition, so it is
        // reported as corruption.
        if (length > size_t(field.FieldSize))
            RaiseUdbError(kErrCorruption, "Field length marker is out of range: " + field.FieldName,
                          kComponent, "TRecordMgr.GetFieldData");
    }
    const uint8_t* source = record.data() + field.DataOffset;
    return std::vector<uint8_t>(source, source + length);
}

std::string FieldValueTypeName(const TFieldValue& value) {
    // Follows the alternative order of TFieldValue: null, int64, double, bool, string, and a wide
    // string last.
    switch (value.index()) {
        case 0:
            return "Null";
        case 1:
            return "Integer";
        case 2:
            return "Double";
        case 3:
            return "Boolean";
        case 4:
            return "String";
        default:
            return "WideString";
    }
}

TFieldValue ConvertFieldValue(const TFieldValue& value, TFieldType type) {
    // Null passes through for every type, including types the switch would reject.
    if (IsNull(value)) return value;
    switch (type) {
        case TFieldType::ftSmallint:
        case TFieldType::ftWord:
        case TFieldType::ftInteger:
        // CannotConvert never returns, so no case below falls into the next.
        case TFieldType::ftAutoInc: {
            if (auto* i = std::get_if<int64_t>(&value)) return CheckedInteger(*i, type, value);
            if (auto* b = std::get_if<bool>(&value)) return int64_t(*b ? 1 : 0);
            if (auto* d = std::get_if<double>(&value)) {
                // Non-finite values and magnitudes above 9e18 are rejected before llround, which
                // could not represent them. Rounding is half away from zero: 2.5 gives 3, -2.5
                // gives -3.
                if (!std::isfinite(*d) || std::abs(*d) > 9.0e18) CannotConvert(value, type);
                return CheckedInteger(int64_t(std::llround(*d)), type, value);
            }
            // Only the two text alternatives remain here. Wide text goes through Narrow, so
            // non-ASCII characters become '?' and the parse fails.
            std::string text = std::holds_alternative<std::string>(value)
                                   ? std::get<std::string>(value)
                                   : Narrow(std::get<std::u16string>(value));
            if (auto i = ParseInteger(text)) return CheckedInteger(*i, type, value);
            CannotConvert(value, type);
        }
        case TFieldType::ftBoolean: {
            if (auto* b = std::get_if<bool>(&value)) return *b;
            if (auto* i = std::get_if<int64_t>(&value)) return *i != 0;
            if (auto* d = std::get_if<double>(&value)) return *d != 0;
            std::string text = std::holds_alternative<std::string>(value)
                                   ? std::get<std::string>(value)
                                   : Narrow(std::get<std::u16string>(value));
            std::string_view t = AsciiTrim(text);
            // Only "True" and "False" in any letter case, after trimming, are accepted: "1" as
            // text raises, though the integer 1 gives true.
            if (AsciiSameText(t, "True")) return true;
            if (AsciiSameText(t, "False")) return false;
            CannotConvert(value, type);
        }
        case TFieldType::ftFloat:
        case TFieldType::ftCurrency:
        case TFieldType::ftDate:
        case TFieldType::ftTime:
        case TFieldType::ftDateTime: {
            if (auto* d = std::get_if<double>(&value)) return *d;
            if (auto* i = std::get_if<int64_t>(&value)) return double(*i);
            if (auto* b = std::get_if<bool>(&value)) return *b ? 1.0 : 0.0;
            std::string text = std::holds_alternative<std::string>(value)
                                   ? std::get<std::string>(value)
                                   : Narrow(std::get<std::u16string>(value));
            if (auto d = ParseDouble(text)) return *d;
            CannotConvert(value, type);
        }
        // Blob field types convert to plain text too; SetFieldValue still refuses to store them in
        // the record.
        case TFieldType::ftString:
        case TFieldType::ftBytes:
        case TFieldType::ftBlob:
        case TFieldType::ftMemo:
        case TFieldType::ftGraphic:
        case TFieldType::ftFmtMemo:
            if (auto* s = std::get_if<std::string>(&value)) return *s;
            if (auto* w = std::get_if<std::u16string>(&value)) return Narrow(*w);
            if (auto* i = std::get_if<int64_t>(&value)) return std::to_string(*i);
            if (auto* d = std::get_if<double>(&value)) return DoubleText(*d);
            // Null, text, integer and double were handled above, so only a bool is left.
            return std::string(std::get<bool>(value) ? "True" : "False");
        case TFieldType::ftWideString:
            if (auto* w = std::get_if<std::u16string>(&value)) return *w;
            if (auto* s = std::get_if<std::string>(&value)) return Widen(*s);
            // Integers, doubles and bools take the ftString text, such as "True", then widen.
            return Widen(std::get<std::string>(ConvertFieldValue(value, TFieldType::ftString)));
        default:
            RaiseUdbError(kErrFieldType, FieldTypeName(type), kComponent,
                          "TRecordMgr.ConvertFieldValue");
    }
}

// A null value clears the field; for a blob field it raises instead, since blob slots hold a
// reference.
void SetFieldValue(TRecordBuffer& record, const TInternalFieldDef& field,
                   const TFieldValue& value) {
    if (IsNull(value)) {
        if (IsBlobFieldType(field.DataType))
            Internal("Unable to use this method to access blob fields", "TRecordMgr.SetFieldData");
        SetFieldNull(record, field);
        return;
    }
    TFieldValue v = ConvertFieldValue(value, field.DataType);
    uint8_t bytes[8] = {};
    switch (field.DataType) {
        case TFieldType::ftSmallint:
        case TFieldType::ftWord:
            // Values are range-checked above, then cast to 16 bits. A Smallint -1 is stored as
            // 0xFFFF and read back as -1 through int16_t.
            PutLE16(bytes, uint16_t(std::get<int64_t>(v)));
            SetFieldData(record, field, bytes, 2);
            return;
        case TFieldType::ftInteger:
        case TFieldType::ftAutoInc:
            PutLE32(bytes, uint32_t(std::get<int64_t>(v)));
            SetFieldData(record, field, bytes, 4);
            return;
        case TFieldType::ftBoolean:
            bytes[0] = std::get<bool>(v) ? 1 : 0;
            SetFieldData(record, field, bytes, 1);
            return;
        case TFieldType::ftWideString: {
            const std::u16string& w = std::get<std::u16string>(v);
            // Two little-endian bytes per code unit, so u"abc" needs a field of at least 6 bytes.
            std::vector<uint8_t> units(w.size() * 2);
            for (size_t i = 0; i < w.size(); ++i) PutLE16(units.data() + 2 * i, uint16_t(w[i]));
            SetFieldData(record, field, units.data(), units.size());
            return;
        }
        case TFieldType::ftString:
        case TFieldType::ftBytes: {
            const std::string& s = std::get<std::string>(v);
            SetFieldData(record, field, s.data(), s.size());
            return;
        }
        default:
            // Types IsDoubleFieldType accepts are stored as 8 little-endian bytes; any other type
            // that reaches here raises.
            if (IsDoubleFieldType(field.DataType)) {
                PutLEDouble(bytes, std::get<double>(v));
                SetFieldData(record, field, bytes, 8);
                return;
            }
            Internal("Unable to use this method to access blob fields", "TRecordMgr.SetFieldData");
    }
}

TFieldValue GetFieldValue(const TRecordBuffer& record, const TInternalFieldDef& field) {
    std::optional<std::vector<uint8_t>> data = GetFieldData(record, field);
    // A null field gives the empty TFieldValue, alternative 0.
    if (!data) return {};
    const uint8_t* p = data->data();
    switch (field.DataType) {
        case TFieldType::ftSmallint:
            return int64_t(int16_t(GetLE16(p)));
        case TFieldType::ftWord:
            return int64_t(GetLE16(p));
        case TFieldType::ftInteger:
        case TFieldType::ftAutoInc:
            return int64_t(int32_t(GetLE32(p)));
        case TFieldType::ftBoolean:
            return p[0] != 0;
        case TFieldType::ftString: {
            // The marker counts the bytes in use; text ends at the first zero as well.
            std::string s(data->begin(), data->end());
            // A fixed field holding "abc" in 10 bytes reads as "abc\0\0…", which the cut at the
            // first zero turns into "abc".
            if (size_t z = s.find('\0'); z != std::string::npos) s.resize(z);
            return s;
        }
        case TFieldType::ftBytes:
            // Bytes keep every byte, zeros included.
            return std::string(data->begin(), data->end());
        case TFieldType::ftWideString: {
            std::u16string w;
            // Bytes are paired into code units; an odd trailing byte is ignored.
            for (size_t i = 0; i + 1 < data->size(); i += 2) w += char16_t(GetLE16(p + i));
            if (size_t z = w.find(u'\0'); z != std::u16string::npos) w.resize(z);
            return w;
        }
        default:
            // Every remaining type is decoded as an 8-byte little-endian double.
            return GetLEDouble(p);
    }
}

TBlobRef GetBlobRef(const TRecordBuffer& record, const TInternalFieldDef& field) {
    CheckField(record, field, "TRecordMgr.GetBlobRef");
    // The slot must hold the 16-byte reference: first address, length, compression mode and
    // compressed flag at offsets 0, 4, 8 and 12. The null flag is not consulted.
    if (!IsBlobFieldType(field.DataType) || field.FieldSize < kBlobRefSize)
        Internal("Unable to use this method to access non-blob fields", "TRecordMgr.GetBlobRef");
    const uint8_t* p = record.data() + field.DataOffset;
    TBlobRef ref;
    ref.FirstAddress = GetLE32(p);
    ref.Length = GetLE32(p + 4);
    uint32_t mode = GetLE32(p + 8);
    // A mode beyond the last known compression mode means the stored reference is damaged.
    if (mode > uint32_t(TCompressionMode::dcUsrCustom))
        RaiseUdbError(kErrCorruption, "Blob reference is damaged: " + field.FieldName, kComponent,
                      "TRecordMgr.GetBlobRef");
    ref.Mode = TCompressionMode(mode);
    ref.Compressed = GetLE32(p + 12) != 0;
    return ref;
}

void SetBlobRef(TRecordBuffer& record, const TInternalFieldDef& field, const TBlobRef& ref) {
    CheckField(record, field, "TRecordMgr.SetBlobRef");
    if (!IsBlobFieldType(field.DataType) || field.FieldSize < kBlobRefSize)
        Internal("Unable to use this method to access non-blob fields", "TRecordMgr.SetBlobRef");
    uint8_t* p = record.data() + field.DataOffset;
    PutLE32(p, ref.FirstAddress);
    PutLE32(p + 4, ref.Length);
    PutLE32(p + 8, uint32_t(ref.Mode));
    PutLE32(p + 12, ref.Compressed ? 1 : 0);
    // A zero length marks the field null, so a reference to an empty blob makes IsFieldNull report
    // true.
    record[field.NullFlagOffset] = ref.Length != 0 ? 1 : 0;
}

}  // namespace pgh
