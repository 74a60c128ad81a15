/*
 * Tests the panel widgets: the collapsible TVelmWinPanel with its title strip, slide and title
 * images; TVelmLinkLabel, which launches its address through a replaceable launcher and shows it
 * in a status bar; TVelmIconLabel's layout and painting; and TVelmDockerPanel with its dock tree,
 * zone splitter and TVelmDockDrag previews. Each test puts the widgets on a form and shows it, so
 * that geometry and visibility are real. It then drives them with QTest mouse and key events and
 * checks sizes, pixel colours and the events the widgets raise.
 */
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStatusBar>
#include <QTest>

#include "runtime/network/web_access.h"
#include "runtime/tests/views/views_fixture.h"
#include "runtime/views/docker_panel.h"
#include "runtime/views/icon_label.h"
#include "runtime/views/link_label.h"
#include "runtime/views/win_panel.h"

namespace pgh::testing {
namespace {

using PanelTest = ViewTest;

TEST_F(PanelTest, ACollapsiblePanelClosesToItsStripAndOpensToItsContentHeight) {
    QWidget form;
    TVelmWinPanel panel(&form);
    QWidget child(&panel);
    child.setGeometry(5, 30, 50, 20);
    panel.resize(200, 150);
    // 150 is the height that opening restores.
    panel.SetContentHeight(150);
    form.show();
    std::vector<TPanelStatus> reported;
    panel.OnPanelOpenedClosed = [&](QObject*, TPanelStatus s) { reported.push_back(s); };

    // A click below the title strip does not toggle, so the panel stays at its open 150.
    QTest::mouseClick(&panel, Qt::LeftButton, {}, QPoint(100, 30));  // below the strip
    EXPECT_EQ(panel.height(), 150);
    QTest::mouseClick(&panel, Qt::LeftButton, {}, QPoint(100, 10));
    // A closed panel is its strip plus one pixel.
    EXPECT_EQ(panel.height(), panel.TitleHeight() + 1);
    EXPECT_TRUE(panel.Closed());
    EXPECT_TRUE(child.isVisibleTo(&panel));  // clipped below the strip, not hidden
    // The chevron follows both the state and the hover. A closed panel shows ICONDOWN, and the
    // pointer over the strip switches it to ICONMOVEDOWN.
    EXPECT_EQ(panel.ChevronName(), "ICONDOWN");
    QTest::mouseMove(&panel, QPoint(100, 10));
    EXPECT_EQ(panel.ChevronName(), "ICONMOVEDOWN");  // the pointer is in the strip
    panel.setFocus();
    // Space on the focused panel toggles it just as a strip click does. Both toggles are reported
    // in order: closed, then opened.
    QTest::keyClick(&panel, Qt::Key_Space);
    EXPECT_EQ(panel.height(), 150);
    EXPECT_EQ(reported, (std::vector<TPanelStatus>{dtClosed, dtOpened}));
    QTest::mouseMove(&panel, QPoint(100, 100));
    EXPECT_EQ(panel.PanelStatus(), dtOpened);  // a user's toggle leaves the property

    // Four pixels above the strip count as closed, five as open.
    panel.resize(200, panel.TitleHeight() + 4);
    // At TitleHeight() + 4 the panel counts as closed, so a strip click opens it back to 150. At
    // TitleHeight() + 5 it counts as open, so the same click closes it.
    QTest::mouseClick(&panel, Qt::LeftButton, {}, QPoint(10, 5));
    EXPECT_EQ(panel.height(), 150);
    panel.resize(200, panel.TitleHeight() + 5);
    QTest::mouseClick(&panel, Qt::LeftButton, {}, QPoint(10, 5));
    EXPECT_EQ(panel.height(), panel.TitleHeight() + 1);

    // Sliding: the stored status still says open, so assigning "closed" runs a close.
    panel.AinmateEffect = true;
    // With AinmateEffect set, both assignments run as slides. The heights are final and Sliding()
    // is false once SetPanelStatus returns.
    panel.SetPanelStatus(dtClosed);
    EXPECT_EQ(panel.height(), panel.TitleHeight() + 1);
    panel.SetPanelStatus(dtOpened);
    EXPECT_EQ(panel.height(), 150);
    EXPECT_FALSE(panel.Sliding());
    // There are six reports in all: the click and the Space key, the two threshold clicks and the
    // two slides.
    EXPECT_EQ(reported.size(), 6u);

    panel.SetContentHeight(10);
    panel.resize(200, 60);
    EXPECT_EQ(panel.ContentHeight(), panel.TitleHeight() + 20);
}

TEST_F(PanelTest, ALinkLabelOpensItsAddressOnlyWhenReleasedInsideIt) {
    std::vector<std::vector<std::string>> opened;
    // SetWebpageLauncher swaps in a recorder and returns the previous launcher. The last line
    // restores it, so later tests get the real one back.
    TProgramLauncher old = SetWebpageLauncher([&](const std::vector<std::string>& argv) {
        opened.push_back(argv);
        return true;
    });
    QWidget form;
    QStatusBar status(&form);
    status.showMessage("ready");
    TVelmLinkLabel label(&form);
    label.SetText("Pagehoard 主页");
    // Auto size is off so the label keeps the 400-pixel width set below. That makes x = 300 inside
    // the label and x = 410 outside it.
    label.SetAutoSize(false);
    label.setGeometry(0, 40, 400, 20);
    label.StatusBar = &status;
    form.show();

    label.Href = "http://example.org/";
    // A press shows red. Releasing inside at x = 300 turns it back to blue and launches once, with
    // the address as the last argument.
    QTest::mousePress(&label, Qt::LeftButton, {}, QPoint(10, 5));
    EXPECT_EQ(label.CurrentColor(), QColor(Qt::red));
    QTest::mouseRelease(&label, Qt::LeftButton, {}, QPoint(300, 5));
    EXPECT_EQ(label.CurrentColor(), QColor(Qt::blue));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].back(), "http://example.org/");

