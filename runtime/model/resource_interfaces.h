#pragma once
// The interfaces through which all user-facing code works with an open library: resources
// (library, categories, recycle bin, articles, attachments) and the change listener. The
// collections are in collection_interfaces.h, the actions in res_mgr_actions_interface.h.
//
// Every interface derives from IUnknown and its virtual functions are declared in binding slot
// order (slot 3 is the first after IUnknown's three): the vtable order is the contract between
// the deliverables. These interfaces only ever connect objects inside one process built with one
// toolchain, so they use C++ value types (UTF-16 text, ComPtr results) and, as their callers
// expect, a failure raises an exception to the caller (ComError from the data service,
// TPghLibraryOpenError) instead of returning a result code.
//
// Where the binding order repeats an operation of a base interface as a slot of its own, the
// repeat carries the suffix 2 (C++ would otherwise merge it into the base slot); it behaves as
// the base operation.
//
// Resource type codes (GetResType): 0 article, 1 category (also the root category, ID 0),
// 2 attachment, 4 icon collection, 5 bookmark collection, 6 library, 7 recently-added
// collection, 8 recycle bin (category ID 1). Property flags: 0x2 password-protected, 0x40 in the
// recycle bin.

#include <cstdint>
#include <string>
#include <string_view>

#include "dataservice/interface/info_records.h"
#include "platform/com/com_ptr.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"

namespace pgh {

using TColor = std::int32_t;  // an RGB colour value (0x00BBGGRR)

inline constexpr std::int32_t kResTypeArticle = 0;
inline constexpr std::int32_t kResTypeCategory = 1;
inline constexpr std::int32_t kResTypeAttachment = 2;
inline constexpr std::int32_t kResTypeIcon = 4;
inline constexpr std::int32_t kResTypeBookMark = 5;
inline constexpr std::int32_t kResTypeLibrary = 6;
inline constexpr std::int32_t kResTypeRecentAdd = 7;
inline constexpr std::int32_t kResTypeRecycleBin = 8;
// GetResCount of a category: articles and subcategories together.
inline constexpr std::int32_t kResTypeAllChildren = 255;

inline constexpr std::int32_t kRootCategoryID = 0;
inline constexpr std::int32_t kRecycleBinID = 1;

inline constexpr std::int32_t kPropertyEncrypted = 0x2;
inline constexpr std::int32_t kPropertyRecycled = 0x40;

struct IPghBaseResource;
struct IPghLibrary;
struct IPghCategory;
struct IPghRecycleBin;
struct IPghBookmark;
struct IPghIcon;
struct IPghRecentlyAdd;
struct TPghImageList;

using TPghResPtr = ComPtr<IPghBaseResource>;

struct IPghRootResource : IUnknown {
    static constexpr IID kIid = MakeGuid("{7C2B4E10-5D8A-4F3B-9E61-0A4D2C8B7F01}");
    using ComBase = IUnknown;

    virtual std::int32_t GetResType() = 0;
    virtual std::u16string GetName() = 0;
    virtual void SetName(std::u16string_view Name) = 0;
    virtual std::u16string GetComment() = 0;
    virtual void SetComment(std::u16string_view Comment) = 0;
    virtual std::int32_t GetIconID() = 0;
    virtual void SetIconID(std::int32_t IconID) = 0;
    virtual TColor GetColor() = 0;
    virtual void SetColor(TColor Color) = 0;
    virtual std::u16string GetResUrl() = 0;    // the path form of the address
    virtual std::u16string GetVisitUrl() = 0;  // the ID form of the address
    virtual void SetProperty(std::int32_t Flags) = 0;
    virtual std::int32_t GetProperty() = 0;
    virtual std::int32_t GetTag() = 0;
    virtual void SetTag(std::int32_t Tag) = 0;  // a free value for the caller, memory only
};

struct IPghBaseResource : IPghRootResource {
    static constexpr IID kIid = MakeGuid("{7C2B4E10-5D8A-4F3B-9E61-0A4D2C8B7F02}");
    using ComBase = IPghRootResource;

