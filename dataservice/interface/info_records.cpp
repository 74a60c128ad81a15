/*
 * Implements the record helpers from one field table per record rather than from code per record.
 * Each table lists a record's fields in declaration order with their byte offsets and kinds, and
 * InfoFields<T> hands it out. ReadInfoField, WriteInfoField and ClearInfoRecord work on raw bytes
 * at those offsets, and RecordToVariant and VariantToRecord walk a table to build or unpack the
 * late-bound variant array. The macro at the end generates FreeInfo, InfoToVariant and
 * VariantToInfo for each of the eight records. Because a table's order is the order of the array
 * elements, reordering one changes the late-bound format.
 */
#include "dataservice/interface/info_records.h"

#include <cstring>

#include "dataservice/interface/info_layout.h"
#include "platform/com/error_info.h"
#include "platform/com/hresult.h"

namespace pgh {
namespace {

using K = TInfoFieldKind;

// offsetof on the packed structs gives the same offsets the static_asserts pin, for example 52 for
// TPghLibraryInfo::Password.
#define PGH_FIELD(T, name, kind) TInfoField{offsetof(T, name), K::kind}
// There are 13 library entries, so its array has indices 0 to 12; WithRecycleBin is index 9 even
// though it sits at byte 64.
constexpr TInfoField kLibraryFields[] = {
    PGH_FIELD(TPghLibraryInfo, Name, Text),        PGH_FIELD(TPghLibraryInfo, Version, Text),
    PGH_FIELD(TPghLibraryInfo, Author, Text),      PGH_FIELD(TPghLibraryInfo, CreateTime, Date),
    PGH_FIELD(TPghLibraryInfo, ModifyTime, Date),  PGH_FIELD(TPghLibraryInfo, Comment, Text),
    PGH_FIELD(TPghLibraryInfo, Property_, Int),    PGH_FIELD(TPghLibraryInfo, Password, Text),
    PGH_FIELD(TPghLibraryInfo, CompressType, Int), PGH_FIELD(TPghLibraryInfo, WithRecycleBin, Bool),
    PGH_FIELD(TPghLibraryInfo, IconID, Int),       PGH_FIELD(TPghLibraryInfo, SortType, Int),
    PGH_FIELD(TPghLibraryInfo, Color, Int),
};
// ParentID is element 7 of the category array but byte 44 of the record; array index and byte
// offset are unrelated.
constexpr TInfoField kCategoryFields[] = {
    PGH_FIELD(TPghCategoryInfo, Name, Text),      PGH_FIELD(TPghCategoryInfo, CreateTime, Date),
    PGH_FIELD(TPghCategoryInfo, ModifyTime, Date), PGH_FIELD(TPghCategoryInfo, IconID, Int),
    PGH_FIELD(TPghCategoryInfo, Color, Int),      PGH_FIELD(TPghCategoryInfo, Property_, Int),
    PGH_FIELD(TPghCategoryInfo, Password, Text),  PGH_FIELD(TPghCategoryInfo, ParentID, Int),
    PGH_FIELD(TPghCategoryInfo, Comment, Text),   PGH_FIELD(TPghCategoryInfo, SortType, Int),
};
constexpr TInfoField kArticleFields[] = {
    PGH_FIELD(TPghArticleInfo, Name, Text),        PGH_FIELD(TPghArticleInfo, CreateTime, Date),
    PGH_FIELD(TPghArticleInfo, ModifyTime, Date),  PGH_FIELD(TPghArticleInfo, OriginalUrl, Text),
    PGH_FIELD(TPghArticleInfo, Property_, Int),    PGH_FIELD(TPghArticleInfo, Password, Text),
    PGH_FIELD(TPghArticleInfo, IconID, Int),       PGH_FIELD(TPghArticleInfo, Color, Int),
    PGH_FIELD(TPghArticleInfo, Comment, Text),     PGH_FIELD(TPghArticleInfo, ParentID, Int),
};
// FromArticle is the only 16-bit field here, so Comment and ParentID that follow sit at misaligned
// offsets 38 and 46, which is why access goes through memcpy.
constexpr TInfoField kAttachmentFields[] = {
    PGH_FIELD(TPghAttachmentInfo, Name, Text),
    PGH_FIELD(TPghAttachmentInfo, CreateTime, Date),
    PGH_FIELD(TPghAttachmentInfo, ModifyTime, Date),
    PGH_FIELD(TPghAttachmentInfo, Property_, Int),
    PGH_FIELD(TPghAttachmentInfo, Password, Text),
    PGH_FIELD(TPghAttachmentInfo, FromArticle, Bool),
    PGH_FIELD(TPghAttachmentInfo, Comment, Text),
    PGH_FIELD(TPghAttachmentInfo, ParentID, Int),
};
constexpr TInfoField kIconFields[] = {
    PGH_FIELD(TPghIconInfo, Name, Text),
    PGH_FIELD(TPghIconInfo, Comment, Text),
    PGH_FIELD(TPghIconInfo, Property_, Int),
};
constexpr TInfoField kBookMarkFields[] = {
    PGH_FIELD(TPghBookMarkInfo, Name, Text),      PGH_FIELD(TPghBookMarkInfo, CreateTime, Date),
    PGH_FIELD(TPghBookMarkInfo, ModifyTime, Date), PGH_FIELD(TPghBookMarkInfo, ResID, Int),
    PGH_FIELD(TPghBookMarkInfo, ResType, Int),
};
constexpr TInfoField kRecycleFields[] = {
    PGH_FIELD(TPghRecycleResInfo, ResType, Int),
    PGH_FIELD(TPghRecycleResInfo, ResID, Int),
    PGH_FIELD(TPghRecycleResInfo, DeleteTime, Date),
};
// AddDateTime is whole days stored as Int, not Date, so it crosses late binding as VT_I4.
constexpr TInfoField kRecentFields[] = {
    PGH_FIELD(TPghRecentAddResInfo, ResType, Int),
    PGH_FIELD(TPghRecentAddResInfo, ResID, Int),
    PGH_FIELD(TPghRecentAddResInfo, AddDateTime, Int),
};
#undef PGH_FIELD

// The zero-based VT_VARIANT vector is wrapped in result right after creation, before any element
// is read or stored.
template <class T>
Variant RecordToVariant(const T& info) {
    std::span<const TInfoField> fields = InfoFields<T>();
    SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, ULONG(fields.size()));
    if (!array) throw ComError(E_OUTOFMEMORY, "Out of memory");
    Variant result = Variant::AdoptArray(array);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        Variant value = ReadInfoField(&info, fields[i]);
        LONG index = LONG(i);
        // SafeArrayPutElement stores a copy of value in the array.
        ComCheck(SafeArrayPutElement(array, &index, &value));
    }
    return result;
}

