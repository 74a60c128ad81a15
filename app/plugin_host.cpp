/*
 * Loads the registered panel and page plug-ins, puts each plug-in's form into the main window, and
 * passes commands between the host and the plug-ins over IDispatch. LoadAll loads the panels and
 * then the pages, and hands each enabled entry to Load. Load fetches the form through GetAppForm
 * and records the plug-in in plugins_, and a panel's dock visibility then drives SwitchPlugin.
 * Every outgoing command is a ten-argument InvokeCmd built by Send, plug-ins call back through
 * notify_ into Answer, and UnloadAll, also run by the destructor, closes every plug-in.
 */
#include "app/plugin_host.h"

#include <QDockWidget>
#include <QMainWindow>
#include <QTabWidget>
#include <QWidget>

#include <algorithm>

#include "platform/com/error_info.h"
#include "runtime/model/pgh_form.h"
#include "runtime/widgets/plugins.h"

namespace pgh {

namespace {

// Maps a plug-in's dock position to a side of the window: 0 left, 1 top, 3 bottom, and every other
// value, 2 and out-of-range ones included, right.
Qt::DockWidgetArea AreaOf(std::int32_t DockPos) {
    switch (DockPos) {
        case 0:
            return Qt::LeftDockWidgetArea;
        case 1:
            return Qt::TopDockWidgetArea;
        case 3:
            return Qt::BottomDockWidgetArea;
        default:
            return Qt::RightDockWidgetArea;
    }
}

}  // namespace

TPghPluginHost::TPghPluginHost(QMainWindow* Window, QTabWidget* Pages,
                               std::function<void(IPghBaseResource*)> ShowRes)
    : window_(Window), pages_(Pages), show_res_(std::move(ShowRes)) {
    notify_ = MakeAutomationObject({
        {"InvokeCmd", kDispInvokeCmd,
         [this](DispArgs& a) {
             // InvokeCmd(PageIndex, FromServerID, ToServerID, Cmd, Param1 ... Param6)
             std::vector<Variant> params;
             // Arguments 4 to 9 become Param1 to Param6, and any the caller left out are padded
             // with 0, so Answer always gets six parameters; argument 0, the page index, is not
             // read.
             for (std::size_t i = 4; i < 10; ++i)
                 params.push_back(i < a.size() ? a.Value(i) : Variant(0));
             return Answer(a.Int(1), a.Int(2), a.Wide(3), params);
         }},
    });
}

TPghPluginHost::~TPghPluginHost() {
    UnloadAll();
}

void TPghPluginHost::LoadAll() {
    for (TPghPlugionPosition position : {nppPanels, nppPages}) {
        std::vector<TPghServerInfo> found;
        GetAllServerWindow(position, found);
        // stable_sort keeps plug-ins with equal LoadOrder in the order GetAllServerWindow reported
        // them.
        std::stable_sort(found.begin(), found.end(),
                         [](const auto& a, const auto& b) { return a.LoadOrder < b.LoadOrder; });
        for (TPghServerInfo& info : found)
            if (info.Enabled) Load(info, position == nppPages);
    }
}

void TPghPluginHost::Load(TPghServerInfo& Info, bool IsPage) {
    TPghHostedPlugin plugin;
    plugin.ClassID = Info.ClassID;
    plugin.Caption = Info.Caption;
    plugin.ServerID = Info.ServerID;
    plugin.IsPage = IsPage;
    plugin.Server =
        ComPtr<IDispatch>(Info.Server.vt == VT_DISPATCH ? Info.Server.pdispVal : nullptr);
    if (!plugin.Server) return;
    try {
        Variant form =
            InvokeByName(plugin.Server.Get(), "GetAppForm", {Variant::Dispatch(notify_.Get())});
        // The form may come back as IUnknown or IDispatch; either is queried for IPghForm, and a
        // missing interface, a failed GetForm or a null widget drops the plug-in before it gets an
        // entry in plugins_.
        ComPtr<IUnknown> unknown(form.vt == VT_UNKNOWN    ? form.punkVal
                                 : form.vt == VT_DISPATCH ? form.pdispVal
                                                          : nullptr);
        ComPtr<IPghForm> pgh_form = unknown ? unknown.Query<IPghForm>() : nullptr;
        QWidget* widget = nullptr;
        if (!pgh_form || FAILED(pgh_form->GetForm(&widget)) || !widget) return;
        plugin.Form = widget;
    } catch (const std::exception&) {
        SetErrorInfo(0, nullptr);
        return;
    }
    const QString caption = QString::fromStdU16String(plugin.Caption);
    if (IsPage) {
        pages_->addTab(plugin.Form, caption);
    } else {
        auto* dock = new QDockWidget(caption, window_);
        dock->setObjectName("Plugin" + QString::fromStdU16String(plugin.ClassID));
        dock->setWidget(plugin.Form);
        const Qt::DockWidgetArea area = AreaOf(Info.DockPos);
        window_->addDockWidget(area, dock);
        // A panel starts as large as its form asks, and never as a sliver beside the views.
        constexpr int kLeastPanelExtent = 220;
        const bool side = area == Qt::LeftDockWidgetArea || area == Qt::RightDockWidgetArea;
        const QSize hint = plugin.Form->sizeHint();
        window_->resizeDocks({dock},
                             {std::max(kLeastPanelExtent, side ? hint.width() : hint.height())},
                             side ? Qt::Horizontal : Qt::Vertical);
        plugin.Dock = dock;
    }
    plugins_.push_back(std::move(plugin));
    if (!IsPage) {
        QDockWidget* dock = plugins_.back().Dock;
        const std::u16string id = plugins_.back().ClassID;
        // The slot finds plug-ins by ClassID instead of holding a reference, because later
        // push_back calls can move plugins_' elements; every entry with that ClassID is switched,
        // and the dock as context ends the connection when the dock is destroyed.
        QObject::connect(dock, &QDockWidget::visibilityChanged, dock, [this, id](bool visible) {
            for (TPghHostedPlugin& p : plugins_)
                if (p.ClassID == id) SwitchPlugin(p, visible);
        });
    }
}

void TPghPluginHost::UnloadAll() {
    for (TPghHostedPlugin& p : plugins_) {
        // Disconnecting first keeps visibility changes during teardown from calling SwitchPlugin
        // on a plug-in being closed or already cleared.
        if (p.Dock) QObject::disconnect(p.Dock, nullptr, nullptr, nullptr);
        Variant ignored;
        TryInvokeByName(p.Server.Get(), "Close", {}, &ignored);
        p.Server.Reset();
    }
    plugins_.clear();
}

Variant TPghPluginHost::Send(TPghHostedPlugin& Plugin, std::int32_t ToServer,
                             std::u16string_view Cmd, const Variant& Param1) {
    // The InvokeCmd layout: page index 0, the host's number 15 as sender, the target, the command,
    // Param1, then five zeros for Param2 to Param6.
    std::vector<Variant> args = {Variant(0), Variant(kPghServerPluginHost), Variant(ToServer),
                                 Variant(Cmd), Param1};
    for (int i = 0; i < 5; ++i) args.emplace_back(0);
    Variant result;
    if (FAILED(TryInvokeByName(Plugin.Server.Get(), "InvokeCmd", args, &result))) {
        SetErrorInfo(0, nullptr);
        return Variant();
    }
    return result;
}

void TPghPluginHost::Broadcast(std::u16string_view Cmd, IUnknown* Object) {
    for (TPghHostedPlugin& p : plugins_)
        Send(p, 0, Cmd, Object ? Variant::Unknown(Object) : Variant(0));
}

void TPghPluginHost::SetCurrentLib(IPghLibrary* Library) {
    Broadcast(u"SetCurrentLib", Library);
}

void TPghPluginHost::SetCurrentRes(IPghBaseResource* Res) {
    Broadcast(u"SetCurrentRes", Res);
}

void TPghPluginHost::SwitchPlugin(TPghHostedPlugin& Plugin, bool On) {
    if (!On) {
        Send(Plugin, Plugin.ServerID, u"CanSwitchOff", Variant(0));
        return;
    }
    Variant ok = Send(Plugin, Plugin.ServerID, u"CanSwitchOn", Variant(0));
    // Only an explicit VT_BOOL false vetoes; an empty result from a failed Send, or any other
    // value, lets SwitchPage go out.
    if (ok.vt == VT_BOOL && ok.boolVal == VARIANT_FALSE) return;
    Send(Plugin, Plugin.ServerID, u"SwitchPage", Variant(0));
}

Variant TPghPluginHost::Answer(std::int32_t, std::int32_t ToServer, std::u16string_view Cmd,
                               const std::vector<Variant>& Params) {
    // Only commands for the host (15) or for a target of 0 or below are handled, so ToServer 7
    // returns 0; FromServer is ignored. For SetCurrentRes, Params[0] must give an
    // IPghBaseResource, otherwise the answer is false.
    if (ToServer != kPghServerPluginHost && ToServer > 0) return Variant(0);
    if (Cmd == u"SetCurrentRes" && !Params.empty()) {
        const Variant& p = Params[0];
        IUnknown* unknown = p.vt == VT_UNKNOWN    ? p.punkVal
                            : p.vt == VT_DISPATCH ? p.pdispVal
                                                  : nullptr;
        if (!unknown) return Variant(false);
        ComPtr<IPghBaseResource> res = ComPtr<IUnknown>(unknown).Query<IPghBaseResource>();
        if (!res) return Variant(false);
        show_res_(res.Get());
        return Variant(true);
    }
    return Variant(0);
}

}  // namespace pgh
