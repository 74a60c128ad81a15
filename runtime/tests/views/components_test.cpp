/*
 * Tests view components on the ViewTest fixture. TVelmDropTarget turns a QMimeData drag into a
 * table of clipboard-format entries (Formats, FormatCount), serves their bytes through
 * GetDropData, and reports the drag through OnDrag_* callbacks. It can also take drags from a
 * bound widget. TVelmHintCheckListBox shows a clipped item's full text in a hint window governed
 * by two pauses. The tests also check the layout of TVelmTitlePanel and TVelmPageControl, and that
 * the icon dialog numbers icons from 1.
 */
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <map>
#include <optional>

#include "platform/text/code_page.h"
#include "runtime/tests/views/views_fixture.h"
#include "runtime/views/drop_target.h"
#include "runtime/views/hint_check_list_box.h"
#include "runtime/views/image_list.h"
#include "runtime/views/page_control.h"
#include "runtime/views/select_icon_dialog.h"
#include "runtime/views/title_panel.h"

namespace pgh::testing {
namespace {

using ComponentTest = ViewTest;

// 25 formats are offered, and only the first 19 are kept.
TEST_F(ComponentTest, TheDropTargetKeepsNineteenFormatsAndReadsNoFurtherThanTheirData) {
    TVelmDropTarget target;
    QMimeData data;
    data.setData("text/plain", QByteArray("no terminator"));  // not zero-terminated
    // 13 bytes with a NUL at index 8. GetDropData stops at the NUL, while the entry's Size still
    // records all 13.
    data.setData("application/x-pagehoard-bytes", QByteArray("<b>x</b>\0tail", 13));
    for (int i = 0; i < 23; ++i) data.setData(QString("application/x-test-%1").arg(i), "y");
    std::vector<std::string> seen;
    // OnDrag_Enter reads the table, so it must already be filled when the callback runs.
    target.OnDrag_Enter = [&](std::int32_t, QPoint, std::int32_t&) {
        for (int i = 0; i < target.FormatCount; ++i) seen.push_back(target.GetDropData(i));
    };
    std::int32_t effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    EXPECT_EQ(target.DragEnter(&data, 0, {}, effect), S_OK);
    EXPECT_EQ(target.FormatCount, 19);
    ASSERT_EQ(seen.size(), 19u);
    EXPECT_EQ(seen[0], "no terminator");
    EXPECT_EQ(seen[1], "<b>x</b>");
    EXPECT_EQ(target.Formats[0].FormatEtc.cfFormat, 1);  // CF_TEXT
    EXPECT_EQ(target.Formats[1].Size, 13u);
    // Index 19 is one past the last filled entry. Any index beyond the entries reads as empty.
    EXPECT_EQ(target.GetDropData(19), "");  // beyond the filled entries
    EXPECT_EQ(target.GetDropData(500), "");

    EXPECT_EQ(target.DragOver(0, {}, effect), S_FALSE);  // no OnDrag_Over: not accepted
    target.OnDrag_Over = [](std::int32_t, QPoint, std::int32_t&, bool& accept) { accept = true; };
    EXPECT_EQ(target.DragOver(0, {}, effect), S_OK);
    std::int32_t dropped = -1;
    target.OnDrag_Drop = [&](std::int32_t, QPoint, std::int32_t& e) { dropped = e; };
    EXPECT_EQ(target.Drop(&data, 0, {}, effect), S_OK);
    // Copy and move were offered, and the drop handler is given copy only.
    EXPECT_EQ(dropped, DROPEFFECT_COPY);
    EXPECT_EQ(target.GetDropData(0), "no terminator");  // held until the next enter
    int left = 0;
    // An exit is counted only when the target itself is the sender.
    target.OnDrag_Exit = [&](QObject* sender) { left += sender == &target; };
    target.DragLeave();
    EXPECT_EQ(left, 1);
    target.Data_Clear();
    EXPECT_EQ(target.FormatCount, 0);
    EXPECT_EQ(target.GetDropData(0), "");
}

TEST_F(ComponentTest, TheDropTargetServesABoundWindowAndNamesTheStandardFormats) {
    // StdFormats is indexed by format number minus one, so format 17 sits at index 16.
    EXPECT_STREQ(StdFormats[17 - 1], "CF_MAX");
    EXPECT_STREQ(StdFormats[13 - 1], "CF_UNICODETEXT");
    EXPECT_EQ(ClipboardFormatToMime(15), "text/uri-list");
    const std::uint16_t custom = MimeToClipboardFormat("application/x-pagehoard-test");
    // An unknown MIME type is given a number at or above 0xC000 on first use. Asking again returns
    // the same number, and the number maps back to the type.
    EXPECT_GE(custom, 0xC000);
    EXPECT_EQ(MimeToClipboardFormat("application/x-pagehoard-test"), custom);
    EXPECT_EQ(ClipboardFormatToMime(custom), "application/x-pagehoard-test");

    QWidget window;
    TVelmDropTarget target;
    // Binding turns on acceptDrops and routes the widget's drag events to the target. After
    // unbinding, a drop reaches no handler.
    target.SetTargetWindow(&window);
    EXPECT_TRUE(window.acceptDrops());
    int drops = 0;
    target.OnDrag_Drop = [&](std::int32_t, QPoint, std::int32_t&) { ++drops; };
    QMimeData data;
    data.setText("dragged");
    QDragEnterEvent enter(QPoint(1, 1), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &enter);
    EXPECT_EQ(target.GetDropData(0), "dragged");
    QDropEvent drop(QPointF(1, 1), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &drop);
    EXPECT_EQ(drops, 1);
    target.UnSetTargetWindow();
    EXPECT_FALSE(window.acceptDrops());
    QApplication::sendEvent(&window, &drop);
    EXPECT_EQ(drops, 1);
}

TEST_F(ComponentTest, DraggedHtmlAndTextReadAsTheSystemsHtmlFormatAndCfText) {
    // Held in an optional so that the variable can be restored at the end, before the final reload
    // brings back the original code page.
    std::optional<ScopedEnv> code_page;
    code_page.emplace("PAGEHOARD_CODEPAGE", "936");
    ReloadSystemCodePage();
    TVelmDropTarget target;
    QMimeData data;
    data.setText(QString::fromUtf8("中文"));
    data.setHtml("<b>x</b>");
    const std::u16string url = u"http://host/page.html\nPage title";
    data.setData("text/x-moz-url-priv",
                 QByteArray(reinterpret_cast<const char*>(url.data()), qsizetype(url.size() * 2)));
    std::int32_t effect = DROPEFFECT_COPY;
    ASSERT_EQ(target.DragEnter(&data, 0, {}, effect), S_OK);
    std::map<std::string, std::string> by_name;
    for (int i = 0; i < target.FormatCount; ++i)
        by_name[ClipboardFormatName(target.Formats[i].FormatEtc.cfFormat)] = target.GetDropData(i);
    EXPECT_EQ(by_name["CF_TEXT"], "\xD6\xD0\xCE\xC4");  // in the system code page
    const std::string html = by_name["HTML Format"];
    // The HTML entry starts with a Version header, carries the first line of the dragged URL as
    // SourceURL, and wraps the markup in fragment markers.
    EXPECT_EQ(html.rfind("Version:0.9\r\n", 0), 0u) << html;
    EXPECT_NE(html.find("\r\nSourceURL:http://host/page.html\r\n"), std::string::npos) << html;
    EXPECT_NE(html.find("<!--StartFragment--><b>x</b><!--EndFragment-->"), std::string::npos);
    EXPECT_EQ(ClipboardFormatName(0xFFFE), "??? 65534");
    code_page.reset();
    ReloadSystemCodePage();
}

// Sends a button-less move to the list's viewport, with a matching global position, as hover
// tracking would see it.
void MoveTo(QWidget* viewport, QPoint pos) {
    QMouseEvent move(QEvent::MouseMove, pos, viewport->mapToGlobal(pos), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
}

TEST_F(ComponentTest, TheCheckListShowsAClippedItemInPlace) {
    TVelmHintCheckListBox box;
    box.resize(120, 200);
    box.show();
    box.AddItem("short");
    box.AddItem(QString("a rather long item text that cannot fit in the list ").repeated(2));
    // With both pauses at 0, the hint appears at once and never hides on its own.
    box.ItemHintPause = 0;
    box.ItemHintHidePause = 0;
    QPoint first = box.visualItemRect(box.item(0)).center();
    QPoint second = box.visualItemRect(box.item(1)).center();

    MoveTo(box.viewport(), first);
    // The first item fits, so it is tracked but shows no hint.
    EXPECT_EQ(box.HintItem(), 0);
    EXPECT_FALSE(box.HintVisible());
    MoveTo(box.viewport(), second);
    EXPECT_TRUE(box.HintVisible());
    EXPECT_EQ(box.HintWindow()->text(), box.item(1)->text());
    // A predicate that is never true just runs the event loop for 20 ms.
    WaitFor([] { return false; }, 20);
    EXPECT_TRUE(box.HintVisible());  // no hide pause: it stays
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(&box, &key);
    EXPECT_FALSE(box.HintVisible());  // input hides it

    // OnShowHint may change the text or suppress the hint.
    box.OnShowHint = [](QObject*, QString& hint, bool&) { hint = "changed"; };
    // Moving away and back again starts a new hint, so the changed handler is consulted.
    MoveTo(box.viewport(), first);
    MoveTo(box.viewport(), second);
    EXPECT_EQ(box.HintWindow()->text(), "changed");
    box.OnShowHint = [](QObject*, QString&, bool& show) { show = false; };
    MoveTo(box.viewport(), first);
    MoveTo(box.viewport(), second);
    EXPECT_FALSE(box.HintVisible());

    // Turning item hints off destroys the hint window.
    box.SetShowItemHint(false);
    EXPECT_EQ(box.HintWindow(), nullptr);
}

TEST_F(ComponentTest, TheCheckListDelaysAndHidesHintsByItsPauses) {
    TVelmHintCheckListBox box;
    box.resize(120, 200);
    box.show();
    box.AddItem(QString("a long item that will never fit in such a narrow list box"));
    box.ItemHintPause = 30;
    box.ItemHintHidePause = 60;
    MoveTo(box.viewport(), box.visualItemRect(box.item(0)).center());
    EXPECT_FALSE(box.HintVisible());
    // A 30 ms pause delays the hint, and a 60 ms pause then hides it again without any input.
    EXPECT_TRUE(WaitFor([&] { return box.HintVisible(); }, 1000));
    EXPECT_TRUE(WaitFor([&] { return !box.HintVisible(); }, 1000));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&box, &leave);
    // Leaving the list clears the tracked item to -1.
    EXPECT_EQ(box.HintItem(), -1);
}

TEST_F(ComponentTest, HorizontalExtentMustBeZeroOrWiderThanTheList) {
    TVelmHintCheckListBox box;
    box.resize(120, 200);
    box.show();
    const int client = box.viewport()->width();
    // -1, 1 and exactly the client width are all refused, because the value must be 0 or strictly
    // greater. It stays 0 after each refusal.
    for (int bad : {-1, 1, client}) {
        try {
            box.SetHorizontalExtent(bad);
            ADD_FAILURE() << bad;
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(),
                         "Property HorizontalExtent must be 0 or a value greater than ClientWidth");
        }
        EXPECT_EQ(box.HorizontalExtent(), 0);
    }
    box.SetHorizontalExtent(client + 200);
    EXPECT_EQ(box.HorizontalExtent(), client + 200);
    box.SetHorizontalExtent(0);
    EXPECT_EQ(box.HorizontalExtent(), 0);
}

TEST_F(ComponentTest, TitlePanelAndPageControlLayout) {
    TVelmTitlePanel panel;
    EXPECT_EQ(panel.Title(), "Application Module Title");
    EXPECT_EQ(panel.Description(), "Module Description");
    EXPECT_TRUE(panel.TitleFont().bold());
    EXPECT_EQ(panel.TitleFont().pointSize(), 12);
    QPixmap graphic(32, 32);
    graphic.fill(Qt::red);
    panel.SetGraphic(graphic);
    panel.resize(400, 70);
    panel.SetTitle("导入文章");
    // With a 32-pixel graphic in a 70-pixel panel, the picture sits at y 19 and ends 16 pixels
    // from the right edge. The bevel is the bottom two rows, from y 68.
    EXPECT_EQ(panel.TitleLabel()->pos(), QPoint(16, 8));
    EXPECT_EQ(panel.DescriptionLabel()->y(), panel.TitleLabel()->geometry().bottom() + 1 + 8);
    EXPECT_EQ(panel.Picture()->geometry().right() + 1, 400 - 16);
    EXPECT_EQ(panel.Picture()->y(), (70 - 32) / 2);
    EXPECT_EQ(panel.Bevel()->geometry(), QRect(0, 68, 400, 2));

    TVelmPageControl pages;
    pages.addTab(new QWidget, "one");
    pages.resize(300, 200);
    pages.show();
    QTabWidget plain;
    plain.addTab(new QWidget, "one");
    plain.resize(300, 200);
    plain.show();
    const QRect normal = plain.findChild<QStackedWidget*>()->geometry();
    // DisplayRect is a plain QTabWidget's page area grown by 4 pixels left and right and 6 pixels
    // top and bottom. It is checked again after a resize.
    EXPECT_EQ(pages.DisplayRect(), normal.adjusted(-4, -6, 4, 6));
    pages.resize(320, 220);
    plain.resize(320, 220);
    EXPECT_EQ(pages.DisplayRect(),
              plain.findChild<QStackedWidget*>()->geometry().adjusted(-4, -6, 4, 6));
}

}  // namespace
}  // namespace pgh::testing

