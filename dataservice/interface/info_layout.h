#pragma once
// The field layout of the info records (info_records.h) as data: each record's fields in order,
// with their offsets and kinds, so that freeing, copying to and from variants and filling a
// record from table columns are written once for all eight records. Fields are read and written
// with memcpy, since the records are packed and their fields may be misaligned.

#include <cstddef>
#include <span>

#include "dataservice/interface/info_records.h"
#include "platform/com/variant.h"

namespace pgh {

enum class TInfoFieldKind { Text, Date, Int, Bool };

struct TInfoField {
    std::size_t Offset;
    TInfoFieldKind Kind;
};

template <class T>
std::span<const TInfoField> InfoFields();

// The field's value as a variant (VT_BSTR, VT_DATE, VT_I4, VT_BOOL).
Variant ReadInfoField(const void* record, const TInfoField& field);
// Converts value to the field's kind and stores it (a text field's old string is freed). Raises
// ComError(DISP_E_TYPEMISMATCH) when the value does not convert; the field is then unchanged.
void WriteInfoField(void* record, const TInfoField& field, const VARIANT& value);
// Frees the record's strings and zero-fills it (size bytes).
void ClearInfoRecord(void* record, std::size_t size, std::span<const TInfoField> fields);

}  // namespace pgh
