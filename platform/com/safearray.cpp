/*
 * Implements one-dimensional safe arrays: creation, destruction, bounds queries, lock counting,
 * element get and put, whole-array copy and resizing. Each array is a calloc'd SAFEARRAY header
 * plus a separate calloc'd block of cElements * cbElements bytes, and pvData is null when there
 * are no elements. Numeric element types are moved as raw bytes. BSTR, interface and VARIANT
 * elements go through CopyElement and FreeElement, so strings are duplicated, references counted
 * and variants cleared. Destroy and Redim refuse while cLocks is nonzero, so each Lock or
 * AccessData must be matched by Unlock or UnaccessData first.
 */
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/com/dispatch.h"
#include "platform/com/variant.h"

namespace pgh {

namespace {

// Byte width of one element. A result of 0 marks a type that cannot be stored, and
// SafeArrayCreateVector then returns null.
ULONG ElementSize(VARTYPE vt) {
    switch (vt) {
        case VT_I1:
        case VT_UI1:
            return 1;
        case VT_I2:
        case VT_UI2:
        case VT_BOOL:
            return 2;
        case VT_I4:
        case VT_UI4:
        case VT_INT:
        case VT_UINT:
        case VT_R4:
        case VT_ERROR:
            return 4;
        case VT_I8:
        case VT_UI8:
        case VT_R8:
        case VT_DATE:
            return 8;
        case VT_BSTR:
            return sizeof(BSTR);
        case VT_UNKNOWN:
        case VT_DISPATCH:
            return sizeof(IUnknown*);
        case VT_VARIANT:
            return sizeof(VARIANT);
        default:
            return 0;
    }
}

// Whether elements of this type own something that copying and freeing must take care of; the
// others are plain bytes.
bool OwnsReferences(VARTYPE vt) {
    return vt == VT_BSTR || vt == VT_UNKNOWN || vt == VT_DISPATCH || vt == VT_VARIANT;
}

// No bounds check here: i must already be a zero-based slot below cElements, as IndexOf and the
// loops over cElements ensure. The product cannot wrap because creation rejected any count whose
// total size exceeds ULONG.
char* ElementAt(SAFEARRAY* psa, ULONG i) {
    return static_cast<char*>(psa->pvData) + i * psa->cbElements;
}

// Releases what a slot owns without zeroing it; callers either overwrite the slot next or free the
// whole block.
void FreeElement(VARTYPE vt, char* p) {
    switch (vt) {
        case VT_BSTR: {
            BSTR s;
            std::memcpy(&s, p, sizeof s);
            SysFreeString(s);
            break;
        }
        case VT_UNKNOWN:
        case VT_DISPATCH: {
            IUnknown* u;
            std::memcpy(&u, p, sizeof u);
            if (u) u->Release();
            break;
        }
        case VT_VARIANT:
            VariantClear(reinterpret_cast<VARIANT*>(p));
            break;
        default:
            break;
    }
}

// Copies one element value (src points at an element-sized slot) into an empty dest slot.
HRESULT CopyElement(VARTYPE vt, const char* src, char* dest, ULONG size) {
    // SysAllocStringLen with SysStringLen keeps the full length, embedded nulls included. A null
    // BSTR or interface pointer is copied as null. For BSTR a failed allocation returns before
    // dest is touched.
    switch (vt) {
        case VT_BSTR: {
            BSTR s;
            std::memcpy(&s, src, sizeof s);
            BSTR c = s ? SysAllocStringLen(s, SysStringLen(s)) : nullptr;
            if (s && !c) return E_OUTOFMEMORY;
            std::memcpy(dest, &c, sizeof c);
            return S_OK;
        }
        case VT_UNKNOWN:
        case VT_DISPATCH: {
            IUnknown* u;
            std::memcpy(&u, src, sizeof u);
            if (u) u->AddRef();
            std::memcpy(dest, &u, sizeof u);
            return S_OK;
        }
        case VT_VARIANT: {
            auto* d = reinterpret_cast<VARIANT*>(dest);
            VariantInit(d);
            return VariantCopy(d, reinterpret_cast<const VARIANT*>(src));
        }
        default:
            std::memcpy(dest, src, size);
            return S_OK;
    }
}

// Turns a caller index into a zero-based slot in 64 bits, so subtracting the lower bound cannot
// wrap. Example: with lower bound -2 and 3 elements, indexes -2, -1 and 0 map to slots 0 to 2;
// index 1 gives slot 3 and is rejected.
bool IndexOf(SAFEARRAY* psa, const LONG* index, ULONG* out) {
    std::int64_t i = std::int64_t{*index} - psa->rgsabound[0].lLbound;
    if (i < 0 || i >= std::int64_t{psa->rgsabound[0].cElements}) return false;
    *out = static_cast<ULONG>(i);
    return true;
}

}  // namespace

SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT dims, const SAFEARRAYBOUND* bounds) {
    // Only one dimension is supported; any other count returns null, not an error code.
    if (dims != 1 || !bounds) return nullptr;
    return SafeArrayCreateVector(vt, bounds[0].lLbound, bounds[0].cElements);
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lower_bound, ULONG elements) {
    ULONG size = ElementSize(vt);
    if (size == 0) return nullptr;
    // Guards elements * size against ULONG overflow. With 8-byte elements, any count above
    // 536870911 is refused.
    if (elements > std::numeric_limits<ULONG>::max() / size) return nullptr;
    auto* psa = static_cast<SAFEARRAY*>(std::calloc(1, sizeof(SAFEARRAY)));
    if (!psa) return nullptr;
    psa->cDims = 1;
    psa->cbElements = size;
    psa->vt = vt;
    psa->rgsabound[0] = {elements, lower_bound};
    // An empty array keeps pvData null. calloc zeroes both blocks, so new slots start as all-zero
    // bytes.
    if (elements > 0) {
        psa->pvData = std::calloc(elements, size);
        if (!psa->pvData) {
            std::free(psa);
            return nullptr;
        }
    }
    return psa;
}

