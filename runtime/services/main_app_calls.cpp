/*
 * Gives the suite late-bound COM calls to the main application and to the data server, built on
 * one helper that wraps InvokeCmd. Lookups go through the running object table, so notices reach
 * only instances that are already running. A failed lookup or call becomes null, nullopt or false.
 */
#include "runtime/services/main_app_calls.h"

#include <QProcess>
#include <QString>

#include <vector>

#include "platform/com/activation.h"
#include "platform/com/running_objects.h"
#include "platform/com/server_registration.h"
#include "platform/text/code_page.h"
#include "runtime/services/settings_tree.h"

namespace pgh {

namespace {

// InvokeCmd with six parameters; the result, or nullopt when the call failed.
std::optional<Variant> InvokeCmd(IDispatch* app, std::int32_t from, std::int32_t to,
                                 std::u16string_view cmd, std::vector<Variant> params) {
    // A null app means no instance, and it is reported like a failed call.
    if (app == nullptr) return std::nullopt;
    // Missing parameters become zeros. Example: two values give the nine arguments from, to, cmd,
    // value, value, 0, 0, 0, 0.
    params.resize(6, Variant(0));
    std::vector<Variant> args = {Variant(from), Variant(to), Variant(cmd)};
    args.insert(args.end(), params.begin(), params.end());
    Variant result;
    if (FAILED(TryInvokeByName(app, "InvokeCmd", args, &result))) return std::nullopt;
    return result;
}

}  // namespace

ComPtr<IDispatch> GetRunningPagehoardApp() {
    return GetRunningObjectOf(kPghMainAppProgId);
}

ComPtr<IDispatch> GetRunningObjectOf(const char* ProgId) {
    CLSID clsid;
    // ProgID to CLSID, then the active instance, then its IDispatch; any step failing gives null.
    if (FAILED(CLSIDFromProgID(ProgId, &clsid))) return nullptr;
    ComPtr<IUnknown> running;
    if (FAILED(GetActiveObject(clsid, nullptr, running.ReleaseAndGetAddressOf())) || !running)
        return nullptr;
    return running.Query<IDispatch>();
}

ComPtr<IDispatch> CreatePagehoardApp() {
    // A running instance is reused; creation is tried only when none runs.
    if (ComPtr<IDispatch> running = GetRunningPagehoardApp()) return running;
    try {
        return CreateAutomationObject(kPghMainAppProgId);
    } catch (...) {
        return nullptr;
    }
}

void NotifyPagehoardResAdded(std::int32_t ParentType, std::int32_t ParentID, std::int32_t ResType,
                             std::int32_t ResID) {
    ComPtr<IDispatch> app = GetRunningPagehoardApp();
    // The result is dropped; a missing instance or failed call does nothing.
    InvokeCmd(app.Get(), kPghServerImpExp, kPghServerMainApp, u"ExtLibAddRes",
              {Variant(ParentType), Variant(ParentID), Variant(ResType), Variant(ResID)});
}

void NotifyPagehoardResUpdated(std::int32_t ResType, std::int32_t ResID) {
    ComPtr<IDispatch> app = GetRunningPagehoardApp();
    InvokeCmd(app.Get(), kPghServerImpExp, kPghServerMainApp, u"ExtLibUpdateRes",
              {Variant(ResType), Variant(ResID)});
}

void NotifyDataServerReloadRes(std::int32_t ResType, std::int32_t ResID) {
    ComPtr<IDispatch> server = GetRunningObjectOf(kPghDataServerProgId);
    InvokeCmd(server.Get(), kPghServerImpExp, kPghServerDataServer, u"ReloadRes",
              {Variant(ResType), Variant(ResID)});
}

std::optional<bool> GetPagehoardShowUI(IDispatch* App) {
    std::optional<Variant> shown =
        InvokeCmd(App, kPghServerAssistant, kPghServerMainWindow, u"GetShowUI", {});
    if (!shown) return std::nullopt;
    Variant flag;
    // The result is coerced to VT_BOOL, so any nonzero number counts as shown.
    if (FAILED(VariantChangeType(&flag, &*shown, 0, VT_BOOL))) return std::nullopt;
    return flag.boolVal != VARIANT_FALSE;
}

bool SetPagehoardShowUI(IDispatch* App, bool Show) {
    return InvokeCmd(App, kPghServerAssistant, kPghServerMainWindow, u"SetShowUI", {Variant(Show)})
        .has_value();
}

void TogglePagehoardMainWindow(ComPtr<IDispatch>* Kept) {
    ComPtr<IDispatch> app = GetRunningPagehoardApp();
    if (!app) {
        ComPtr<IDispatch> started = CreatePagehoardApp();
        // Starting is the whole action, with no toggle; Kept, when given, holds the new object.
        if (started && Kept) *Kept = started;
        return;
    }
    if (std::optional<bool> shown = GetPagehoardShowUI(app.Get()))
        SetPagehoardShowUI(app.Get(), !*shown);
}

bool RunPagehoardExe(const std::string& DefaultFolder) {
    std::string exe = GetExefileNameFromRegistry();
    // DefaultFolder is joined without a separator, so it must end with one.
    if (exe.empty()) exe = DefaultFolder + "Pagehoard.exe";
    const QString program = QString::fromStdString(SystemToUtf8(exe));
    return QProcess::startDetached(program, {});
}

}  // namespace pgh
