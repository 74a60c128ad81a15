/*
 * Tests the engine's login dialog against a real encrypted database. SetUp creates that database
 * with kKey, and each test then opens it without giving a key, so the engine has to ask. Without a
 * widget application, or without the dialog installed, opening fails with 10015 and no connection
 * is made. With an offscreen application and the dialog installed, a polling timer finds the modal
 * dialog inside Open, checks it, and then types the key and presses OK, or presses Cancel. The
 * last test builds the dialog directly to check field states and the 40-character cap.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/components/udb_database.h"
#include "engine/crypto/login_dialog.h"
#include "engine/tests/storage_fixtures.h"
#include "engine/ui/udb_password_dialog.h"
#include "platform/testing/test_env.h"

namespace pgh {
namespace {

using testing::ErrorCodeOf;
using testing::TempDir;

// Used both to create the database in SetUp and as the text typed into the dialog, so an accepted
// dialog must leave exactly this key in the database.
constexpr const char* kKey = "dialog key";

// An offscreen widget application for the length of a test.
class TOffscreenApp {
  public:
    TOffscreenApp() {
        // Must be set before the QApplication is constructed; an explicit QT_QPA_PLATFORM is left
        // alone, so the tests can still run on a real display.
        if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
        app_ = std::make_unique<QApplication>(argc_, argv_);
    }

  private:
    // QApplication keeps references to argc and argv, so they are members that outlive app_, which
    // is declared last and destroyed first.
    int argc_ = 1;
    // A writable buffer, because argv entries are char* rather than const char*.
    char name_[16] = "engine_tests";
    char* argv_[2] = {name_, nullptr};
    // Destroyed with the test's object, so QCoreApplication::instance() is null again afterwards,
    // which the first test asserts.
    std::unique_ptr<QApplication> app_;
};

// Runs act on the login dialog once it is shown, for as long as the returned timer lives.
std::unique_ptr<QTimer> WhenDialogShows(const std::function<void(TUdbPasswordDialog&)>& act) {
    // Returned to the caller, which keeps it alive across the blocking Open; the lambda's raw
    // watch pointer is valid only while that unique_ptr lives.
    auto timer = std::make_unique<QTimer>();
    QTimer* watch = timer.get();
    QObject::connect(watch, &QTimer::timeout, [watch, act] {
        // Ticks before the dialog is shown, or while another modal widget is active, find no
        // TUdbPasswordDialog and just wait for the next 10 ms tick.
        auto* dialog = dynamic_cast<TUdbPasswordDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        // Stopped before act runs, because act clicks a button that ends the dialog's exec; act
        // therefore runs once per timer.
        watch->stop();
        act(*dialog);
    });
    // The dialog's exec runs its own event loop, and it is that loop which fires this timer while
    // Open is blocked.
    timer->start(10);
    return timer;
}

// The dialog installed into the engine for the length of a test, as a GUI program does.
class TInstalledDialog {
  public:
    // Restoring the replaced hook in the destructor keeps each test's installed dialog from
    // leaking into later tests.
    TInstalledDialog() : previous_(InstallUdbLoginDialog()) {}
    ~TInstalledDialog() { SetUdbLoginDialogHook(previous_); }

  private:
    TUdbLoginDialogHook previous_;
};

class LoginDialogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        path_ = dir_.file("Dialog.udb");
        TUdbDataBase db;
        db.SetDataBaseName(path_);
        db.SetUseEncryption(true);
        db.SetMasterKey(kKey);
        db.CreateDatabase();
    }
    TempDir dir_;
    std::string path_;
};

// Without a dialog installed (a console program), and with one installed but no GUI application
// object, nothing is shown and the connect is cancelled.
TEST_F(LoginDialogTest, WithoutAGuiTheDialogCannotBeShownAndTheConnectIsCancelled) {
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    // One pass without the dialog and one with it; the optional is reset at the end of each pass,
    // so the second pass's hook is removed again.
    for (bool installed : {false, true}) {
        SCOPED_TRACE(installed);
        std::optional<TInstalledDialog> dialog;
        if (installed) dialog.emplace();
        std::string key, password, user;
        // With no application object, the installed hook's CanShowDialogs check fails, so the
        // result matches having no dialog at all.
        EXPECT_FALSE(ShowUdbLoginDialog("Dialog.udb", laMasterKey, key, password, user));
        TUdbDataBase db;
        db.SetDataBaseName(path_);
        // The same code the Cancel test expects: being unable to show the dialog counts as a
        // cancelled connect.
        EXPECT_EQ(ErrorCodeOf([&] { db.Open(); }), 10015);
        EXPECT_FALSE(db.Connected());
    }
}

// An application exists but no hook is installed, so the connect is cancelled without anything
// being shown.
TEST_F(LoginDialogTest, AGuiProgramWithoutTheDialogInstalledCancelsTheConnect) {
    TOffscreenApp app;
    TUdbDataBase db;
    db.SetDataBaseName(path_);
    EXPECT_EQ(ErrorCodeOf([&] { db.Open(); }), 10015);
}

TEST_F(LoginDialogTest, TheMasterKeyEnteredInTheDialogOpensTheDatabase) {
    TOffscreenApp app;
    TInstalledDialog installed;
    bool shown = false;
    auto watch = WhenDialogShows([&](TUdbPasswordDialog& dialog) {
        shown = true;
        EXPECT_EQ(dialog.windowTitle(), "Database Login - Dialog.udb");
        EXPECT_TRUE(dialog.MasterKeyEdit()->isEnabled());
        EXPECT_FALSE(dialog.UserNameEdit()->isEnabled());
        EXPECT_FALSE(dialog.PasswordEdit()->isEnabled());
        EXPECT_EQ(dialog.focusWidget(), dialog.MasterKeyEdit());
        EXPECT_EQ(dialog.MasterKeyEdit()->echoMode(), QLineEdit::Password);
        EXPECT_EQ(dialog.PasswordEdit()->echoMode(), QLineEdit::Password);
        EXPECT_EQ(dialog.UserNameEdit()->echoMode(), QLineEdit::Normal);
        EXPECT_EQ(dialog.MasterKeyEdit()->maxLength(), 40);
        EXPECT_EQ(dialog.OkButton()->text(), "&OK");
        EXPECT_EQ(dialog.CancelButton()->text(), "Cancel");
        dialog.MasterKeyEdit()->setText(kKey);
        dialog.OkButton()->click();
    });
    TUdbDataBase db;
    db.SetDataBaseName(path_);
    // Blocks inside the dialog's exec until the timer's lambda clicks OK.
    db.Open();
    EXPECT_TRUE(shown);
    EXPECT_TRUE(db.Connected());
    EXPECT_EQ(db.MasterKey(), kKey);
}

TEST_F(LoginDialogTest, CancellingTheDialogFailsTheConnectWith10015) {
    TOffscreenApp app;
    TInstalledDialog installed;
    auto watch = WhenDialogShows([](TUdbPasswordDialog& dialog) {
        dialog.MasterKeyEdit()->setText("typed but cancelled");
        dialog.CancelButton()->click();
    });
    TUdbDataBase db;
    db.SetDataBaseName(path_);
    EXPECT_EQ(ErrorCodeOf([&] { db.Open(); }), 10015);
    EXPECT_FALSE(db.Connected());
    // The text typed before Cancel must not reach the database.
    EXPECT_EQ(db.MasterKey(), "");
}

TEST(PasswordDialogTest, UserFieldsStartWithTheKnownValuesAndTheFocusInThePassword) {
    TOffscreenApp app;
    // laUser alone, so the key field is disabled and the user name and password fields are
    // enabled.
    TUdbPasswordDialog dialog("My.udb", laUser, "known key", "secret", "bob");
    EXPECT_FALSE(dialog.MasterKeyEdit()->isEnabled());
    EXPECT_TRUE(dialog.UserNameEdit()->isEnabled());
    EXPECT_TRUE(dialog.PasswordEdit()->isEnabled());
    EXPECT_EQ(dialog.focusWidget(), dialog.PasswordEdit());
    EXPECT_EQ(dialog.UserName(), "bob");
    EXPECT_EQ(dialog.Password(), "secret");
    EXPECT_EQ(dialog.MasterKey(), "known key");
    // setText truncates to the field's maxLength, so 50 'x' become 40; in the system code page
    // each ASCII 'x' is one byte, giving size 40.
    dialog.PasswordEdit()->setText(QString(50, 'x'));
    EXPECT_EQ(dialog.Password().size(), 40u);
}

}  // namespace
}  // namespace pgh
