#include "hotkey/hot_key_hook.h"

namespace pgh::hotkey {

namespace {

struct THookState {
    ui::HHOOK hook = 0;
    int taps = 0;
    std::uint32_t first_tap = 0;
    std::uint32_t second_tap = 0;
};

// Defined before the unload guard below, so it is destroyed after it.
THookState g_state;

THookState& State() {
    return g_state;
}

}  // namespace

ui::LRESULT HotKeyHookProc(int Code, ui::WPARAM wParam, ui::LPARAM lParam) {
    THookState& s = State();
    if (Code < 0) return ui::CallNextHookEx(s.hook, Code, wParam, lParam);
    if (lParam & ui::kKeyTransitionBit) return 0;  // a release
    const bool left_ctrl = wParam == ui::VK_CONTROL && ui::GetKeyState(ui::VK_LCONTROL) < 0;
    if (!left_ctrl) {
        s.taps = 0;
        return 0;
    }
    ++s.taps;
    if (s.taps == 1) s.first_tap = ui::GetKeyEventTime();
    if (s.taps == 2) {
        s.second_tap = ui::GetKeyEventTime();
        s.taps = 0;
        // Unsigned difference: a clock that wrapped between the taps still measures right.
        if (s.second_tap - s.first_tap < kDoubleTapMs)
            ui::PostMessage(ui::FindWindowByClass(kDropWindowClassName), ui::WM_HOTKEY, 0, 0);
    }
    return 0;
}

namespace {

// Removes an installed hook when the library is unloaded.
struct TUnloadGuard {
    ~TUnloadGuard() { DisableHotKeyHook(); }
} unload_guard;

}  // namespace

}  // namespace pgh::hotkey

extern "C" std::int32_t EnableHotKeyHook() {
    auto& s = pgh::hotkey::State();
    if (s.hook) return 0;
    s.taps = 0;
    s.hook =
        pgh::ui::SetWindowsHookEx(pgh::ui::WH_KEYBOARD, &pgh::hotkey::HotKeyHookProc, nullptr, 0);
    return s.hook ? -1 : 0;
}

extern "C" std::int32_t DisableHotKeyHook() {
    auto& s = pgh::hotkey::State();
    if (s.hook && pgh::ui::UnhookWindowsHookEx(s.hook)) s.hook = 0;
    return s.hook ? 0 : -1;
}
