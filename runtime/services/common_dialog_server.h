#pragma once
// The common-dialog server (type library PghCommonDialogs): an in-process automation class,
// created for each use, that shows the suite's about box and options dialog. Its members follow
// the standard dispatch methods in this order:
//
//   201 ShowAboutBox()
//   202 ShowOptionsDialog(PageName)   the page of that name ("常规", "邮件服务器"); an empty or
//                                     unknown name opens the default page, "常规"
//   203 ChooseResource(Library, AllowedTypes)
//                                     lets the user pick a resource of the library (an
//                                     IPghLibrary) whose type code is in AllowedTypes (an array
//                                     of integers, such as [1] or [1, 0]); the chosen resource
//                                     (an IPghBaseResource), or none when the user cancels

#include "platform/com/dispatch.h"

namespace pgh {

inline constexpr CLSID CLSID_PghCommonDialogServer =
    MakeGuid("{8F3D6A21-5C47-4B19-9E02-7A1C4D8B3E65}");
inline constexpr const char* kPghCommonDialogServerProgId =
    "PghCommonDialogs.PghCommonDialogServer";

inline constexpr const char16_t* kPghOptionsPageGeneral = u"常规";
inline constexpr const char16_t* kPghOptionsPageMailServer = u"邮件服务器";

struct IPghCommonDialogServer : IDispatch {
    static constexpr IID kIid = MakeGuid("{8F3D6A21-5C47-4B19-9E02-7A1C4D8B3E66}");
    using ComBase = IDispatch;
    virtual HRESULT ShowAboutBox() = 0;                    // 201
    virtual HRESULT ShowOptionsDialog(BSTR PageName) = 0;  // 202
    // *Chosen is null when nothing was chosen.
    virtual HRESULT ChooseResource(IUnknown* Library, const VARIANT& AllowedTypes,
                                   IUnknown** Chosen) = 0;  // 203
};

enum : DISPID {
    kDispShowAboutBox = 201,
    kDispShowOptionsDialog = 202,
    kDispChooseResource = 203,
};

}  // namespace pgh
