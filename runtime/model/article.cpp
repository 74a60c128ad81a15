/*
 * Models one article row: the constructor reads the row's record from the service into info_, and
 * each setter calls the service first, then updates that cached record and tells the library
 * through ResUpdated. The article's attachments are kept in attachments_, which LoadSubRes fills
 * the first time a method needs them, through EnsureLoaded. A move runs in a fixed order: the old
 * parent's MoveResOut, the target's MoveResIn, the service move, the cached ParentID update, and
 * finally the library's ResMoved.
 */
#include "runtime/model/article.h"

#include "platform/com/content_variants.h"
#include "platform/text/code_page.h"
#include "runtime/model/attachment.h"
#include "runtime/model/info_copy.h"
#include "runtime/model/resource_url.h"

namespace pgh {

TPghArticle::TPghArticle(TPghLibrary* Library, std::int32_t ID) : TTreeResource(Library, ID) {
    WriteLog("create IPghArticle ID=" + std::to_string(ID));
    // The record is read once here. Getters such as GetIconID, GetColor and GetParent then answer
    // from info_ without asking the service again.
    ReadRecord();
}

TPghArticle::~TPghArticle() {
    WriteLog("destroy IPghArticle ID=" + std::to_string(id_));
}

void TPghArticle::ReadRecord() {
    ComCheck(Service()->GetArticleInfo(id_, info_.Out()));
}

void TPghArticle::SetIconID(std::int32_t IconID) {
    VARIANT_BOOL ok = VARIANT_FALSE;
    ComCheck(Service()->ChangeResourceIcon(kResTypeArticle, id_, IconID, &ok));
    // This keeps info_ in step with the stored row, because GetIconID reads only the cache.
    info_->IconID = IconID;
    Lib()->ResUpdated(this);
}

void TPghArticle::SetColor(TColor Color) {
    VARIANT_BOOL ok = VARIANT_FALSE;
    ComCheck(Service()->ChangeResourceColor(kResTypeArticle, id_, Color, &ok));
    info_->Color = Color;
    Lib()->ResUpdated(this);
}

std::u16string TPghArticle::GetResUrl() {
    TPghResPtr parent = GetParent();
    // The URL is built from the parent chain. If the parent category resolves to URL L + "A/" and
    // this article is named "X", the result is L + "A/X/". With no parent, it is just "X/".
    return (parent ? parent->GetResUrl() : std::u16string()) + GetName() + u"/";
}

std::u16string TPghArticle::GetVisitUrl() {
    // Unlike GetResUrl, this address uses the row ID, not the name. For ID 12 it gives the library
    // URL followed by "Article=12/".
    return LibraryVisitUrl(Lib()->GetDataFileName()) + u"Article=" + DecimalText(id_) + u"/";
}

void TPghArticle::SetContent(const VARIANT& Content) {
    // The incoming VARIANT is taken as text whatever its type, and it is sent to the service as a
    // wide string.
    Variant text(Content);
    VARIANT_BOOL ok = VARIANT_FALSE;
    ComCheck(Service()->ChangeArticleContent(id_, BstrOf(text.ToWide()).Get(), &ok));
    Lib()->ResUpdated(this);
}

Variant TPghArticle::GetContent() {
    Bstr content;
    ComCheck(Service()->GetArticleContent(id_, content.Out()));
    return Variant(content.View());
}

TPghResPtr TPghArticle::GetParent() {
    // A parent ID equal to kRecycleBinID is mapped to the library's recycle bin object; any other
    // ID is looked up as a category.
    if (info_->ParentID == kRecycleBinID) return TPghResPtr(Lib()->GetRecycleBin());
    return Lib()->GetResByID(kResTypeCategory, info_->ParentID);
}

void TPghArticle::SetParent(IPghBaseResource* Target) {
    if (!Target) return;
    const std::int32_t type = Target->GetResType();
    // Only a category or the recycle bin can hold an article. Any other target is ignored without
    // an error.
    if (type != kResTypeCategory && type != kResTypeRecycleBin) return;
    TPghResPtr old_parent = GetParent();
    // Moving out of and back into the same category would only lose the list entry.
    if (old_parent.Get() == Target) return;
    // MoveResIn on a category compares the child's GetParent with itself. That check sees the old
    // parent only because ParentID is changed later, after the service move.
    if (old_parent) old_parent->MoveResOut(this);
    Target->MoveResIn(this);
    const std::int32_t target_id = Target->GetID();
    VARIANT_BOOL ok = VARIANT_FALSE;
    ComCheck(Service()->MoveResource2Category(kResTypeArticle, id_, target_id, &ok));
    info_->ParentID = target_id;
    Lib()->ResMoved(this, old_parent.Get(), Target);
}

std::int32_t TPghArticle::GetResCount(std::int32_t ResType) {
    return ResType == kResTypeAttachment ? GetAttachmentCount() : 0;
}

TPghResPtr TPghArticle::GetSubResourceByIndex(std::int32_t ResType, std::int32_t Index) {
    if (ResType != kResTypeAttachment) return nullptr;
    EnsureLoaded();
    // A negative index or one past the end gives null instead of reaching into the list.
    if (Index < 0 || static_cast<std::size_t>(Index) >= attachments_.Size()) return nullptr;
    return TPghResPtr(attachments_[Index].Res);
}

TPghResPtr TPghArticle::GetSubResourceByName(std::int32_t ResType, std::u16string_view Name) {
    if (ResType != kResTypeAttachment) return nullptr;
    EnsureLoaded();
    return TPghResPtr(attachments_.FindByName(Name));
}

TPghResPtr TPghArticle::GetSubResourceByID(std::int32_t ResType, std::int32_t ID) {
    if (ResType != kResTypeAttachment) return nullptr;
    EnsureLoaded();
    return TPghResPtr(attachments_.FindByID(ID));
}

std::int32_t TPghArticle::GetSize() {
    // The size is the byte length of the content in the system code page, not its UTF-16 length. A
    // character that the code page stores in two bytes counts as two.
    return static_cast<std::int32_t>(Utf16ToSystem(GetContent().ToWide()).size());
}

std::int32_t TPghArticle::GetOldParentID() {
    std::int32_t old = 0;
    ComCheck(Service()->GetResOldParent(kResTypeArticle, id_, &old));
    return old;
}

void TPghArticle::LoadSubRes() {
    attachments_.Clear();
    // loaded_ stays false until every attachment is appended. A load that stops partway is
    // therefore redone by the next EnsureLoaded.
    loaded_ = false;
    Variant ids;
    ComCheck(Service()->GetArticleResources(id_, kResTypeAttachment, ids.Out()));
    // If the service's answer is not an ID list, it counts as no attachments.
    for (std::int32_t id : VariantToIdList(ids).value_or(std::vector<std::int32_t>{}))
        attachments_.Append(id, new TPghAttachment(Lib(), id));
    loaded_ = true;
}

void TPghArticle::GetArtInfo(TPghArticleInfo* Info) {
    CopyInfo(*info_, Info);
}

TPghResPtr TPghArticle::AddAttachment(const TPghAttachmentInfo& Info, const VARIANT& Content) {
    // The list is loaded first so that the object appended below stays in it. A first load made
    // later would clear the list and build new objects for every row.
    EnsureLoaded();
    std::int32_t id = 0;
    ComCheck(Service()->AddNewAttachment(Info, Content, &id));
    // The service answers 0 when it added nothing (the article already has an attachment of
    // that name): there is no row to stand for.
    if (id <= 0) return nullptr;
    TPghResPtr child(new TPghAttachment(Lib(), id));
    attachments_.Append(id, child.Get());
    Lib()->ResAdded(child.Get());
    return child;
}

bool TPghArticle::DeleteAttachment(IPghAttachment* Attachment) {
    EnsureLoaded();
    if (!Attachment || !attachments_.Contains(Attachment)) return false;
    // This holds a reference so that Remove cannot free the attachment while ResDeleted and Remove
    // still use it.
    TPghResPtr keep(Attachment);
    VARIANT_BOOL ok = VARIANT_FALSE;
    ComCheck(Service()->DeleteResource(kResTypeAttachment, Attachment->GetID(), &ok));
    Lib()->ResDeleted(Attachment);
    attachments_.Remove(Attachment);
    return true;
}

std::int32_t TPghArticle::GetAttachmentCount() {
    EnsureLoaded();
    return static_cast<std::int32_t>(attachments_.Size());
}

void TPghArticle::SetOriginalUrl(std::u16string_view Url) {
    VARIANT_BOOL ok = VARIANT_FALSE;
    ComCheck(Service()->ChangeArticleOriginalUrl(id_, BstrOf(Url).Get(), &ok));
    info_->OriginalUrl = ReplacedText(info_->OriginalUrl, Url);
    Lib()->ResUpdated(this);
}

bool TPghArticle::CheckNewAddedRes(std::int32_t ResType, std::int32_t ID) {
    if (ResType != kResTypeAttachment) return false;
    EnsureLoaded();
    if (attachments_.FindByID(ID)) return false;  // a list loaded just now holds it already
    Variant ids;
    // The service is asked again so that an attachment is added only if the service now lists ID
    // for this article.
    ComCheck(Service()->GetArticleResources(id_, kResTypeAttachment, ids.Out()));
    for (std::int32_t id : VariantToIdList(ids).value_or(std::vector<std::int32_t>{})) {
        if (id != ID) continue;
        TPghResPtr child(new TPghAttachment(Lib(), ID));
        attachments_.Append(ID, child.Get());
        Lib()->ResAdded(child.Get());
        break;
    }
    // The result is false whether or not an attachment was appended; an addition is reported only
    // through the library's ResAdded.
    return false;
}

}  // namespace pgh
