#pragma once
// TPghCategory: one category row of a library (ID 0 is the library's top level, whose record is
// the library's). It holds its subcategories and articles in two lists loaded on first need and
// kept in step by the object model's own operations afterwards; changes made by other programs
// appear after Reload or CheckNewAddedRes. TPghRecyclebin (recycle_bin.h) is the category with
// ID 1.
//
// TCategoryImpl<I> is the shared implementation for the interface chains IPghCategory and
// IPghRecycleBin (instantiated for those two only).

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/model/child_list.h"
#include "runtime/model/tree_resource.h"

namespace pgh {

template <class I>
class TCategoryImpl : public TTreeResource<I, TPghCategoryInfo> {
  public:
    // IPghRootResource
    std::int32_t GetResType() override { return kResTypeCategory; }
    std::int32_t GetIconID() override { return this->info_->IconID; }
    void SetIconID(std::int32_t IconID) override;
    TColor GetColor() override { return this->info_->Color; }
    void SetColor(TColor Color) override;
    std::u16string GetResUrl() override;
    std::u16string GetVisitUrl() override;
    // IPghBaseResource
    void SetContent(const VARIANT&) override {}
    Variant GetContent() override;  // the generated category page, as text
    TPghResPtr GetParent() override;
    void SetParent(IPghBaseResource* NewParent) override;
    void Reload() override { LoadSubRes(); }
    bool MoveResOut(IPghBaseResource* Child) override;
    bool MoveResIn(IPghBaseResource* Child) override;
    std::int32_t GetResCount(std::int32_t ResType) override;
    TPghResPtr GetSubResourceByIndex(std::int32_t ResType, std::int32_t Index) override;
    TPghResPtr GetSubResourceByName(std::int32_t ResType, std::u16string_view Name) override;
    TPghResPtr GetSubResourceByID(std::int32_t ResType, std::int32_t ID) override;
    std::int32_t GetSize() override { return 0; }
    std::int32_t GetOldParentID() override;
    void LoadSubRes() override;
    // IPghCategory
    void SetSortType(std::int32_t SortType) override;
    std::int32_t GetSortType() override;
    void GetCatInfo(TPghCategoryInfo* Info) override;
    TPghResPtr AddNewCategory(const TPghCategoryInfo& Info) override;
    TPghResPtr AddNewArticle(const TPghArticleInfo& Info, std::u16string_view Content) override;
    bool DeleteRes(IPghBaseResource* Child, bool ToRecycleBin) override;
    bool CheckNewAddedRes(std::int32_t ResType, std::int32_t ID) override;
    std::u16string GetTemplate() override;
    void SetTemplate(std::u16string_view Template) override;
    ComPtr<IPghLibrary> GetPghLibrary2() override { return this->GetPghLibrary(); }

  protected:
    TCategoryImpl(TPghLibrary* Library, std::int32_t ID);
    ~TCategoryImpl() override;
    void ReadRecord() override;
    void EnsureLoaded() {
        if (!loaded_) LoadSubRes();
    }
    TChildList& ListOf(std::int32_t ResType) {
        return ResType == kResTypeArticle ? articles_ : categories_;
    }
    // Makes the object for a listed child row and appends it to its list.
    IPghBaseResource* AppendNewChild(std::int32_t ResType, std::int32_t ID);

    TChildList categories_;
    TChildList articles_;
    bool loaded_ = false;
};

class TPghCategory final : public TCategoryImpl<IPghCategory> {
  public:
    TPghCategory(TPghLibrary* Library, std::int32_t ID) : TCategoryImpl(Library, ID) {}
};

extern template class TCategoryImpl<IPghCategory>;
extern template class TCategoryImpl<IPghRecycleBin>;

}  // namespace pgh
