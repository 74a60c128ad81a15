/*
 * Checks the window helpers in an offscreen Qt application: the system version string built from
 * os-release text and kernel fields, and file and folder dialogs driven by timers while they run
 * modally. It also covers background bitmaps loaded from the program folder, window opacity and
 * fade animations, bringing a window forward, and balloon tips. A modal dialog is reached by
 * queueing a timer callback before the blocking call; the callback finds the dialog as the active
 * modal widget.
 */
#include "runtime/widgets/window_helpers.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include <functional>

#include <gtest/gtest.h>

#include "platform/testing/test_env.h"
#include "runtime/services/os_version.h"
#include "runtime/services/program_begin.h"
#include "runtime/widgets/balloon_tip.h"

namespace pgh {
namespace {

// Runs a local event loop for ms milliseconds so timers, animations and queued events can fire.
void Wait(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// FormatSystemVersion joins the os-release NAME and VERSION_ID, the kernel name and release, and a
// build number from the digits after # in the kernel version, or 0 when there is none.
TEST(OsVersion, NameVersionKernelAndBuild) {
    struct Case {
        const char* os_release;
        TKernelInfo kernel;
        const char* expected;
    } cases[] = {
        {"PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\n"
         "VERSION_ID=\"12\"\n",
         {"Linux", "6.1.0-18-amd64", "#1 SMP PREEMPT_DYNAMIC Debian 6.1.76-1"},
         "Debian GNU/Linux 12 Linux 6.1.0-18-amd64 (Build 1)"},
        {"NAME=Fedora\nVERSION_ID=40\n",
         {"Linux", "6.8.5", "#203-Ubuntu SMP"},
         "Fedora 40 Linux 6.8.5 (Build 203)"},
        {"# comment\nNAME='Arch \\'Linux'\n",
         {"Linux", "6.9", "SMP"},
         "Arch \\'Linux Linux 6.9 (Build 0)"},
        {"", {"Linux", "5.4", "#7"}, "Linux Linux 5.4 (Build 7)"},
        {"", {}, "Linux (Build 0)"},
    };
    // Worked cases: "#203-Ubuntu SMP" gives Build 203, since the digits stop at the dash.
    // PRETTY_NAME is not used, and a single-quoted name keeps its escaped quote. Empty os-release
    // text gives the name Linux.
    for (const Case& c : cases) EXPECT_EQ(FormatSystemVersion(c.os_release, c.kernel), c.expected);

    // The version string on this machine must at least carry the build suffix.
    const std::string here = GetWindowsVersion();
    EXPECT_NE(here.find(" (Build "), std::string::npos) << here;
    const std::string os = testing::ReadFile("/etc/os-release");
    // Finds NAME= at the start of a line: +6 skips the newline and NAME=, and 5 skips NAME= when
    // it opens the file.
    const auto at = os.find("\nNAME=");
    if (at != std::string::npos || os.rfind("NAME=", 0) == 0) {
        std::string name = os.substr(at == std::string::npos ? 5 : at + 6);
        name = name.substr(0, name.find('\n'));
        // A quoted value loses its first and last characters.
        if (!name.empty() && name.front() == '"') name = name.substr(1, name.size() - 2);
        // The live version string must start with the distribution's name.
        EXPECT_EQ(here.rfind(name, 0), 0u) << here;
    }
}

class WindowHelpersTest : public ::testing::Test {
  protected:
    // Runs call() while act() drives the modal file dialog it opens.
    bool DriveFileDialog(const std::function<bool()>& call,
                         const std::function<void(QFileDialog&)>& act) {
        bool acted = false;
        // A zero-delay timer fires only once the modal dialog's event loop runs, so by then the
        // dialog is the active modal widget.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            // ASSERT here returns only from the lambda; acted then stays false, and the check
            // after the call reports it.
            ASSERT_NE(dialog, nullptr);
            acted = true;
            act(*dialog);
        });
        bool result = call();
        EXPECT_TRUE(acted);
        return result;
    }

