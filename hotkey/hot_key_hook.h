#pragma once
// PghHotKey: the capture assistant's keyboard hook. While enabled, two presses of the left Ctrl
// key less than 500 ms apart (no other key between them) post WM_HOTKEY (both parameters 0) to
// the top-level window registered under the class name "TForm_DropWindow"; with no such window
// the message is lost. Keys are only observed.
//
// The counters belong to this library's copy in the process (nothing is shared between
// processes). Thread: the user-interface thread.

#include <cstdint>

#include "platform/ui/keyboard_hook.h"

extern "C" {
// True (-1) when this call installed the hook; false (0) when one was installed already or
// installing failed.
std::int32_t EnableHotKeyHook();
// True (-1) when no hook remains.
std::int32_t DisableHotKeyHook();
}

namespace pgh::hotkey {

inline constexpr const char* kDropWindowClassName = "TForm_DropWindow";
inline constexpr std::uint32_t kDoubleTapMs = 500;

// The hook procedure (exposed for tests that drive it directly).
ui::LRESULT HotKeyHookProc(int Code, ui::WPARAM wParam, ui::LPARAM lParam);

}  // namespace pgh::hotkey
