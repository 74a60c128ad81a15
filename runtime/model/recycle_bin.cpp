#include "runtime/model/recycle_bin.h"

#include <vector>

#include "runtime/model/resource_url.h"

namespace pgh {

TPghRecyclebin::TPghRecyclebin(TPghLibrary* Library) : TCategoryImpl(Library, kRecycleBinID) {}

std::u16string TPghRecyclebin::GetName() {
    return u"回收站";
}

std::u16string TPghRecyclebin::GetVisitUrl() {
    return LibraryVisitUrl(Lib()->GetDataFileName()) + u"RecycleBin/";
}

std::u16string TPghRecyclebin::GetResUrl() {
    // The name stored in the bin's row, not the fixed display name.
    return Lib()->GetRootCategory()->GetResUrl() + WideOf(info_->Name) + u"/";
}

TPghResPtr TPghRecyclebin::GetParent() {
    return TPghResPtr(Lib()->GetRootCategory());
}

void TPghRecyclebin::EmptyRecycleBin() {
    ComCheck(Service()->EmptyRecycleBin());
    Lib()->SubResCleared(this);
    categories_.Clear();
    articles_.Clear();
    loaded_ = true;
}

void TPghRecyclebin::ReturnToFormerParent(IPghBaseResource* Child) {
    TPghResPtr parent = Lib()->GetResByID(kResTypeCategory, Child->GetOldParentID());
    if (parent) Child->SetParent(parent.Get());
}

void TPghRecyclebin::RestoreAll() {
    EnsureLoaded();  // the children as they were in the bin, to move them back in memory
    VARIANT_BOOL ok = VARIANT_FALSE;
    ComCheck(Service()->RestoreAllRecycleBin(&ok));
    for (TChildList* list : {&categories_, &articles_}) {
        // Moving a child out shortens the list; hold the children while they move.
        std::vector<TPghResPtr> children;
        for (std::size_t i = list->Size(); i-- > 0;) children.emplace_back((*list)[i].Res);
        for (const TPghResPtr& child : children) ReturnToFormerParent(child.Get());
    }
}

bool TPghRecyclebin::ReCallRes(IPghBaseResource* Res) {
    if (!Res) return false;
    VARIANT_BOOL ok = VARIANT_FALSE;
    ComCheck(Service()->ReCallResource(Res->GetResType(), Res->GetID(), &ok));
    TPghResPtr keep(Res);
    ReturnToFormerParent(Res);
    return IsTrue(ok);
}

}  // namespace pgh
