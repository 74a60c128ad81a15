#pragma once
// TPghRecyclebin: the library's recycle bin, the category with ID 1. Its name is always
// "回收站"; its parent is the root category. Moving a resource in sets the resource's recycle flag
// (0x40); moving it out to another category clears it.

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/model/category.h"

namespace pgh {

class TPghRecyclebin final : public TCategoryImpl<IPghRecycleBin> {
  public:
    explicit TPghRecyclebin(TPghLibrary* Library);

    std::int32_t GetResType() override { return kResTypeRecycleBin; }
    std::u16string GetName() override;
    void SetName(std::u16string_view) override {}
    std::u16string GetVisitUrl() override;
    std::u16string GetResUrl() override;
    TPghResPtr GetParent() override;
    void SetParent(IPghBaseResource*) override {}  // the bin stays at the top level
    // IPghRecycleBin
    void EmptyRecycleBin() override;
    void RestoreAll() override;
    TPghResPtr GetParent2() override { return GetParent(); }
    std::u16string GetVisitUrl2() override { return GetVisitUrl(); }
    bool ReCallRes(IPghBaseResource* Res) override;

  private:
    // Moves a restored child back to its former parent, when that still exists.
    void ReturnToFormerParent(IPghBaseResource* Child);
};

}  // namespace pgh