template <class T>
void VariantToRecord(const VARIANT& value, T& info) {
    const VARIANT* v = &value;
    // A by-reference variant argument, as late-bound callers may pass, is followed one level to
    // the variant it points at.
    if (v->vt == (VT_BYREF | VT_VARIANT) && v->pvarVal) v = v->pvarVal;
    if (v->vt != (VT_ARRAY | VT_VARIANT) || !v->parray || SafeArrayGetDim(v->parray) != 1)
        throw ComError(DISP_E_TYPEMISMATCH, "A record is passed as an array of its fields");
    std::span<const TInfoField> fields = InfoFields<T>();
    // high starts at -1 so that, with low 0, bounds that are not filled in count as zero elements
    // and fail the size check below.
    LONG low = 0, high = -1;
    SafeArrayGetLBound(v->parray, 1, &low);
    SafeArrayGetUBound(v->parray, 1, &high);
    // The bounds need not start at 0: an array of 1..3 matches a three-field record, and index low
    // + i maps it onto fields 0..2.
    if (high - low + 1 != LONG(fields.size()))
        throw ComError(DISP_E_TYPEMISMATCH, "The record's field count does not match");
    // The record is cleared before any element is read, so if a later field throws, the record
    // holds the fields written so far and initial values after them, never its old values.
    FreeInfo(info);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        Variant field;
        LONG index = low + LONG(i);
        ComCheck(SafeArrayGetElement(v->parray, &index, field.Out()));
        WriteInfoField(&info, fields[i], field);
    }
}

}  // namespace

template <>
std::span<const TInfoField> InfoFields<TPghLibraryInfo>() { return kLibraryFields; }
template <>
std::span<const TInfoField> InfoFields<TPghCategoryInfo>() { return kCategoryFields; }
template <>
std::span<const TInfoField> InfoFields<TPghArticleInfo>() { return kArticleFields; }
template <>
std::span<const TInfoField> InfoFields<TPghAttachmentInfo>() { return kAttachmentFields; }
template <>
std::span<const TInfoField> InfoFields<TPghIconInfo>() { return kIconFields; }
template <>
std::span<const TInfoField> InfoFields<TPghBookMarkInfo>() { return kBookMarkFields; }
template <>
std::span<const TInfoField> InfoFields<TPghRecycleResInfo>() { return kRecycleFields; }
template <>
std::span<const TInfoField> InfoFields<TPghRecentAddResInfo>() { return kRecentFields; }

