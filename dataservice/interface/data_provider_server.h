#pragma once
// IPghDataProviderServer: the library data service's interface, the one way into a library's
// tables. The object model creates one service object per open library with
// CoCreateInstance(CLASS_PghDataProviderServer) (or by its ProgID), calls Connect with the file
// name and talks to it only through this interface.
//
// The interface is dual: its vtable order below is the contract (after IUnknown's three and
// IDispatch's four entries), and every operation can also be called late-bound by name with the
// DispID noted beside it. Late-bound, out values are by-reference arguments, records cross as
// arrays of their fields (info_records.h) and the last out value is also the call's result.
//
// Conventions: every operation returns a result code; an exception inside becomes a failure
// result carrying its message as error info. Operations ending in RetValue report soft success
// there (VARIANT_TRUE / VARIANT_FALSE). Out strings, variants and records are allocated by the
// service and freed by the caller. Resource type codes: 0 article, 1 category, 2 attachment,
// 3 article template, 4 icon, 5 bookmark, 6 the library, 7 recently added, 8 recycle-bin list.

#include <cstdint>

#include "dataservice/interface/info_records.h"
#include "platform/com/dispatch.h"

namespace pgh {

inline constexpr CLSID CLASS_PghDataProviderServer =
    MakeGuid("{3F6A9D21-8C4E-4B57-A1D2-6E0B7C94F215}");
inline constexpr GUID LIBID_PghDataProvider = MakeGuid("{3F6A9D20-8C4E-4B57-A1D2-6E0B7C94F215}");
inline constexpr const char* kPghDataProviderProgId = "PghDataProvider.PghDataProviderServer";

// The progress callback of ReBuildLibrary, implemented by its caller. Abort points to a one-byte
// boolean the callee may set; the result is ignored.
struct IPghDatabaseRebuildProgress : IUnknown {
    static constexpr IID kIid = MakeGuid("{3F6A9D23-8C4E-4B57-A1D2-6E0B7C94F215}");
    using ComBase = IUnknown;
    virtual HRESULT ShowRebuildProgress(BSTR Text, std::int32_t Percent, bool* Abort) = 0;
};

struct IPghDataProviderServer : IDispatch {
    static constexpr IID kIid = MakeGuid("{3F6A9D22-8C4E-4B57-A1D2-6E0B7C94F215}");
    using ComBase = IDispatch;
    using I4 = std::int32_t;
    using VBOOL = VARIANT_BOOL;

