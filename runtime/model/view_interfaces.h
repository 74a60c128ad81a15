#pragma once
// The interfaces that the views and plug-in forms implement and the object model's users call:
// the resource tree and list (IPghResMgr), the library list, the bookmark, attachment and
// search result lists, the source editor, the article browser and plug-in forms. Operations are
// declared in binding slot order; their behaviour belongs to the views that implement them.
// Failures raise exceptions, as for the resource interfaces.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/model/resource_records.h"

class QAction;
class QFont;
class QWidget;

namespace pgh {

struct IPghArticle;
struct IPghAttachment;

struct IPghResMgr : IUnknown {
    static constexpr IID kIid = MakeGuid("{7C2B4E10-5D8A-4F3B-9E61-0A4D2C8B7F31}");
    using ComBase = IUnknown;

    virtual void EmailRes(IPghBaseResource* Res) = 0;
    virtual void ImportRes(IPghBaseResource* Res) = 0;
    virtual void ExportRes(IPghBaseResource* Res) = 0;
    virtual void ShowProperty(IPghBaseResource* Res) = 0;
    virtual void SearchRes(IPghBaseResource* Res) = 0;
    virtual void BookMarkRes(IPghBaseResource* Res) = 0;
    virtual void SortRes(IPghBaseResource* Res, std::int32_t SortKind) = 0;
    virtual void LoadAllRes() = 0;
    virtual void ClearAllRes() = 0;
    virtual TPghResPtr GetRootRes() = 0;
    virtual void SetRootRes(IPghBaseResource* Res) = 0;
    virtual TPghResPtr GetSelectedRes() = 0;
    virtual void SetSelectedRes(IPghBaseResource* Res) = 0;
};

struct IPghLibraryMgr : IUnknown {
    static constexpr IID kIid = MakeGuid("{7C2B4E10-5D8A-4F3B-9E61-0A4D2C8B7F32}");
    using ComBase = IUnknown;

    virtual ComPtr<IPghLibrary> OpenLibraryByName(std::u16string_view FileName) = 0;
    virtual std::int32_t GetLibraryCount() = 0;
    virtual void ClearAllLibList() = 0;
    virtual void SearchAllLibraryFiles(std::vector<std::u16string>& Files) = 0;
    virtual ComPtr<IPghLibrary> GetSelectedLibrary() = 0;
    virtual bool DeleteLibrary(IPghLibrary* Library) = 0;
    virtual bool RenameLibrary(IPghLibrary* Library, std::u16string_view NewName) = 0;
    virtual void LoadAllLibrarys() = 0;
    virtual void SetSearchPath(std::u16string_view Path) = 0;
    virtual void AddNewCreatedLibrary(IPghLibrary* Library) = 0;
    virtual std::u16string GetSearchPath() = 0;
};

struct IPghBookMarkMgr : IUnknown {
    static constexpr IID kIid = MakeGuid("{7C2B4E10-5D8A-4F3B-9E61-0A4D2C8B7F33}");
    using ComBase = IUnknown;

    virtual void SetPghLibrary(IPghLibrary* Library) = 0;
    virtual ComPtr<IPghLibrary> GetPghLibrary() = 0;
    virtual void ReloadBookMarks() = 0;
    virtual void ClearAllBookMarkList() = 0;
    virtual void AddRes2BookMark(IPghBaseResource* Res, std::u16string_view Name) = 0;
    virtual void DeleteBooMark(std::int32_t BookMarkID) = 0;
    virtual bool RenameBookMark(std::int32_t BookMarkID, std::u16string_view NewName) = 0;
    virtual std::int32_t GetBookMarkCount() = 0;
    virtual TPghResPtr GetSelectedBookMarkLinkedRes() = 0;
};

struct IPghAttaMgr : IUnknown {
    static constexpr IID kIid = MakeGuid("{7C2B4E10-5D8A-4F3B-9E61-0A4D2C8B7F34}");
    using ComBase = IUnknown;

