#pragma once
// Every call the suite's programs make to the main application, automation class
// "Pagehoard.PagehoardApp" (a program outside this package; its executable is the "ExeName"
// setting), and to the data server "PghDataServer.PghDataServerMgr" (outside it too). Calls are
// late-bound through its command method
//   InvokeCmd(FromServer, ToServer, Cmd, Param1 ... Param6) -> variant
// and every failure (no bus, no such class, no running instance, a failing call) is swallowed:
// none of these functions throws or shows anything.
//
// Thread: the user-interface thread of a process that installed the COM transport.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/com/com_ptr.h"
#include "platform/com/dispatch.h"

namespace pgh {

inline constexpr const char* kPghMainAppProgId = "Pagehoard.PagehoardApp";
inline constexpr const char* kPghDataServerProgId = "PghDataServer.PghDataServerMgr";

// Server numbers of the command method.
enum : std::int32_t {
    kPghServerMainApp = 0,      // the main application (receiving library notices)
    kPghServerMainWindow = 11,  // the main application's window
    kPghServerDataServer = 20,  // the data server (receiving library notices)
    kPghServerImpExp = 21,      // the import and export manager (sending)
    kPghServerAssistant = 22,   // the capture assistant (sending)
};

// The running main application; null when none runs.
ComPtr<IDispatch> GetRunningPagehoardApp();
// The running main application, else a new automation object (which starts the program);
// null on failure.
ComPtr<IDispatch> CreatePagehoardApp();

// Tell a running main application that a resource was added to a library under a parent, or
// changed: InvokeCmd(21, 0, "ExtLibAddRes", ParentType, ParentID, ResType, ResID, 0, 0) and
// InvokeCmd(21, 0, "ExtLibUpdateRes", ResType, ResID, 0, 0, 0, 0). Without a running instance
// nothing is sent, started or queued.
void NotifyPagehoardResAdded(std::int32_t ParentType, std::int32_t ParentID, std::int32_t ResType,
                             std::int32_t ResID);
void NotifyPagehoardResUpdated(std::int32_t ResType, std::int32_t ResID);

// The running object of a ProgID; null when none runs or the ProgID is unknown.
ComPtr<IDispatch> GetRunningObjectOf(const char* ProgId);
// Tell a running data server that a resource was added or changed:
// InvokeCmd(21, 20, "ReloadRes", ResType, ResID, 0, 0, 0, 0). Without a running instance nothing
// is sent or started.
void NotifyDataServerReloadRes(std::int32_t ResType, std::int32_t ResID);

// InvokeCmd(22, 11, "GetShowUI", 0, 0, 0, 0, 0, 0): whether the main window is shown; nullopt
// when the call failed.
std::optional<bool> GetPagehoardShowUI(IDispatch* App);
// InvokeCmd(22, 11, "SetShowUI", Show, 0, 0, 0, 0, 0); false when the call failed.
bool SetPagehoardShowUI(IDispatch* App, bool Show);

// The capture assistant's main-window command: when the main application runs, its window is
// shown or hidden (the opposite of GetShowUI); when none runs it is started by creating its
// automation object, which *Kept then holds.
void TogglePagehoardMainWindow(ComPtr<IDispatch>* Kept);

// Starts the main application's executable in a normal window, with no arguments: the
// "ExeName" setting, else DefaultFolder + "Pagehoard.exe". False when it could not be started.
bool RunPagehoardExe(const std::string& DefaultFolder);

}  // namespace pgh
