/*
 * Implements the VARIANT primitives (init, clear, copy, copy through a reference, type change) and
 * the factories and typed accessors of the owning Variant wrapper. Type change first dereferences
 * a by-reference source. It copies arrays only to the same array type and sends scalars through
 * Convert, which reads the source into a Scalar carrier (integer, real, text or empty) and then
 * fits that carrier into the target with range checks. Copy and change build the new value in a
 * local and only then clear dest, so a failure leaves dest untouched and dest may equal src. The
 * Variant accessors run the same conversion and throw ComError where the C functions return an
 * HRESULT.
 */
#include "platform/com/variant.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>

#include "platform/com/dispatch.h"
#include "platform/com/error_info.h"
#include "platform/com/wide_text.h"
#include "platform/datetime/date_time.h"

namespace pgh {

namespace {

bool KnownScalar(VARTYPE t) {
    switch (t) {
        case VT_EMPTY:
        case VT_NULL:
        case VT_I1:
        case VT_UI1:
        case VT_I2:
        case VT_UI2:
        case VT_I4:
        case VT_UI4:
        case VT_INT:
        case VT_UINT:
        case VT_I8:
        case VT_UI8:
        case VT_R4:
        case VT_R8:
        case VT_DATE:
        case VT_BOOL:
        case VT_ERROR:
        case VT_BSTR:
        case VT_UNKNOWN:
        case VT_DISPATCH:
        case VT_VARIANT:
            return true;
        default:
            return false;
    }
}

// Accepts a known base type with at most VT_ARRAY and VT_BYREF as flags. Bare VT_VARIANT is
// rejected, so a variant holds another variant only by reference or in an array, and VT_EMPTY and
// VT_NULL may carry no flag at all.
bool ValidType(VARTYPE vt) {
    VARTYPE base = vt & VT_TYPEMASK;
    if (vt & ~(VT_TYPEMASK | VT_ARRAY | VT_BYREF)) return false;
    if (!KnownScalar(base)) return false;
    if (base == VT_VARIANT && !(vt & (VT_ARRAY | VT_BYREF))) return false;
    if ((base == VT_EMPTY || base == VT_NULL) && vt != base) return false;
    return true;
}

// ---- dates: days since 1899-12-30, the time of day as the fraction (its absolute value for
// days before the epoch) ----

std::string FormatDate(DATE value) {
    // NaN and infinities give an empty string.
    if (!std::isfinite(value)) return "";
    // Rounded to the second first, so a time that rounds up to midnight moves to the next day.
    double whole = std::trunc(value);
    // Example: 0.9999999 rounds to 86400 seconds, so secs becomes 0 and whole becomes 1, printing
    // 1899-12-31 with no time. For -1.25, the absolute fraction 0.25 gives 21600 seconds, i.e.
    // 6:00:00 on day -1.
    std::int64_t secs = std::llround(std::fabs(value - whole) * 86400.0);
    if (secs >= 86400) {
        secs -= 86400;
        whole += value < 0 ? -1 : 1;
    }
    std::optional<DateTimeFields> f = DecodeDateTime(ComposeDateTime(whole, secs / 86400.0));
    if (!f) return "";
    char buf[64];
    // Exactly midnight prints the date alone, as "2024-3-7"; any other time prints as "2024-3-7
    // 9:05:00".
    if (secs == 0) {
        std::snprintf(buf, sizeof buf, "%d-%d-%d", f->date.year, f->date.month, f->date.day);
    } else {
        std::snprintf(buf, sizeof buf, "%d-%d-%d %d:%02d:%02d", f->date.year, f->date.month,
                      f->date.day, f->time.hour, f->time.minute, f->time.second);
    }
    return buf;
}

// Reads up to max_digits decimal digits and advances s past them; returns false when the first
// character is not a digit. Because reading stops at the limit, "20245-1-1" fails: the fifth digit
// is not a separator.
bool ReadNumber(std::string_view& s, int max_digits, int* out) {
    int n = 0, v = 0;
    while (!s.empty() && s[0] >= '0' && s[0] <= '9' && n < max_digits) {
        v = v * 10 + (s[0] - '0');
        s.remove_prefix(1);
        ++n;
    }
    *out = v;
    return n > 0;
}

// "yyyy-M-d", "yyyy/M/d", optionally followed by " H:mm" or " H:mm:ss".
bool ParseDate(std::string_view s, DATE* out) {
    int y, m, d, hh = 0, mm = 0, ss = 0;
    // The separator found after the year must also follow the month, so "2024-3/7" is rejected.
    if (!ReadNumber(s, 4, &y) || s.empty() || (s[0] != '-' && s[0] != '/')) return false;
    char sep = s[0];
    s.remove_prefix(1);
    if (!ReadNumber(s, 2, &m) || s.empty() || s[0] != sep) return false;
    s.remove_prefix(1);
    if (!ReadNumber(s, 2, &d)) return false;
    if (!s.empty()) {
        if (s[0] != ' ') return false;
        while (!s.empty() && s[0] == ' ') s.remove_prefix(1);
        if (!ReadNumber(s, 2, &hh) || s.empty() || s[0] != ':') return false;
        s.remove_prefix(1);
        if (!ReadNumber(s, 2, &mm)) return false;
        if (!s.empty()) {
            if (s[0] != ':') return false;
            s.remove_prefix(1);
            if (!ReadNumber(s, 2, &ss) || !s.empty()) return false;
        }
    }
    // Field ranges are judged by EncodeDateTime; a nullopt from it fails the parse.
    std::optional<DATE> value = EncodeDateTime({y, m, d}, {hh, mm, ss, 0});
    if (!value) return false;
    *out = *value;
    return true;
}

// ---- the value of a scalar variant as one of three carriers ----

struct Scalar {
    // None marks types with no scalar reading (VT_NULL, VT_ERROR, interfaces and anything else
    // outside ReadScalar's cases). Empty converts like zero.
    enum Kind { Int, Real, Text, Empty, None } kind = None;
    std::int64_t i = 0;
    std::uint64_t u = 0;  // for VT_UI8 values past INT64_MAX
    bool big_unsigned = false;
    double r = 0;
    std::u16string_view text;
};

// For VT_BSTR the Scalar keeps a view into the source string, not a copy, so it must not outlive
// the variant it was read from.
Scalar ReadScalar(const VARIANT& v) {
    Scalar s;
    switch (v.vt) {
        case VT_EMPTY:
            s.kind = Scalar::Empty;
            break;
        case VT_I1:
            s.kind = Scalar::Int, s.i = v.cVal;
            break;
        case VT_UI1:
            s.kind = Scalar::Int, s.i = v.bVal;
            break;
        case VT_I2:
            s.kind = Scalar::Int, s.i = v.iVal;
            break;
        case VT_UI2:
            s.kind = Scalar::Int, s.i = v.uiVal;
            break;
        case VT_I4:
        case VT_INT:
            s.kind = Scalar::Int, s.i = v.lVal;
            break;
        case VT_UI4:
        case VT_UINT:
            s.kind = Scalar::Int, s.i = v.ulVal;
            break;
        case VT_I8:
            s.kind = Scalar::Int, s.i = v.llVal;
            break;
        case VT_UI8:
            s.kind = Scalar::Int;
            // Values above INT64_MAX cannot sit in i, so they go to u with big_unsigned set;
            // FitInt and ToReal test that flag before reading i.
            if (v.ullVal > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
                s.big_unsigned = true;
                s.u = v.ullVal;
            } else {
                s.i = static_cast<std::int64_t>(v.ullVal);
            }
            break;
        case VT_BOOL:
            // True reads as -1. A true VT_BOOL converted to VT_UI1 therefore overflows, while
            // VT_I2 gives -1.
            s.kind = Scalar::Int, s.i = v.boolVal ? -1 : 0;
            break;
        case VT_R4:
            s.kind = Scalar::Real, s.r = v.fltVal;
            break;
        case VT_R8:
            s.kind = Scalar::Real, s.r = v.dblVal;
            break;
        case VT_DATE:
            s.kind = Scalar::Real, s.r = v.date;
            break;
        case VT_BSTR:
            s.kind = Scalar::Text, s.text = BstrView(v.bstrVal);
            break;
        default:
            break;
    }
    return s;
}

std::string Trimmed(std::u16string_view w) {
    std::string s = com::Utf8FromWide(w);
    // Trims spaces, tabs, CR and LF at both ends after converting to UTF-8; text made only of
    // whitespace gives an empty string.
    std::size_t b = s.find_first_not_of(" \t\r\n"), e = s.find_last_not_of(" \t\r\n");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// ASCII letters alone are case-folded; all other bytes must match exactly.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x += 32;
        if (y >= 'A' && y <= 'Z') y += 32;
        if (x != y) return false;
    }
    return true;
}

// A leading '+' is skipped because from_chars does not accept one. Trailing characters, as in
// "12abc", give a type mismatch, and a value out of range such as "1e999" gives DISP_E_OVERFLOW.
HRESULT TextToReal(std::u16string_view w, double* out) {
    std::string s = Trimmed(w);
    if (s.empty()) return DISP_E_TYPEMISMATCH;
    const char* b = s.data();
    if (*b == '+') ++b;
    auto [p, ec] = std::from_chars(b, s.data() + s.size(), *out);
    if (ec == std::errc::result_out_of_range) return DISP_E_OVERFLOW;
    if (ec != std::errc() || p != s.data() + s.size()) return DISP_E_TYPEMISMATCH;
    return S_OK;
}

double RoundHalfEven(double r) {
    return std::nearbyint(r);
}  // default rounding mode: to even

template <class T>
HRESULT FitInt(const Scalar& s, T* out) {
    using L = std::numeric_limits<T>;
    // The unsigned value is compared directly, so a VT_UI8 target accepts it while every smaller
    // type overflows.
    if (s.big_unsigned) {
        if (s.u > static_cast<std::uint64_t>(L::max())) return DISP_E_OVERFLOW;
        *out = static_cast<T>(s.u);
        return S_OK;
    }
    std::int64_t i = s.i;
    // Text first parses as a number and falls back to the words true and false (-1 and 0) in any
    // letter case.
    if (s.kind == Scalar::Real || s.kind == Scalar::Text) {
        double r = s.r;
        if (s.kind == Scalar::Text) {
            HRESULT hr = TextToReal(s.text, &r);
            if (FAILED(hr)) {
                std::string t = Trimmed(s.text);
                if (EqualsNoCase(t, "true"))
                    r = -1;
                else if (EqualsNoCase(t, "false"))
                    r = 0;
                else
                    return hr;
            }
        }
        if (!std::isfinite(r)) return DISP_E_OVERFLOW;
        // Halves go to the even neighbour: 2.5 becomes 2 and 3.5 becomes 4. So 127.5 into VT_I1
        // rounds to 128 and overflows.
        r = RoundHalfEven(r);
        // The ±9.2e18 limit lies inside the int64 range, so the cast below is defined. Larger
        // reals overflow even for VT_UI8.
        if (r < -9.2e18 || r > 9.2e18) return DISP_E_OVERFLOW;
        i = static_cast<std::int64_t>(r);
    }
    // Example: 300 into VT_UI1 fails the maximum check, and -1 fails the sign check.
    if constexpr (L::is_signed) {
        if (i < static_cast<std::int64_t>(L::min()) || i > static_cast<std::int64_t>(L::max()))
            return DISP_E_OVERFLOW;
    } else {
        if (i < 0) return DISP_E_OVERFLOW;
        if (static_cast<std::uint64_t>(i) > static_cast<std::uint64_t>(L::max()))
            return DISP_E_OVERFLOW;
    }
    *out = static_cast<T>(i);
    return S_OK;
}

HRESULT ToReal(const Scalar& s, double* out) {
    switch (s.kind) {
        case Scalar::Empty:
            *out = 0;
            return S_OK;
        case Scalar::Int:
            *out = s.big_unsigned ? static_cast<double>(s.u) : static_cast<double>(s.i);
            return S_OK;
        case Scalar::Real:
            *out = s.r;
            return S_OK;
        case Scalar::Text:
            return TextToReal(s.text, out);
        default:
            return DISP_E_TYPEMISMATCH;
    }
}

std::string RealText(double r) {
    char buf[64];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, r);
    return ec == std::errc() ? std::string(buf, p) : std::string();
}