    virtual HRESULT AddRes2BookMark(I4 ResType, I4 ResID, BSTR BmkName, I4* BmkID) = 0;      // 201
    virtual HRESULT AddNewCategory(const TPghCategoryInfo& CatInfo, I4* CatID) = 0;          // 202
    virtual HRESULT AddNewArticle(const TPghArticleInfo& ArtInfo, BSTR Content,
                                  I4* ArtID) = 0;                                            // 203
    virtual HRESULT AddNewAttachment(const TPghAttachmentInfo& AttaInfo, const VARIANT& Content,
                                     I4* AttaID) = 0;                                        // 204
    virtual HRESULT AddNewIcon(const TPghIconInfo& IconInfo, const VARIANT& Content,
                               I4* IconID) = 0;                                              // 205
    virtual HRESULT AddRes2RecentAdd(I4 ResType, I4 ResID, I4* RecentID) = 0;                // 206
    virtual HRESULT ChangeResourceColor(I4 ResType, I4 ResID, I4 Color, VBOOL* RetValue) = 0;  // 208
    virtual HRESULT ChangeResourceIcon(I4 ResType, I4 ResID, I4 IconID, VBOOL* RetValue) = 0;  // 209
    virtual HRESULT ChangeResourceSortType(I4 ResType, I4 ResID, I4 SortType,
                                           VBOOL* RetValue) = 0;                             // 210
    virtual HRESULT ChangeResourceName(I4 ResType, I4 ResID, BSTR ResName,
                                       VBOOL* RetValue) = 0;                                 // 211
    virtual HRESULT ChangeResourceProperty(I4 ResType, I4 ResID, I4 ResProperty,
                                           VBOOL* RetValue) = 0;                             // 212
    virtual HRESULT ChangeResourcePassword(I4 ResType, I4 ResID, BSTR Password,
                                           VBOOL* RetValue) = 0;                             // 213
    virtual HRESULT ChangeResourceModifytime(I4 ResType, I4 ResID, DATE ModifyTime,
                                             VBOOL* RetValue) = 0;                           // 214
    virtual HRESULT ChangeResourceComment(I4 ResType, I4 ResID, BSTR Comment,
                                          VBOOL* RetValue) = 0;                              // 215
    virtual HRESULT ChangeArticleOriginalUrl(I4 ArtID, BSTR NewUrl, VBOOL* RetValue) = 0;    // 216
    virtual HRESULT ChangeLibraryAuthor(BSTR Value) = 0;                                     // 250
    virtual HRESULT ChangeLibraryCompressType(I4 Value) = 0;                                 // 249
    virtual HRESULT ChangeLibraryWithRecycleBin(VBOOL WithRecycleBin, VBOOL* RetValue) = 0;  // 245
    virtual HRESULT ChangeArticleContent(I4 ArtID, BSTR Content, VBOOL* RetValue) = 0;       // 243
    virtual HRESULT ChangeDisplayTemplete(I4 ResType, I4 ResID, BSTR DisplayTemplate,
                                          VBOOL* RetValue) = 0;                              // 255
    virtual HRESULT Connect(BSTR FileName, VBOOL ReadOnly, VBOOL* RetValue) = 0;             // 217
    virtual HRESULT DisConnect() = 0;                                                        // 218
    virtual HRESULT DeleteResource(I4 ResType, I4 ResID, VBOOL* RetValue) = 0;               // 219
    virtual HRESULT DeleteResourceToRecycleBin(I4 ResType, I4 ResID, I4* RecycleID,
                                               VBOOL* RetValue) = 0;                         // 247
    virtual HRESULT EmptyRecycleBin() = 0;                                                   // 246
    virtual HRESULT RestoreAllRecycleBin(VBOOL* RetValue) = 0;                               // 256
    virtual HRESULT EncryResource(I4 ResType, I4 ResID, BSTR Password, VBOOL* RetValue) = 0;  // 220
    virtual HRESULT GetAllResources(I4 ResType, VARIANT* IDs) = 0;                           // 221
    virtual HRESULT GetCategoryResources(I4 CatID, I4 ResType, VARIANT* IDs) = 0;            // 222
    virtual HRESULT GetArticleResources(I4 ArtID, I4 ResType, VARIANT* IDs) = 0;             // 223
    virtual HRESULT GetRecyclebinResources(I4 ResType, VARIANT* IDs) = 0;                    // 226
    virtual HRESULT GetBookMarkResources(VARIANT* BmkInfo) = 0;                              // 225
    virtual HRESULT GetRecentAddResources(I4 ResType, VARIANT* IDs) = 0;                     // 232
    virtual HRESULT GetLibraryInfo(TPghLibraryInfo* LibInfo) = 0;                            // 207
    virtual HRESULT GetCategoryInfo(I4 CatID, TPghCategoryInfo* CatInfo) = 0;                // 224
    virtual HRESULT GetArticleInfo(I4 ArtID, TPghArticleInfo* ArtInfo) = 0;                  // 227
    virtual HRESULT GetAttachmentInfo(I4 AttaID, TPghAttachmentInfo* AttaInfo) = 0;          // 228
    virtual HRESULT GetIconInfo(I4 IconID, TPghIconInfo* IconInfo) = 0;                      // 229
    virtual HRESULT GetArticleContent(I4 ArtID, BSTR* Content) = 0;                          // 240
    virtual HRESULT GetAttachmentContent(I4 AttaID, VARIANT* Content) = 0;                   // 241
    virtual HRESULT GetIconContent(I4 IconID, VARIANT* Content) = 0;                         // 242
    virtual HRESULT GetBookMarkResInfo(I4 BmkID, TPghBookMarkInfo* BmkInfo) = 0;             // 230
    virtual HRESULT GetRecyclebinResInfo(I4 RecyID, TPghRecycleResInfo* RecyInfo) = 0;       // 231
    virtual HRESULT GetIconResources(VARIANT* IDs) = 0;                                      // 233
    virtual HRESULT GetRecentAddResInfo(I4 RecentID, TPghRecentAddResInfo* RecentInfo) = 0;  // 234
    virtual HRESULT GetDisplayTemplete(I4 ResType, I4 ResID, BSTR* Template) = 0;            // 254
    virtual HRESULT MoveResource2Category(I4 ResType, I4 ResID, I4 CatID,
                                          VBOOL* RetValue) = 0;                              // 235
    virtual HRESULT RemoveResourceFromBookMark(I4 BmkID, VBOOL* RetValue) = 0;               // 236
    virtual HRESULT RemoveResourceFromRecycleBin(I4 RecyID, VBOOL* RetValue) = 0;            // 237
    virtual HRESULT RemoveResourceFromRecentAdd(I4 RecentID, VBOOL* RetValue) = 0;           // 238
    virtual HRESULT ReBuildLibrary(BSTR DataFileName, IPghDatabaseRebuildProgress* Progress,
                                   VBOOL* RetValue) = 0;                                     // 239
    virtual HRESULT Get_DataFileName(BSTR* Value) = 0;       // 244, read-only property
    virtual HRESULT Get_DataFileDirectory(BSTR* Value) = 0;  // 253, read-only property
    virtual HRESULT ReCallResource(I4 ResType, I4 ResID, VBOOL* RetValue) = 0;               // 248
    virtual HRESULT GetResOldParent(I4 ResType, I4 ResID, I4* OldParent) = 0;                // 251
    virtual HRESULT Get_ReadOnly_(VBOOL* Value) = 0;   // 252, read-only property
    // Whether the engine connection is open. Not every service has it: clients must not rely
    // on it.
    virtual HRESULT Get_Connected(VBOOL* Value) = 0;   // 257, read-only property
    // The change stamp of every row of the type's table, without reading contents: a byte
    // array (StreamToVariant form) of 12-byte entries, each the row's ID (32-bit) and its stamp
    // (64-bit), both little-endian. A row's stamp changes whenever anything of the row is
    // written, by any process. Not every service has it (E_NOTIMPL): clients must not rely on it.
    virtual HRESULT GetResourceStamps(I4 ResType, VARIANT* Stamps) = 0;  // 258
    // Groups the writes that follow into one transaction of the library file, so that many
    // small adds cost one durable commit: EndBatch commits them (Commit true) or drops them.
    // Until then other connections do not see them. Writes to several tables stay in the one
    // transaction; only closing the connection (DisConnect) ends a batch early, committing it.
    // RetValue is false when there is no connection (BeginBatch) or when the commit failed
    // (EndBatch: the batch's writes are then lost). Not every service has them (E_NOTIMPL):
    // clients must not rely on them.
    virtual HRESULT BeginBatch(VBOOL* RetValue) = 0;               // 259
    virtual HRESULT EndBatch(VBOOL Commit, VBOOL* RetValue) = 0;   // 260
};

}  // namespace pgh
