/*
 * Carries out the resource manager's commands on library resources: adding a category or article
 * under a category, renaming, setting or removing a password, and batch marking, icon changes,
 * moves and deletes. Each batch command returns how many items it acted on. Cut and copy encode
 * each resource's library file, type, ID and parent onto the resource clipboard. Paste looks them
 * up again in the target's library, then either moves them or creates new ones from their names
 * and article content.
 */
#include "runtime/model/res_mgr_actions.h"

#include "platform/datetime/date_time.h"
#include "platform/text/code_page.h"
#include "runtime/model/clipboard_data.h"
#include "runtime/model/new_records.h"
#include "runtime/model/resource_clipboard.h"

namespace pgh {

namespace {

bool IsCategory(IPghBaseResource* Res) {
    return Res && Res->GetResType() == kResTypeCategory;
}

bool IsArticleOrCategory(IPghBaseResource* Res) {
    return Res && (Res->GetResType() == kResTypeArticle || Res->GetResType() == kResTypeCategory);
}

}  // namespace

TPghResPtr TPghResMgrActions::AddNewCategory(IPghBaseResource* Parent, std::u16string_view Name) {
    if (!IsCategory(Parent)) return nullptr;
    ComPtr<IPghCategory> category = TPghResPtr(Parent).Query<IPghCategory>();
    if (!category) return nullptr;
    Bstr name(Name), empty;
    const DATE now = Now();
    TPghCategoryInfo info{};
    info.Name = name.Get();
    info.CreateTime = now;
    info.ModifyTime = now;
    // A new category gets icon 2 and shares one default Bstr for its password and comment.
    info.IconID = 2;
    info.Password = empty.Get();
    info.ParentID = Parent->GetID();
    info.Comment = empty.Get();
    return category->AddNewCategory(info);
}

TPghResPtr TPghResMgrActions::AddNewArticle(IPghBaseResource* Parent, std::u16string_view Name,
                                            std::u16string_view Content) {
    if (!IsCategory(Parent)) return nullptr;
    ComPtr<IPghCategory> category = TPghResPtr(Parent).Query<IPghCategory>();
    if (!category) return nullptr;
    // No original address, and icon 10.
    const TNewArticleRecord record(Parent->GetID(), Name, {}, 10);
    return category->AddNewArticle(record.Info(), Content);
}

bool TPghResMgrActions::Rename(IPghBaseResource* Res, std::u16string_view Name) {
    if (!Res) return false;
    try {
        // Any std::exception from SetName turns into false, so callers need no handler.
        Res->SetName(Name);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

bool TPghResMgrActions::AddPass(IPghBaseResource* Res, std::u16string_view Password) {
    // An empty password is refused, as is any resource other than an article or category, such as
    // an attachment.
    if (!IsArticleOrCategory(Res) || Password.empty()) return false;
    Res->SetPassword(Password);
    Res->SetEncrypted(true);
    return true;
}

bool TPghResMgrActions::RemovePass(IPghBaseResource* Res, std::u16string_view Password) {
    if (!IsArticleOrCategory(Res)) return false;
    // The given password must match exactly; the result says whether the flag is off after
    // clearing.
    if (Res->GetPassword() != Password) return false;
    Res->SetEncrypted(false);  // clears the password too
    return !Res->GetEncrypted();
}

std::int32_t TPghResMgrActions::Mark(const TPghResArray& Items, TColor Color) {
    std::int32_t count = 0;
    // Null items are skipped; the count is of items set, whether or not their value changed.
    for (const TPghResPtr& item : Items) {
        if (!item) continue;
        item->SetColor(Color);
        ++count;
    }
    return count;
}

std::int32_t TPghResMgrActions::ChangeIcon(const TPghResArray& Items, std::int32_t IconID) {
    std::int32_t count = 0;
    for (const TPghResPtr& item : Items) {
        if (!item) continue;
        item->SetIconID(IconID);
        ++count;
    }
    return count;
}

std::int32_t TPghResMgrActions::MoveTo(const TPghResArray& Items, IPghBaseResource* Target) {
    if (!IsCategory(Target)) return 0;
    std::int32_t moved = 0;
    for (const TPghResPtr& item : Items) {
        if (!item) continue;
        try {
            // An item already in Target is neither moved nor counted.
            if (item->GetParent().Get() == Target) continue;
            item->SetParent(Target);
            ++moved;
        } catch (const std::exception&) {
            // this item stays; the others still move
        }
    }
    return moved;
}

std::int32_t TPghResMgrActions::Delete(const TPghResArray& Items, bool ToRecycleBin) {
    std::int32_t deleted = 0;
    for (std::size_t i = Items.size(); i-- > 0;) {
        const TPghResPtr& item = Items[i];
        if (!item) continue;
        TPghResPtr parent = item->GetParent();
        if (!parent) continue;
        const std::int32_t type = parent->GetResType();
        // Only children of a category or the recycle bin are deleted, through their parent; an
        // attachment under an article is skipped.
        if (type != kResTypeCategory && type != kResTypeRecycleBin) continue;
        ComPtr<IPghCategory> category = parent.Query<IPghCategory>();
        // Counted only when DeleteRes reports success.
        if (category && category->DeleteRes(item.Get(), ToRecycleBin)) ++deleted;
    }
    return deleted;
}

void TPghResMgrActions::PutOnClipboard(const TPghResArray& Items, bool Cut) {
    std::vector<TPghClipRecord> records;
    records.reserve(Items.size());
    for (const TPghResPtr& item : Items) {
        if (!item) continue;
        TPghClipRecord r;
        ComPtr<IPghLibrary> library = item->GetPghLibrary();
        // A resource with no library gets an empty file name, and one with no parent gets ParentID
        // 0.
        r.FileName = library ? Utf16ToSystem(library->GetDataFileName()) : std::string();
        r.ResType = item->GetResType();
        r.ResID = item->GetID();
        TPghResPtr parent = item->GetParent();
        r.ParentID = parent ? parent->GetID() : 0;
        r.Cut = Cut;
        records.push_back(std::move(r));
    }
    SetResourceClipboard(EncodeClipboardData(records));
}

void TPghResMgrActions::CutToClipboard(const TPghResArray& Items) {
    PutOnClipboard(Items, true);
}

void TPghResMgrActions::CopyToClipboard(const TPghResArray& Items) {
    PutOnClipboard(Items, false);
}

void TPghResMgrActions::PasteFromClipboard(IPghBaseResource* Target) {
    // Only a category takes resources: moving a category under an article would corrupt the
    // tree.
    if (!Target) return;
    if (Target->GetResType() != kResTypeCategory && Target->GetResType() != kResTypeRecycleBin)
        return;
    std::optional<std::string> block = GetResourceClipboard();
    if (!block) return;
    std::optional<std::vector<TPghClipRecord>> records = DecodeClipboardData(*block);
    if (!records) return;
    // The first record's Cut flag decides for every record.
    const bool cut = records->front().Cut;
    ComPtr<IPghLibrary> library = Target->GetPghLibrary();
    if (!library) return;
    const std::string file_name = Utf16ToSystem(library->GetDataFileName());
    for (const TPghClipRecord& r : *records) {
        // Records from another library file are skipped, so pasting never crosses libraries.
        if (r.FileName != file_name) continue;
        TPghResPtr res = library->GetResByID(r.ResType, r.ResID);
        if (!res) continue;
        if (cut) {
            res->SetParent(Target);
        } else if (r.ResType == kResTypeCategory) {
            // A copied category is recreated by name only, without its children; an article keeps
            // its name and content but not its attachments.
            AddNewCategory(Target, res->GetName());
        } else if (r.ResType == kResTypeArticle) {
            AddNewArticle(Target, res->GetName(), res->GetContent().ToWide());
        }
    }
    // After a cut paste the clipboard is emptied, so pasting again does not move the items a
    // second time.
    if (cut) EmptyClipboard();
}

bool TPghResMgrActions::GetCanPaste() {
    // Only says resources are on the clipboard; it does not check them against any target.
    return ClipboardHasResources();
}

}  // namespace pgh
