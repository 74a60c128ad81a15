#pragma once
// IPghForm: how a plug-in hands its forms to the host. The host docks the form GetForm returns
// and talks to it through InvokeCmd. Forms live in the plug-in's process (in-process servers
// only); the host owns a docked option page until FreeAllOptionWindow.

#include "platform/com/variant.h"

class QAction;
class QWidget;

namespace pgh {

struct IPghForm : IUnknown {
    static constexpr IID kIid = MakeGuid("{4E7C2A10-93B5-4D8E-A1F6-2C0B7D5E9A31}");
    using ComBase = IUnknown;
    // The form object itself.
    virtual HRESULT GetForm(QWidget** Form) = 0;
    // A toolbar menu item the host may place in its menus; null for none.
    virtual HRESULT GetMenuItem(std::int32_t Index, QAction** Item) = 0;
    // An object for the index (AddRef'ed); null for none.
    virtual HRESULT GetExtraObject(std::int32_t Index, IUnknown** Object) = 0;
    // Stores the host's notification interface (held until replaced or the form goes).
    virtual HRESULT SetExtNotify(IUnknown* Notify) = 0;
    virtual HRESULT InvokeCmd(std::int32_t PageIndex, std::int32_t FromServerID,
                              std::int32_t ToServerID, BSTR Cmd, VARIANT Param1, VARIANT Param2,
                              VARIANT Param3, VARIANT Param4, VARIANT Param5, VARIANT Param6,
                              VARIANT* Result) = 0;
};

}  // namespace pgh