    virtual DATE GetCreateTime() = 0;
    virtual void SetCreateTime(DATE Time) = 0;
    virtual void SetModifyTime(DATE Time) = 0;
    virtual DATE GetModifyTime() = 0;
    virtual void SetPassword(std::u16string_view Password) = 0;
    virtual std::u16string GetPassword() = 0;
    virtual bool GetEncrypted() = 0;
    virtual void SetEncrypted(bool Value) = 0;
    virtual void SetContent(const VARIANT& Content) = 0;
    virtual Variant GetContent() = 0;
    virtual TPghResPtr GetParent() = 0;
    virtual void SetParent(IPghBaseResource* NewParent) = 0;  // moves the resource
    virtual void Refresh() = 0;                               // re-reads the own record
    virtual void Reload() = 0;                                // re-reads the children
    virtual bool MoveResOut(IPghBaseResource* Child) = 0;     // drops a child from memory
    virtual bool MoveResIn(IPghBaseResource* Child) = 0;      // adds a child in memory
    virtual std::int32_t GetResCount(std::int32_t ResType) = 0;
    virtual TPghResPtr GetSubResourceByIndex(std::int32_t ResType, std::int32_t Index) = 0;
    virtual TPghResPtr GetSubResourceByName(std::int32_t ResType, std::u16string_view Name) = 0;
    virtual TPghResPtr GetSubResourceByID(std::int32_t ResType, std::int32_t ID) = 0;
    virtual std::int32_t GetSize() = 0;
    virtual std::int32_t GetID() = 0;
    virtual std::int32_t GetOldParentID() = 0;
    virtual ComPtr<IPghLibrary> GetPghLibrary() = 0;
    virtual void LoadSubRes() = 0;
};

struct IPghLibrary : IPghBaseResource {
    static constexpr IID kIid = MakeGuid("{7C2B4E10-5D8A-4F3B-9E61-0A4D2C8B7F03}");
    using ComBase = IPghBaseResource;

    // Fills *Info with a fresh copy (the caller frees it: pass TInfo<>::Out()).
    virtual void GetLibraryInfo(TPghLibraryInfo* Info) = 0;
    virtual std::u16string GetLibraryVersion() = 0;
    virtual std::u16string GetLibraryAuthor() = 0;
    virtual void SetLibraryAuthor(std::u16string_view Author) = 0;
    virtual bool GetRecycleBinVisible() = 0;
    virtual void SetRecycleBinVisible(bool Value) = 0;
    virtual std::u16string GetDataFileName() = 0;
    virtual std::u16string GetDataFileDirectory() = 0;
    virtual std::u16string GetTemplate() = 0;
    virtual void SetTemplate(std::u16string_view Template) = 0;
    virtual void SetExtTemplate(std::u16string_view Template) = 0;
    virtual std::u16string GetExtTemplate() = 0;
    virtual std::int16_t GetCompressType() = 0;
    virtual void SetCompressType(std::int16_t Value) = 0;
    virtual void SetSortType(std::int32_t SortType) = 0;
    virtual std::int32_t GetSortType() = 0;
    virtual ComPtr<IPghCategory> GetRootCategory() = 0;
    virtual ComPtr<IPghRecycleBin> GetRecycleBin() = 0;
    virtual ComPtr<IPghBookmark> GetBookMark() = 0;
    virtual ComPtr<IPghIcon> GetIcon() = 0;
    virtual void ResUpdated(IPghBaseResource* Res) = 0;
    virtual void ResMoved(IPghBaseResource* Res, IPghBaseResource* OldParent,
                          IPghBaseResource* NewParent) = 0;
    virtual void ResAdded(IPghBaseResource* Res) = 0;
    virtual void ResDeleted(IPghBaseResource* Res) = 0;
    virtual void SubResCleared(IPghBaseResource* Res) = 0;
    virtual void FoundSomeErrors(std::u16string_view Message) = 0;
    virtual ComPtr<IPghRecentlyAdd> GetRecentAdd() = 0;
    virtual TPghResPtr GetResByID(std::int32_t ResType, std::int32_t ID) = 0;
    // Url is single-byte text in the system code page. The result is a resource or one of the
    // collections (icons, recently added), hence the common base: ask it for IPghBaseResource
    // or the collection's interface.
    virtual ComPtr<IPghRootResource> GetResByUrl(std::string_view Url) = 0;
    virtual void GetDatabaseIconList(TPghImageList& Images) = 0;
    virtual void CloseDatabase() = 0;
    virtual bool ConnectDataBase() = 0;
    virtual bool RebuildLibrary() = 0;
    virtual void FreeAllMemorys() = 0;
};

struct IPghCategory : IPghBaseResource {
    static constexpr IID kIid = MakeGuid("{7C2B4E10-5D8A-4F3B-9E61-0A4D2C8B7F04}");
    using ComBase = IPghBaseResource;