// Converts a non-reference, non-array src into type t, writing a fresh value into out.
HRESULT Convert(const VARIANT& src, VARTYPE t, VARIANT* out) {
    if (src.vt == t) {
        VariantInit(out);
        return VariantCopy(out, &src);
    }
    // VT_NULL converts to nothing, and nothing converts to VT_NULL or VT_EMPTY. Empty to empty
    // succeeds only through the same-type copy above.
    if (src.vt == VT_NULL || t == VT_NULL || t == VT_EMPTY) return DISP_E_TYPEMISMATCH;
    // Interfaces: IUnknown <-> IDispatch through QueryInterface.
    if (t == VT_UNKNOWN || t == VT_DISPATCH) {
        if (src.vt != VT_UNKNOWN && src.vt != VT_DISPATCH) return DISP_E_TYPEMISMATCH;
        IUnknown* p =
            src.vt == VT_UNKNOWN ? src.punkVal : reinterpret_cast<IUnknown*>(src.pdispVal);
        void* q = nullptr;
        // A null interface converts to a null interface of the other kind. A successful
        // QueryInterface supplies the reference that out then owns.
        if (p) {
            HRESULT hr = p->QueryInterface(t == VT_UNKNOWN ? IUnknown::kIid : IDispatch::kIid, &q);
            if (FAILED(hr)) return DISP_E_TYPEMISMATCH;
        }
        out->vt = t;
        out->byref = q;
        return S_OK;
    }
    // Interfaces and error codes have no scalar reading, so they convert only to their own type.
    if (src.vt == VT_UNKNOWN || src.vt == VT_DISPATCH || src.vt == VT_ERROR || t == VT_ERROR)
        return DISP_E_TYPEMISMATCH;
    Scalar s = ReadScalar(src);
    if (s.kind == Scalar::None) return DISP_E_TYPEMISMATCH;
    HRESULT hr = S_OK;
    VARIANT r;
    VariantInit(&r);
    r.vt = t;
    switch (t) {
        case VT_I1:
            hr = FitInt(s, &r.cVal);
            break;
        case VT_UI1:
            hr = FitInt(s, &r.bVal);
            break;
        case VT_I2:
            hr = FitInt(s, &r.iVal);
            break;
        case VT_UI2:
            hr = FitInt(s, &r.uiVal);
            break;
        case VT_I4:
        case VT_INT:
            hr = FitInt(s, &r.lVal);
            break;
        case VT_UI4:
        case VT_UINT:
            hr = FitInt(s, &r.ulVal);
            break;
        case VT_I8:
            hr = FitInt(s, &r.llVal);
            break;
        case VT_UI8:
            hr = FitInt(s, &r.ullVal);
            break;
        case VT_R4: {
            double d;
            hr = ToReal(s, &d);
            // Finite values beyond float's range give DISP_E_OVERFLOW; infinities and NaN pass
            // through.
            if (SUCCEEDED(hr) && std::isfinite(d) &&
                std::fabs(d) > std::numeric_limits<float>::max())
                hr = DISP_E_OVERFLOW;
            r.fltVal = static_cast<float>(d);
            break;
        }
        case VT_R8:
            hr = ToReal(s, &r.dblVal);
            break;
        case VT_DATE:
            if (s.kind == Scalar::Text) {
                // Text is tried as a date first (e.g. "2024-3-7 9:05"); if that fails, it must be
                // a plain number of days.
                if (!ParseDate(Trimmed(s.text), &r.date)) hr = TextToReal(s.text, &r.date);
            } else {
                hr = ToReal(s, &r.date);
            }
            break;
        case VT_BOOL:
            // "true" and "false" in any case map directly; any other text must be a number, where
            // non-zero means true.
            if (s.kind == Scalar::Text) {
                std::string text = Trimmed(s.text);
                if (EqualsNoCase(text, "true")) {
                    r.boolVal = VARIANT_TRUE;
                } else if (EqualsNoCase(text, "false")) {
                    r.boolVal = VARIANT_FALSE;
                } else {
                    double d;
                    hr = TextToReal(s.text, &d);
                    r.boolVal = d != 0 ? VARIANT_TRUE : VARIANT_FALSE;
                }
            } else {
                double d;
                hr = ToReal(s, &d);
                r.boolVal = d != 0 ? VARIANT_TRUE : VARIANT_FALSE;
            }
            break;
        case VT_BSTR: {
            std::string text;
            // Booleans print as "True"/"False" and dates go through FormatDate. These are checked
            // before the integer and real cases, which would otherwise catch them.
            if (src.vt == VT_BOOL)
                text = src.boolVal ? "True" : "False";
            else if (src.vt == VT_DATE)
                text = FormatDate(src.date);
            else if (s.kind == Scalar::Int)
                text = s.big_unsigned ? std::to_string(s.u) : std::to_string(s.i);
            else if (s.kind == Scalar::Real)
                text = src.vt == VT_R4 ? RealText(static_cast<double>(src.fltVal)) : RealText(s.r);
            r.bstrVal = BstrFromUtf8(text);
            if (!r.bstrVal) hr = E_OUTOFMEMORY;
            break;
        }
        default:
            hr = DISP_E_BADVARTYPE;
            break;
    }
    // out is written only on success, so it keeps its old contents on failure.
    if (FAILED(hr)) return hr;
    *out = r;
    return S_OK;
}

