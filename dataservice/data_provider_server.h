/*
 * Declares the concrete service object behind IPghDataProviderServer. It overrides every interface
 * operation and declares private helpers for the work the operations have in common: a plain
 * statement (Execute), a one-column change (ChangeColumn), and the rebuild (RebuildLibraryFile,
 * which reports through ShowProgress). The object owns its state through three members: the
 * library module, the callback of the most recent rebuild, and the late-bound member table.
 */
#pragma once
// TPghDataProviderServer: the library data service object ("PghDataProvider.PghDataProviderServer"),
// a dual automation object serving IPghDataProviderServer over one TDataProviderModule. A new
// instance for every creation request; used by the thread that created it. Exceptions never
// leave an operation: they become failure results carrying their message.

#include <memory>
#include <string>

#include "dataservice/data_provider_module.h"
#include "dataservice/interface/data_provider_server.h"
#include "platform/com/dispatch.h"

namespace pgh {

// The IDispatch half of the dual interface comes from AutomationObject; Members() is the override
// through which that base gets this class's late-bound table.
class TPghDataProviderServer final : public AutomationObject<IPghDataProviderServer> {
  public:
    TPghDataProviderServer();
    ~TPghDataProviderServer() override;

    // The Add operations return the new ID in their last I4 out parameter and have no VBOOL
    // RetValue, so a failure shows only in the result code.
    HRESULT AddRes2BookMark(I4 ResType, I4 ResID, BSTR BmkName, I4* BmkID) override;
    HRESULT AddNewCategory(const TPghCategoryInfo& CatInfo, I4* CatID) override;
    HRESULT AddNewArticle(const TPghArticleInfo& ArtInfo, BSTR Content, I4* ArtID) override;
    HRESULT AddNewAttachment(const TPghAttachmentInfo& AttaInfo, const VARIANT& Content,
                             I4* AttaID) override;
    HRESULT AddNewIcon(const TPghIconInfo& IconInfo, const VARIANT& Content, I4* IconID) override;
    HRESULT AddRes2RecentAdd(I4 ResType, I4 ResID, I4* RecentID) override;
    // ResType follows the interface's codes, in which 6 is the library itself; ChangeColumn
    // accordingly takes one statement for a resource row and one for the library.
    HRESULT ChangeResourceColor(I4 ResType, I4 ResID, I4 Color, VBOOL* RetValue) override;
    HRESULT ChangeResourceIcon(I4 ResType, I4 ResID, I4 IconID, VBOOL* RetValue) override;
    HRESULT ChangeResourceSortType(I4 ResType, I4 ResID, I4 SortType, VBOOL* RetValue) override;
    HRESULT ChangeResourceName(I4 ResType, I4 ResID, BSTR ResName, VBOOL* RetValue) override;
    HRESULT ChangeResourceProperty(I4 ResType, I4 ResID, I4 ResProperty, VBOOL* RetValue) override;
    HRESULT ChangeResourcePassword(I4 ResType, I4 ResID, BSTR Password, VBOOL* RetValue) override;
    HRESULT ChangeResourceModifytime(I4 ResType, I4 ResID, DATE ModifyTime,
                                     VBOOL* RetValue) override;
    HRESULT ChangeResourceComment(I4 ResType, I4 ResID, BSTR Comment, VBOOL* RetValue) override;
    HRESULT ChangeArticleOriginalUrl(I4 ArtID, BSTR NewUrl, VBOOL* RetValue) override;
    // These two library setters have no RetValue, so a caller learns of failure only from the
    // HRESULT.
    HRESULT ChangeLibraryAuthor(BSTR Value) override;
    HRESULT ChangeLibraryCompressType(I4 Value) override;
    HRESULT ChangeLibraryWithRecycleBin(VBOOL WithRecycleBin, VBOOL* RetValue) override;
    HRESULT ChangeArticleContent(I4 ArtID, BSTR Content, VBOOL* RetValue) override;
    HRESULT ChangeDisplayTemplete(I4 ResType, I4 ResID, BSTR DisplayTemplate,
                                  VBOOL* RetValue) override;
    // DisConnect, per the interface, also ends an open batch by committing it.
    HRESULT Connect(BSTR FileName, VBOOL ReadOnly, VBOOL* RetValue) override;
    HRESULT DisConnect() override;
    HRESULT DeleteResource(I4 ResType, I4 ResID, VBOOL* RetValue) override;
    HRESULT DeleteResourceToRecycleBin(I4 ResType, I4 ResID, I4* RecycleID,
                                       VBOOL* RetValue) override;
    HRESULT EmptyRecycleBin() override;
    HRESULT RestoreAllRecycleBin(VBOOL* RetValue) override;
    HRESULT EncryResource(I4 ResType, I4 ResID, BSTR Password, VBOOL* RetValue) override;
    HRESULT GetAllResources(I4 ResType, VARIANT* IDs) override;
    HRESULT GetCategoryResources(I4 CatID, I4 ResType, VARIANT* IDs) override;
    HRESULT GetArticleResources(I4 ArtID, I4 ResType, VARIANT* IDs) override;
    HRESULT GetRecyclebinResources(I4 ResType, VARIANT* IDs) override;
    HRESULT GetBookMarkResources(VARIANT* BmkInfo) override;
    HRESULT GetRecentAddResources(I4 ResType, VARIANT* IDs) override;
    // Records filled by the Get*Info operations own their strings, and the caller frees them with
    // FreeInfo or by holding them in a TInfo<>.
    HRESULT GetLibraryInfo(TPghLibraryInfo* LibInfo) override;
    HRESULT GetCategoryInfo(I4 CatID, TPghCategoryInfo* CatInfo) override;
    HRESULT GetArticleInfo(I4 ArtID, TPghArticleInfo* ArtInfo) override;
    HRESULT GetAttachmentInfo(I4 AttaID, TPghAttachmentInfo* AttaInfo) override;
    HRESULT GetIconInfo(I4 IconID, TPghIconInfo* IconInfo) override;
    HRESULT GetArticleContent(I4 ArtID, BSTR* Content) override;
    HRESULT GetAttachmentContent(I4 AttaID, VARIANT* Content) override;
    HRESULT GetIconContent(I4 IconID, VARIANT* Content) override;
    HRESULT GetBookMarkResInfo(I4 BmkID, TPghBookMarkInfo* BmkInfo) override;
    HRESULT GetRecyclebinResInfo(I4 RecyID, TPghRecycleResInfo* RecyInfo) override;
    HRESULT GetIconResources(VARIANT* IDs) override;
    HRESULT GetRecentAddResInfo(I4 RecentID, TPghRecentAddResInfo* RecentInfo) override;
    HRESULT GetDisplayTemplete(I4 ResType, I4 ResID, BSTR* Template) override;
    HRESULT MoveResource2Category(I4 ResType, I4 ResID, I4 CatID, VBOOL* RetValue) override;
    HRESULT RemoveResourceFromBookMark(I4 BmkID, VBOOL* RetValue) override;
    HRESULT RemoveResourceFromRecycleBin(I4 RecyID, VBOOL* RetValue) override;
    HRESULT RemoveResourceFromRecentAdd(I4 RecentID, VBOOL* RetValue) override;
    // RetValue reports soft success; the callback's own HRESULT is ignored, and only its Abort
    // byte, surfaced as ShowProgress returning true, can stop the work.
    HRESULT ReBuildLibrary(BSTR DataFileName, IPghDatabaseRebuildProgress* Progress,
                           VBOOL* RetValue) override;
    HRESULT Get_DataFileName(BSTR* Value) override;
    HRESULT Get_DataFileDirectory(BSTR* Value) override;
    HRESULT ReCallResource(I4 ResType, I4 ResID, VBOOL* RetValue) override;
    HRESULT GetResOldParent(I4 ResType, I4 ResID, I4* OldParent) override;
    HRESULT Get_ReadOnly_(VBOOL* Value) override;
    HRESULT Get_Connected(VBOOL* Value) override;
    // The stamps are packed 12-byte entries, so a table of 3 rows yields a 36-byte array; callers
    // decode the ID at offset 0 and the stamp at offset 4 of each entry.
    HRESULT GetResourceStamps(I4 ResType, VARIANT* Stamps) override;
    // Writes between BeginBatch and EndBatch share one transaction: EndBatch with Commit false
    // drops them, and a failed commit loses them and reports false.
    HRESULT BeginBatch(VBOOL* RetValue) override;
    HRESULT EndBatch(VBOOL Commit, VBOOL* RetValue) override;

  protected:
    const DispatchTable& Members() override;

  private:
    TDataProviderModule& Module();
    // Runs the statement; RetValue-style result.
    bool Execute(const std::string& sql);
    // One column of one row (first form) or of the library (second form), as the single-column
    // change operations share it.
    bool ChangeColumn(I4 ResType, I4 ResID, const std::string& row_statement,
                      const std::string& library_statement);
    // Shows a rebuild step; true when the callee asked to stop.
    bool ShowProgress(const char16_t* text, int percent);
    // The body of ReBuildLibrary once the callback is kept.
    bool RebuildLibraryFile(const std::string& path);

    std::unique_ptr<TDataProviderModule> module_;  // null only when it could not be made
    ComPtr<IPghDatabaseRebuildProgress> progress_;  // of the running or last rebuild
    std::unique_ptr<DispatchTable> members_;        // made on the first late-bound call
};

}  // namespace pgh
