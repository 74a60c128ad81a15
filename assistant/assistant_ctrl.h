#pragma once
// The capture assistant's automation class "PghAssistant.PghAssistantCtrl" (type library
// PghAssistant, "PghAssistant Library"), served by the program PghAssistant on the session bus:
//
//   201 InvokeCmd(FromServer, ToServer: integer; Cmd: string; Param1 ... Param6) -> variant
//       "ShowDropWindow"  shows (Param1 true) or hides (false) the drop window
//       "NewArticle"      ShowImportArticleDialog(none, false, Param1, Param2, Param3) on a new
//                         import server (its failures are swallowed)
//       anything else     nothing
//   Command names are compared exactly; the result is always empty. A failure while handling
//   a command is the call's failure result.
//
// The program makes one object, announces it as the running object of its class (a weak
// registration, revoked when the object goes) and hands it to every client.

#include <string>

#include "platform/com/dispatch.h"
#include "platform/com/guid.h"

namespace pgh::assistant {

class TForm_DropWindow;

inline constexpr CLSID CLSID_PghAssistantCtrl = MakeGuid("{3B7C1D52-9E40-4A86-B1F3-6C2D8E0A5F71}");
inline constexpr GUID LIBID_PghAssistant = MakeGuid("{3B7C1D52-9E40-4A86-B1F3-6C2D8E0A5F70}");
inline constexpr const char* kPghAssistantProgId = "PghAssistant.PghAssistantCtrl";
inline constexpr DISPID kDispInvokeCmd = 201;

struct IPghAssistantCtrl : IDispatch {
    static constexpr IID kIid = MakeGuid("{3B7C1D52-9E40-4A86-B1F3-6C2D8E0A5F72}");
    using ComBase = IDispatch;
    virtual HRESULT InvokeCmd(std::int32_t FromServer, std::int32_t ToServer, BSTR Cmd,
                              const VARIANT& Param1, const VARIANT& Param2, const VARIANT& Param3,
                              const VARIANT& Param4, const VARIANT& Param5, const VARIANT& Param6,
                              VARIANT* RetValue) = 0;  // 201
};

class TPghAssistantCtrl final : public AutomationObject<IPghAssistantCtrl> {
  public:
    // Window is borrowed: the program's main form, which outlives the object.
    explicit TPghAssistantCtrl(TForm_DropWindow& Window);
    ~TPghAssistantCtrl() override;

    HRESULT InvokeCmd(std::int32_t FromServer, std::int32_t ToServer, BSTR Cmd,
                      const VARIANT& Param1, const VARIANT& Param2, const VARIANT& Param3,
                      const VARIANT& Param4, const VARIANT& Param5, const VARIANT& Param6,
                      VARIANT* RetValue) override;

    // Announces the object as the running assistant; false when that failed.
    bool RegisterRunning();
    DWORD Registration() const { return registration_; }

  protected:
    const DispatchTable& Members() override { return table_; }

  private:
    void RunCommand(const std::u16string& Cmd, const Variant& Param1, const Variant& Param2,
                    const Variant& Param3);

    TForm_DropWindow& window_;
    DispatchTable table_;
    DWORD registration_ = 0;  // in the running object table; 0 when not registered
};

// The "/regserver" and "/unregserver" switches: the class as the local server at ProgramPath,
// its ProgID and its type library.
HRESULT RegisterAssistantServer(const std::string& ProgramPath);
HRESULT UnregisterAssistantServer();

}  // namespace pgh::assistant