    QTest::mousePress(&label, Qt::LeftButton, {}, QPoint(10, 5));
    // A release outside launches nothing. Focus puts the address in the status bar, Return
    // launches a second time, and losing focus brings back the earlier "ready" message.
    QTest::mouseRelease(&label, Qt::LeftButton, {}, QPoint(410, 5));  // outside
    label.setFocus();
    EXPECT_EQ(status.currentMessage(), "http://example.org/");
    QTest::keyClick(&label, Qt::Key_Return);
    EXPECT_EQ(opened.size(), 2u);
    label.clearFocus();
    EXPECT_EQ(status.currentMessage(), "ready");

    // With no address, a click inside launches nothing; the count stays at two.
    label.Href.clear();
    QTest::mouseClick(&label, Qt::LeftButton, {}, QPoint(300, 5));
    EXPECT_EQ(opened.size(), 2u);

    QTest::mouseMove(&label, QPoint(20, 5));
    // Hovering shows green.
    EXPECT_EQ(label.CurrentColor(), QColor(Qt::green));
    label.SetFontColor(Qt::darkRed);  // while hovered: not the rest colour
    // Changing the font colour while hovered leaves NotPressedColor at blue.
    EXPECT_EQ(label.NotPressedColor, QColor(Qt::blue));

    label.SetAutoSize(true);
    const QFontMetrics metrics(label.font());
    // Auto size makes the label its text's advance and its font height, each plus one pixel.
    EXPECT_EQ(label.width(), metrics.horizontalAdvance("Pagehoard 主页") + 1);
    EXPECT_EQ(label.height(), metrics.height() + 1);
    SetWebpageLauncher(old);
}

