/*
 * Runs the session's single instance of the main program. The automation object's one member,
 * InvokeCmd, forwards to a handler that the window installs. The instance takes the lock and
 * registers that object on the bus. A later start waits for the object and feeds it its own
 * arguments. Publish stores the object in a file-scope pointer that the class factory's creation
 * callback reads, so every client creation yields that same object. The destructor withdraws both
 * registrations and clears the pointer before releasing the lock.
 */
#include "app/app_automation.h"

#include <QCoreApplication>
#include <QThread>

#include <chrono>
#include <filesystem>
#include <stdexcept>

#include "app/app_texts.h"
#include "platform/com/activation.h"
#include "platform/com/class_factory.h"
#include "platform/com/error_info.h"
#include "platform/com/running_objects.h"
#include "platform/com/server_registration.h"
#include "runtime/services/main_app_calls.h"
#include "runtime/services/single_instance.h"

namespace pgh {

namespace {

TPghAppAutomation* g_published = nullptr;  // what the class object hands out

// Creation callback given to the class factory: instead of making a new object it queries the
// published one, answering E_UNEXPECTED before Publish or after the instance is destroyed.
HRESULT CreatePublished(REFIID iid, void** out) {
    if (!g_published) return E_UNEXPECTED;
    return g_published->QueryInterface(iid, out);
}

}  // namespace

TPghAppAutomation::TPghAppAutomation() {
    // Member 201 reads the two server numbers and the command from arguments 0 to 2, then turns
    // arguments 3 to 8 into exactly six parameters, padding with integer zeros; a call with five
    // arguments gives {a[3], a[4], 0, 0, 0, 0}.
    table_.Add({"InvokeCmd", 201, [this](DispArgs& a) {
                    // Throwing makes the call fail with the window-closed text; main clears the
                    // handler once the event loop has ended.
                    if (!handler_) throw std::runtime_error(app_texts::kAutomationWindowClosed);
                    std::vector<Variant> params;
                    for (std::size_t i = 3; i < 9; ++i)
                        params.push_back(i < a.size() ? a.Value(i) : Variant(0));
                    return handler_(a.Int(0), a.Int(1), a.Wide(2), params);
                }});
}

// Zero cookies mean that registration never happened, so a skipped or failed Publish leaves
// nothing to revoke; clearing g_published makes a factory still held by a client answer
// E_UNEXPECTED.
TPghAppInstance::~TPghAppInstance() {
    if (active_cookie_) RevokeActiveObject(active_cookie_, nullptr);
    if (class_cookie_) CoRevokeClassObject(class_cookie_);
    g_published = nullptr;
    DestroyMutex(mutex_);
}

bool TPghAppInstance::Acquire() {
    // Repeated calls reuse the mutex already held; false when the named lock could not be created.
    if (!mutex_) mutex_ = CreatePghMutex(kPagehoardAppLockName);
    return mutex_ != nullptr;
}

HRESULT TPghAppInstance::Publish(TPghAppAutomation* Automation) {
    // The pointer is set before the factory is registered, so a client creating the class right
    // after registration already finds the object; if class registration fails the running-object
    // step is skipped and active_cookie_ stays zero.
    g_published = Automation;
    ComPtr<IClassFactory> factory = MakeComObject<ClassFactory>(&CreatePublished);
    HRESULT hr = CoRegisterClassObject(CLSID_PagehoardApp, factory.Get(), CLSCTX_LOCAL_SERVER,
                                       REGCLS_MULTIPLEUSE, &class_cookie_);
    if (FAILED(hr)) return hr;
    return RegisterActiveObject(Automation->Identity(), CLSID_PagehoardApp, ACTIVEOBJECT_WEAK,
                                &active_cookie_);
}

int TPghAppInstance::RequestDescriptor() const {
    return InstanceRequestDescriptor(mutex_);
}

void TPghAppInstance::ServeRequests() {
    HandleInstanceRequests(mutex_);
}

bool HandOverToRunningApp(const std::vector<std::string>& Args, int TimeoutMs) {
    // Polls every 100 ms until the object appears or TimeoutMs passes; main's 10000 allows about a
    // hundred tries.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
    ComPtr<IDispatch> app;
    // The holder of the lock may still be starting: its object appears once its window is up.
    while (!(app = GetRunningPagehoardApp())) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        QThread::msleep(100);
    }
    std::vector<std::string> args = Args;
    // With no arguments one call still goes out with an empty argument, which the receiver treats
    // as just bringing its window forward.
    if (args.empty()) args.emplace_back();
    for (const std::string& arg : args) {
        // Nine parameters in all: the two server numbers, the command, the argument and five
        // zeros; the first failed call ends the handover with false, even after earlier arguments
        // were delivered.
        std::vector<Variant> params = {Variant(kPghServerMainApp), Variant(kPghServerMainWindow),
                                       Variant(kCmdOpenArgument), Variant(arg)};
        for (int i = 0; i < 5; ++i) params.emplace_back(0);
        Variant result;
        if (FAILED(TryInvokeByName(app.Get(), "InvokeCmd", params, &result))) return false;
    }
    return true;
}

void EnsurePagehoardAppRegistered(const std::string& ProgramPath) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // An existing registration is kept only when the first word of its command line names a
    // regular file; unregistered, empty or stale commands lead to this program registering itself.
    if (std::optional<std::string> command = LocalServerCommand(CLSID_PagehoardApp)) {
        const std::vector<std::string> words = SplitCommandLine(*command);
        if (!words.empty() && fs::is_regular_file(words[0], ec)) return;
    }
    ClassRegistration r;
    r.clsid = CLSID_PagehoardApp;
    r.prog_id = kPghMainAppProgId;
    r.description = app_texts::kAutomationDescription;
    // Quoted so that a path containing spaces stays one word when the command line is split.
    r.local_server = "\"" + ProgramPath + "\"";
    RegisterClassServer(r);
}

}  // namespace pgh
