// The control center entry opened as a control panel opens it: the applet module loaded, its
// messages answered, the options dialog of the common-dialog server shown at its default page,
// and nothing visible when that server is not registered.
#include <QApplication>
#include <QDialog>
#include <QListWidget>
#include <QTimer>

#include <sys/wait.h>

#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "controlcenter/applet_host.h"
#include "platform/com/activation.h"
#include "platform/testing/test_env.h"

namespace pgh {
namespace {

class ControlCenterTest : public ::testing::Test {
  protected:
    // Runs the applet while watching for the modal dialog it may open; returns its page name,
    // or nothing when no dialog came up.
    std::optional<QString> RunWatching(TAppletRun& run) {
        std::optional<QString> page;
        QTimer watch;
        watch.setInterval(10);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            if (auto* pages = dialog->findChild<QListWidget*>("PageList");
                pages && pages->currentItem())
                page = pages->currentItem()->text();
            dialog->reject();
        });
        watch.start();
        run = RunAppletModule(PGH_CONTROL_CENTER_MODULE);
        watch.stop();
        return page;
    }

    testing::TempDir home_;
    testing::ScopedEnv home_env_{"PAGEHOARD_HOME", home_.path().c_str()};
    testing::ScopedEnv platform_{"QT_QPA_PLATFORM", "offscreen"};
    int argc_ = 1;
    char name_[8] = "test";
    char* argv_[2] = {name_, nullptr};
    QApplication app_{argc_, argv_};
};

TEST_F(ControlCenterTest, OpeningTheEntryShowsTheOptionsDialogAtItsDefaultPage) {
    ASSERT_EQ(RegisterModule(PGH_COMMON_DIALOGS_MODULE), S_OK);
    TAppletRun run;
    std::optional<QString> page = RunWatching(run);
    EXPECT_TRUE(run.Loaded);
    EXPECT_TRUE(run.Initialised);
    EXPECT_EQ(run.Count, 1);
    EXPECT_EQ(run.Name, u"Pagehoard控制中心");
    ASSERT_TRUE(page.has_value()) << "the options dialog came up";
    EXPECT_EQ(*page, QString("常规"));
}

TEST_F(ControlCenterTest, WithoutTheCommonDialogServerNothingIsShown) {
    TAppletRun run;
    std::optional<QString> page = RunWatching(run);
    EXPECT_TRUE(run.Loaded);
    EXPECT_TRUE(run.Initialised);
    EXPECT_FALSE(page.has_value());
    TAppletRun missing = RunAppletModule(home_.file("no-such-module.so"));
    EXPECT_FALSE(missing.Loaded);
    EXPECT_FALSE(missing.Error.empty());
}

TEST_F(ControlCenterTest, TheLauncherOpensTheModuleBesideItAndReportsOneItCannotLoad) {
    // Without the common-dialog server the entry opens nothing, so the launcher ends by itself.
    const std::string launcher = PGH_CONTROL_CENTER_LAUNCHER;
    EXPECT_EQ(std::system(launcher.c_str()), 0);
    const std::string errors = home_.file("errors.txt");
    const int status =
        std::system((launcher + " " + home_.file("missing.so") + " 2>" + errors).c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(testing::ReadFile(errors).find("cannot load"), std::string::npos);
}

}  // namespace
}  // namespace pgh
