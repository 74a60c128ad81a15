#pragma once
// The window registry: windows of this process known by a class name, as the system's window
// classes are, so that code can find "the top-level window whose class name is ...", post it a
// message, and ask which registered window lies under the mouse pointer. A window may carry an
// object (for a browser view, its document) that callers obtain through GetWindowObject.
//
// Posted messages are delivered later, on the user-interface thread, to the handler set with
// SetWindowMessageHandler; a window without a handler drops them. A registration ends when the
// window is destroyed. Thread: the user-interface thread.

#include <QPoint>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/com/com_ptr.h"
#include "platform/com/unknown.h"

class QWidget;

namespace pgh::ui {

using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

inline constexpr std::uint32_t WM_HOTKEY = 0x0312;
inline constexpr std::uint32_t WM_MOUSELEAVE = 0x02A3;

using TWindowMessageHandler = std::function<LRESULT(std::uint32_t Msg, WPARAM, LPARAM)>;
using TWindowObjectSource = std::function<ComPtr<IUnknown>()>;

// Registers Window under ClassName (replacing an earlier registration of it). Object, when
// given, is asked each time GetWindowObject is called.
void RegisterWindowClass(QWidget* Window, std::string_view ClassName,
                         TWindowObjectSource Object = {});
void UnregisterWindow(QWidget* Window);
// The class name a window was registered under; empty for an unregistered window.
std::string GetWindowClassName(const QWidget* Window);
// The object of a registered window; null when it has none or it declines.
ComPtr<IUnknown> GetWindowObject(const QWidget* Window);
void SetWindowMessageHandler(QWidget* Window, TWindowMessageHandler Handler);

// The first registered top-level window whose class name equals ClassName exactly; null for
// none.
QWidget* FindWindowByClass(std::string_view ClassName);
// Queues Msg for Window; false when Window is null or not registered.
bool PostMessage(QWidget* Window, std::uint32_t Msg, WPARAM wParam, LPARAM lParam);

// The window under the mouse pointer: the innermost registered window of this process there
// (on X11 the stacking order of the whole screen decides which top-level window is hit, so a
// window of another program over ours hides it), else the innermost widget of ours there, else
// null.
QWidget* WindowFromCursor();
// The pointer's position on the screen.
QPoint CursorPos();

}  // namespace pgh::ui
