#pragma once
// The download service's automation object "PghDownloader.PghDownloadCenter", and the callers'
// side of it.
//
// Members (late-bound by name):
//   AddTask(Url, FileName, Comment: string; three Booleans; ArticleID: integer)   DISPID 201
//       queues the file for the library named by the "CurrentLibrary" setting at the time of the
//       call; the task is journalled before the call returns. The Booleans are accepted and
//       not used. Fails (with a message) for an empty address or file name, or when no current
//       library is set.
//   GetStatus(): string                                                           DISPID 202
//       one StatusLine per task (queued and running first, then the ended ones), each ending
//       in "\n".
//   ShowUI(Show: Boolean)                                                         DISPID 203
//       shows (true) or hides (false) the download manager window (download_window.h). Fails
//       (with a message) when the service runs without a display.
// The program PghDownloader serves it as a local server on the session bus and announces it
// as the running object of its class.

#include <functional>
#include <string>

#include "downloader/download_center_class.h"
#include "platform/com/com_ptr.h"
#include "platform/com/dispatch.h"

namespace pgh::downloader {

class TDownloadQueue;

// The automation object over a queue (borrowed; the queue outlives it).
class TPghDownloadCenter final : public AutomationObject<IDispatch> {
  public:
    explicit TPghDownloadCenter(TDownloadQueue& Queue);

    // What ShowUI does; unset, ShowUI fails (no display).
    std::function<void(bool Show)> OnShowUI;

  protected:
    const DispatchTable& Members() override { return table_; }

  private:
    TDownloadQueue& queue_;
    DispatchTable table_;
};

// The running download service, else a new one started through its registration (the callers'
// rule). Throws ComError when neither can be had.
ComPtr<IDispatch> TakeDownloadCenter();
// The running one only; none when it does not run.
ComPtr<IDispatch> RunningDownloadCenter();

// Registers the program at ProgramPath as the class's local server unless a program that exists
// is registered already. Returns the registered program's path, empty on failure.
std::string EnsureDownloadCenterRegistered(const std::string& ProgramPath);

}  // namespace pgh::downloader
