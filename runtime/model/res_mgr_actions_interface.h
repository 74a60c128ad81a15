#pragma once
// IPghResMgrActions: the user's commands on a selection of resources (create, rename, protect,
// mark, change the icon, move, delete, cut, copy and paste). The tree and list views each hold
// one. Slot order is binding.

#include <cstdint>
#include <string_view>

#include "runtime/model/resource_records.h"

namespace pgh {

struct IPghResMgrActions : IUnknown {
    static constexpr IID kIid = MakeGuid("{7C2B4E10-5D8A-4F3B-9E61-0A4D2C8B7F21}");
    using ComBase = IUnknown;

    virtual TPghResPtr AddNewCategory(IPghBaseResource* Parent, std::u16string_view Name) = 0;
    virtual TPghResPtr AddNewArticle(IPghBaseResource* Parent, std::u16string_view Name,
                                     std::u16string_view Content) = 0;
    virtual void CutToClipboard(const TPghResArray& Items) = 0;
    virtual void CopyToClipboard(const TPghResArray& Items) = 0;
    virtual void PasteFromClipboard(IPghBaseResource* Target) = 0;
    virtual std::int32_t Delete(const TPghResArray& Items, bool ToRecycleBin) = 0;
    virtual std::int32_t MoveTo(const TPghResArray& Items, IPghBaseResource* Target) = 0;
    virtual bool Rename(IPghBaseResource* Res, std::u16string_view Name) = 0;
    virtual bool AddPass(IPghBaseResource* Res, std::u16string_view Password) = 0;
    virtual bool RemovePass(IPghBaseResource* Res, std::u16string_view Password) = 0;
    virtual std::int32_t ChangeIcon(const TPghResArray& Items, std::int32_t IconID) = 0;
    virtual std::int32_t Mark(const TPghResArray& Items, TColor Color) = 0;
    virtual bool GetCanPaste() = 0;
    virtual void SetLibrary(IPghLibrary* Library) = 0;
    virtual ComPtr<IPghLibrary> GetLibrary() = 0;
};

}  // namespace pgh