HRESULT SafeArrayDestroy(SAFEARRAY* psa) {
    if (!psa) return S_OK;
    // A locked array is left intact and nothing is freed.
    if (psa->cLocks > 0) return DISP_E_ARRAYISLOCKED;
    if (OwnsReferences(psa->vt))
        for (ULONG i = 0; i < psa->rgsabound[0].cElements; ++i)
            FreeElement(psa->vt, ElementAt(psa, i));
    std::free(psa->pvData);
    std::free(psa);
    return S_OK;
}

UINT SafeArrayGetDim(SAFEARRAY* psa) {
    return psa ? psa->cDims : 0;
}
UINT SafeArrayGetElemsize(SAFEARRAY* psa) {
    return psa ? psa->cbElements : 0;
}

HRESULT SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* vt) {
    if (!psa || !vt) return E_INVALIDARG;
    *vt = psa->vt;
    return S_OK;
}

HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT dim, LONG* bound) {
    if (!psa || !bound) return E_INVALIDARG;
    if (dim != 1) return DISP_E_BADINDEX;
    *bound = psa->rgsabound[0].lLbound;
    return S_OK;
}

HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT dim, LONG* bound) {
    if (!psa || !bound) return E_INVALIDARG;
    if (dim != 1) return DISP_E_BADINDEX;
    *bound = static_cast<LONG>(std::int64_t{psa->rgsabound[0].lLbound} +
                               psa->rgsabound[0].cElements - 1);
    return S_OK;
}

HRESULT SafeArrayLock(SAFEARRAY* psa) {
    if (!psa) return E_INVALIDARG;
    ++psa->cLocks;
    return S_OK;
}

HRESULT SafeArrayUnlock(SAFEARRAY* psa) {
    if (!psa) return E_INVALIDARG;
    // Unlocking more often than locking reports E_UNEXPECTED instead of wrapping the counter below
    // zero.
    if (psa->cLocks == 0) return E_UNEXPECTED;
    --psa->cLocks;
    return S_OK;
}

HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** data) {
    if (!psa || !data) return E_INVALIDARG;
    // Counts as a lock, so the array cannot be destroyed or redimensioned until
    // SafeArrayUnaccessData.
    ++psa->cLocks;
    *data = psa->pvData;
    return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* psa) {
    return SafeArrayUnlock(psa);
}

