#pragma once
// TPghLibrary: the client-side object for one open library file. It owns the connection to one
// data service object, caches the library's own record, creates the root category, the recycle
// bin and the three collections on first request, resolves resources by type and ID or by
// address, and passes every change its objects report on to the one change listener.
//
// Whoever holds the last outside reference to the library or to any of its objects keeps the
// whole library alive (model_object.h). Used on the thread that created it. Asking the object
// for IPghDataProviderServer yields its data service.

#include <cstdint>
#include <string>
#include <string_view>

#include "dataservice/interface/data_provider_server.h"
#include "platform/com/com_object.h"
#include "runtime/model/collection_interfaces.h"
#include "runtime/model/model_object.h"

namespace pgh {

class TPghCategory;
class TPghRecyclebin;
class TPghBookMark;
class TPghRecentlyAdd;
class TPghIcon;

// Creates a data service object, connects it to FileName (system code page; the result of
// Connect is not checked: a file that fails to open still gives a library, whose reads come
// back empty) and returns the library object. A service that cannot be created raises
// ComError.
ComPtr<IPghLibrary> OpenLibraryByFileName(std::string_view FileName, bool ReadOnly,
                                          IPghResChangeNotify* Notify);

class TPghLibrary : public ComObject<IPghLibrary> {
  public:
    // Raises TPghLibraryOpenError when Service is null. A service that cannot read the library's
    // record (its file did not open) gives a library with an empty record.
    TPghLibrary(IPghDataProviderServer* Service, IPghResChangeNotify* Notify);

    // IPghRootResource
    std::int32_t GetResType() override;
    std::u16string GetName() override;
    void SetName(std::u16string_view Name) override;
    std::u16string GetComment() override;
    void SetComment(std::u16string_view Comment) override;
    std::int32_t GetIconID() override;
    void SetIconID(std::int32_t IconID) override;
    TColor GetColor() override;
    void SetColor(TColor Color) override;
    std::u16string GetResUrl() override;
    std::u16string GetVisitUrl() override;
    void SetProperty(std::int32_t Flags) override;
    std::int32_t GetProperty() override;
    std::int32_t GetTag() override;
    void SetTag(std::int32_t Tag) override;
    // IPghBaseResource
    DATE GetCreateTime() override;
    void SetCreateTime(DATE Time) override;
    void SetModifyTime(DATE Time) override;
    DATE GetModifyTime() override;
    void SetPassword(std::u16string_view Password) override;
    std::u16string GetPassword() override;
    bool GetEncrypted() override;
    void SetEncrypted(bool Value) override;
    void SetContent(const VARIANT& Content) override;
    Variant GetContent() override;
    TPghResPtr GetParent() override;
    void SetParent(IPghBaseResource* NewParent) override;
    void Refresh() override;
    void Reload() override;
    bool MoveResOut(IPghBaseResource* Child) override;
    bool MoveResIn(IPghBaseResource* Child) override;
    std::int32_t GetResCount(std::int32_t ResType) override;
    TPghResPtr GetSubResourceByIndex(std::int32_t ResType, std::int32_t Index) override;
    TPghResPtr GetSubResourceByName(std::int32_t ResType, std::u16string_view Name) override;
    TPghResPtr GetSubResourceByID(std::int32_t ResType, std::int32_t ID) override;
    std::int32_t GetSize() override;
    std::int32_t GetID() override;
    std::int32_t GetOldParentID() override;
    ComPtr<IPghLibrary> GetPghLibrary() override;
    void LoadSubRes() override;
    // IPghLibrary
    void GetLibraryInfo(TPghLibraryInfo* Info) override;
    std::u16string GetLibraryVersion() override;
    std::u16string GetLibraryAuthor() override;
    void SetLibraryAuthor(std::u16string_view Author) override;
    bool GetRecycleBinVisible() override;
    void SetRecycleBinVisible(bool Value) override;
    std::u16string GetDataFileName() override;
    std::u16string GetDataFileDirectory() override;
    std::u16string GetTemplate() override;
    void SetTemplate(std::u16string_view Template) override;
    void SetExtTemplate(std::u16string_view Template) override;
    std::u16string GetExtTemplate() override;
    std::int16_t GetCompressType() override;
    void SetCompressType(std::int16_t Value) override;
    void SetSortType(std::int32_t SortType) override;
    std::int32_t GetSortType() override;
    ComPtr<IPghCategory> GetRootCategory() override;
    ComPtr<IPghRecycleBin> GetRecycleBin() override;
    ComPtr<IPghBookmark> GetBookMark() override;
    ComPtr<IPghIcon> GetIcon() override;
    void ResUpdated(IPghBaseResource* Res) override;
    void ResMoved(IPghBaseResource* Res, IPghBaseResource* OldParent,
                  IPghBaseResource* NewParent) override;
    void ResAdded(IPghBaseResource* Res) override;
    void ResDeleted(IPghBaseResource* Res) override;
    void SubResCleared(IPghBaseResource* Res) override;
    void FoundSomeErrors(std::u16string_view Message) override;
    ComPtr<IPghRecentlyAdd> GetRecentAdd() override;
    TPghResPtr GetResByID(std::int32_t ResType, std::int32_t ID) override;
    ComPtr<IPghRootResource> GetResByUrl(std::string_view Url) override;
    void GetDatabaseIconList(TPghImageList& Images) override;
    void CloseDatabase() override;
    bool ConnectDataBase() override;
    bool RebuildLibrary() override;
    void FreeAllMemorys() override;

    // For the library's own objects.
    IPghDataProviderServer* Service() const { return service_.Get(); }

  protected:
    ~TPghLibrary() override;
    HRESULT QueryOtherInterface(REFIID iid, void** out) override;

  private:
    ComPtr<IPghDataProviderServer> service_;
    TInfo<TPghLibraryInfo> info_;  // the cached library record
    TOwnerRef<TPghRecyclebin> recycle_bin_;
    TOwnerRef<TPghCategory> root_;
    TOwnerRef<TPghBookMark> bookmark_;
    TOwnerRef<TPghRecentlyAdd> recent_add_;
    TOwnerRef<TPghIcon> icon_;
    ComPtr<IPghResChangeNotify> notify_;  // may be null
    std::u16string ext_template_;         // memory only
    std::int32_t tag_ = 0;                // memory only
};

}  // namespace pgh