    virtual void SetArticle(IPghArticle* Article) = 0;
    virtual ComPtr<IPghArticle> GetArticle() = 0;
    virtual void ClearAllAttachments() = 0;
    virtual void ReloadAttachments() = 0;
    virtual void DeleteAttachment(IPghAttachment* Attachment) = 0;
    virtual void ImportNewAttachment() = 0;
    virtual void ExportAttachment(IPghAttachment* Attachment) = 0;
    virtual void OpenAttachment(IPghAttachment* Attachment) = 0;
    virtual void OpenWithAttachment(IPghAttachment* Attachment) = 0;
    virtual ComPtr<IPghAttachment> GetSelectedAttachment() = 0;
    virtual void SetSelectedAttachment(IPghAttachment* Attachment) = 0;
    virtual std::int32_t GetAttachmentCount() = 0;
};

enum TPghMatchType : std::int32_t { nmtTitle, nmtContent };

// Passed by reference to IPghSearchResultMgr::Search: four one-byte booleans.
#pragma pack(push, 1)
struct TPghSearchOptions {
    bool MatchTitle;
    bool MatchContent;
    bool SubCategories;
    bool MatchCase;
};
#pragma pack(pop)
static_assert(sizeof(TPghSearchOptions) == 4);

// Implemented by the caller of a search.
struct IPghSearchNotify : IUnknown {
    static constexpr IID kIid = MakeGuid("{7C2B4E10-5D8A-4F3B-9E61-0A4D2C8B7F35}");
    using ComBase = IUnknown;

    virtual void ResFound(IPghBaseResource* Res, TPghMatchType MatchType) = 0;
    virtual void SearchFinished() = 0;
};

struct IPghSearchResultMgr : IUnknown {
    static constexpr IID kIid = MakeGuid("{7C2B4E10-5D8A-4F3B-9E61-0A4D2C8B7F36}");
    using ComBase = IUnknown;

    virtual void SetSearchRes(IPghBaseResource* Res) = 0;  // a library or a category
    virtual TPghResPtr GetSearchRes() = 0;
    virtual void ClearSearchResult() = 0;
    virtual TPghResPtr GetSelectedRes() = 0;
    virtual void Search(std::u16string_view Text, const TPghSearchOptions& Options,
                        IPghSearchNotify* Notify) = 0;
    virtual void StopSearch() = 0;
};

struct IPghSourceMgr : IUnknown {
    static constexpr IID kIid = MakeGuid("{7C2B4E10-5D8A-4F3B-9E61-0A4D2C8B7F37}");
    using ComBase = IUnknown;

    virtual void SaveAs(std::u16string_view FileName) = 0;
    virtual void SetArticle(IPghArticle* Article) = 0;
    virtual ComPtr<IPghArticle> GetArticle() = 0;
    virtual void SetSource(std::u16string_view Text) = 0;
    virtual std::u16string GetSource() = 0;
    virtual void SetFont(const QFont& Font) = 0;
    virtual QFont GetFont() = 0;
    virtual void SetColor(TColor Color) = 0;
    virtual TColor GetColor() = 0;
    virtual void Undo() = 0;
    virtual void Redo() = 0;
    virtual void SelectAll() = 0;
    virtual void Cut() = 0;
    virtual void Copy() = 0;
    virtual void Paste() = 0;
    virtual void Delete() = 0;
    virtual void Search() = 0;
    virtual void SearchNext() = 0;
    virtual void PrintPreview() = 0;
    virtual void Replace() = 0;
    virtual void Print() = 0;
};

struct IPghArticleWebBrowser : IUnknown {
    static constexpr IID kIid = MakeGuid("{7C2B4E10-5D8A-4F3B-9E61-0A4D2C8B7F38}");
    using ComBase = IUnknown;

