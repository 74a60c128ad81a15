/*
 * Implements the bookmark, recently-added and icon collections on top of the library's service.
 * Most keyed or counted calls on the entry collections first run DoReload to rebuild the vector
 * from the service, then search the fresh vector; GetResByIndex and GetBookMarkIDByIndex read
 * whatever the last reload left. The icon collection loads once through EnsureLoaded and then
 * changes its vector alongside the service calls it makes. For keys not found, getters give an
 * empty name or the current time.
 */
#include "runtime/model/collections.h"

#include <algorithm>

#include "platform/com/content_variants.h"
#include "platform/datetime/date_time.h"

namespace pgh {

namespace {
std::vector<std::int32_t> IdList(const Variant& ids) {
    // An ID variant that cannot be converted gives no IDs, so a reload then yields an empty
    // collection instead of an error.
    return VariantToIdList(ids).value_or(std::vector<std::int32_t>{});
}
}  // namespace

template <class I, std::int32_t IconID>
std::u16string TCollectionRoot<I, IconID>::GetResUrl() {
    // The collection's name and a slash are appended to the root category's address.
    return this->Lib()->GetRootCategory()->GetResUrl() + std::u16string(CollectionName()) + u"/";
}

// ---- entry collections ----

template <class I>
void TResCollectionImpl<I>::AppendEntry(std::int32_t ID, std::u16string Name, DATE CreateTime,
                                        DATE ModifyTime, const TPghResPtr& Res) {
    // Owner keeps the resource's model node alive for as long as the entry is held in the vector.
    entries_.push_back(TEntry{ID, std::move(Name), CreateTime, ModifyTime, Res.Get(),
                              TOwnerRef<TModelNode>(ModelNodeOf(Res.Get()))});
}

template <class I>
typename TResCollectionImpl<I>::TEntry* TResCollectionImpl<I>::Find(std::int32_t Key) {
    // The search runs from the back, so with duplicate keys the last entry is returned.
    auto it = std::find_if(entries_.rbegin(), entries_.rend(),
                           [Key](const TEntry& e) { return e.ID == Key; });
    return it == entries_.rend() ? nullptr : &*it;
}

template <class I>
void TResCollectionImpl<I>::SetResName(std::int32_t Key, std::u16string_view Name) {
    // Reloading first checks Key against the service's current entries; an unknown key makes no
    // service call.
    DoReload();
    if (!Find(Key)) return;
    VARIANT_BOOL ok;
    // The cached name stays; the next reload reads the new one.
    ComCheck(this->Service()->ChangeResourceName(this->TypeCode(), Key, BstrOf(Name).Get(), &ok));
}

template <class I>
std::u16string TResCollectionImpl<I>::GetResName(std::int32_t Key) {
    DoReload();
    TEntry* e = Find(Key);
    return e ? e->Name : std::u16string();
}

template <class I>
DATE TResCollectionImpl<I>::GetCreateTime(std::int32_t Key) {
    DoReload();
    TEntry* e = Find(Key);
    // For an unknown key this is the current time, not a stored one.
    return e ? e->CreateTime : Now();
}

template <class I>
void TResCollectionImpl<I>::SetModifyTime(std::int32_t Key, DATE Time) {
    DoReload();
    if (!Find(Key)) return;
    VARIANT_BOOL ok;
    ComCheck(this->Service()->ChangeResourceModifytime(this->TypeCode(), Key, Time, &ok));
}

template <class I>
DATE TResCollectionImpl<I>::GetModifyTime(std::int32_t Key) {
    DoReload();
    TEntry* e = Find(Key);
    return e ? e->ModifyTime : Now();
}

template <class I>
std::int32_t TResCollectionImpl<I>::Add(std::u16string_view Name, std::u16string_view, std::int32_t,
                                        IPghBaseResource* Res) {
    DoReload();
    const std::int32_t id = DoAdd(Name, Res);
    // Comment and Flags are not used. A negative ID, which DoAdd gives for a null resource,
    // becomes 0 and adds no entry.
    if (id < 0) return 0;
    const DATE now = Now();
    // Appending after the reload keeps the vector matching the service without a second read.
    AppendEntry(id, std::u16string(Name), now, now, TPghResPtr(Res));
    return id;
}

template <class I>
bool TResCollectionImpl<I>::Delete(std::int32_t Key) {
    DoReload();
    auto it = std::find_if(entries_.rbegin(), entries_.rend(),
                           [Key](const TEntry& e) { return e.ID == Key; });
    // The service delete is tried only for a key found after the reload, and the local entry is
    // erased only when the service reports success.
    if (it == entries_.rend() || !DoDelete(Key)) return false;
    // std::next(it).base() turns the reverse iterator into a forward iterator to the same element.
    entries_.erase(std::next(it).base());
    return true;
}

template <class I>
TPghResPtr TResCollectionImpl<I>::GetRes(std::int32_t Key) {
    DoReload();
    TEntry* e = Find(Key);
    return e ? TPghResPtr(e->Res) : nullptr;
}

template <class I>
TPghResPtr TResCollectionImpl<I>::GetResByIndex(std::int32_t Index) {
    // No reload happens here, so Index refers to the vector as of the last reload, which
    // GetResCount performs.
    if (Index < 0 || static_cast<std::size_t>(Index) >= entries_.size()) return nullptr;
    return TPghResPtr(entries_[Index].Res);
}

template <class I>
std::int32_t TResCollectionImpl<I>::GetBookMarkIDByIndex(std::int32_t Index) {
    if (Index < 0 || static_cast<std::size_t>(Index) >= entries_.size()) return 0;
    return entries_[Index].ID;
}

template <class I>
std::int32_t TResCollectionImpl<I>::GetResCount() {
    DoReload();
    return static_cast<std::int32_t>(entries_.size());
}

std::int32_t TPghBookMark::DoAdd(std::u16string_view Name, IPghBaseResource* Res) {
    if (!Res) return -1;
    std::int32_t id = 0;
    ComCheck(Service()->AddRes2BookMark(Res->GetResType(), Res->GetID(), BstrOf(Name).Get(), &id));
    return id;
}

bool TPghBookMark::DoDelete(std::int32_t Key) {
    VARIANT_BOOL ok = VARIANT_FALSE;
    ComCheck(Service()->RemoveResourceFromBookMark(Key, &ok));
    return IsTrue(ok);
}

void TPghBookMark::DoReload() {
    // The vector is emptied before any service call, so it holds only the entries read so far.
    entries_.clear();
    Variant ids;
    ComCheck(Service()->GetBookMarkResources(ids.Out()));
    for (std::int32_t id : IdList(ids)) {
        TInfo<TPghBookMarkInfo> info;
        ComCheck(Service()->GetBookMarkResInfo(id, info.Out()));
        // The entry is kept even when the look-up gives no resource.
        AppendEntry(id, WideOf(info->Name), info->CreateTime, info->ModifyTime,
                    Lib()->GetResByID(info->ResType, info->ResID));
    }
}

// The name is ignored by the service call; Add caches it until the next reload, which replaces it
// with the resource's own name.
std::int32_t TPghRecentlyAdd::DoAdd(std::u16string_view, IPghBaseResource* Res) {
    if (!Res) return -1;
    std::int32_t id = 0;
    ComCheck(Service()->AddRes2RecentAdd(Res->GetResType(), Res->GetID(), &id));
    return id;
}

bool TPghRecentlyAdd::DoDelete(std::int32_t Key) {
    VARIANT_BOOL ok = VARIANT_FALSE;
    ComCheck(Service()->RemoveResourceFromRecentAdd(Key, &ok));
    return IsTrue(ok);
}

void TPghRecentlyAdd::DoReload() {
    entries_.clear();
    // Categories before articles.
    for (std::int32_t type : {kResTypeCategory, kResTypeArticle}) {
        Variant ids;
        ComCheck(Service()->GetRecentAddResources(type, ids.Out()));
        for (std::int32_t id : IdList(ids)) {
            TInfo<TPghRecentAddResInfo> info;
            ComCheck(Service()->GetRecentAddResInfo(id, info.Out()));
            TPghResPtr res = Lib()->GetResByID(info->ResType, info->ResID);
            // An entry is named after its resource.
            std::u16string name = res ? res->GetName() : std::u16string();
            // The service gives a single time, which is used as both the creation time and the
            // modification time.
            const DATE added = info->AddDateTime;
            AppendEntry(id, std::move(name), added, added, res);
        }
    }
}

// ---- row collections ----

template <class I>
TPghMiscReffer* TMiscCollectionImpl<I>::Find(std::int32_t ID) {
    auto it = std::find_if(entries_.begin(), entries_.end(),
                           [ID](const TPghMiscReffer& e) { return e.ID == ID; });
    return it == entries_.end() ? nullptr : &*it;
}

template <class I>
void TMiscCollectionImpl<I>::SetResName(std::int32_t ID, std::u16string_view Name) {
    EnsureLoaded();
    // The cached name changes before the service call, and the call is made even when the ID is
    // not listed.
    if (TPghMiscReffer* e = Find(ID)) e->Name = Name;
    VARIANT_BOOL ok;
    ComCheck(this->Service()->ChangeResourceName(this->TypeCode(), ID, BstrOf(Name).Get(), &ok));
}

template <class I>
std::u16string TMiscCollectionImpl<I>::GetResName(std::int32_t ID) {
    EnsureLoaded();
    TPghMiscReffer* e = Find(ID);
    return e ? e->Name : std::u16string();
}

template <class I>
DATE TMiscCollectionImpl<I>::GetCreateTime(std::int32_t ID) {
    EnsureLoaded();
    TPghMiscReffer* e = Find(ID);
    return e ? e->CreateTime : Now();
}

template <class I>
void TMiscCollectionImpl<I>::SetModifyTime(std::int32_t ID, DATE Time) {
    EnsureLoaded();
    if (TPghMiscReffer* e = Find(ID)) e->ModifyTime = Time;
    VARIANT_BOOL ok;
    ComCheck(this->Service()->ChangeResourceModifytime(this->TypeCode(), ID, Time, &ok));
}

template <class I>
DATE TMiscCollectionImpl<I>::GetModifyTime(std::int32_t ID) {
    EnsureLoaded();
    TPghMiscReffer* e = Find(ID);
    return e ? e->ModifyTime : Now();
}

template <class I>
std::int32_t TMiscCollectionImpl<I>::GetResCount() {
    EnsureLoaded();
    return static_cast<std::int32_t>(entries_.size());
}

template <class I>
bool TMiscCollectionImpl<I>::Delete(std::int32_t ID) {
    EnsureLoaded();
    if (!DoDelete(ID)) return false;
    // Every entry with this ID is removed, but only after the service reports success.
    std::erase_if(entries_, [ID](const TPghMiscReffer& e) { return e.ID == ID; });
    return true;
}

template <class I>
std::int32_t TMiscCollectionImpl<I>::GetResIDByIndex(std::int32_t Index) {
    EnsureLoaded();
    if (Index < 0 || static_cast<std::size_t>(Index) >= entries_.size()) return -1;
    return entries_[Index].ID;
}

template <class I>
void TMiscCollectionImpl<I>::Reload() {
    entries_.clear();
    const DATE now = Now();
    // One name read per row; both times are set to the load time, not to stored times.
    for (std::int32_t id : DoListIDs()) entries_.push_back({id, DoReadName(id), now, now});
    loaded_ = true;
}

template <class I>
bool TMiscCollectionImpl<I>::Add(std::u16string_view Name, std::u16string_view Comment,
                                 std::int32_t Flags, const VARIANT& Content) {
    EnsureLoaded();
    const std::int32_t id = DoAdd(Name, Comment, Flags, Content);
    if (id < 0) return false;
    const DATE now = Now();
    // The new row's times are also the current time.
    entries_.push_back({id, std::u16string(Name), now, now});
    return true;
}

std::vector<std::int32_t> TPghIcon::DoListIDs() {
    Variant ids;
    ComCheck(Service()->GetAllResources(kResTypeIcon, ids.Out()));
    return IdList(ids);
}

std::u16string TPghIcon::DoReadName(std::int32_t ID) {
    TInfo<TPghIconInfo> info;
    ComCheck(Service()->GetIconInfo(ID, info.Out()));
    return WideOf(info->Name);
}

std::int32_t TPghIcon::DoAdd(std::u16string_view Name, std::u16string_view Comment,
                             std::int32_t Flags, const VARIANT& Content) {
    Bstr name(Name), comment(Comment);
    TPghIconInfo info{name.Get(), comment.Get(), Flags};  // borrowed strings, read during the call
    std::int32_t id = 0;
    ComCheck(Service()->AddNewIcon(info, Content, &id));
    return id;
}

bool TPghIcon::DoDelete(std::int32_t ID) {
    VARIANT_BOOL ok = VARIANT_FALSE;
    ComCheck(Service()->DeleteResource(kResTypeIcon, ID, &ok));
    return IsTrue(ok);
}

Variant TPghIcon::DoGetContent(std::int32_t ID) {
    Variant content;
    ComCheck(Service()->GetIconContent(ID, content.Out()));
    return content;
}

// These explicit instantiations match the extern declarations in the header, so the member
// definitions above are compiled only here.
template class TCollectionRoot<IPghBookmark, 2>;
template class TCollectionRoot<IPghRecentlyAdd, 2>;
template class TCollectionRoot<IPghIcon, 0>;
template class TResCollectionImpl<IPghBookmark>;
template class TResCollectionImpl<IPghRecentlyAdd>;
template class TMiscCollectionImpl<IPghIcon>;

}  // namespace pgh