TEST_F(PanelTest, AnIconLabelPaintsItsIconAndTextInsideTheRoundedFrame) {
    QPixmap icon(32, 32);
    icon.fill(QColor(0, 160, 0));
    TVelmIconLabel label;
    // A system icon yields a real pixmap. Assigning a custom pixmap switches SystemIcon to
    // siCustom.
    label.SetSystemIcon(siWarning);
    EXPECT_FALSE(label.Icon().isNull());
    label.SetIcon(icon);
    EXPECT_EQ(label.SystemIcon(), siCustom);
    label.Caption = "注意";
    label.resize(200, 40);
    EXPECT_EQ(label.Margin(), 3);
    // The small icon is drawn at 16 by 16 even from a 32-pixel pixmap. The text starts 4 pixels
    // after the icon's right edge at 21.
    EXPECT_EQ(label.IconRect(), QRect(5, 5, 16, 16));
    EXPECT_EQ(label.TextRect().left(), 25);

    QImage image(label.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    label.render(&image);
    // The pixel at (12, 12) is inside the icon and shows its green. The pixels at (23, 12), in the
    // gap, and (5, 24), below the icon, show the frame's pale fill, so the icon stays within
    // IconRect.
    EXPECT_EQ(image.pixelColor(12, 12), QColor(0, 160, 0));
    EXPECT_EQ(image.pixelColor(23, 12), QColor(255, 255, 225));  // between icon and text
    EXPECT_EQ(image.pixelColor(5, 24), QColor(255, 255, 225));   // below the icon

    label.IconType = itBigIcon;
    label.SetAutoSize(true);
    label.render(&image);
    // For itBigIcon, auto size gives the 32-pixel icon plus the margin of 3 above and below.
    EXPECT_EQ(label.height(), 2 * 3 + 32);
    label.Aligned = true;
    // Setting Aligned switches auto size off.
    EXPECT_FALSE(label.AutoSize());
}

TEST_F(PanelTest, TheDockerShowsWhileItHoldsAVisibleControlAndItsSplitterFollows) {
    QWidget form;
    form.resize(900, 600);
    TVelmDockerPanel docker(&form);
    // The docker starts at zero width. Its associated splitter stays hidden while the docker holds
    // no visible control.
    docker.setGeometry(0, 0, 0, 600);
    QWidget splitter(&form);
    splitter.setGeometry(0, 0, 4, 600);
    docker.SetAssociatedSplitter(&splitter);
    form.show();
    EXPECT_FALSE(splitter.isVisibleTo(&form));

    auto* tools = new QWidget;
    tools->setToolTip("工具箱 with a rather long caption that cannot fit the band at all");
    auto* notes = new QWidget;
    notes->setToolTip("Notes");
    std::vector<QWidget*> docked;
    docker.OnClientDocked = [&](QObject*, QWidget* c) { docked.push_back(c); };
    docker.DoDockAction(tools, dtDock, ddLeft);
    EXPECT_EQ(docker.width(), 300);  // a third of the form
    EXPECT_TRUE(docker.isVisibleTo(&form));
    EXPECT_TRUE(splitter.isVisibleTo(&form));
    // Once the docker holds a control, the splitter is shown just right of its 300-pixel width.
    EXPECT_EQ(splitter.x(), 302);
    docker.DoDockAction(notes, dtDock, ddLeft);
    EXPECT_EQ(docked, (std::vector<QWidget*>{tools, notes}));
    // OnClientDocked fires once per control in docking order, and LastDocked names the newest one.
    EXPECT_EQ(docker.LastDocked(), notes);

    // Each control lies under its band; a long caption is cut to fit with "...".
    const int g = docker.DockTree().GrabberSize();
    // The two controls split 600 evenly, each below a band of height g. The first zone also gives
    // up kZoneSplitterSize to the splitter, and the second band starts at 300.
    EXPECT_EQ(tools->geometry(), QRect(0, g, 300, 300 - g - kZoneSplitterSize));
    EXPECT_EQ(notes->geometry(), QRect(0, 300 + g, 300, 300 - g));
    EXPECT_EQ(docker.DockTree().FittedCaption(notes), "Notes");
    const QString cut = docker.DockTree().FittedCaption(tools);
    EXPECT_TRUE(cut.endsWith("..."));
    // The cut caption must fit in the band's width less the grabber size and 11 pixels.
    EXPECT_LE(QFontMetrics(docker.DockTree().CaptionFont()).horizontalAdvance(cut), 300 - g - 11);

    docker.ShowDockPanel(false, nullptr);  // two visible controls: refused
    EXPECT_EQ(docker.width(), 300);

    // The close button of the first band hides its control; the other takes the panel.
    const QRect close = docker.DockTree().CloseButtonRect(docker.DockTree().BandRect(tools));
    // The close button's right edge sits 3 pixels in from the panel's right edge.
    EXPECT_EQ(close.right() + 1, 300 - 3);
    QTest::mouseClick(&docker, Qt::LeftButton, {}, close.center());
    EXPECT_TRUE(tools->isHidden());
    // With tools hidden, notes fills all 600 pixels below a single band.
    EXPECT_EQ(notes->geometry(), QRect(0, g, 300, 600 - g));

    std::vector<QWidget*> left;
    docker.OnClientUnDocked = [&](QObject*, QWidget* c) { left.push_back(c); };
    // Undocking the last visible control raises OnClientUnDocked and makes it a top-level window.
    // The docker then collapses to zero width and hides its splitter.
    docker.DoDockAction(notes, dtUnDock, ddLeft);
    EXPECT_EQ(left, std::vector<QWidget*>{notes});
    EXPECT_TRUE(notes->isWindow());
    EXPECT_FALSE(docker.isVisibleTo(&form));
    EXPECT_EQ(docker.width(), 0);
    EXPECT_FALSE(splitter.isVisibleTo(&form));
    // Undocked, notes has no parent, so the test deletes it itself.
    delete notes;
}

// A parent that paints a colour of its own, for what shows through a panel's title images.
class PaintedParent : public QWidget {
  protected:
    // A solid fill that shows wherever a child's transparent painting lets the parent through.
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(200, 30, 40)); }
};

