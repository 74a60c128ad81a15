#pragma once
// VARIANT: the tagged value of automation calls, and SAFEARRAY, its self-describing array.
//
// VARIANT layout (16 bytes): vt (16-bit type tag), three reserved 16-bit words, then one 8-byte
// union member chosen by vt. VT_BYREF marks a pointer to a value of the base type (the variant
// then owns nothing); VT_ARRAY marks a SAFEARRAY of the base type, owned by the variant.
//
// Ownership: a variant owns its BSTR, its interface reference and its array; VariantClear frees
// them, VariantCopy duplicates them deeply. The callee fills out-variants, the caller clears them.
//
// SAFEARRAY here is one-dimensional with a lower bound (the arrays that cross our interfaces are
// byte arrays and arrays of variants); creating one with more dimensions fails. The array owns
// its elements: destroying it frees BSTRs, clears variants and releases interfaces.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/com/bstr.h"
#include "platform/com/unknown.h"

namespace pgh {

struct IDispatch;

using VARTYPE = std::uint16_t;
using VARIANT_BOOL = std::int16_t;
using DATE = double;
using USHORT = std::uint16_t;
using UINT = std::uint32_t;

inline constexpr VARIANT_BOOL VARIANT_TRUE = -1;
inline constexpr VARIANT_BOOL VARIANT_FALSE = 0;

enum : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    VT_INT = 22,
    VT_UINT = 23,
    VT_ARRAY = 0x2000,
    VT_BYREF = 0x4000,
    VT_TYPEMASK = 0x0FFF,
};

struct SAFEARRAYBOUND {
    ULONG cElements;
    LONG lLbound;
};

struct SAFEARRAY {
    USHORT cDims;      // always 1 here
    USHORT fFeatures;  // unused, 0
    ULONG cbElements;  // size of one element
    ULONG cLocks;      // SafeArrayLock/AccessData nesting; a locked array cannot be destroyed
    void* pvData;      // the elements, cElements * cbElements bytes (null when empty)
    VARTYPE vt;        // element type
    SAFEARRAYBOUND rgsabound[1];
};

struct VARIANT {
    VARTYPE vt;
    std::uint16_t wReserved1;
    std::uint16_t wReserved2;
    std::uint16_t wReserved3;
    union {
        std::int8_t cVal;
        std::uint8_t bVal;
        std::int16_t iVal;
        std::uint16_t uiVal;
        std::int32_t lVal;
        std::uint32_t ulVal;
        std::int32_t intVal;
        std::uint32_t uintVal;
        std::int64_t llVal;
        std::uint64_t ullVal;
        float fltVal;
        double dblVal;
        DATE date;
        VARIANT_BOOL boolVal;
        HRESULT scode;
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
        SAFEARRAY* parray;
        std::uint8_t* pbVal;
        std::int16_t* piVal;
        std::int32_t* plVal;
        std::int64_t* pllVal;
        double* pdblVal;
        DATE* pdate;
        VARIANT_BOOL* pboolVal;
        BSTR* pbstrVal;
        IUnknown** ppunkVal;
        IDispatch** ppdispVal;
        SAFEARRAY** pparray;
        VARIANT* pvarVal;
        void* byref;
    };
};
static_assert(sizeof(VARIANT) == 16 && offsetof(VARIANT, lVal) == 8);

using VARIANTARG = VARIANT;

// ---- VARIANT ----
void VariantInit(VARIANT* v);
// Frees what v owns and leaves it VT_EMPTY. DISP_E_BADVARTYPE for an unknown tag (v untouched).
HRESULT VariantClear(VARIANT* v);
// Clears dest, then makes it a deep copy of src (a by-reference src is copied as a reference).
HRESULT VariantCopy(VARIANT* dest, const VARIANT* src);
// As VariantCopy, but a by-reference src is copied as the value it points to.
HRESULT VariantCopyInd(VARIANT* dest, const VARIANT* src);
// Converts src to type vt into dest (dest may be src). Numbers convert with range checks
// (DISP_E_OVERFLOW), reals round half to even, booleans are -1/0, text parses with '.' as the
// decimal point and "True"/"False" for booleans, dates print as "yyyy-M-d H:mm:ss" (the time left
// out at midnight). Impossible conversions give DISP_E_TYPEMISMATCH and leave dest unchanged.
HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, USHORT flags, VARTYPE vt);