// The value a by-reference variant points to, as a non-owning shallow variant.
bool Deref(const VARIANT& v, VARIANT* out) {
    // out starts as VT_EMPTY, which is what it holds when false is returned.
    VariantInit(out);
    VARTYPE base = v.vt & VT_TYPEMASK;
    if (!v.byref) return false;
    // Array references drop only VT_BYREF and keep the element type; the SAFEARRAY is shared, not
    // copied.
    if (v.vt & VT_ARRAY) {
        out->vt = static_cast<VARTYPE>(v.vt & ~VT_BYREF);
        out->parray = *v.pparray;
        return true;
    }
    out->vt = base;
    // Values are copied through the union member of their width, so for example VT_R8 and VT_DATE
    // travel as the 8-byte llVal bits.
    switch (base) {
        case VT_I1:
        case VT_UI1:
            out->bVal = *v.pbVal;
            break;
        case VT_I2:
        case VT_UI2:
        case VT_BOOL:
            out->iVal = *v.piVal;
            break;
        case VT_I4:
        case VT_UI4:
        case VT_INT:
        case VT_UINT:
        case VT_R4:
        case VT_ERROR:
            out->lVal = *v.plVal;
            break;
        case VT_I8:
        case VT_UI8:
        case VT_R8:
        case VT_DATE:
            out->llVal = *v.pllVal;
            break;
        case VT_BSTR:
            out->bstrVal = *v.pbstrVal;
            break;
        case VT_UNKNOWN:
        case VT_DISPATCH:
            out->punkVal = *v.ppunkVal;
            break;
        case VT_VARIANT:
            *out = *v.pvarVal;
            return !(out->vt & VT_BYREF);
        default:
            return false;
    }
    return true;
}

}  // namespace

