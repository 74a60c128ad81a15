#pragma once
// TPghBookMarkMgrServer: the bookmark plug-in's automation object, class
// "PghBookMarkMgr.PghBookMarkMgrServer" ("Dispatch interface for PghBookMarkMgrServer Object").
// It owns exactly one TForm_Bookmark, made with the object (switched off) and closed and freed
// with it; it answers the plug-in contract (plugins.h) for the host. Created by the module's
// class factory, any number of instances. Thread: the user-interface thread, with a widget
// application.

#include <QPointer>

#include "platform/com/dispatch.h"
#include "runtime/model/pgh_form.h"
#include "runtime/widgets/plugins.h"

namespace pgh {

class TForm_Bookmark;

inline constexpr CLSID CLASS_PghBookMarkMgrServer =
    MakeGuid("{B7D04E1A-3C52-4F8E-9A61-52E0C4B8A914}");
inline constexpr const char* kPghBookMarkMgrProgId = "PghBookMarkMgr.PghBookMarkMgrServer";
inline constexpr const char* kPghBookMarkMgrDescription =
    "PghBookMarkMgr PghBookMarkMgrServer Object";

// The dual interface; the slot order is the dispatch order 201 to 210.
struct IPghBookMarkMgrServer : IDispatch {
    static constexpr IID kIid = MakeGuid("{B7D04E1B-3C52-4F8E-9A61-52E0C4B8A914}");
    using ComBase = IDispatch;
    virtual HRESULT GetAppForm(IUnknown* ExtNotify, IPghForm** Form) = 0;
    virtual HRESULT GetOptionForm(std::int32_t Index, IUnknown** Form) = 0;
    virtual HRESULT Close() = 0;
    virtual HRESULT CanEnter(std::int32_t Index, VARIANT_BOOL* Result) = 0;
    virtual HRESULT CanExit(std::int32_t Index, VARIANT_BOOL* Result) = 0;
    virtual HRESULT InvokeCmd(std::int32_t PageIndex, std::int32_t FromServerID,
                              std::int32_t ToServerID, BSTR Cmd, VARIANT Param1, VARIANT Param2,
                              VARIANT Param3, VARIANT Param4, VARIANT Param5, VARIANT Param6,
                              VARIANT* Result) = 0;
    virtual HRESULT get_ServerID(std::int32_t* Value) = 0;
    virtual HRESULT get_ServerName(std::int32_t Index, BSTR* Value) = 0;
    virtual HRESULT get_PageCount(std::int32_t* Value) = 0;
    virtual HRESULT get_OptionCount(std::int32_t* Value) = 0;
};

class TPghBookMarkMgrServer final : public AutomationObject<IPghBookMarkMgrServer> {
  public:
    TPghBookMarkMgrServer();
    ~TPghBookMarkMgrServer() override;

    HRESULT GetAppForm(IUnknown* ExtNotify, IPghForm** Form) override;
    HRESULT GetOptionForm(std::int32_t Index, IUnknown** Form) override;
    HRESULT Close() override;
    // The plug-in does not decide: the result is left as the caller set it.
    HRESULT CanEnter(std::int32_t Index, VARIANT_BOOL* Result) override;
    HRESULT CanExit(std::int32_t Index, VARIANT_BOOL* Result) override;
    HRESULT InvokeCmd(std::int32_t PageIndex, std::int32_t FromServerID, std::int32_t ToServerID,
                      BSTR Cmd, VARIANT Param1, VARIANT Param2, VARIANT Param3, VARIANT Param4,
                      VARIANT Param5, VARIANT Param6, VARIANT* Result) override;
    HRESULT get_ServerID(std::int32_t* Value) override;
    HRESULT get_ServerName(std::int32_t Index, BSTR* Value) override;
    HRESULT get_PageCount(std::int32_t* Value) override;
    HRESULT get_OptionCount(std::int32_t* Value) override;

  protected:
    const DispatchTable& Members() override { return table_; }

  private:
    QPointer<TForm_Bookmark> form_;  // null once the form is gone (a host freed it)
    DispatchTable table_;
};

// Writes (Register) or deletes the plug-in's key under "Panels" through RegisterAsPghClass:
// caption "BookMark", description "Pagehoard BookMark", no options, dock position 0, enabled,
// load order 3.
void RegisterBookMarkPlugin(bool Register);

}  // namespace pgh
