/*
 * Implements the category node shared by ordinary categories and the recycle bin, through the two
 * explicit instantiations at the end. Each node lazily loads two child lists, categories_ and
 * articles_, from the service and builds child objects for them. Changes go to the service first,
 * then to the cached info_ and the lists, then to the library as notices. Moves use the same fixed
 * order as articles, with a check against cycles. A category's page content is generated from its
 * cached fields and both child lists.
 */
#include "runtime/model/category.h"

#include "platform/com/content_variants.h"
#include "runtime/model/article.h"
#include "runtime/model/category_page.h"
#include "runtime/model/info_copy.h"
#include "runtime/model/recycle_bin.h"
#include "runtime/model/resource_url.h"

namespace pgh {

namespace {

// Reported through FoundSomeErrors when a category is moved onto itself.
constexpr std::u16string_view kSameCategoryError = u"无法移动类别: 源类别和目标类别相同!";
// Reported through FoundSomeErrors when a category is moved under one of its own descendants.
constexpr std::u16string_view kTargetBelowSourceError = u"无法移动类别: 目标类别是源类别的子类别!";

// A Variant that is not an ID list gives an empty vector, so loaders simply create no children.
std::vector<std::int32_t> IdList(const Variant& ids) {
    std::optional<std::vector<std::int32_t>> list = VariantToIdList(ids);
    return list ? std::move(*list) : std::vector<std::int32_t>{};
}

// The recycle bin's own row is listed by the service among the top-level categories; the
// library shows it as its recycle bin, never as an ordinary category.
bool IsRecycleBinRow(std::int32_t ResType, std::int32_t ID) {
    // Only a category-type ID equal to kRecycleBinID matches; an article with that ID is not
    // excluded.
    return ResType == kResTypeCategory && ID == kRecycleBinID;
}

}  // namespace

template <class I>
TCategoryImpl<I>::TCategoryImpl(TPghLibrary* Library, std::int32_t ID)
    : TTreeResource<I, TPghCategoryInfo>(Library, ID) {
    WriteLog("create IPghcategory ID=" + std::to_string(ID));
    // The record is read here, so GetParent, GetSortType and GetContent can rely on info_ from
    // construction on.
    ReadRecord();
}

template <class I>
TCategoryImpl<I>::~TCategoryImpl() {
    WriteLog("Destroy IPghcategory ID=" + std::to_string(this->id_));
}

template <class I>
void TCategoryImpl<I>::ReadRecord() {
    ComCheck(this->Service()->GetCategoryInfo(this->id_, this->info_.Out()));
}

template <class I>
void TCategoryImpl<I>::SetIconID(std::int32_t IconID) {
    VARIANT_BOOL ok = VARIANT_FALSE;
    ComCheck(this->Service()->ChangeResourceIcon(kResTypeCategory, this->id_, IconID, &ok));
    this->info_->IconID = IconID;
    this->Lib()->ResUpdated(this);
}

template <class I>
void TCategoryImpl<I>::SetColor(TColor Color) {
    VARIANT_BOOL ok = VARIANT_FALSE;
    ComCheck(this->Service()->ChangeResourceColor(kResTypeCategory, this->id_, Color, &ok));
    this->info_->Color = Color;
    this->Lib()->ResUpdated(this);
}

template <class I>
std::u16string TCategoryImpl<I>::GetResUrl() {
    // The root category's URL is the library URL itself. A category named "A" whose parent
    // resolves to the root gets that URL plus "A/".
    if (this->id_ == kRootCategoryID) return LibraryVisitUrl(this->Lib()->GetDataFileName());
    TPghResPtr parent = GetParent();
    return (parent ? parent->GetResUrl() : std::u16string()) + this->GetName() + u"/";
}

template <class I>
std::u16string TCategoryImpl<I>::GetVisitUrl() {
    std::u16string url = LibraryVisitUrl(this->Lib()->GetDataFileName());
    // The root has no "Category=" part. A category with ID 7 gets the library URL followed by
    // "Category=7/".
    if (this->id_ == kRootCategoryID) return url;
    return url + u"Category=" + DecimalText(this->id_) + u"/";
}

template <class I>
Variant TCategoryImpl<I>::GetContent() {
    EnsureLoaded();
    TCategoryPageInput page;
    page.Template = GetTemplate();
    // An empty category template falls back to the library's extension template.
    if (page.Template.empty()) page.Template = this->Lib()->GetExtTemplate();
    page.ID = this->id_;
    page.IconID = this->GetIconID();
    page.Name = this->GetName();
    page.ParentID = this->info_->ParentID;
    auto children = [](TChildList& list, std::vector<TPageChild>& out) {
        out.reserve(list.Size());
        for (std::size_t i = 0; i < list.Size(); ++i)
            out.push_back({list[i].ID, list[i].Res->GetIconID(), list[i].Res->GetName()});
    };
    children(categories_, page.Categories);
    children(articles_, page.Articles);
    // Only the root page also links the recycle bin, with its ID, icon and name.
    if (this->id_ == kRootCategoryID) {
        ComPtr<IPghRecycleBin> bin = this->Lib()->GetRecycleBin();
        page.RecycleBin = TPageChild{bin->GetID(), bin->GetIconID(), bin->GetName()};
    }
    return Variant(GenerateCategoryPage(page));
}

template <class I>
TPghResPtr TCategoryImpl<I>::GetParent() {
    if (this->info_->ParentID == kRecycleBinID) return TPghResPtr(this->Lib()->GetRecycleBin());
    return this->Lib()->GetResByID(kResTypeCategory, this->info_->ParentID);
}

template <class I>
void TCategoryImpl<I>::SetParent(IPghBaseResource* Target) {
    // No target (a former parent that is gone) or one that cannot hold categories: stays. The
    // top level never moves: under one of its own descendants it would own itself.
    if (!Target || this->id_ == kRootCategoryID) return;
    if (Target->GetResType() != kResTypeCategory && Target->GetResType() != kResTypeRecycleBin)
        return;
    IPghBaseResource* self = this;
    if (Target == self) {
        this->Lib()->FoundSomeErrors(kSameCategoryError);
        return;
    }
    // The walk climbs from the target through its parents. It stops at a library node, at the
    // recycle bin, at an ID below 1, or when a parent is missing. For example, moving A into its
    // grandchild C reaches C's parent B and then B's parent A, which equals self, so the move is
    // refused.
    TPghResPtr walk(Target);
    while (walk && walk->GetID() >= 1 && walk->GetResType() != kResTypeLibrary &&
           walk->GetResType() != kResTypeRecycleBin) {
        walk = walk->GetParent();
        if (walk.Get() == self) {
            this->Lib()->FoundSomeErrors(kTargetBelowSourceError);
            return;
        }
    }
    TPghResPtr old_parent = GetParent();
    // Moving to the current parent does nothing, so the child's list entry is not removed and
    // added again.
    if (old_parent.Get() == Target) return;
    if (old_parent) old_parent->MoveResOut(this);
    // The target's MoveResIn runs while info_->ParentID still names the old parent. That is why
    // its "already my child" check does not refuse the move.
    Target->MoveResIn(this);
    VARIANT_BOOL ok = VARIANT_FALSE;
    const std::int32_t target_id = Target->GetID();
    ComCheck(this->Service()->MoveResource2Category(kResTypeCategory, this->id_, target_id, &ok));
    this->info_->ParentID = target_id;
    this->Lib()->ResMoved(this, old_parent.Get(), Target);
}

template <class I>
bool TCategoryImpl<I>::MoveResOut(IPghBaseResource* Child) {
    if (!Child) return false;
    EnsureLoaded();
    const std::int32_t type = Child->GetResType();
    if (type != kResTypeArticle && type != kResTypeCategory) return false;
    // Remove's result is returned as is, so a child that is not in the list gives false.
    return ListOf(type).Remove(Child);
}

template <class I>
bool TCategoryImpl<I>::MoveResIn(IPghBaseResource* Child) {
    // A null child, or one for which ModelNodeOf gives nothing, is refused.
    if (!Child || !ModelNodeOf(Child)) return false;
    const std::int32_t type = Child->GetResType();
    if (type != kResTypeArticle && type != kResTypeCategory) return false;
    EnsureLoaded();
    IPghBaseResource* self = this;
    // A child whose cached parent is already this node is refused. Callers must therefore run this
    // before updating the child's ParentID.
    if (Child->GetParent().Get() == self) return false;
    TChildList& list = ListOf(type);
    // A list loaded after the service moved the row already holds another object for it; the
    // moving object takes its place, so that one row never has two entries.
    const std::int32_t child_id = Child->GetID();
    if (IPghBaseResource* twin = list.FindByID(child_id); twin && twin != Child) list.Remove(twin);
    if (!list.Contains(Child)) list.Append(child_id, Child);
    const std::int32_t flags = Child->GetProperty();
    // Entering the recycle bin sets kPropertyRecycled, and entering any other category clears it.
    // The flag therefore always follows the child's last destination.
    Child->SetProperty(this->id_ == kRecycleBinID ? (flags | kPropertyRecycled)
                                                  : (flags & ~kPropertyRecycled));
    return true;
}

template <class I>
std::int32_t TCategoryImpl<I>::GetResCount(std::int32_t ResType) {
    EnsureLoaded();
    switch (ResType) {
        case kResTypeArticle:
            return static_cast<std::int32_t>(articles_.Size());
        case kResTypeCategory:
            return static_cast<std::int32_t>(categories_.Size());
        case kResTypeAllChildren:
            // The combined count adds articles and subcategories; the recycle bin row is never in
            // categories_, so it is not counted.
            return static_cast<std::int32_t>(articles_.Size() + categories_.Size());
        default:
            return 0;
    }
}

template <class I>
TPghResPtr TCategoryImpl<I>::GetSubResourceByIndex(std::int32_t ResType, std::int32_t Index) {
    EnsureLoaded();
    if (ResType != kResTypeArticle && ResType != kResTypeCategory) return nullptr;
    TChildList& list = ListOf(ResType);
    // A negative index or one past the end of the chosen list gives null.
    if (Index < 0 || static_cast<std::size_t>(Index) >= list.Size()) return nullptr;
    return TPghResPtr(list[Index].Res);
}

template <class I>
TPghResPtr TCategoryImpl<I>::GetSubResourceByName(std::int32_t ResType, std::u16string_view Name) {
    EnsureLoaded();
    if (ResType != kResTypeArticle && ResType != kResTypeCategory) return nullptr;
    return TPghResPtr(ListOf(ResType).FindByName(Name));
}

template <class I>
TPghResPtr TCategoryImpl<I>::GetSubResourceByID(std::int32_t ResType, std::int32_t ID) {
    EnsureLoaded();
    if (ResType == kResTypeArticle || ResType == kResTypeCategory) {
        if (IPghBaseResource* found = ListOf(ResType).FindByID(ID)) return TPghResPtr(found);
    } else if (ResType == kResTypeAttachment) {
        // Attachments are not held here, so each article is asked, and then the search goes on
        // below.
        for (std::size_t i = 0; i < articles_.Size(); ++i)
            if (TPghResPtr found = articles_[i].Res->GetSubResourceByID(ResType, ID)) return found;
    }
    // The search is depth-first through subcategories. It is reached for every type when nothing
    // matched at this level, so one call can load the whole subtree.
    for (std::size_t i = 0; i < categories_.Size(); ++i)
        if (TPghResPtr found = categories_[i].Res->GetSubResourceByID(ResType, ID)) return found;
    return nullptr;
}

template <class I>
std::int32_t TCategoryImpl<I>::GetOldParentID() {
    std::int32_t old = 0;
    ComCheck(this->Service()->GetResOldParent(kResTypeCategory, this->id_, &old));
    return old;
}

template <class I>
IPghBaseResource* TCategoryImpl<I>::AppendNewChild(std::int32_t ResType, std::int32_t ID) {
    IPghBaseResource* child;
    // Any type other than an article builds a TPghCategory. Callers pass only the article or
    // category type.
    if (ResType == kResTypeArticle)
        child = new TPghArticle(this->Lib(), ID);
    else
        child = new TPghCategory(this->Lib(), ID);
    ListOf(ResType).Append(ID, child);
    return child;
}

template <class I>
void TCategoryImpl<I>::LoadSubRes() {
    categories_.Clear();
    articles_.Clear();
    // loaded_ stays false until both lists are filled, so a load that stops partway is redone by
    // the next EnsureLoaded.
    loaded_ = false;
    for (std::int32_t type : {kResTypeCategory, kResTypeArticle}) {
        Variant ids;
        ComCheck(this->Service()->GetCategoryResources(this->id_, type, ids.Out()));
        for (std::int32_t id : IdList(ids))
            if (!IsRecycleBinRow(type, id)) AppendNewChild(type, id);
    }
    loaded_ = true;
}

template <class I>
void TCategoryImpl<I>::SetSortType(std::int32_t SortType) {
    if (this->id_ == kRootCategoryID) {
        // The root's sort order is kept by the library, not by the service row. GetSortType reads
        // it back from the same place.
        this->Lib()->SetSortType(SortType);
    } else {
        VARIANT_BOOL ok = VARIANT_FALSE;
        ComCheck(
            this->Service()->ChangeResourceSortType(kResTypeCategory, this->id_, SortType, &ok));
    }
    this->info_->SortType = SortType;
    this->Lib()->ResUpdated(this);
}

template <class I>
std::int32_t TCategoryImpl<I>::GetSortType() {
    return this->id_ == kRootCategoryID ? this->Lib()->GetSortType() : this->info_->SortType;
}

template <class I>
void TCategoryImpl<I>::GetCatInfo(TPghCategoryInfo* Info) {
    CopyInfo(*this->info_, Info);
}

template <class I>
TPghResPtr TCategoryImpl<I>::AddNewCategory(const TPghCategoryInfo& Info) {
    // The list is loaded first so that the appended child stays in it. A first load made later
    // would clear the list and rebuild it with other objects.
    EnsureLoaded();
    std::int32_t id = 0;
    ComCheck(this->Service()->AddNewCategory(Info, &id));
    // The service answers 0 when it stored nothing (its write was cancelled): no row, no child.
    if (id <= 0) return nullptr;
    TPghResPtr child(AppendNewChild(kResTypeCategory, id));
    this->Lib()->ResAdded(child.Get());
    return child;
}

template <class I>
TPghResPtr TCategoryImpl<I>::AddNewArticle(const TPghArticleInfo& Info,
                                           std::u16string_view Content) {
    EnsureLoaded();
    std::int32_t id = 0;
    ComCheck(this->Service()->AddNewArticle(Info, BstrOf(Content).Get(), &id));
    // An ID of 0 or less means the service stored nothing, so no child is made, just as for
    // categories.
    if (id <= 0) return nullptr;
    TPghResPtr child(AppendNewChild(kResTypeArticle, id));
    this->Lib()->ResAdded(child.Get());
    return child;
}

template <class I>
bool TCategoryImpl<I>::DeleteRes(IPghBaseResource* Child, bool ToRecycleBin) {
    if (!Child) return false;
    EnsureLoaded();
    const std::int32_t type = Child->GetResType();
    if (type != kResTypeArticle && type != kResTypeCategory) return false;
    if (!ListOf(type).Contains(Child)) return false;
    TPghResPtr keep(Child);  // leaving the list must not free it before we are done
    const std::int32_t child_id = Child->GetID();
    VARIANT_BOOL ok = VARIANT_FALSE;
    if (ToRecycleBin) {
        // For a move to the bin, removing the child from this list and adding it to the bin's list
        // is done by the child's own SetParent, not here.
        std::int32_t recycle_id = 0;
        ComCheck(this->Service()->DeleteResourceToRecycleBin(type, child_id, &recycle_id, &ok));
        ComPtr<IPghRecycleBin> bin = this->Lib()->GetRecycleBin();
        Child->SetParent(bin.Get());
        // The library is told of the move or deletion only when the service reports success, and
        // that same flag is returned.
        if (IsTrue(ok)) this->Lib()->ResMoved(Child, this, bin.Get());
    } else {
        ComCheck(this->Service()->DeleteResource(type, child_id, &ok));
        // The child leaves the list even when the service reports failure; the reference held by
        // keep still prevents it from being freed here.
        ListOf(type).Remove(Child);
        if (IsTrue(ok)) this->Lib()->ResDeleted(Child);
    }
    return IsTrue(ok);
}

template <class I>
bool TCategoryImpl<I>::CheckNewAddedRes(std::int32_t ResType, std::int32_t ID) {
    if (ResType != kResTypeArticle && ResType != kResTypeCategory) return false;
    EnsureLoaded();
    Variant ids;
    // Only an ID that the service now lists under this category becomes a new child. One that is
    // already listed, or is the recycle bin row, is skipped.
    ComCheck(this->Service()->GetCategoryResources(this->id_, ResType, ids.Out()));
    for (std::int32_t id : IdList(ids)) {
        // A list loaded just now already holds the row.
        if (id != ID || IsRecycleBinRow(ResType, ID) || ListOf(ResType).FindByID(ID)) continue;
        TPghResPtr child(AppendNewChild(ResType, ID));
        this->Lib()->ResAdded(child.Get());
        break;
    }
    // The result is false in every case; an addition is reported only through ResAdded.
    return false;
}

template <class I>
std::u16string TCategoryImpl<I>::GetTemplate() {
    Bstr text;
    ComCheck(this->Service()->GetDisplayTemplete(kResTypeCategory, this->id_, text.Out()));
    // The template is returned as wide text; an empty result makes GetContent fall back to the
    // library template.
    return text.Wide();
}

template <class I>
void TCategoryImpl<I>::SetTemplate(std::u16string_view Template) {
    VARIANT_BOOL ok = VARIANT_FALSE;
    ComCheck(this->Service()->ChangeDisplayTemplete(kResTypeCategory, this->id_,
                                                    BstrOf(Template).Get(), &ok));
    this->Lib()->ResUpdated(this);
}

// The same implementation serves both interfaces; a node with ID kRecycleBinID is the one that
// sets the recycled flag in MoveResIn.
template class TCategoryImpl<IPghCategory>;
template class TCategoryImpl<IPghRecycleBin>;

}  // namespace pgh
