#pragma once
// TPghAttachment: one attachment row of an article. No children.

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/model/tree_resource.h"

namespace pgh {

// Whether content looks like text: not empty, and none of its first 101 bytes is below 8 or
// between 14 and 30.
bool IsTextContent(std::string_view Content);

class TPghAttachment final : public TTreeResource<IPghAttachment, TPghAttachmentInfo> {
  public:
    TPghAttachment(TPghLibrary* Library, std::int32_t ID);

    // IPghRootResource
    std::int32_t GetResType() override { return kResTypeAttachment; }
    // Refuses (ComError) the name of another attachment of the same article: the service adds
    // no second file of one name to an article, and the article's page finds its files by name.
    void SetName(std::u16string_view Name) override;
    std::int32_t GetIconID() override { return 0; }
    void SetIconID(std::int32_t) override { Lib()->ResUpdated(this); }
    TColor GetColor() override { return 0; }
    void SetColor(TColor) override { Lib()->ResUpdated(this); }
    std::u16string GetResUrl() override;
    std::u16string GetVisitUrl() override;
    // IPghBaseResource
    void SetContent(const VARIANT&) override {}
    Variant GetContent() override;  // a byte array
    TPghResPtr GetParent() override;
    void SetParent(IPghBaseResource*) override {}
    void Reload() override {}
    bool MoveResOut(IPghBaseResource*) override { return false; }
    bool MoveResIn(IPghBaseResource*) override { return false; }
    std::int32_t GetResCount(std::int32_t) override { return 0; }
    TPghResPtr GetSubResourceByIndex(std::int32_t, std::int32_t) override { return nullptr; }
    TPghResPtr GetSubResourceByName(std::int32_t, std::u16string_view) override { return nullptr; }
    TPghResPtr GetSubResourceByID(std::int32_t, std::int32_t) override { return nullptr; }
    std::int32_t GetSize() override;
    std::int32_t GetOldParentID() override { return 0; }
    void LoadSubRes() override {}
    // IPghAttachment
    void GetAttaInfo(TPghAttachmentInfo* Info) override;
    bool GetIsTextFile() override;

  private:
    ~TPghAttachment() override;
    void ReadRecord() override;
};

}  // namespace pgh