// ---- SAFEARRAY ----
SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT dims, const SAFEARRAYBOUND* bounds);
SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lower_bound, ULONG elements);
HRESULT SafeArrayDestroy(SAFEARRAY* psa);
UINT SafeArrayGetDim(SAFEARRAY* psa);
UINT SafeArrayGetElemsize(SAFEARRAY* psa);
HRESULT SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* vt);
HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT dim, LONG* bound);
HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT dim, LONG* bound);
HRESULT SafeArrayLock(SAFEARRAY* psa);
HRESULT SafeArrayUnlock(SAFEARRAY* psa);
HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** data);
HRESULT SafeArrayUnaccessData(SAFEARRAY* psa);
// Copies the element at *index into *out: a new BSTR for VT_BSTR (out is BSTR*), a deep copy for
// VT_VARIANT (out is VARIANT*, overwritten without clearing), an added reference for
// interfaces, the bytes otherwise. DISP_E_BADINDEX when out of bounds.
HRESULT SafeArrayGetElement(SAFEARRAY* psa, const LONG* index, void* out);
// Stores a copy of a value: `value` is the BSTR itself for VT_BSTR, the interface pointer itself
// for interfaces, a VARIANT* for VT_VARIANT, a pointer to the value otherwise. The element's
// old content is freed.
HRESULT SafeArrayPutElement(SAFEARRAY* psa, const LONG* index, void* value);
HRESULT SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** out);
// Changes the element count (and lower bound); elements dropped at the end are freed, new ones
// are zero (empty variants, null strings).
HRESULT SafeArrayRedim(SAFEARRAY* psa, const SAFEARRAYBOUND* bound);

// ---- Variant: an owned VARIANT ----
// Usable wherever a VARIANT* is expected; same size, so an array of Variant is an array of
// VARIANT. The To... accessors convert with VariantChangeType and throw ComError when the value
// does not convert.
class Variant : public VARIANT {
  public:
    Variant() { VariantInit(this); }
    Variant(std::int32_t v) : Variant() { vt = VT_I4, lVal = v; }
    Variant(double v) : Variant() { vt = VT_R8, dblVal = v; }
    Variant(bool v) : Variant() { vt = VT_BOOL, boolVal = v ? VARIANT_TRUE : VARIANT_FALSE; }
    Variant(std::u16string_view text) : Variant() { vt = VT_BSTR, bstrVal = BstrFromWide(text); }
    Variant(const char16_t* text) : Variant(std::u16string_view(text ? text : u"")) {}
    // UTF-8 text.
    Variant(std::string_view utf8) : Variant() { vt = VT_BSTR, bstrVal = BstrFromUtf8(utf8); }
    Variant(const char* utf8) : Variant(std::string_view(utf8 ? utf8 : "")) {}
    Variant(const std::string& utf8) : Variant(std::string_view(utf8)) {}
    Variant(const std::u16string& text) : Variant(std::u16string_view(text)) {}
    Variant(const Variant& o) : Variant() { VariantCopy(this, &o); }
    Variant(Variant&& o) noexcept : VARIANT(o) { VariantInit(&o); }
    // Deep copy of a raw variant.
    explicit Variant(const VARIANT& o) : Variant() { VariantCopy(this, &o); }
    Variant& operator=(const Variant& o) {
        if (this != &o) VariantCopy(this, &o);
        return *this;
    }
    Variant& operator=(Variant&& o) noexcept {
        if (this != &o) {
            VariantClear(this);
            static_cast<VARIANT&>(*this) = o;
            VariantInit(&o);
        }
        return *this;
    }
    ~Variant() { VariantClear(this); }

    static Variant Null();
    static Variant Date(DATE d);
    static Variant Int64(std::int64_t v);
    // VT_ERROR with the code; DISP_E_PARAMNOTFOUND marks a left-out optional argument.
    static Variant Error(HRESULT code);
    // Holds a new reference to the object.
    static Variant Unknown(IUnknown* p);
    static Variant Dispatch(IDispatch* p);
    // Takes ownership of the array (VT_ARRAY | its element type).
    static Variant AdoptArray(SAFEARRAY* psa);
    // Takes over what raw owns and leaves raw empty.
    static Variant Adopt(VARIANT* raw);

    VARTYPE Type() const { return vt; }
    bool IsEmpty() const { return vt == VT_EMPTY; }
    bool IsNull() const { return vt == VT_NULL; }
    bool IsArray() const { return (vt & VT_ARRAY) != 0; }

    std::int32_t ToInt() const;
    double ToDouble() const;
    bool ToBool() const;
    DATE ToDate() const;
    std::u16string ToWide() const;
    std::string ToUtf8() const;

    // Clears the value and exposes it for an out parameter.
    VARIANT* Out() {
        VariantClear(this);
        return this;
    }
    // Hands the raw value over (the caller owns it) and leaves this empty.
    VARIANT Detach() {
        VARIANT r = *this;
        VariantInit(this);
        return r;
    }
};
static_assert(sizeof(Variant) == sizeof(VARIANT));

}  // namespace pgh