    // Members are built in order, so the platform variable is set before the QApplication below is
    // created and reads it.
    testing::ScopedEnv platform_{"QT_QPA_PLATFORM", "offscreen"};
    // QApplication keeps references to argc and argv, so they are members that outlive it.
    int argc_ = 1;
    char name_[8] = "test";
    char* argv_[2] = {name_, nullptr};
    QApplication app_{argc_, argv_};
    testing::TempDir dir_;
};

TEST_F(WindowHelpersTest, FileDialogsReturnConfirmationAndTheDialogsFileName) {
    const std::string page = dir_.file("page.html");
    testing::WriteFile(page, "<html></html>");
    // Filters are description and pattern pairs separated by |. Each pair becomes one Qt name
    // filter with ; turned into spaces, as the expected list below shows.
    const std::string filter = "html file(*.htm,*.html)|*.html;*.htm|text file(*.txt)|*.txt";

    // name is both the starting file and, on return, the chosen one.
    std::string name = dir_.file("start.html");
    bool ok = DriveFileDialog(
        [&] { return PghFileOperateDialog(fdtFileOpen, filter, "Select import file", name, ""); },
        [&](QFileDialog& d) {
            EXPECT_EQ(d.windowTitle(), "Select import file");
            EXPECT_EQ(d.acceptMode(), QFileDialog::AcceptOpen);
            EXPECT_EQ(d.nameFilters(), (QStringList{"html file(*.htm,*.html) (*.html *.htm)",
                                                    "text file(*.txt) (*.txt)"}));
            d.selectFile(QString::fromStdString(page));
            static_cast<QDialog&>(d).accept();
        });
    EXPECT_TRUE(ok);
    EXPECT_EQ(name, page);

    // Save with a default extension; a cancelled dialog still hands back its file name.
    name = dir_.file("out");
    // An empty filter with default extension htm: out comes back as out.htm.
    ok = DriveFileDialog(
        [&] { return PghFileOperateDialog(fdtPictureSave, "", "保存", name, "htm"); },
        [&](QFileDialog& d) {
            EXPECT_EQ(d.acceptMode(), QFileDialog::AcceptSave);
            static_cast<QDialog&>(d).accept();
        });
    EXPECT_TRUE(ok);
    EXPECT_EQ(name, dir_.file("out.htm"));
    name = page;
    // Rejected: the call returns false.
    ok = DriveFileDialog([&] { return PghFileOperateDialog(fdtPictureOpen, filter, "", name, ""); },
                         [](QFileDialog& d) { d.reject(); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(name, page);

    // An unknown type shows nothing.
    bool shown = false;
    // If any modal widget appears, this callback closes it and records that it was shown.
    QTimer::singleShot(0, [&] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            shown = true;
            w->close();
        }
    });
    // Type 7 is no dialog type the helper knows, so it returns false without showing anything.
    EXPECT_FALSE(PghFileOperateDialog(7, filter, "", name, ""));
    // Lets the queued check run after the call has returned.
    Wait(10);
    EXPECT_FALSE(shown);
}

TEST_F(WindowHelpersTest, FolderChooserFillsDirectoryOnlyWhenConfirmed) {
    // A non-ASCII folder name checks that the path survives conversion both ways.
    const std::string sub = dir_.file("子文件夹");
    QDir().mkpath(QString::fromStdString(sub));
    std::string directory = dir_.path();
    bool ok = DriveFileDialog(
        [&] { return SelectDirectoryEx(nullptr, directory, "选择文件夹", 0, dir_.path()); },
        [&](QFileDialog& d) {
            EXPECT_EQ(d.windowTitle(), "选择文件夹");
            EXPECT_EQ(d.fileMode(), QFileDialog::Directory);
            d.selectFile(QString::fromStdString(sub));
            static_cast<QDialog&>(d).accept();
        });
    EXPECT_TRUE(ok);
    EXPECT_EQ(directory, sub);
    // Cancelled: directory keeps the folder chosen before.
    ok = DriveFileDialog([&] { return SelectDirectoryEx(nullptr, directory, "", 0, ""); },
                         [](QFileDialog& d) { d.reject(); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(directory, sub);

    // A folder above the root, typed in, is not taken: the chooser opens again at the root
    // with the name cleared.
    int step = 0;
    // A repeating timer handles each opening of the chooser: the first accept types the file
    // system root, the second the subfolder.
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (d == nullptr) return;
        auto* typed = d->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(typed, nullptr);
        if (step == 0) {
            typed->setText(QDir::rootPath());
        } else {
            // The second opening starts at the given root with the typed name cleared.
            EXPECT_EQ(d->directory().absolutePath(), QString::fromStdString(dir_.path()));
            EXPECT_EQ(typed->text(), "");
            typed->setText(QString::fromStdString(sub));
        }
        ++step;
        static_cast<QDialog*>(d)->accept();
    });
    driver.start(20);
    directory.clear();
    // Returns true only after the second, accepted pick, so step ends at 2.
    EXPECT_TRUE(SelectDirectoryEx(nullptr, directory, "", 0, dir_.path()));
    EXPECT_EQ(step, 2);
    EXPECT_EQ(directory, sub);
}

TEST_F(WindowHelpersTest, BackgroundBitmapsComeFromTheProgramFolder) {
    const std::u16string saved = Global_ExeFilePath;
    // The helpers look for their bitmaps in the folder named by Global_ExeFilePath, so it points
    // at the temp folder with a trailing slash; it is restored at the end.
    Global_ExeFilePath = QString::fromStdString(dir_.path() + "/").toStdU16String();
    ASSERT_TRUE(QImage(8, 4, QImage::Format_RGB32)
                    .save(QString::fromStdString(dir_.file("backtool.bmp")), "BMP"));
    // A file that is not a bitmap fails to load.
    testing::WriteFile(dir_.file("backtree.bmp"), "not a bitmap");
    QPixmap tool, tree(3, 3);
    EXPECT_TRUE(PghGetToolBarBackground(tool));
    EXPECT_EQ(tool.size(), QSize(8, 4));
    // On failure the pixmap passed in keeps its 3 by 3 size.
    EXPECT_FALSE(PghGetTreeBackground(tree));
    EXPECT_EQ(tree.size(), QSize(3, 3));  // untouched
    QFile::remove(QString::fromStdString(dir_.file("backtool.bmp")));
    // Once the file is gone, loading fails.
    EXPECT_FALSE(PghGetToolBarBackground(tool));
    Global_ExeFilePath = saved;
}

TEST_F(WindowHelpersTest, TransparencyAndAnimatedShowing) {
    QWidget w;
    InitTransparentFormFunction();
    // Alpha 128 of 255 gives opacity about 0.502 and marks the widget with the PghLayered
    // property.
    TransparentForm(&w, 128);
    EXPECT_TRUE(w.property("PghLayered").toBool());
    EXPECT_NEAR(w.windowOpacity(), 128 / 255.0, 0.01);
    TransparentForm(&w, 255);
    EXPECT_NEAR(w.windowOpacity(), 1.0, 0.01);

    // With AW_BLEND and AW_ACTIVATE, the window shows at once and fades in over 100 ms; 600 ms
    // leaves the fade time to end.
    ShowWindowWithAnimateEffect(&w, 100, AW_BLEND | AW_ACTIVATE);
    EXPECT_TRUE(w.isVisible());
    EXPECT_LT(w.windowOpacity(), 0.5);  // fading in
    Wait(600);
    EXPECT_NEAR(w.windowOpacity(), 1.0, 0.01);
    // Fading out keeps the window visible until the animation ends, then hides it and resets its
    // opacity.
    ShowWindowWithAnimateEffect(&w, 100, AW_BLEND | AW_HIDE);
    EXPECT_TRUE(w.isVisible());
    Wait(600);
    EXPECT_FALSE(w.isVisible());
    EXPECT_NEAR(w.windowOpacity(), 1.0, 0.01);  // ready to be shown again
    // No duration and no effect flags show the window at once.
    ShowWindowWithAnimateEffect(&w, 0, 0);
    EXPECT_TRUE(w.isVisible());

    // Shown in any case; whether it became active depends on the window system (the headless
    // one activates nothing), and the result says which.
    w.hide();
    const bool foreground = ForceForegroundWindow(&w);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(foreground, QApplication::activeWindow() == &w);
    // A null window gives false.
    EXPECT_FALSE(ForceForegroundWindow(nullptr));
}

TEST_F(WindowHelpersTest, BalloonTipWithTitleIconColoursAndDelays) {
    QWidget control;
    control.resize(200, 100);
    control.show();
    // Without a control no tip is made.
    EXPECT_EQ(
        ShowBalloonTip(nullptr, pghInformation, "", u"", Qt::black, Qt::black, 0, 0, {}, true),
        nullptr);

    // A warning tip at (40, 30) in the control, with a yellow background and black text; with
    // tracking on it is parented to the control and visible at once.
    auto* tip = dynamic_cast<TBalloonTip*>(ShowBalloonTip(&control, pghWarning, "注意",
                                                          u"磁盘空间不足", Qt::yellow, Qt::black,
                                                          150, 0, QPoint(40, 30), true));
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->parent(), &control);
    EXPECT_TRUE(tip->isVisible());
    EXPECT_EQ(tip->pos(), QPoint(40, 30));
    EXPECT_EQ(tip->Title(), "注意");
    EXPECT_EQ(tip->Text(), "磁盘空间不足");
    EXPECT_EQ(tip->palette().color(QPalette::Window), QColor(Qt::yellow));
    // The warning icon is a child label named Icon.
    EXPECT_NE(tip->findChild<QLabel*>("Icon"), nullptr);
    // The tip disappears by itself within 600 ms.
    Wait(600);
    EXPECT_FALSE(tip->isVisible());  // auto-pop

    // Equal colours are not applied; a confirmation has no icon; without tracking the tip
    // shows while the mouse is over the control.
    auto* quiet = dynamic_cast<TBalloonTip*>(
        ShowBalloonTip(&control, pghConfirmation, "t", u"x", Qt::red, Qt::red, 0, 0, {}, false));
    ASSERT_NE(quiet, nullptr);
    EXPECT_NE(quiet->palette().color(QPalette::Window), QColor(Qt::red));
    EXPECT_EQ(quiet->findChild<QLabel*>("Icon"), nullptr);
    EXPECT_FALSE(quiet->isVisible());
    // Entering the control shows the untracked tip after a short delay; leaving hides it at once.
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(&control, &enter);
    Wait(50);
    EXPECT_TRUE(quiet->isVisible());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&control, &leave);
    EXPECT_FALSE(quiet->isVisible());
}

}  // namespace
}  // namespace pgh
