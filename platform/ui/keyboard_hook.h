#pragma once
// System-wide keyboard hooks. A hook procedure installed with SetWindowsHookEx(WH_KEYBOARD, ...)
// is called for every key event of the desktop, newest hook first, with
//   code    HC_ACTION (0)
//   wParam  the virtual key (VK_CONTROL for either Ctrl key; GetKeyState tells them apart)
//   lParam  the repeat count in bits 0-15, bit 30 set when the key was already down, bit 31
//           (the transition bit) set for a release
// and may pass the event on with CallNextHookEx. Events are only observed: what a procedure
// returns never consumes or alters a key.
//
// The events come from the keyboard event source of this layer: the X11 RECORD extension while
// a hook is installed and the application runs on X11 (every key of every program on the
// display), and InjectKeyEvent, which delivers one event as the source would (for tests and for
// sessions without X11). Thread: the user-interface thread; events are delivered through its
// event loop.

#include <cstdint>

#include "platform/ui/window_registry.h"

namespace pgh::ui {

using HHOOK = std::uintptr_t;  // 0 stands for no hook
using HOOKPROC = LRESULT (*)(int Code, WPARAM wParam, LPARAM lParam);

inline constexpr int WH_KEYBOARD = 2;
inline constexpr int HC_ACTION = 0;

inline constexpr int VK_SHIFT = 0x10;
inline constexpr int VK_CONTROL = 0x11;
inline constexpr int VK_MENU = 0x12;
inline constexpr int VK_LCONTROL = 0xA2;
inline constexpr int VK_RCONTROL = 0xA3;
inline constexpr int VK_OTHER = 0xFF;  // a key that has no virtual key of its own here

inline constexpr LPARAM kKeyTransitionBit = LPARAM(1) << 31;
inline constexpr LPARAM kKeyPreviousStateBit = LPARAM(1) << 30;

// Installs Proc for the keyboard; 0 when IdHook is not WH_KEYBOARD or Proc is null.
HHOOK SetWindowsHookEx(int IdHook, HOOKPROC Proc, void* Module, std::uint32_t ThreadId);
bool UnhookWindowsHookEx(HHOOK Hook);
// Calls the hook installed before Hook (0 when there is none).
LRESULT CallNextHookEx(HHOOK Hook, int Code, WPARAM wParam, LPARAM lParam);

// The key's state as the source has seen it: the high bit (0x8000, a negative value) is set
// while it is down. VK_CONTROL is down while either Ctrl key is.
std::int16_t GetKeyState(int VirtualKey);
// The time of the key event being delivered (milliseconds of the source's clock: the X server's
// time, or the injected time); 0 outside a delivery.
std::uint32_t GetKeyEventTime();

// Delivers one event as the source would. Key is a virtual key; VK_LCONTROL and VK_RCONTROL
// stand for the two Ctrl keys and are delivered as VK_CONTROL.
void InjectKeyEvent(int Key, bool Down, std::uint32_t TimeMs);
// Whether the X11 source is running (a hook is installed and the display offers RECORD).
bool KeyboardSourceRunning();

}  // namespace pgh::ui
