// The drop window on a real display, driven by xdotool: drags onto it, picking a browser window
// with its picture, the double-Ctrl hotkey and the docked window's slide.
#include <QDrag>
#include <QLabel>
#include <QMimeData>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include "assistant/assistant_ctrl.h"
#include "assistant/drop_window.h"
#include "assistant/tests/x11/x11_fixture.h"
#include "platform/testing/test_bus.h"
#include "platform/ui/keyboard_hook.h"
#include "runtime/tests/fixtures/wait_for.h"
#include "runtime/widgets/window_capture.h"

namespace pgh::testing {
namespace {

using assistant::TForm_DropWindow;

class DropWindowX11Test : public X11Test {
  protected:
    void SetUp() override {
        X11Test::SetUp();
        window_ = std::make_unique<TForm_DropWindow>();
        window_->move(100, 100);
        window_->show();
        WaitFor([this] { return window_->windowHandle() && window_->windowHandle()->isExposed(); },
                2000);
        Pump(50);
    }
    void TearDown() override {
        window_.reset();
        X11Test::TearDown();
    }

    QPoint PictureCenter() const {
        return window_->Picture()->mapToGlobal(window_->Picture()->rect().center());
    }

    // Drags Data from a source window at (600, 600) to the drop window with the pointer, as a
    // person would: the button goes down on the source, the drag starts, the pointer moves onto
    // the drop window and the button is released there. The pointer moves only once the drag
    // runs, and the button comes up only once the drop window has the drag over it; each step
    // waits for the one before, however slowly the display answers.
    void DragOntoWindow(QMimeData* Data) {
        QWidget source(nullptr, Qt::FramelessWindowHint);
        source.setGeometry(600, 600, 120, 80);
        source.show();
        WaitFor([&] { return source.windowHandle() && source.windowHandle()->isExposed(); }, 2000);
        MoveTo(660, 640);
        ASSERT_TRUE(Xdotool({"mousedown", "1"}));
        Pump(50);
        const QPoint target = window_->mapToGlobal(QPoint(20, 20));
        TDragOverSpy over;
        window_->installEventFilter(&over);
        int mover = -1, release = -1;
        // Timers run inside the drag's own loop, which starts once the pointer is grabbed.
        QTimer::singleShot(0, [&] {
            mover = XdotoolAsync({"mousemove", "650", "630", "sleep", "0.1", "mousemove",
                                  std::to_string(target.x() + 2), std::to_string(target.y() + 2),
                                  "sleep", "0.1", "mousemove", std::to_string(target.x()),
                                  std::to_string(target.y())});
        });
        QTimer step;
        QObject::connect(&step, &QTimer::timeout, [&] {
            if (release < 0 && over.seen) release = XdotoolAsync({"mouseup", "1"});
        });
        step.start(20);
        QTimer guard;  // a drag that never ends must not hang the test
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] { QDrag::cancel(); });
        guard.start(15000);
        QDrag drag(&source);
        drag.setMimeData(Data);
        drag.exec(Qt::CopyAction);
        step.stop();
        window_->removeEventFilter(&over);
        if (mover > 0) WaitForExit(mover, 5000);
        if (release > 0) WaitForExit(release, 5000);
        else Xdotool({"mouseup", "1"});  // the drag was cancelled: no button left down
        EXPECT_GT(release, 0) << "the drag never came over the drop window";
        WaitFor([this] { return !calls_.empty(); }, 2000);
    }

    // Notes a drag moving over the window it watches.
    struct TDragOverSpy : QObject {
        bool seen = false;
        bool eventFilter(QObject*, QEvent* Event) override {
            if (Event->type() == QEvent::DragMove || Event->type() == QEvent::DragEnter)
                seen = true;
            return false;
        }
    };

    std::unique_ptr<TForm_DropWindow> window_;
};

TEST_F(DropWindowX11Test, DraggedHtmlReachesTheImportDialog) {
    auto* data = new QMimeData;
    data->setHtml(QString::fromUtf8("<b>\xE4\xBD\xA0\xE5\xA5\xBD \xF0\x9F\x98\x80</b>"));
    data->setText(QString::fromUtf8("\xE4\xBD\xA0\xE5\xA5\xBD title\nrest"));
    const std::u16string url = u"https://example.com/page.html";
    data->setData("text/x-moz-url-priv",
                  QByteArray(reinterpret_cast<const char*>(url.data()), qsizetype(url.size() * 2)));
    DragOntoWindow(data);
    ASSERT_EQ(calls_.size(), 1u);
    EXPECT_FALSE(calls_[0].HasDoc);
    EXPECT_FALSE(calls_[0].Range);
    EXPECT_NE(calls_[0].Src.find("<b>\xE4\xBD\xA0\xE5\xA5\xBD \xF0\x9F\x98\x80</b>"),
              std::string::npos)
        << calls_[0].Src;
    EXPECT_EQ(calls_[0].Url, "https://example.com/page.html");
    EXPECT_EQ(calls_[0].Title, "\xE4\xBD\xA0\xE5\xA5\xBD title");
}

TEST_F(DropWindowX11Test, DraggedTextBecomesAPreformattedPage) {
    auto* data = new QMimeData;
    data->setText("  Line one\nline two");
    DragOntoWindow(data);
    ASSERT_EQ(calls_.size(), 1u);
    EXPECT_EQ(calls_[0].Src, "<pre>  Line one\nline two</pre>");
    EXPECT_EQ(calls_[0].Url, "");
    EXPECT_EQ(calls_[0].Title, "Line one");
}