// Each value is copied into a local with memcpy because packed fields may be misaligned; any
// nonzero VARIANT_BOOL, such as a stored 1, reads as true.
Variant ReadInfoField(const void* record, const TInfoField& field) {
    const char* at = static_cast<const char*>(record) + field.Offset;
    switch (field.Kind) {
        case TInfoFieldKind::Text: {
            BSTR text;
            std::memcpy(&text, at, sizeof text);
            return Variant(BstrView(text));
        }
        case TInfoFieldKind::Date: {
            DATE d;
            std::memcpy(&d, at, sizeof d);
            return Variant::Date(d);
        }
        case TInfoFieldKind::Int: {
            std::int32_t i;
            std::memcpy(&i, at, sizeof i);
            return Variant(i);
        }
        case TInfoFieldKind::Bool: {
            VARIANT_BOOL b;
            std::memcpy(&b, at, sizeof b);
            return Variant(b != VARIANT_FALSE);
        }
    }
    // Reached only for a kind outside the four enumerators, and gives an empty variant.
    return Variant();
}

void WriteInfoField(void* record, const TInfoField& field, const VARIANT& value) {
    // kTypes is indexed by the enum's value, so its order must stay Text, Date, Int, Bool as in
    // TInfoFieldKind.
    static constexpr VARTYPE kTypes[] = {VT_BSTR, VT_DATE, VT_I4, VT_BOOL};
    Variant converted;
    // VariantChangeType with flags 0 performs the conversion, for example turning VT_I2 5 or the
    // string "5" into VT_I4 5 for an Int field; when it fails, nothing in the record has been
    // touched.
    if (FAILED(VariantChangeType(converted.Out(), &value, 0, kTypes[int(field.Kind)])))
        throw ComError(DISP_E_TYPEMISMATCH, "A record field has a value of the wrong type");
    char* at = static_cast<char*>(record) + field.Offset;
    switch (field.Kind) {
        case TInfoFieldKind::Text: {
            BSTR old;
            std::memcpy(&old, at, sizeof old);
            // SysFreeString accepts null, which covers the zeroed text fields of a freshly cleared
            // record.
            SysFreeString(old);
            BSTR text = converted.bstrVal;
            converted.vt = VT_EMPTY;  // the record owns the string now
            std::memcpy(at, &text, sizeof text);
            break;
        }
        case TInfoFieldKind::Date:
            std::memcpy(at, &converted.date, sizeof(DATE));
            break;
        case TInfoFieldKind::Int:
            std::memcpy(at, &converted.lVal, sizeof(std::int32_t));
            break;
        case TInfoFieldKind::Bool: {
            // The value is stored as exactly VARIANT_TRUE (-1) or VARIANT_FALSE, following the
            // records' true = -1 rule.
            VARIANT_BOOL b = converted.boolVal ? VARIANT_TRUE : VARIANT_FALSE;
            std::memcpy(at, &b, sizeof b);
            break;
        }
    }
}

// Strings are freed by offset first, then all size bytes are zeroed, which resets the numbers too
// and leaves every BSTR null, the initial state FreeInfo promises.
void ClearInfoRecord(void* record, std::size_t size, std::span<const TInfoField> fields) {
    for (const TInfoField& field : fields) {
        if (field.Kind != TInfoFieldKind::Text) continue;
        BSTR text;
        std::memcpy(&text, static_cast<char*>(record) + field.Offset, sizeof text);
        SysFreeString(text);
    }
    std::memset(record, 0, size);
}

// Each expansion binds sizeof(T) and InfoFields<T>() for one record; a new record type needs a
// table, an InfoFields specialization and a line here.
#define PGH_INFO_FUNCTIONS(T)                                                         \
    void FreeInfo(T& info) { ClearInfoRecord(&info, sizeof(T), InfoFields<T>()); }    \
    Variant InfoToVariant(const T& info) { return RecordToVariant(info); }            \
    void VariantToInfo(const VARIANT& value, T& info) { VariantToRecord(value, info); }
PGH_INFO_FUNCTIONS(TPghLibraryInfo)
PGH_INFO_FUNCTIONS(TPghCategoryInfo)
PGH_INFO_FUNCTIONS(TPghArticleInfo)
PGH_INFO_FUNCTIONS(TPghAttachmentInfo)
PGH_INFO_FUNCTIONS(TPghIconInfo)
PGH_INFO_FUNCTIONS(TPghBookMarkInfo)
PGH_INFO_FUNCTIONS(TPghRecycleResInfo)
PGH_INFO_FUNCTIONS(TPghRecentAddResInfo)
#undef PGH_INFO_FUNCTIONS

}  // namespace pgh