void VariantInit(VARIANT* v) {
    if (!v) return;
    v->vt = VT_EMPTY;
    v->wReserved1 = v->wReserved2 = v->wReserved3 = 0;
    v->llVal = 0;
}

HRESULT VariantClear(VARIANT* v) {
    if (!v) return E_INVALIDARG;
    if (!ValidType(v->vt)) return DISP_E_BADVARTYPE;
    // By-reference variants own nothing, so for them only the type tag is reset.
    if (!(v->vt & VT_BYREF)) {
        if (v->vt & VT_ARRAY) {
            // If the array is locked, the destroy fails and the function returns with v unchanged.
            HRESULT hr = SafeArrayDestroy(v->parray);
            if (FAILED(hr)) return hr;
        } else if (v->vt == VT_BSTR) {
            SysFreeString(v->bstrVal);
        } else if ((v->vt == VT_UNKNOWN || v->vt == VT_DISPATCH) && v->punkVal) {
            v->punkVal->Release();
        }
    }
    VariantInit(v);
    return S_OK;
}

HRESULT VariantCopy(VARIANT* dest, const VARIANT* src) {
    if (!dest || !src) return E_INVALIDARG;
    // A self-copy returns at once; otherwise clearing dest would free the value being copied.
    if (dest == src) return S_OK;
    if (!ValidType(src->vt)) return DISP_E_BADVARTYPE;
    // c starts as a bitwise copy. Its owned parts are then replaced by a fresh array copy or
    // string, or the interface gets an AddRef, so c owns its own value before dest is cleared.
    VARIANT c = *src;
    if (!(src->vt & VT_BYREF)) {
        if (src->vt & VT_ARRAY) {
            HRESULT hr = SafeArrayCopy(src->parray, &c.parray);
            if (FAILED(hr)) return hr;
        } else if (src->vt == VT_BSTR && src->bstrVal) {
            c.bstrVal = SysAllocStringLen(src->bstrVal, SysStringLen(src->bstrVal));
            if (!c.bstrVal) return E_OUTOFMEMORY;
        } else if ((src->vt == VT_UNKNOWN || src->vt == VT_DISPATCH) && src->punkVal) {
            src->punkVal->AddRef();
        }
    }
    // If clearing dest fails, c's new value is freed and dest keeps its old contents.
    HRESULT hr = VariantClear(dest);
    if (FAILED(hr)) {
        VariantClear(&c);
        return hr;
    }
    *dest = c;
    return S_OK;
}