TEST_F(DropWindowX11Test, PictureDraggedOntoABrowserWindowCapturesItsPage) {
    QWidget* browser = MakeBrowserWindow(400, 300);
    const QPoint pic = PictureCenter();
    MoveTo(pic.x(), pic.y());
    ASSERT_TRUE(Xdotool({"mousedown", "1"}));
    EXPECT_TRUE(WaitFor([this] { return window_->Dragging(); }, 2000));
    MoveTo(550, 400);
    // A timer round finds the browser window and frames it.
    EXPECT_TRUE(WaitFor([&] { return PghControlFrameShown(browser); }, 1000));
    EXPECT_TRUE(calls_.empty());
    ASSERT_TRUE(Xdotool({"mouseup", "1"}));
    ASSERT_TRUE(WaitFor([this] { return !calls_.empty(); }, 2000));
    EXPECT_EQ(calls_.size(), 1u);
    EXPECT_TRUE(calls_[0].HasDoc);
    EXPECT_EQ(calls_[0].DocTitle, "Fake page");
    EXPECT_EQ(calls_[0].Src, "");
    EXPECT_EQ(calls_[0].Url, "");
    EXPECT_EQ(calls_[0].Title, "");
    EXPECT_FALSE(window_->Dragging());
    EXPECT_FALSE(PghControlFrameShown(browser));  // no frame is left behind
}

TEST_F(DropWindowX11Test, PictureDraggedOffTheBrowserAgainCapturesNothing) {
    QWidget* browser = MakeBrowserWindow(400, 300);
    MakeBrowserWindow(800, 300, /*Doc=*/false);  // a browser window without a document
    const QPoint pic = PictureCenter();
    MoveTo(pic.x(), pic.y());
    ASSERT_TRUE(Xdotool({"mousedown", "1"}));
    MoveTo(550, 400);
    ASSERT_TRUE(WaitFor([&] { return PghControlFrameShown(browser); }, 1000));
    MoveTo(950, 400);  // onto the one without a document: skipped
    EXPECT_TRUE(WaitFor([&] { return !PghControlFrameShown(browser); }, 2000));
    Pump(300);
    MoveTo(300, 700);  // the bare desktop
    Pump(250);
    ASSERT_TRUE(Xdotool({"mouseup", "1"}));
    Pump(300);
    EXPECT_TRUE(calls_.empty());
    EXPECT_FALSE(PghControlFrameShown(browser));
}

TEST_F(DropWindowX11Test, DoubleLeftCtrlOverABrowserWindowCapturesOnce) {
    MakeBrowserWindow(400, 300);
    ASSERT_TRUE(WaitFor([] { return ui::KeyboardSourceRunning(); }, 1000))
        << "the display offers no RECORD extension";
    MoveTo(550, 400);
    ASSERT_TRUE(Xdotool({"key", "--delay", "120", "Control_L", "Control_L"}));
    ASSERT_TRUE(WaitFor([this] { return !calls_.empty(); }, 2000));
    Pump(200);
    ASSERT_EQ(calls_.size(), 1u);
    EXPECT_TRUE(calls_[0].HasDoc);

    calls_.clear();
    ASSERT_TRUE(Xdotool({"key", "--delay", "80", "Control_L", "a", "Control_L"}));
    Pump(400);
    EXPECT_TRUE(calls_.empty()) << "Ctrl, another key, Ctrl";

    MoveTo(300, 700);  // over no browser window
    ASSERT_TRUE(Xdotool({"key", "--delay", "120", "Control_L", "Control_L"}));
    Pump(400);
    EXPECT_TRUE(calls_.empty());
}

TEST_F(DropWindowX11Test, HiddenByCommandTheHotkeyStillCaptures) {
    MakeBrowserWindow(400, 300);
    ComPtr<assistant::TPghAssistantCtrl> ctrl =
        MakeComObject<assistant::TPghAssistantCtrl>(*window_);
    Variant result;
    ASSERT_EQ(TryInvokeByName(ctrl.Get(), "InvokeCmd",
                              {Variant(22), Variant(0), Variant("ShowDropWindow"), Variant(false),
                               Variant(), Variant(), Variant(), Variant(), Variant()},
                              &result),
              S_OK);
    EXPECT_FALSE(window_->isVisible());
    MoveTo(550, 400);
    ASSERT_TRUE(Xdotool({"key", "--delay", "120", "Control_L", "Control_L"}));
    EXPECT_TRUE(WaitFor([this] { return calls_.size() == 1; }, 2000));
}

TEST_F(DropWindowX11Test, DockedWindowSlidesAwayAndBack) {
    window_->SwitchDisplayType();
    const int screen_width = window_->screen()->geometry().width();
    ASSERT_TRUE(WaitFor([&] { return window_->y() == 0; }, 1000));
    EXPECT_EQ(window_->x(), screen_width - window_->width() - 5);
    const int hidden_top = 2 - window_->height();
    // The pointer enters and leaves: the window slides up, a 2-pixel strip staying visible.
    MoveTo(window_->x() + 20, 20);
    MoveTo(window_->x() + 20, 300);
    ASSERT_TRUE(WaitFor([&] { return window_->y() == hidden_top; }, 3000)) << window_->y();
    // Onto the strip: it slides down again.
    MoveTo(window_->x() + 20, 0);
    EXPECT_TRUE(WaitFor([&] { return window_->y() == 0; }, 3000)) << window_->y();
    window_->SwitchDisplayType();
    EXPECT_EQ(window_->DisplayType(), TForm_DropWindow::kDisplayNormal);
}

}  // namespace
}  // namespace pgh::testing
