#pragma once
// The import and export manager's automation class "PghImpExpMgr.PghImpExpMgrServer" (type
// library PghImpExpMgr), an in-process server: one new object per request, apartment threaded,
// no state between calls. Each method builds its dialog with the window active in the calling
// thread as owner, runs it modally and frees it; a failure inside becomes the method's failure
// result with its message.
//
// IPghImpExpMgrServer, a dual interface; its members follow the standard dispatch methods:
//
//   202 ShowImportArticleDialog(Doc, Range, Src, Url, Title)
//         Doc: a page of a browser view (IPghHtmlDocument) or none; Range: only the selection;
//         Src, Url, Title: the page's HTML, address and title, used when Doc is none
//   201 ShowImportDialog(Resource) -> Boolean        the wizard in import mode
//   203 ShowEmailArticleDialog(Article) -> Boolean   the e-mail dialog (also without an article)
//   204 ShowExportDialog(Resource) -> Boolean        the wizard in export mode
//
// The Boolean results say whether a dialog was shown.

#include <string_view>

#include "platform/com/dispatch.h"
#include "platform/com/variant.h"

namespace pgh {

inline constexpr CLSID CLSID_PghImpExpMgrServer =
    MakeGuid("{6E2F4B80-3A91-4C57-B8D2-5F0E7A1C9D41}");
inline constexpr const char* kPghImpExpMgrProgId = "PghImpExpMgr.PghImpExpMgrServer";

struct IPghImpExpMgrServer : IDispatch {
    static constexpr IID kIid = MakeGuid("{6E2F4B80-3A91-4C57-B8D2-5F0E7A1C9D42}");
    using ComBase = IDispatch;
    virtual HRESULT ShowImportArticleDialog(IUnknown* Doc, VARIANT_BOOL Range, BSTR Src, BSTR Url,
                                            BSTR Title) = 0;                                // 202
    virtual HRESULT ShowImportDialog(IUnknown* Resource, VARIANT_BOOL* RetValue) = 0;       // 201
    virtual HRESULT ShowEmailArticleDialog(IUnknown* Article, VARIANT_BOOL* RetValue) = 0;  // 203
    virtual HRESULT ShowExportDialog(IUnknown* Resource, VARIANT_BOOL* RetValue) = 0;       // 204
};

enum : DISPID {
    kDispShowImportDialog = 201,
    kDispShowImportArticleDialog = 202,
    kDispShowEmailArticleDialog = 203,
    kDispShowExportDialog = 204,
};

// The type library the module carries and registers:
//   HKEY_CLASSES_ROOT\TypeLib\{LIBID}\1.0            default: "PghImpExpMgr Library"
//   HKEY_CLASSES_ROOT\TypeLib\{LIBID}\1.0\0\linux    default: full path of the module
//   HKEY_CLASSES_ROOT\Interface\{IID}                default: "IPghImpExpMgrServer"
//   HKEY_CLASSES_ROOT\Interface\{IID}\TypeLib        default: {LIBID}, "Version": "1.0"
//   HKEY_CLASSES_ROOT\CLSID\{CLSID}\TypeLib          default: {LIBID}
struct TPghTypeLibMember {
    std::string_view Name;
    DISPID DispID;
};

struct TPghTypeLibInfo {
    GUID LibID;
    std::string_view Name;
    std::string_view Description;
    std::string_view Version;
    std::string_view InterfaceName;
    std::string_view InterfaceDescription;
    std::string_view ClassName;
    std::string_view ClassDescription;
    TPghTypeLibMember Members[4];  // in slot order
};

inline constexpr TPghTypeLibInfo kPghImpExpMgrTypeLib = {
    MakeGuid("{6E2F4B80-3A91-4C57-B8D2-5F0E7A1C9D40}"),
    "PghImpExpMgr",
    "PghImpExpMgr Library",
    "1.0",
    "IPghImpExpMgrServer",
    "Dispatch interface for PghImpExpMgrServer Object",
    "PghImpExpMgrServer",
    "PghImpExpMgrServer Object",
    {{"ShowImportArticleDialog", kDispShowImportArticleDialog},
     {"ShowImportDialog", kDispShowImportDialog},
     {"ShowEmailArticleDialog", kDispShowEmailArticleDialog},
     {"ShowExportDialog", kDispShowExportDialog}},
};

}  // namespace pgh