TEST_F(PanelTest, TitleImagesShowTheParentsPaintingBehindTheirTransparentParts) {
    PaintedParent form;
    form.resize(300, 200);
    TVelmWinPanel panel(&form);
    panel.setGeometry(10, 10, 200, 120);
    form.show();
    const QPoint in_strip(20, panel.TitleHeight() / 2);
    // Without a title image the strip is the title colour.
    EXPECT_EQ(panel.grab().toImage().pixelColor(in_strip), panel.TitleColor);

    QPixmap image(200, panel.TitleHeight());
    image.fill(Qt::transparent);
    QPainter(&image).fillRect(0, 0, 10, image.height(), Qt::green);  // opaque on the left only
    // Only the left 10 pixels of the image are opaque. At x = 20 the strip shows the parent's fill
    // instead of TitleColor, and at x = 5 it shows the image's green.
    panel.TitleImageOpened = image;
    const QImage shot = panel.grab().toImage();
    EXPECT_EQ(shot.pixelColor(in_strip), QColor(200, 30, 40));
    EXPECT_EQ(shot.pixelColor(QPoint(5, panel.TitleHeight() / 2)), QColor(Qt::green));
}

TEST_F(PanelTest, DraggingAControlOverADockerPreviewsTheThirdItWouldTake) {
    QWidget form;
    form.resize(900, 600);
    // Each case puts a zero-size docker on one edge of the 900 by 600 form. The preview is the
    // third it would take against that edge: 300 wide for left and right, 200 high for top and
    // bottom.
    struct Case {
        TVelmDockDirection side;
        QRect panel;    // in the form
        QRect preview;  // in the form
    } cases[] = {
        {ddLeft, QRect(0, 0, 0, 600), QRect(0, 0, 300, 600)},
        {ddRight, QRect(900, 0, 0, 600), QRect(600, 0, 300, 600)},
        {ddTop, QRect(0, 0, 900, 0), QRect(0, 0, 900, 200)},
        {ddBottom, QRect(0, 600, 900, 0), QRect(0, 400, 900, 200)},
    };
    form.show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.side);
        TVelmDockerPanel docker(&form);
        docker.SetDockDirection(c.side);
        docker.setGeometry(c.panel);
        docker.show();
        auto* tool = new QWidget(nullptr, Qt::Tool);
        tool->resize(150, 200);
        TVelmDockDrag drag(tool);
        // A hidden docker still offers a strip 10 pixels to each side of its edge.
        const QPoint edge = form.mapToGlobal(c.panel.center());
        drag.MoveTo(edge);
        ASSERT_EQ(drag.Target(), &docker);
        EXPECT_EQ(drag.PreviewRect(),
                  QRect(form.mapToGlobal(c.preview.topLeft()), c.preview.size()));
        // The form's middle lies outside every docker's strip, so there is no target and the
        // preview is empty.
        drag.MoveTo(form.mapToGlobal(QPoint(450, 300)));  // the middle of the form
        EXPECT_EQ(drag.Target(), nullptr);
        EXPECT_TRUE(drag.PreviewRect().isEmpty());

        // The site query may narrow the strip or refuse; OnClientDockMoved may refuse too.
        QPoint asked;
        docker.OnClientGetSiteInfo = [&](QObject*, QWidget* client, QRect&, QPoint at,
                                         bool& can_dock) {
            EXPECT_EQ(client, tool);
            asked = at;
            // The handler receives the pointer position and refuses exactly the edge point. The
            // drag therefore records the point but finds no target there.
            can_dock = at != edge;
        };
        drag.MoveTo(edge);
        EXPECT_EQ(asked, edge);
        EXPECT_EQ(drag.Target(), nullptr);
        docker.OnClientGetSiteInfo = nullptr;
        // Refusing through OnClientDockMoved also leaves the drag without a target.
        docker.OnClientDockMoved = [](QObject*, QWidget*, bool& can_dock) { can_dock = false; };
        drag.MoveTo(edge);
        EXPECT_EQ(drag.Target(), nullptr);
        docker.OnClientDockMoved = nullptr;

        // With both handlers cleared, the drop succeeds and reparents the tool under the docker.
        EXPECT_TRUE(drag.Drop(edge));
        EXPECT_EQ(tool->parentWidget(), &docker);
        EXPECT_EQ(docker.LastDocked(), tool);
        EXPECT_TRUE(docker.isVisibleTo(&form));
        // The panel takes the previewed third, its outer edge staying on its side.
        EXPECT_EQ(docker.geometry(), c.preview);
        // Undocking frees the tool from the docker, so the test deletes it before the next case
        // makes a new docker.
        docker.DoDockAction(tool, dtUnDock, c.side);
        delete tool;
    }
}