    virtual void SetSortType(std::int32_t SortType) = 0;
    virtual std::int32_t GetSortType() = 0;
    virtual void GetCatInfo(TPghCategoryInfo* Info) = 0;  // a fresh copy, freed by the caller
    // None when the service added nothing.
    virtual TPghResPtr AddNewCategory(const TPghCategoryInfo& Info) = 0;
    virtual TPghResPtr AddNewArticle(const TPghArticleInfo& Info, std::u16string_view Content) = 0;
    virtual bool DeleteRes(IPghBaseResource* Child, bool ToRecycleBin) = 0;
    virtual bool CheckNewAddedRes(std::int32_t ResType, std::int32_t ID) = 0;
    virtual std::u16string GetTemplate() = 0;
    virtual void SetTemplate(std::u16string_view Template) = 0;
    virtual ComPtr<IPghLibrary> GetPghLibrary2() = 0;  // slot 52: GetPghLibrary again
};

struct IPghRecycleBin : IPghCategory {
    static constexpr IID kIid = MakeGuid("{7C2B4E10-5D8A-4F3B-9E61-0A4D2C8B7F05}");
    using ComBase = IPghCategory;

    virtual void EmptyRecycleBin() = 0;
    virtual void RestoreAll() = 0;
    virtual TPghResPtr GetParent2() = 0;        // slot 55: GetParent again
    virtual std::u16string GetVisitUrl2() = 0;  // slot 56: GetVisitUrl again
    virtual bool ReCallRes(IPghBaseResource* Res) = 0;
};

struct IPghArticle : IPghBaseResource {
    static constexpr IID kIid = MakeGuid("{7C2B4E10-5D8A-4F3B-9E61-0A4D2C8B7F06}");
    using ComBase = IPghBaseResource;

    virtual void GetArtInfo(TPghArticleInfo* Info) = 0;  // a fresh copy, freed by the caller
    // None when the service added nothing.
    virtual TPghResPtr AddAttachment(const TPghAttachmentInfo& Info, const VARIANT& Content) = 0;
    virtual bool DeleteAttachment(struct IPghAttachment* Attachment) = 0;
    virtual std::int32_t GetAttachmentCount() = 0;
    virtual std::u16string GetOriginalUrl() = 0;
    virtual void SetOriginalUrl(std::u16string_view Url) = 0;
    virtual bool CheckNewAddedRes(std::int32_t ResType, std::int32_t ID) = 0;
};

struct IPghAttachment : IPghBaseResource {
    static constexpr IID kIid = MakeGuid("{7C2B4E10-5D8A-4F3B-9E61-0A4D2C8B7F07}");
    using ComBase = IPghBaseResource;

    virtual void GetAttaInfo(TPghAttachmentInfo* Info) = 0;  // a fresh copy, freed by the caller
    virtual bool GetIsTextFile() = 0;
};

// Implemented by whoever wants to hear of a library's changes (a view or the application) and
// passed when the library object is created.
struct IPghResChangeNotify : IUnknown {
    static constexpr IID kIid = MakeGuid("{7C2B4E10-5D8A-4F3B-9E61-0A4D2C8B7F08}");
    using ComBase = IUnknown;

    virtual void ResUpdated(IPghBaseResource* Res) = 0;
    virtual void ResMoved(IPghBaseResource* Res, IPghBaseResource* OldParent,
                          IPghBaseResource* NewParent) = 0;
    virtual void ResAdded(IPghBaseResource* Res) = 0;
    virtual void ResDeleted(IPghBaseResource* Res) = 0;
    virtual void SubResCleared(IPghBaseResource* Res) = 0;
    virtual void FoundSomeErrors(std::u16string_view Message) = 0;
};

}  // namespace pgh