    virtual void VisitUrl(std::u16string_view Url) = 0;
    virtual void Stop() = 0;
    virtual void GoBack() = 0;
    virtual void GoForward() = 0;
    virtual void Refresh() = 0;
    virtual void Find() = 0;
    virtual void SelectAll() = 0;
    virtual void ViewSource() = 0;
    virtual void ChangeEncoding(std::int32_t Encoding) = 0;
    virtual void Print() = 0;
    virtual void PrintPreview() = 0;
    virtual bool SwitchToEditMode() = 0;   // false when refused or without a document
    virtual bool SwitchToNomalMode() = 0;
    virtual void Save() = 0;
    virtual void SaveAs() = 0;
    virtual void Copy() = 0;
    virtual void Cut() = 0;
    virtual void Paste() = 0;
    virtual void Delete() = 0;
    virtual void SetFontName(std::u16string_view Name) = 0;
    virtual void SetFontSize(std::int32_t Size) = 0;  // the 1 to 7 scale
    virtual void SetFontColor(TColor Color) = 0;
    virtual void SetFontBkColor(TColor Color) = 0;
    virtual void SetFontBold() = 0;
    virtual void SetFontItalic() = 0;
    virtual void SetFontUnderLine() = 0;
    virtual void InsertHyperLink() = 0;
    virtual void RemoveHyperLink() = 0;
    virtual void InsertImage() = 0;
    virtual void InsertHorizonLine() = 0;
    virtual void SetAlignLeft() = 0;
    virtual void SetAlignRight() = 0;
    virtual void SetAlignCenter() = 0;
    virtual void IncreaseIndent() = 0;
    virtual void DecreaseIndent() = 0;
    virtual void SetOrderList() = 0;
    virtual void SetUnOrderList() = 0;
    virtual void InsertButton() = 0;
    virtual void InsertInputRadio() = 0;
    virtual void InsertInputText() = 0;
    virtual void InsertTextArea() = 0;
    virtual void InsertInputReset() = 0;
    virtual void InsertMarquee() = 0;
    virtual void InsertSelectDropdown() = 0;
    virtual void InsertInputCheckBox() = 0;
    virtual void InsertInputPassword() = 0;
    virtual void InsertInputSubmit() = 0;
    virtual void InsertInputFileUpload() = 0;
    virtual void InsertParagraph() = 0;
    virtual void InsertInputButton() = 0;
    virtual void InsertInputHidden() = 0;
    virtual void InsertSelectListBox() = 0;
    virtual void InsertIFrame() = 0;
};

// A page shown in a browser view, as capturing reads it: the outer HTML of the document's
// "HTML" element (or of the last element when there is none), the body's outer HTML, the
// selection, the title and the address. Reading a document that cannot be read raises.
struct IPghHtmlDocument : IUnknown {
    static constexpr IID kIid = MakeGuid("{7C2B4E10-5D8A-4F3B-9E61-0A4D2C8B7F3B}");
    using ComBase = IUnknown;

    virtual std::u16string GetHtmlElementOuterHtml() = 0;  // empty when the document has none
    virtual std::u16string GetBodyOuterHtml() = 0;         // empty when there is no body
    // The selection's HTML when the selection is a text range; false when it is not (for
    // example a selected control), and Html is left empty.
    virtual bool GetSelectionHtml(std::u16string& Html) = 0;
    virtual std::u16string GetTitle() = 0;
    virtual std::u16string GetUrl() = 0;
};

// A plug-in's form is handed to the host through IPghForm (runtime/model/pgh_form.h).

// Declared for completeness; nothing in the suite implements or calls it.
struct IPghResServerMgrCenter : IUnknown {
    static constexpr IID kIid = MakeGuid("{7C2B4E10-5D8A-4F3B-9E61-0A4D2C8B7F3A}");
    using ComBase = IUnknown;

    virtual void GetResServer(std::int32_t ServerID) = 0;
};

}  // namespace pgh