TEST_F(PanelTest, ABandDragsItsControlOutAndTheZoneSplitterSharesThePanel) {
    QWidget form;
    form.resize(900, 600);
    TVelmDockerPanel docker(&form);
    docker.setGeometry(0, 0, 0, 600);
    form.show();
    auto* tools = new QWidget;
    auto* notes = new QWidget;
    // Only notes gets kDockDragAutomaticProperty. A band drag floats notes, while tools without
    // the property just takes the focus.
    notes->setProperty(kDockDragAutomaticProperty, true);
    docker.DoDockAction(tools, dtDock, ddLeft);
    docker.DoDockAction(notes, dtDock, ddLeft);
    const int g = docker.DockTree().GrabberSize();
    // Two docked controls share the 600 pixels equally.
    ASSERT_EQ(docker.ZoneSizes(), (std::vector<int>{300, 300}));

    // Sizing: the splitter follows the pointer and stops 6 pixels past a band.
    const QPoint splitter(150, 298);
    // y = 298 lies on the splitter between the two zones; y = 290 is still inside the first
    // control.
    ASSERT_EQ(docker.ZoneSplitterAt(splitter), 0);
    EXPECT_EQ(docker.ZoneSplitterAt(QPoint(150, 290)), -1);
    QTest::mousePress(&docker, Qt::LeftButton, {}, splitter);
    QTest::mouseMove(&docker, QPoint(150, 400));
    // While dragging, the first control follows the pointer to 400 - g.
    EXPECT_EQ(tools->geometry(), QRect(0, g, 300, 400 - g));
    QTest::mouseRelease(&docker, Qt::LeftButton, {}, QPoint(150, 2));  // above the first band
    // Releasing above the first band clamps it to 6 pixels. Notes then starts after those 6, the
    // splitter and its own band.
    EXPECT_EQ(tools->geometry(), QRect(0, g, 300, 6));
    EXPECT_EQ(notes->geometry().top(), g + 6 + kZoneSplitterSize + g);
    // A resize keeps the shares; docking another control shares the length equally again.
    docker.resize(300, 1200);
    // A resize from 600 to 1200 doubles each zone. The first zone's length, g + 6 +
    // kZoneSplitterSize, doubles, and the control gets that less its band and the splitter.
    EXPECT_EQ(tools->height(), 2 * (g + 6 + kZoneSplitterSize) - g - kZoneSplitterSize);

    // A control that drags automatically leaves on a band drag and floats where it is dropped.
    const QPoint band = docker.DockTree().BandRect(notes).topLeft() + QPoint(20, 3);
    QTest::mousePress(&docker, Qt::LeftButton, {}, band);
    // The first move passes the drag start. The release then floats notes at the drop point in
    // global coordinates, and the remaining zone takes all 1200.
    QTest::mouseMove(&docker, band + QPoint(30, 30));
    QTest::mouseMove(&docker, QPoint(600, 300));
    QTest::mouseRelease(&docker, Qt::LeftButton, {}, QPoint(600, 300));
    EXPECT_TRUE(notes->isWindow());
    EXPECT_EQ(notes->pos(), docker.mapToGlobal(QPoint(600, 300)));
    EXPECT_EQ(docker.ZoneSizes(), std::vector<int>{1200});
    // A control without the property only takes the focus.
    const QPoint tools_band = docker.DockTree().BandRect(tools).topLeft() + QPoint(20, 3);
    QTest::mousePress(&docker, Qt::LeftButton, {}, tools_band);
    QTest::mouseMove(&docker, QPoint(600, 300));
    QTest::mouseRelease(&docker, Qt::LeftButton, {}, QPoint(600, 300));
    // A drag on a band without the property leaves its control docked.
    EXPECT_EQ(tools->parentWidget(), &docker);
    delete notes;
}

TEST_F(PanelTest, AFloatedControlThatHadTheFocusCanBeFreedBeforeItsDocker) {
    QWidget form;
    form.resize(900, 600);
    auto docker = std::make_unique<TVelmDockerPanel>(&form);
    docker->setGeometry(0, 0, 0, 600);
    form.show();
    auto* tool = new QWidget;
    auto* field = new QLineEdit(tool);
    docker->DoDockAction(tool, dtDock, ddLeft);
    // The line edit inside the docked tool holds the form's focus.
    field->setFocus();
    ASSERT_EQ(form.focusWidget(), field);
    docker->DoDockAction(tool, dtUnDock, ddLeft);
    // Undocking moves the form's focus off the field, so deleting tool before the docker leaves
    // the form no pointer to it.
    EXPECT_NE(form.focusWidget(), field);
    delete tool;
    docker.reset();  // read the freed field through the form's focus chain before
}

}  // namespace
}  // namespace pgh::testing