HRESULT VariantCopyInd(VARIANT* dest, const VARIANT* src) {
    if (!dest || !src) return E_INVALIDARG;
    if (!(src->vt & VT_BYREF)) return VariantCopy(dest, src);
    VARIANT shallow;
    // Also fails on a null reference pointer, or on a by-reference VT_VARIANT that points at
    // another reference.
    if (!Deref(*src, &shallow)) return E_INVALIDARG;
    // When dest is src, it holds only the reference, which must be read before being overwritten,
    // so the value is copied into tmp first.
    if (dest == src) {
        VARIANT tmp;
        VariantInit(&tmp);
        HRESULT hr = VariantCopy(&tmp, &shallow);
        if (FAILED(hr)) return hr;
        *dest = tmp;  // a by-reference variant owns nothing
        return S_OK;
    }
    return VariantCopy(dest, &shallow);
}

HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, USHORT, VARTYPE vt) {
    if (!dest || !src) return E_INVALIDARG;
    // The flags argument is ignored, and the target type may not be by-reference.
    if (!ValidType(src->vt) || !ValidType(vt) || (vt & VT_BYREF)) return DISP_E_BADVARTYPE;
    // value is a non-owning view of src. The result is built fresh, so dest may be src, and
    // clearing it afterwards does not touch the result.
    VARIANT value = *src;
    if (src->vt & VT_BYREF) {
        if (!Deref(*src, &value)) return E_INVALIDARG;
    }
    VARIANT result;
    VariantInit(&result);
    HRESULT hr;
    if ((value.vt & VT_ARRAY) || (vt & VT_ARRAY)) {
        // An array converts only to the identical array type, and the result is a full copy;
        // elements are never converted.
        if (value.vt != vt) return DISP_E_TYPEMISMATCH;
        result.vt = vt;
        hr = SafeArrayCopy(value.parray, &result.parray);
    } else {
        hr = Convert(value, vt, &result);
    }
    if (FAILED(hr)) return hr;
    HRESULT clear = VariantClear(dest);
    if (FAILED(clear)) {
        VariantClear(&result);
        return clear;
    }
    *dest = result;
    return S_OK;
}

