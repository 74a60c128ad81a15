#pragma once
// The main application's automation object "Pagehoard.PagehoardApp" and the session's single
// instance.
//
// Members (late-bound by name):
//   InvokeCmd(FromServer, ToServer: integer; Cmd: string; Param1 ... Param6) -> variant  201
//       handed to the command handler of the window that owns the object; fails while none is
//       set (the window has gone).
//
// One instance runs per user session: the first start takes the single-instance lock and
// announces the object on the session bus (as the class's running object and as its local
// server's class object, so that creating the class finds it). A later start finds the lock
// taken and hands its arguments to the running one through InvokeCmd(0, 11, "OpenArgument",
// argument) before it ends.
//
// Thread: the user-interface thread.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/dispatch.h"
#include "platform/com/guid.h"

namespace pgh {

struct TPghMutex;

inline constexpr CLSID CLSID_PagehoardApp = MakeGuid("{2B7E5A14-9C3D-4E61-8F02-A6D1C4B8E753}");
inline constexpr char kPagehoardAppLockName[] = "Pagehoard.PagehoardApp";
// Our own command: open a library file or a "pagehoard://" address and bring the window forward.
inline constexpr char16_t kCmdOpenArgument[] = u"OpenArgument";

using TPghAppCommandHandler =
    std::function<Variant(std::int32_t FromServer, std::int32_t ToServer, std::u16string_view Cmd,
                          const std::vector<Variant>& Params)>;

class TPghAppAutomation final : public AutomationObject<IDispatch> {
  public:
    TPghAppAutomation();
    // The window's handler; an empty one makes every call fail.
    void SetHandler(TPghAppCommandHandler Handler) { handler_ = std::move(Handler); }

  protected:
    const DispatchTable& Members() override { return table_; }

  private:
    DispatchTable table_;
    TPghAppCommandHandler handler_;
};

// The running instance of this session: the lock and, once published, the bus announcements.
// Withdrawn and released when destroyed.
class TPghAppInstance {
  public:
    TPghAppInstance() = default;
    ~TPghAppInstance();
    TPghAppInstance(const TPghAppInstance&) = delete;
    TPghAppInstance& operator=(const TPghAppInstance&) = delete;

    // Takes the session's lock; false when another instance holds it (that one is asked to
    // bring its window forward).
    bool Acquire();
    // Announces Automation on the session bus (the transport must be installed); a failure
    // result when the bus refused.
    HRESULT Publish(TPghAppAutomation* Automation);
    // The lock's request descriptor for the event loop to watch (-1 for none) and the requests'
    // service (see single_instance.h).
    int RequestDescriptor() const;
    void ServeRequests();

  private:
    TPghMutex* mutex_ = nullptr;
    DWORD class_cookie_ = 0;
    DWORD active_cookie_ = 0;
};

// Hands Args to the running instance (each through "OpenArgument"; none just shows its
// window), waiting at most TimeoutMs for it to appear on the bus. False when none answered.
bool HandOverToRunningApp(const std::vector<std::string>& Args, int TimeoutMs);

// Registers ProgramPath as the class's local server with the ProgID, unless a program that
// exists is registered already.
void EnsurePagehoardAppRegistered(const std::string& ProgramPath);

}  // namespace pgh
