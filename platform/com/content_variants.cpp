/*
 * Builds the byte and ID-list variants by creating zero-based vectors and writing their pvData
 * directly, and reads them back by walking pvData over the first dimension's element count. The
 * building side throws ComError when allocation fails. The reading side returns nullopt for a
 * value of the wrong shape.
 */
#include "platform/com/content_variants.h"

#include <cstring>

#include "platform/com/error_info.h"

namespace pgh {

Variant BytesToVariant(std::string_view bytes) {
    // The cap keeps the element count within the ULONG that SafeArrayCreateVector takes.
    if (bytes.size() > 0xFFFFFFF0u) throw ComError(E_OUTOFMEMORY, "Content too large");
    SAFEARRAY* psa = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size()));
    if (!psa) throw ComError(E_OUTOFMEMORY, "Out of memory");
    // Empty content still produces an array, with nothing copied into it.
    if (!bytes.empty()) std::memcpy(psa->pvData, bytes.data(), bytes.size());
    // The returned Variant takes ownership of psa.
    return Variant::AdoptArray(psa);
}

std::optional<std::string> VariantToBytes(const VARIANT& value) {
    const VARIANT* v = &value;
    // One level of VT_VARIANT | VT_BYREF is followed, so an array passed by reference inside a
    // variant is still read.
    if (v->vt == (VT_VARIANT | VT_BYREF) && v->pvarVal) v = v->pvarVal;
    SAFEARRAY* psa = nullptr;
    if ((v->vt & VT_ARRAY) && !(v->vt & VT_BYREF))
        psa = v->parray;
    else if ((v->vt & VT_ARRAY) && (v->vt & VT_BYREF) && v->pparray)
        psa = *v->pparray;
    else
        return std::nullopt;
    // A null array reads as empty content, not as nullopt.
    if (!psa) return std::string();
    VARTYPE et = psa->vt;
    // These element types hold pointers or strings, so their raw bytes are refused.
    if (et == VT_BSTR || et == VT_VARIANT || et == VT_UNKNOWN || et == VT_DISPATCH)
        return std::nullopt;
    // Size = first dimension's element count × element size; 10 VT_I4 elements give 40 bytes. Any
    // further dimensions are ignored.
    std::size_t n = std::size_t{psa->rgsabound[0].cElements} * psa->cbElements;
    return std::string(static_cast<const char*>(psa->pvData), n);
}

Variant IdListToVariant(const std::vector<std::int32_t>& ids) {
    if (ids.empty()) return Variant();
    SAFEARRAY* rows = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(ids.size()));
    if (!rows) throw ComError(E_OUTOFMEMORY, "Out of memory");
    // The outer array is handed to list before any row is built, so it is owned by list if a later
    // allocation throws.
    Variant list = Variant::AdoptArray(rows);
    auto* slots = static_cast<VARIANT*>(rows->pvData);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        SAFEARRAY* row = SafeArrayCreateVector(VT_VARIANT, 0, 1);
        if (!row) throw ComError(E_OUTOFMEMORY, "Out of memory");
        auto* cell = static_cast<VARIANT*>(row->pvData);
        cell->vt = VT_I4;
        cell->lVal = ids[i];
        slots[i].vt = VT_ARRAY | VT_VARIANT;
        // Each row goes into its slot as soon as it exists and belongs to the outer array from
        // then on.
        slots[i].parray = row;
    }
    return list;
}

std::optional<std::vector<std::int32_t>> VariantToIdList(const VARIANT& value) {
    std::vector<std::int32_t> ids;
    if (value.vt == VT_EMPTY) return ids;
    if (value.vt != (VT_ARRAY | VT_VARIANT) || !value.parray) return std::nullopt;
    SAFEARRAY* rows = value.parray;
    const auto* slots = static_cast<const VARIANT*>(rows->pvData);
    // Only the first dimension's count is walked, starting at pvData; the lower bound is not
    // consulted.
    for (ULONG i = 0; i < rows->rgsabound[0].cElements; ++i) {
        const VARIANT& row = slots[i];
        // A row must be a non-null variant array with at least one element; elements after the
        // first are ignored.
        if (row.vt != (VT_ARRAY | VT_VARIANT) || !row.parray ||
            row.parray->rgsabound[0].cElements < 1)
            return std::nullopt;
        Variant id;
        // Element 0 is converted to VT_I4, so other numeric or convertible types are accepted; one
        // failed row rejects the whole list.
        if (FAILED(
                VariantChangeType(&id, static_cast<const VARIANT*>(row.parray->pvData), 0, VT_I4)))
            return std::nullopt;
        ids.push_back(id.lVal);
    }
    return ids;
}

}  // namespace pgh
