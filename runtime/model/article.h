/*
 * Declares the article model object. It serves the resource interfaces from a cached info_ record
 * and exposes attachments as its only sub-resources. Attachment lookups by index, name or ID all
 * go through EnsureLoaded, so the list is built on first use. Articles hold no movable children,
 * so MoveResOut and MoveResIn always refuse.
 */
#pragma once
// TPghArticle: one article row. Holds its attachments in a list loaded on first need.

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/model/child_list.h"
#include "runtime/model/tree_resource.h"

namespace pgh {

class TPghArticle final : public TTreeResource<IPghArticle, TPghArticleInfo> {
  public:
    TPghArticle(TPghLibrary* Library, std::int32_t ID);

    // IPghRootResource
    std::int32_t GetResType() override { return kResTypeArticle; }
    std::int32_t GetIconID() override { return info_->IconID; }
    void SetIconID(std::int32_t IconID) override;
    TColor GetColor() override { return info_->Color; }
    void SetColor(TColor Color) override;
    std::u16string GetResUrl() override;
    std::u16string GetVisitUrl() override;
    // IPghBaseResource
    void SetContent(const VARIANT& Content) override;
    Variant GetContent() override;  // the HTML text
    TPghResPtr GetParent() override;
    void SetParent(IPghBaseResource* NewParent) override;
    // Reload rebuilds only the attachment list; the cached record in info_ is not read again.
    void Reload() override { LoadSubRes(); }
    bool MoveResOut(IPghBaseResource*) override { return false; }
    bool MoveResIn(IPghBaseResource*) override { return false; }
    std::int32_t GetResCount(std::int32_t ResType) override;
    TPghResPtr GetSubResourceByIndex(std::int32_t ResType, std::int32_t Index) override;
    TPghResPtr GetSubResourceByName(std::int32_t ResType, std::u16string_view Name) override;
    TPghResPtr GetSubResourceByID(std::int32_t ResType, std::int32_t ID) override;
    std::int32_t GetSize() override;
    std::int32_t GetOldParentID() override;
    void LoadSubRes() override;
    // IPghArticle
    void GetArtInfo(TPghArticleInfo* Info) override;
    TPghResPtr AddAttachment(const TPghAttachmentInfo& Info, const VARIANT& Content) override;
    bool DeleteAttachment(IPghAttachment* Attachment) override;
    std::int32_t GetAttachmentCount() override;
    std::u16string GetOriginalUrl() override { return WideOf(info_->OriginalUrl); }
    void SetOriginalUrl(std::u16string_view Url) override;
    bool CheckNewAddedRes(std::int32_t ResType, std::int32_t ID) override;

    // The category ID the cached record names as parent.
    std::int32_t ParentID() const { return info_->ParentID; }
    // This changes only the cached parent. No service call is made and no library notice is sent,
    // so GetParent and the stored row can differ until the service is told.
    void SetCachedParentID(std::int32_t ID) { info_->ParentID = ID; }

  private:
    ~TPghArticle() override;
    void ReadRecord() override;
    // Every attachment accessor calls this first, so LoadSubRes runs at most once unless Reload or
    // a failed load resets loaded_.
    void EnsureLoaded() {
        if (!loaded_) LoadSubRes();
    }

    // This list holds one entry per attachment row, keyed by ID. Lookups by name and by ID search
    // it.
    TChildList attachments_;
    bool loaded_ = false;
};

}  // namespace pgh
