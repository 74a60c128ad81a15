/*
 * Implements the library object for one open file. OpenLibraryByFileName creates a data service,
 * connects it and wraps it; the wrapper caches the library record it reads at construction.
 * Getters read that cache, while setters write to the service first, update the cache only when
 * ComCheck did not throw, and most of them then tell the listener. The root category, recycle bin,
 * bookmark, recent-add and icon objects are created on first request and released by
 * FreeAllMemorys or the destructor. Lookup by type and ID searches the root category and then the
 * recycle bin.
 */
#include "runtime/model/library.h"

#include "platform/com/activation.h"
#include "platform/com/content_variants.h"
#include "platform/com/error_info.h"
#include "platform/system/event_pump.h"
#include "platform/system/write_log.h"
#include "platform/text/code_page.h"
#include "runtime/model/category.h"
#include "runtime/model/collections.h"
#include "runtime/model/icon_list_filler.h"
#include "runtime/model/info_copy.h"
#include "runtime/model/library_object.h"
#include "runtime/model/library_open_error.h"
#include "runtime/model/recycle_bin.h"
#include "runtime/model/resource_url.h"

namespace pgh {

ComPtr<IPghLibrary> OpenLibraryByFileName(std::string_view FileName, bool ReadOnly,
                                          IPghResChangeNotify* Notify) {
    ComPtr<IPghDataProviderServer> service;
    // ComCheck throws when creation fails, so no library is ever built around a null service from
    // here.
    ComCheck(CoCreateInstance(CLASS_PghDataProviderServer, CLSCTX_INPROC_SERVER, &service));
    VARIANT_BOOL connected = VARIANT_FALSE;
    // Not checked: a file that fails to open still gives a library object, whose reads come
    // back empty.
    service->Connect(Bstr(SystemToUtf16(FileName)).Get(), ReadOnly ? VARIANT_TRUE : VARIANT_FALSE,
                     &connected);
    // Clears the thread's error info that the unchecked Connect may have set, so callers do not
    // see a stale failure.
    SetErrorInfo(0, nullptr);
    return ComPtr<IPghLibrary>(MakeComObject<TPghLibrary>(service.Get(), Notify));
}

TPghLibrary::TPghLibrary(IPghDataProviderServer* Service, IPghResChangeNotify* Notify)
    : service_(Service), notify_(Notify) {
    // Thrown before the object is counted, so a failed construction leaves the model object count
    // unchanged.
    if (!service_) throw TPghLibraryOpenError();
    WriteLog("Create IPghLibrary");
    // A service whose file did not open cannot read the record either; the library object is
    // made all the same, with an empty record, so that the caller can still ask it to connect.
    if (FAILED(service_->GetLibraryInfo(info_.Out()))) {
        // The second Out() drops whatever the failed read left behind, giving the empty record
        // described above.
        info_.Out();
        // The failed read set error info, but construction goes on to succeed, so that info is
        // cleared.
        SetErrorInfo(0, nullptr);
    }
    // Counted only once construction can no longer fail; the destructor's -1 balances it.
    model_detail::CountModelObject(+1);
}

TPghLibrary::~TPghLibrary() {
    // GetDataFileName and CloseDatabase both go through ComCheck and can throw, and nothing may
    // escape a destructor.
    try {
        WriteLog("Destroy IPghLibrary Name: " + Utf16ToUtf8(GetDataFileName()));
        CloseDatabase();
    } catch (...) {
        // A service that fails while the library goes away has nothing left to tell anyone.
    }
    // The children are released while service_ and notify_ are still set; those two are cleared
    // last.
    recycle_bin_.Reset();
    root_.Reset();
    bookmark_.Reset();
    recent_add_.Reset();
    icon_.Reset();
    notify_ = nullptr;
    service_ = nullptr;
    model_detail::CountModelObject(-1);
}

HRESULT TPghLibrary::QueryOtherInterface(REFIID iid, void** out) {
    // Only the service interface is forwarded, and only when a service exists; the answer is the
    // service's own object, not the library.
    if (iid == IPghDataProviderServer::kIid && service_) return service_->QueryInterface(iid, out);
    return E_NOINTERFACE;
}

// ---- cached properties ----

std::int32_t TPghLibrary::GetResType() {
    return kResTypeLibrary;
}
// Getters read only the cached record, so changes to the file are seen only after GetLibraryInfo
// reloads it.
std::u16string TPghLibrary::GetName() {
    return WideOf(info_->Name);
}
std::u16string TPghLibrary::GetComment() {
    return WideOf(info_->Comment);
}
std::int32_t TPghLibrary::GetIconID() {
    return info_->IconID;
}
TColor TPghLibrary::GetColor() {
    return info_->Color;
}
std::int32_t TPghLibrary::GetProperty() {
    return info_->Property_;
}
std::u16string TPghLibrary::GetPassword() {
    return WideOf(info_->Password);
}
DATE TPghLibrary::GetCreateTime() {
    return info_->CreateTime;
}
DATE TPghLibrary::GetModifyTime() {
    return info_->ModifyTime;
}
std::u16string TPghLibrary::GetLibraryVersion() {
    return WideOf(info_->Version);
}
std::u16string TPghLibrary::GetLibraryAuthor() {
    return WideOf(info_->Author);
}
std::int16_t TPghLibrary::GetCompressType() {
    return static_cast<std::int16_t>(info_->CompressType);
}
bool TPghLibrary::GetRecycleBinVisible() {
    return IsTrue(info_->WithRecycleBin);
}
std::int32_t TPghLibrary::GetSortType() {
    return info_->SortType;
}
bool TPghLibrary::GetEncrypted() {
    // Encryption is one bit of Property_, not a field of its own; SetEncrypted edits that bit
    // through SetProperty.
    return (info_->Property_ & kPropertyEncrypted) != 0;
}
std::int32_t TPghLibrary::GetTag() {
    return tag_;
}

void TPghLibrary::GetLibraryInfo(TPghLibraryInfo* Info) {
    // Reloads the cache from the service before copying, so both the copy and later getters see
    // the current record; a failed read throws before Info is touched.
    ComCheck(service_->GetLibraryInfo(info_.Out()));
    // CopyInfo frees Info's strings first, so Info must hold valid strings or an empty record.
    CopyInfo(*info_, Info);
}

// ---- setters: the service first, then the cache, then the listener ----

void TPghLibrary::SetName(std::u16string_view Name) {
    // The service writes ok, but only the HRESULT checked by ComCheck decides success.
    VARIANT_BOOL ok;
    // Type kResTypeLibrary with ID 0 addresses the library itself, matching GetID's 0.
    ComCheck(service_->ChangeResourceName(kResTypeLibrary, 0, BstrOf(Name).Get(), &ok));
    // Reached only when ComCheck did not throw, so a rejected change leaves the cached name as it
    // was.
    info_->Name = ReplacedText(info_->Name, Name);
    // Reports this library as the changed resource; nothing is sent when there is no listener.
    ResUpdated(this);
}

void TPghLibrary::SetComment(std::u16string_view Comment) {
    VARIANT_BOOL ok;
    ComCheck(service_->ChangeResourceComment(kResTypeLibrary, 0, BstrOf(Comment).Get(), &ok));
    info_->Comment = ReplacedText(info_->Comment, Comment);
    ResUpdated(this);
}

void TPghLibrary::SetColor(TColor Color) {
    VARIANT_BOOL ok;
    ComCheck(service_->ChangeResourceColor(kResTypeLibrary, 0, Color, &ok));
    info_->Color = Color;
    ResUpdated(this);
}

void TPghLibrary::SetIconID(std::int32_t IconID) {
    VARIANT_BOOL ok;
    ComCheck(service_->ChangeResourceIcon(kResTypeLibrary, 0, IconID, &ok));
    info_->IconID = IconID;
    ResUpdated(this);
}

void TPghLibrary::SetPassword(std::u16string_view Password) {
    VARIANT_BOOL ok;
    ComCheck(service_->ChangeResourcePassword(kResTypeLibrary, 0, BstrOf(Password).Get(), &ok));
    info_->Password = ReplacedText(info_->Password, Password);
    ResUpdated(this);
}

void TPghLibrary::SetProperty(std::int32_t Flags) {
    VARIANT_BOOL ok;
    ComCheck(service_->ChangeResourceProperty(kResTypeLibrary, 0, Flags, &ok));
    info_->Property_ = Flags;
    ResUpdated(this);
}

void TPghLibrary::SetCompressType(std::int16_t Value) {
    ComCheck(service_->ChangeLibraryCompressType(Value));
    info_->CompressType = Value;
    ResUpdated(this);
}

void TPghLibrary::SetTemplate(std::u16string_view Template) {
    VARIANT_BOOL ok;
    ComCheck(service_->ChangeDisplayTemplete(kResTypeLibrary, 0, BstrOf(Template).Get(), &ok));
    ResUpdated(this);
}

void TPghLibrary::SetLibraryAuthor(std::u16string_view Author) {
    ComCheck(service_->ChangeLibraryAuthor(BstrOf(Author).Get()));
    // Unlike most setters, no update is sent to the listener; the same holds for the modify time,
    // recycle bin and sort type setters.
    info_->Author = ReplacedText(info_->Author, Author);
}

void TPghLibrary::SetModifyTime(DATE Time) {
    VARIANT_BOOL ok;
    ComCheck(service_->ChangeResourceModifytime(kResTypeLibrary, 0, Time, &ok));
    info_->ModifyTime = Time;
}

void TPghLibrary::SetRecycleBinVisible(bool Value) {
    VARIANT_BOOL ok;
    // The same VARIANT_BOOL is sent and cached, so GetRecycleBinVisible's IsTrue reads the stored
    // form.
    const VARIANT_BOOL value = Value ? VARIANT_TRUE : VARIANT_FALSE;
    ComCheck(service_->ChangeLibraryWithRecycleBin(value, &ok));
    info_->WithRecycleBin = value;
}

void TPghLibrary::SetSortType(std::int32_t SortType) {
    VARIANT_BOOL ok;
    ComCheck(service_->ChangeResourceSortType(kResTypeLibrary, 0, SortType, &ok));
    info_->SortType = SortType;
}

void TPghLibrary::SetCreateTime(DATE) {
    // The time is ignored and nothing reaches the service; only the listener hears of an update.
    ResUpdated(this);
}

void TPghLibrary::SetTag(std::int32_t Tag) {
    // The tag lives only in this object: it is never written to the file and is lost with the
    // object.
    tag_ = Tag;
    ResUpdated(this);
}

void TPghLibrary::SetExtTemplate(std::u16string_view Template) {
    ext_template_ = Template;
}
std::u16string TPghLibrary::GetExtTemplate() {
    return ext_template_;
}

void TPghLibrary::SetEncrypted(bool Value) {
    // Setting ORs the flag into the current flags and clearing masks it out, leaving the other
    // bits as they are, so the service, cache and listener all go through SetProperty.
    SetProperty(Value ? (info_->Property_ | kPropertyEncrypted)
                      : (info_->Property_ & ~kPropertyEncrypted));
    // Turning encryption off also clears the password, a second service call with its own update
    // notice; turning it on keeps the current password.
    if (!Value) SetPassword(u"");
}

// ---- other operations ----

std::u16string TPghLibrary::GetTemplate() {
    Bstr text;
    // Not cached: each call asks the service, so the result reflects the latest SetTemplate.
    ComCheck(service_->GetDisplayTemplete(kResTypeLibrary, 0, text.Out()));
    return text.Wide();
}

std::u16string TPghLibrary::GetDataFileName() {
    Bstr name;
    // Throws when the service fails, which matters for the destructor and ConnectDataBase, both of
    // which call it.
    ComCheck(service_->Get_DataFileName(name.Out()));
    return name.Wide();
}

std::u16string TPghLibrary::GetDataFileDirectory() {
    Bstr dir;
    ComCheck(service_->Get_DataFileDirectory(dir.Out()));
    return dir.Wide();
}

std::u16string TPghLibrary::GetResUrl() {
    // The library is the root of the address space, so its address is "/" whatever the file is.
    return u"/";
}
std::u16string TPghLibrary::GetVisitUrl() {
    // Built from the file name, so this asks the service and can throw.
    return LibraryVisitUrl(GetDataFileName());
}
std::int32_t TPghLibrary::GetID() {
    // 0 is the library's own ID, the same ID the setters pass to the service.
    return 0;
}
ComPtr<IPghLibrary> TPghLibrary::GetPghLibrary() {
    return ComPtr<IPghLibrary>(this);
}

ComPtr<IPghCategory> TPghLibrary::GetRootCategory() {
    // Created on first request and kept in root_, so later calls return the same object until
    // FreeAllMemorys or the destructor resets it; the other four children work the same way.
    if (!root_) root_ = TOwnerRef<TPghCategory>(new TPghCategory(this, kRootCategoryID));
    return ComPtr<IPghCategory>(root_.Get());
}

ComPtr<IPghRecycleBin> TPghLibrary::GetRecycleBin() {
    if (!recycle_bin_) recycle_bin_ = TOwnerRef<TPghRecyclebin>(new TPghRecyclebin(this));
    return ComPtr<IPghRecycleBin>(recycle_bin_.Get());
}

ComPtr<IPghBookmark> TPghLibrary::GetBookMark() {
    if (!bookmark_) bookmark_ = TOwnerRef<TPghBookMark>(new TPghBookMark(this));
    return ComPtr<IPghBookmark>(bookmark_.Get());
}

ComPtr<IPghRecentlyAdd> TPghLibrary::GetRecentAdd() {
    if (!recent_add_) recent_add_ = TOwnerRef<TPghRecentlyAdd>(new TPghRecentlyAdd(this));
    return ComPtr<IPghRecentlyAdd>(recent_add_.Get());
}

ComPtr<IPghIcon> TPghLibrary::GetIcon() {
    if (!icon_) icon_ = TOwnerRef<TPghIcon>(new TPghIcon(this));
    return ComPtr<IPghIcon>(icon_.Get());
}

std::int32_t TPghLibrary::GetResCount(std::int32_t ResType) {
    // Counts, size, old parent and moves all go to the root category, creating it if needed,
    // because the library's content is the root category's.
    return GetRootCategory()->GetResCount(ResType);
}
std::int32_t TPghLibrary::GetSize() {
    return GetRootCategory()->GetSize();
}
std::int32_t TPghLibrary::GetOldParentID() {
    return GetRootCategory()->GetOldParentID();
}
bool TPghLibrary::MoveResIn(IPghBaseResource* Child) {
    return GetRootCategory()->MoveResIn(Child);
}
bool TPghLibrary::MoveResOut(IPghBaseResource* Child) {
    return GetRootCategory()->MoveResOut(Child);
}

// The library's children are those of its root category; these do nothing.
void TPghLibrary::SetContent(const VARIANT&) {}
Variant TPghLibrary::GetContent() {
    return Variant();
}
TPghResPtr TPghLibrary::GetParent() {
    return nullptr;
}
void TPghLibrary::SetParent(IPghBaseResource*) {}
void TPghLibrary::LoadSubRes() {}
void TPghLibrary::Refresh() {}
void TPghLibrary::Reload() {}
TPghResPtr TPghLibrary::GetSubResourceByIndex(std::int32_t, std::int32_t) {
    return nullptr;
}
TPghResPtr TPghLibrary::GetSubResourceByName(std::int32_t, std::u16string_view) {
    return nullptr;
}
TPghResPtr TPghLibrary::GetSubResourceByID(std::int32_t, std::int32_t) {
    return nullptr;
}

TPghResPtr TPghLibrary::GetResByID(std::int32_t ResType, std::int32_t ID) {
    // The recycle bin is matched by type alone; the ID is ignored.
    if (ResType == kResTypeRecycleBin) return TPghResPtr(GetRecycleBin());
    // The root category is not a sub-resource of itself, so it is matched here before any search.
    if (ResType == kResTypeCategory && ID == kRootCategoryID) return TPghResPtr(GetRootCategory());
    // The root is searched first: a match there is returned even when the recycle bin holds one
    // with the same type and ID.
    if (TPghResPtr found = GetRootCategory()->GetSubResourceByID(ResType, ID)) return found;
    // Reached only when the root search found nothing.
    return GetRecycleBin()->GetSubResourceByID(ResType, ID);
}

// ---- the listener ----

void TPghLibrary::ResUpdated(IPghBaseResource* Res) {
    // Each notification is dropped when no listener was given; the library's children report
    // through these methods to reach the listener.
    if (notify_) notify_->ResUpdated(Res);
}
void TPghLibrary::ResMoved(IPghBaseResource* Res, IPghBaseResource* OldParent,
                           IPghBaseResource* NewParent) {
    if (notify_) notify_->ResMoved(Res, OldParent, NewParent);
}
void TPghLibrary::ResAdded(IPghBaseResource* Res) {
    if (notify_) notify_->ResAdded(Res);
}
void TPghLibrary::ResDeleted(IPghBaseResource* Res) {
    if (notify_) notify_->ResDeleted(Res);
}
void TPghLibrary::SubResCleared(IPghBaseResource* Res) {
    if (notify_) notify_->SubResCleared(Res);
}
void TPghLibrary::FoundSomeErrors(std::u16string_view Message) {
    if (notify_) notify_->FoundSomeErrors(Message);
}

// ---- connection ----

void TPghLibrary::CloseDatabase() {
    // Throws through ComCheck: the destructor catches it, and other callers must too.
    ComCheck(service_->DisConnect());
}

bool TPghLibrary::ConnectDataBase() {
    try {
        std::u16string path = GetDataFileDirectory();
        // Adds "/" only when the directory lacks one: "/data" and "a.lib" give "/data/a.lib", and
        // an empty directory gives just "a.lib".
        if (!path.empty() && path.back() != u'/') path += u'/';
        path += GetDataFileName();
        VARIANT_BOOL read_only = VARIANT_FALSE, ok = VARIANT_FALSE;
        // Reconnects with the read-only mode the service reports, so a library opened read-only
        // stays read-only.
        ComCheck(service_->Get_ReadOnly_(&read_only));
        ComCheck(service_->Connect(BstrOf(path).Get(), read_only, &ok));
        return IsTrue(ok);
    } catch (...) {
        // Any failure, including a throw from ComCheck, becomes false rather than an exception.
        return false;
    }
}

bool TPghLibrary::RebuildLibrary() {
    return true;
}

void TPghLibrary::FreeAllMemorys() {
    // Releases the cached children; the next Get call creates new objects.
    recycle_bin_.Reset();
    bookmark_.Reset();
    recent_add_.Reset();
    icon_.Reset();
    root_.Reset();
}

// ---- icons ----

void TPghLibrary::GetDatabaseIconList(TPghImageList& Images) {
    const TIconListFiller fill = InstalledIconListFiller();
    // Without an installed filler, Images is left as it is and no icon is read.
    if (fill == nullptr) return;
    ComPtr<IPghIcon> icons = GetIcon();
    const std::int32_t count = icons->GetResCount();
    std::vector<std::string> bitmaps;
    for (std::int32_t i = 0; i < count; ++i) {
        // Pending events are processed around each icon read so the user interface keeps
        // responding during a long list.
        ProcessPendingEvents();
        ProcessPendingEvents();
        const std::int32_t id = icons->GetResIDByIndex(i);
        // Negative IDs are skipped, so bitmaps can be shorter than count and lose their alignment
        // with the icon indexes.
        if (id < 0) continue;
        // Content that cannot be turned into bytes becomes an empty string, keeping the icon's
        // place instead of dropping it.
        bitmaps.push_back(VariantToBytes(icons->GetContent(id)).value_or(""));
        ProcessPendingEvents();
        ProcessPendingEvents();
    }
    // The filler gets the bitmaps in index order, with the skipped IDs left out.
    fill(bitmaps, Images);
}

}  // namespace pgh
