#pragma once
// TPghResMgrActions: carries out the user's commands on a selection of resources, only through
// the resource interfaces, so every change reaches the data service and the change listener
// through them. Holds one library (replaceable with SetLibrary). The tree and list views each
// hold one; used on the user-interface thread.

#include "platform/com/com_object.h"
#include "runtime/model/res_mgr_actions_interface.h"

namespace pgh {

class TPghResMgrActions : public ComObject<IPghResMgrActions> {
  public:
    explicit TPghResMgrActions(IPghLibrary* Library) : library_(Library) {}

    TPghResPtr AddNewCategory(IPghBaseResource* Parent, std::u16string_view Name) override;
    TPghResPtr AddNewArticle(IPghBaseResource* Parent, std::u16string_view Name,
                             std::u16string_view Content) override;
    void CutToClipboard(const TPghResArray& Items) override;
    void CopyToClipboard(const TPghResArray& Items) override;
    void PasteFromClipboard(IPghBaseResource* Target) override;
    std::int32_t Delete(const TPghResArray& Items, bool ToRecycleBin) override;
    std::int32_t MoveTo(const TPghResArray& Items, IPghBaseResource* Target) override;
    bool Rename(IPghBaseResource* Res, std::u16string_view Name) override;
    bool AddPass(IPghBaseResource* Res, std::u16string_view Password) override;
    bool RemovePass(IPghBaseResource* Res, std::u16string_view Password) override;
    std::int32_t ChangeIcon(const TPghResArray& Items, std::int32_t IconID) override;
    std::int32_t Mark(const TPghResArray& Items, TColor Color) override;
    bool GetCanPaste() override;
    void SetLibrary(IPghLibrary* Library) override { library_ = Library; }
    ComPtr<IPghLibrary> GetLibrary() override { return library_; }

  private:
    void PutOnClipboard(const TPghResArray& Items, bool Cut);

    ComPtr<IPghLibrary> library_;
};

}  // namespace pgh