HRESULT SafeArrayGetElement(SAFEARRAY* psa, const LONG* index, void* out) {
    if (!psa || !index || !out) return E_INVALIDARG;
    ULONG i;
    if (!IndexOf(psa, index, &i)) return DISP_E_BADINDEX;
    // out receives an independent copy: a new BSTR, an AddRef'd interface or a deep-copied
    // VARIANT, which the caller must free.
    return CopyElement(psa->vt, ElementAt(psa, i), static_cast<char*>(out), psa->cbElements);
}

HRESULT SafeArrayPutElement(SAFEARRAY* psa, const LONG* index, void* value) {
    if (!psa || !index) return E_INVALIDARG;
    ULONG i;
    if (!IndexOf(psa, index, &i)) return DISP_E_BADINDEX;
    char* slot = ElementAt(psa, i);
    char tmp[sizeof(VARIANT)];
    HRESULT hr;
    // For these types, value is the BSTR or interface pointer itself, so the bytes of the
    // parameter are copied. For all other types, value points at the element.
    if (psa->vt == VT_BSTR || psa->vt == VT_UNKNOWN || psa->vt == VT_DISPATCH) {
        // The value is the pointer itself.
        hr = CopyElement(psa->vt, reinterpret_cast<const char*>(&value), tmp, psa->cbElements);
    } else {
        if (!value) return E_INVALIDARG;
        hr = CopyElement(psa->vt, static_cast<const char*>(value), tmp, psa->cbElements);
    }
    // The new value is built in tmp before the old one is freed. A failed copy therefore leaves
    // the slot unchanged, and storing the pointer the slot already holds takes its new reference
    // before the old one is released.
    if (FAILED(hr)) return hr;
    FreeElement(psa->vt, slot);
    std::memcpy(slot, tmp, psa->cbElements);
    return S_OK;
}

HRESULT SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** out) {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    // A null source is not an error: *out stays null and S_OK is returned.
    if (!psa) return S_OK;
    SAFEARRAY* c =
        SafeArrayCreateVector(psa->vt, psa->rgsabound[0].lLbound, psa->rgsabound[0].cElements);
    if (!c) return E_OUTOFMEMORY;
    if (!OwnsReferences(psa->vt)) {
        if (psa->rgsabound[0].cElements > 0)
            std::memcpy(c->pvData, psa->pvData,
                        std::size_t{psa->rgsabound[0].cElements} * psa->cbElements);
        *out = c;
        return S_OK;
    }
    for (ULONG i = 0; i < psa->rgsabound[0].cElements; ++i) {
        HRESULT hr = CopyElement(psa->vt, ElementAt(psa, i), ElementAt(c, i), psa->cbElements);
        // The partial copy is destroyed; slots not yet reached are still as calloc left them.
        if (FAILED(hr)) {
            SafeArrayDestroy(c);
            return hr;
        }
    }
    *out = c;
    return S_OK;
}

HRESULT SafeArrayRedim(SAFEARRAY* psa, const SAFEARRAYBOUND* bound) {
    if (!psa || !bound) return E_INVALIDARG;
    if (psa->cLocks > 0) return DISP_E_ARRAYISLOCKED;
    ULONG old_n = psa->rgsabound[0].cElements, new_n = bound->cElements;
    if (new_n > std::numeric_limits<ULONG>::max() / psa->cbElements) return E_OUTOFMEMORY;
    // When the count is unchanged, only the lower bound moves and the data block stays as it is.
    if (new_n == old_n) {
        psa->rgsabound[0].lLbound = bound->lLbound;
        return S_OK;
    }
    void* data = nullptr;
    if (new_n > 0) {
        data = std::calloc(new_n, psa->cbElements);
        if (!data) return E_OUTOFMEMORY;
    }
    ULONG keep = new_n < old_n ? new_n : old_n;
    // Kept elements are moved bytewise, so their strings and references pass to the new block
    // without being copied or released.
    if (keep > 0) std::memcpy(data, psa->pvData, std::size_t{keep} * psa->cbElements);
    // Only the dropped tail still owns anything to free. When growing, keep equals old_n and the
    // added slots stay zeroed.
    if (OwnsReferences(psa->vt))
        for (ULONG i = keep; i < old_n; ++i) FreeElement(psa->vt, ElementAt(psa, i));
    std::free(psa->pvData);
    psa->pvData = data;
    psa->rgsabound[0] = {new_n, bound->lLbound};
    return S_OK;
}

}  // namespace pgh