namespace pgh::testing {
namespace {

TEST_F(ComponentTest, TheIconDialogCountsIconsFromOne) {
    TPghImageList images;
    for (int i = 0; i < 3; ++i) images.Images.emplace_back(16, 16, QImage::Format_RGB32);
    struct Step {
        int select;  // -1: nothing selected
        bool ok;
        int result;
        std::int32_t icon;
    } steps[] = {{1, true, QDialog::Accepted, 2},
                 {-1, true, QDialog::Accepted, 0},
                 {2, false, QDialog::Rejected, 99}};
    for (const Step& step : steps) {
        // The dialog runs modally inside ShowSelctResIconDialog. A zero-delay timer runs once that
        // loop starts and finds the dialog as the active modal widget.
        QTimer::singleShot(0, [&] {
            auto* dialog = dynamic_cast<TForm_SelectIcon*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->windowTitle(), "选择图标");
            EXPECT_EQ(dialog->List()->count(), 3);
            EXPECT_EQ(dialog->List()->item(2)->text(), "3");
            if (step.select >= 0) dialog->List()->setCurrentRow(step.select);
            step.ok ? dialog->accept() : dialog->reject();
        });
        std::int32_t icon = 99;
        EXPECT_EQ(ShowSelctResIconDialog(images, icon), step.result);
        EXPECT_EQ(icon, step.icon);
    }
}

}  // namespace
}  // namespace pgh::testing
