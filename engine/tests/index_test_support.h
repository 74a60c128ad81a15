/*
 * Builds raw record images for the index tests from a TTableDef. The buffer is sized to the
 * definition's record size. Each chainable setter looks up a field by name and writes, at the
 * offsets the definition gives, the field's presence flag, its data and, for variable fields, a
 * 16-bit little-endian length marker. Callers create a TestRecord, chain LogicalNo and field
 * setters, then pass the bytes on through Bytes() or the span conversion.
 */
#pragma once
// Record buffers for the index tests: a record of a table definition filled field by field with
// the stored encodings (presence flag, length marker, little-endian values).

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "engine/errors/udb_error.h"
#include "engine/schema/table_def.h"
#include "engine/storage/storage_layout.h"
#include "engine/tests/storage_fixtures.h"

namespace pgh::testing {

class TestRecord {
  public:
    // The buffer starts all zero, so every field reads as not present until a setter marks it;
    // only byte 0 is set to 1 here.
    explicit TestRecord(const TTableDef& def)
        : def_(&def), bytes_(static_cast<size_t>(def.RecordSize), 0) {
        bytes_[0] = 1;
    }

    // Writes the number little-endian at the fixed kRecordLogicalNoOffset, apart from any field.
    TestRecord& LogicalNo(uint32_t n) {
        PutLE32(bytes_.data() + kRecordLogicalNoOffset, n);
        return *this;
    }
    // Clears the presence flag and zeroes the data so that a null field leaves no stale bytes;
    // variable fields also get a zero length marker.
    TestRecord& Null(std::string_view name) {
        const TInternalFieldDef& f = Field(name);
        bytes_[static_cast<size_t>(f.NullFlagOffset)] = 0;
        std::memset(bytes_.data() + f.DataOffset, 0, static_cast<size_t>(f.FieldSize));
        if (f.IsVariable) PutLE16(bytes_.data() + f.SizeMarkerOffset, 0);
        return *this;
    }
    // Zeroes the whole field first, so a shorter value written over a longer one leaves no tail;
    // the marker holds the byte count, e.g. "abc" gives 3.
    TestRecord& Str(std::string_view name, std::string_view value) {
        const TInternalFieldDef& f = Present(name);
        std::memset(bytes_.data() + f.DataOffset, 0, static_cast<size_t>(f.FieldSize));
        std::memcpy(bytes_.data() + f.DataOffset, value.data(), value.size());
        PutLE16(bytes_.data() + f.SizeMarkerOffset, static_cast<uint16_t>(value.size()));
        return *this;
    }
    // Each UTF-16 unit goes in as two little-endian bytes and the marker counts bytes, so u"ab" is
    // stored as four bytes with marker 4.
    TestRecord& Wide(std::string_view name, std::u16string_view value) {
        const TInternalFieldDef& f = Present(name);
        std::memset(bytes_.data() + f.DataOffset, 0, static_cast<size_t>(f.FieldSize));
        for (size_t i = 0; i < value.size(); ++i)
            PutLE16(bytes_.data() + f.DataOffset + 2 * i, value[i]);
        PutLE16(bytes_.data() + f.SizeMarkerOffset, static_cast<uint16_t>(2 * value.size()));
        return *this;
    }
    // The stored width follows FieldSize: 2 gives 16 bits, 1 a single byte, any other size 32
    // bits. The value is cut to that width, so 300 in a one-byte field stores 44.
    TestRecord& Int(std::string_view name, int64_t value) {
        const TInternalFieldDef& f = Present(name);
        if (f.FieldSize == 2)
            PutLE16(bytes_.data() + f.DataOffset, static_cast<uint16_t>(value));
        else if (f.FieldSize == 1)
            bytes_[static_cast<size_t>(f.DataOffset)] = static_cast<uint8_t>(value);
        else
            PutLE32(bytes_.data() + f.DataOffset, static_cast<uint32_t>(value));
        return *this;
    }
    // Writes the double's little-endian bytes and leaves any length marker alone.
    TestRecord& Dbl(std::string_view name, double value) {
        const TInternalFieldDef& f = Present(name);
        PutLEDouble(bytes_.data() + f.DataOffset, value);
        return *this;
    }

    std::vector<uint8_t>& Bytes() { return bytes_; }
    const std::vector<uint8_t>& Bytes() const { return bytes_; }
    // Lets a record be passed straight to calls that take a span of bytes.
    operator std::span<const uint8_t>() const { return bytes_; }

  private:
    const TInternalFieldDef& Field(std::string_view name) const {
        const TInternalFieldDef* f = def_->FindField(name);
        EXPECT_NE(f, nullptr) << name;
        return *f;
    }
    // Every value setter goes through here, which marks the field present before its value is
    // written.
    const TInternalFieldDef& Present(std::string_view name) {
        const TInternalFieldDef& f = Field(name);
        bytes_[static_cast<size_t>(f.NullFlagOffset)] = 1;
        return f;
    }

    const TTableDef* def_;
    std::vector<uint8_t> bytes_;
};

}  // namespace pgh::testing
