// The assistant program's registration switches and its automation object in this process.
#include <gtest/gtest.h>

#include <QApplication>

#include "assistant/assistant_ctrl.h"
#include "assistant/drop_window.h"
#include "platform/com/server_registration.h"
#include "platform/registry/registry.h"
#include "platform/testing/offscreen_app.h"
#include "platform/testing/test_bus.h"
#include "platform/testing/test_env.h"
#include "platform/ui/window_registry.h"

namespace pgh::assistant {
namespace {

// Runs the real program twice, since registration happens in a separate process, and checks what
// it wrote to and removed from the shared registry.
TEST(AssistantServerTest, RegserverAndUnregserver) {
    // The switches are read in any case.
    ASSERT_EQ(
        testing::WaitForExit(testing::SpawnProgram({PGH_ASSISTANT_PROGRAM, "/RegServer"}), 10000),
        0);
    // The local server command must exist and name the program.
    const auto command = LocalServerCommand(CLSID_PghAssistantCtrl);
    ASSERT_TRUE(command);
    EXPECT_NE(command->find("PghAssistant"), std::string::npos);
    CLSID clsid{};
    // The ProgID must resolve to the server's class id.
    EXPECT_EQ(CLSIDFromProgID(kPghAssistantProgId, &clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_PghAssistantCtrl);
    const std::string typelib = "TypeLib\\" + GuidToString(LIBID_PghAssistant);
    EXPECT_EQ(registry::GetString(HKEY_CLASSES_ROOT, typelib + "\\1.0", "").value_or(""),
              "PghAssistant Library");
    // Upper case again, so both switches are shown to ignore case.
    ASSERT_EQ(
        testing::WaitForExit(testing::SpawnProgram({PGH_ASSISTANT_PROGRAM, "/UNREGSERVER"}), 10000),
        0);
    EXPECT_FALSE(LocalServerCommand(CLSID_PghAssistantCtrl));
    EXPECT_FALSE(registry::KeyExists(HKEY_CLASSES_ROOT, typelib));
}

class DropWindowTest : public ::testing::Test {
  protected:
    // Lets each test create widgets without a real display.
    testing::OffscreenApp app_;
};

TEST_F(DropWindowTest, LookAndWidthSwitch) {
    TForm_DropWindow w;
    EXPECT_EQ(w.windowTitle(), QString::fromUtf8("Pagehoard助手"));
    EXPECT_TRUE(w.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(w.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(ui::FindWindowByClass("TForm_DropWindow"), &w);
    // Created narrow: the arrow button's right edge.
    EXPECT_EQ(w.width(), 46);
    EXPECT_EQ(w.height(), 41);
    EXPECT_EQ(w.WidthState(), 1);
    w.SwitchWidth();
    EXPECT_EQ(w.width(), 106);
    EXPECT_EQ(w.WidthState(), 0);
    w.SwitchWidth();
    EXPECT_EQ(w.width(), 46);

    QStringList items;
    // Separators are written as "-", so the joined string fixes both the item order and where the
    // separators are.
    for (QAction* a : w.PopupMenu()->actions()) items << (a->isSeparator() ? "-" : a->text());
    EXPECT_EQ(items.join("|"), QString::fromUtf8("主窗口|察看下载管理器|-|主页|关于...|-|退出"));
}

TEST_F(DropWindowTest, TheHotkeyOverNoBrowserWindowAndAFailingImportServerAreHarmless) {
    TForm_DropWindow w;
    // No import server is registered: the capture fails and is ignored.
    w.NewArticle(u"<p>x</p>", u"", u"");
    // WM_HOTKEY answers 1 even when no browser window is under the pointer, and nothing is left
    // targeted or framed.
    EXPECT_EQ(w.WndProc(ui::WM_HOTKEY, 0, 0), 1);
    EXPECT_EQ(w.LastTarget(), nullptr);
    EXPECT_TRUE(w.FrameFlag());
}

}  // namespace
}  // namespace pgh::assistant
