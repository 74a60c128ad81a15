// The double-Ctrl hook, fed through the keyboard source's injection call: which key sequences
// post WM_HOTKEY to the drop window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <vector>

#include "hotkey/hot_key_hook.h"
#include "platform/testing/offscreen_app.h"
#include "platform/testing/test_env.h"

namespace pgh {
namespace {

using namespace pgh::ui;

// One injected key event: the virtual key, press (true) or release, and the event time that the
// hook compares between taps.
struct TKey {
    int key;
    bool down;
    std::uint32_t time;
};

class HotKeyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The hook finds its target only by this class name, so each test gets a window to receive
        // WM_HOTKEY.
        RegisterWindowClass(&drop_window_, hotkey::kDropWindowClassName);
        SetWindowMessageHandler(&drop_window_, [this](std::uint32_t msg, WPARAM w, LPARAM l) {
            // Only the exact message the hook posts, WM_HOTKEY with both parameters 0, is counted.
            if (msg == WM_HOTKEY && w == 0 && l == 0) ++hotkeys_;
            return LRESULT(1);
        });
    }
    // Removes the hook so that it cannot carry into the next test.
    void TearDown() override { DisableHotKeyHook(); }

    int Play(const std::vector<TKey>& keys) {
        hotkeys_ = 0;
        for (const TKey& k : keys) InjectKeyEvent(k.key, k.down, k.time);
        // Posted messages are delivered only when the event loop runs, so the count is read after
        // processing them.
        QCoreApplication::processEvents();
        return hotkeys_;
    }

    testing::OffscreenApp app_;
    QWidget drop_window_;
    int hotkeys_ = 0;
};

TEST_F(HotKeyTest, EnableInstallsOnceAndDisableRemoves) {
    EXPECT_EQ(EnableHotKeyHook(), -1);
    EXPECT_EQ(EnableHotKeyHook(), 0);  // already installed
    EXPECT_EQ(DisableHotKeyHook(), -1);
    EXPECT_EQ(DisableHotKeyHook(), -1);  // none remains
    // Once the hook is removed, even a quick double tap posts nothing.
    EXPECT_EQ(Play({{VK_LCONTROL, true, 0},
                    {VK_LCONTROL, false, 50},
                    {VK_LCONTROL, true, 100},
                    {VK_LCONTROL, false, 150}}),
              0);
}

TEST_F(HotKeyTest, KeySequences) {
    constexpr int L = VK_LCONTROL, R = VK_RCONTROL, A = 'A';
    // Presses count and releases don't, so a held key's repeat is a second tap; a posted hotkey
    // resets the count, so a third tap starts over; the gap must be strictly below 500, hence 499
    // posts and 500 doesn't; in the wrap case 0x50 − 0xFFFFFF00 comes out as 336 in unsigned
    // arithmetic.
    struct TCase {
        const char* what;
        std::vector<TKey> keys;
        int hotkeys;
    } cases[] = {
        {"two taps within 500 ms",
         {{L, true, 1000}, {L, false, 1080}, {L, true, 1300}, {L, false, 1350}},
         1},
        {"taps 499 ms apart", {{L, true, 0}, {L, false, 10}, {L, true, 499}, {L, false, 520}}, 1},
        {"taps 500 ms apart", {{L, true, 0}, {L, false, 10}, {L, true, 500}, {L, false, 520}}, 0},
        {"a third tap starts a new count",
         {{L, true, 0},
          {L, false, 10},
          {L, true, 100},
          {L, false, 110},
          {L, true, 200},
          {L, false, 210}},
         1},
        {"four quick taps are two hotkeys",
         {{L, true, 0},
          {L, false, 10},
          {L, true, 100},
          {L, false, 110},
          {L, true, 200},
          {L, false, 210},
          {L, true, 300},
          {L, false, 310}},
         2},
        {"Ctrl, another key, Ctrl",
         {{L, true, 0},
          {L, false, 10},
          {A, true, 50},
          {A, false, 60},
          {L, true, 100},
          {L, false, 110}},
         0},
        {"a held key's repeat counts as a tap", {{L, true, 0}, {L, true, 300}, {L, false, 320}}, 1},
        {"the right Ctrl key", {{R, true, 0}, {R, false, 10}, {R, true, 100}, {R, false, 110}}, 0},
        {"right Ctrl between left taps resets",
         {{L, true, 0},
          {L, false, 10},
          {R, true, 50},
          {R, false, 60},
          {L, true, 100},
          {L, false, 110}},
         0},
        {"a clock wrap between quick taps",
         {{L, true, 0xFFFFFF00u}, {L, false, 0xFFFFFF10u}, {L, true, 0x50}, {L, false, 0x60}},
         1},
    };
    // The hook is installed once and serves every case.
    ASSERT_EQ(EnableHotKeyHook(), -1);
    for (const TCase& c : cases) {
        // A key that is not Ctrl between cases, so no count carries over.
        InjectKeyEvent(A, true, 0);
        InjectKeyEvent(A, false, 0);
        // Each case starts with a tap count of zero.
        EXPECT_EQ(Play(c.keys), c.hotkeys) << c.what;
    }
}

TEST_F(HotKeyTest, WithoutADropWindowTheMessageIsLost) {
    // With the window gone the class lookup finds nothing, so the posted message reaches no
    // handler.
    UnregisterWindow(&drop_window_);
    ASSERT_EQ(EnableHotKeyHook(), -1);
    EXPECT_EQ(Play({{VK_LCONTROL, true, 0},
                    {VK_LCONTROL, false, 10},
                    {VK_LCONTROL, true, 100},
                    {VK_LCONTROL, false, 110}}),
              0);
}

TEST_F(HotKeyTest, OtherHooksStillSeeEveryKey) {
    // A captureless lambda can reach only static state, so the count lives in a static that is
    // reset here.
    static int seen = 0;
    seen = 0;
    const HHOOK earlier = SetWindowsHookEx(
        WH_KEYBOARD, [](int, WPARAM, LPARAM) -> LRESULT { return ++seen, 0; }, nullptr, 0);
    ASSERT_NE(earlier, 0u);
    ASSERT_EQ(EnableHotKeyHook(), -1);
    // The hotkey hook passes only negative codes on; the earlier hook is still called for them.
    EXPECT_EQ(hotkey::HotKeyHookProc(-1, VK_CONTROL, 0), 0);
    EXPECT_EQ(seen, 1);
    // With both hooks installed, a double tap still posts one WM_HOTKEY.
    EXPECT_EQ(Play({{VK_LCONTROL, true, 0},
                    {VK_LCONTROL, false, 10},
                    {VK_LCONTROL, true, 100},
                    {VK_LCONTROL, false, 110}}),
              1);
    EXPECT_TRUE(UnhookWindowsHookEx(earlier));
}

}  // namespace
}  // namespace pgh