// ---- Variant ----

Variant Variant::Null() {
    Variant v;
    v.vt = VT_NULL;
    return v;
}

Variant Variant::Date(DATE d) {
    Variant v;
    v.vt = VT_DATE;
    v.date = d;
    return v;
}

Variant Variant::Int64(std::int64_t x) {
    Variant v;
    v.vt = VT_I8;
    v.llVal = x;
    return v;
}

Variant Variant::Error(HRESULT code) {
    Variant v;
    v.vt = VT_ERROR;
    v.scode = code;
    return v;
}

Variant Variant::Unknown(IUnknown* p) {
    Variant v;
    v.vt = VT_UNKNOWN;
    v.punkVal = p;
    // The Variant takes its own reference; the caller keeps theirs.
    if (p) p->AddRef();
    return v;
}

Variant Variant::Dispatch(IDispatch* p) {
    Variant v;
    v.vt = VT_DISPATCH;
    v.pdispVal = p;
    if (p) p->AddRef();
    return v;
}

Variant Variant::AdoptArray(SAFEARRAY* psa) {
    Variant v;
    if (!psa) return v;
    // The Variant takes over psa without copying it, and its type becomes VT_ARRAY plus the
    // array's element type. A null psa gives an empty Variant.
    v.vt = static_cast<VARTYPE>(VT_ARRAY | psa->vt);
    v.parray = psa;
    return v;
}

