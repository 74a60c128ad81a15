#pragma once
// TPghPluginHost: the main window's side of the plug-ins registered under "Panels" and "Pages".
// Each enabled plug-in is created (in "LoadOrder" order), handed the host's notification object
// through GetAppForm, and its form is docked: a panel as a dock widget of the main window, a
// page as a tab of the window's page area. The host tells every plug-in which library and which
// resource are current ("SetCurrentLib", "SetCurrentRes"), asks a plug-in whose form is shown or
// hidden ("CanSwitchOn" then "SwitchPage", or "CanSwitchOff"), and answers a plug-in's
// InvokeCmd(0, 14, 15, "SetCurrentRes", resource, ...) by showing that resource.
//
// Owned by the main window, which it must not outlive. A plug-in's form belongs to the plug-in:
// the host closes and releases every plug-in before its docks go. Thread: the UI thread.

#include <QPointer>
#include <functional>
#include <string>
#include <vector>

#include "platform/com/com_ptr.h"
#include "platform/com/dispatch.h"
#include "runtime/model/resource_interfaces.h"

class QDockWidget;
class QMainWindow;
class QTabWidget;
class QWidget;

namespace pgh {

// The host's own server number in the plug-in commands.
inline constexpr std::int32_t kPghServerPluginHost = 15;

struct TPghHostedPlugin {
    std::u16string ClassID;
    std::u16string Caption;
    std::int32_t ServerID = 0;
    bool IsPage = false;
    ComPtr<IDispatch> Server;
    QPointer<QWidget> Form;
    QPointer<QDockWidget> Dock;  // panels only
};

class TPghPluginHost {
  public:
    // Window receives the panels, Pages the pages. ShowRes is how the host shows a resource a
    // plug-in asks for.
    TPghPluginHost(QMainWindow* Window, QTabWidget* Pages,
                   std::function<void(IPghBaseResource*)> ShowRes);
    ~TPghPluginHost();
    TPghPluginHost(const TPghPluginHost&) = delete;
    TPghPluginHost& operator=(const TPghPluginHost&) = delete;

    // Creates and docks every enabled plug-in; a plug-in that fails is left out quietly.
    void LoadAll();
    // Closes and releases every plug-in.
    void UnloadAll();
    const std::vector<TPghHostedPlugin>& Plugins() const { return plugins_; }

    void SetCurrentLib(IPghLibrary* Library);
    void SetCurrentRes(IPghBaseResource* Res);
    // Tells the plug-in that its form is now shown (On) or hidden.
    void SwitchPlugin(TPghHostedPlugin& Plugin, bool On);

  private:
    void Load(struct TPghServerInfo& Info, bool IsPage);
    Variant Send(TPghHostedPlugin& Plugin, std::int32_t ToServer, std::u16string_view Cmd,
                 const Variant& Param1);
    void Broadcast(std::u16string_view Cmd, IUnknown* Object);
    Variant Answer(std::int32_t FromServer, std::int32_t ToServer, std::u16string_view Cmd,
                   const std::vector<Variant>& Params);

    QMainWindow* window_;
    QTabWidget* pages_;
    std::function<void(IPghBaseResource*)> show_res_;
    ComPtr<IDispatch> notify_;  // the host's object handed to every plug-in
    std::vector<TPghHostedPlugin> plugins_;
};

}  // namespace pgh
