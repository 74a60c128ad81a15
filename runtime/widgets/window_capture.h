#pragma once
// Helpers of the shared package for capturing a browser window: the page behind a window of
// our article browser, the highlight frame drawn around a window, and trimming the process's
// memory. Thread: the user-interface thread.

#include "platform/com/com_ptr.h"
#include "runtime/model/view_interfaces.h"

class QWidget;

namespace pgh {

// The class name under which our article browser registers its windows (window_registry.h).
inline constexpr const char* kBrowserWindowClassName = "Internet Explorer_Server";

// The document of the browser window Window; null when Window is not a browser window or its
// document cannot be obtained (no page loaded).
ComPtr<IPghHtmlDocument> GetIEFromHWND(QWidget* Window);

// Toggles the highlight frame around Window: a white frame 3 pixels wide around the window's
// rectangle grown by 2 pixels on each side. Drawing it twice removes it, as an inverted frame
// would be. The frame is made of four thin always-on-top windows outside the rectangle, so the
// window under the pointer stays the framed one. A null Window does nothing.
void PghDrawControlFrame(QWidget* Window);
// Whether a frame is drawn around Window now.
bool PghControlFrameShown(const QWidget* Window);

// Gives the memory the process no longer uses back to the system.
void ForceClearAllMemory();

}  // namespace pgh