Variant Variant::Adopt(VARIANT* raw) {
    Variant v;
    if (raw) {
        static_cast<VARIANT&>(v) = *raw;
        // raw is reset to VT_EMPTY after its contents move in, so the value has a single owner.
        VariantInit(raw);
    }
    return v;
}

namespace {
// A conversion failure surfaces as ComError carrying the HRESULT and its text.
Variant ConvertOrThrow(const VARIANT& v, VARTYPE t) {
    Variant r;
    HRESULT hr = VariantChangeType(&r, &v, 0, t);
    if (FAILED(hr)) throw ComError(hr, "Could not convert variant: " + HResultText(hr));
    return r;
}
}  // namespace

std::int32_t Variant::ToInt() const {
    return ConvertOrThrow(*this, VT_I4).lVal;
}
double Variant::ToDouble() const {
    return ConvertOrThrow(*this, VT_R8).dblVal;
}
bool Variant::ToBool() const {
    // Any non-zero boolVal counts as true.
    return ConvertOrThrow(*this, VT_BOOL).boolVal != VARIANT_FALSE;
}
DATE Variant::ToDate() const {
    return ConvertOrThrow(*this, VT_DATE).date;
}
std::u16string Variant::ToWide() const {
    // The converted temporary lives to the end of the full expression, so its string is copied
    // before its BSTR is freed.
    return std::u16string(BstrView(ConvertOrThrow(*this, VT_BSTR).bstrVal));
}
std::string Variant::ToUtf8() const {
    return BstrToUtf8(ConvertOrThrow(*this, VT_BSTR).bstrVal);
}

}  // namespace pgh
