// The common-dialog server as its callers reach it: the module registered, the class created by
// its automation name, the dialogs driven headless.
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTimer>

#include <functional>

#include <gtest/gtest.h>

#include "platform/com/activation.h"
#include "platform/com/server_registration.h"
#include "platform/registry/registry.h"
#include "platform/testing/test_env.h"
#include "runtime/services/common_dialog_calls.h"
#include "runtime/services/common_dialog_server.h"
#include "runtime/services/os_version.h"
#include "runtime/network/secret_store.h"
#include "runtime/services/settings_tree.h"
#include "runtime/network/smtp_password.h"

namespace pgh {
namespace {

class CommonDialogsTest : public ::testing::Test {
  protected:
    // Each test gets a fresh home, and with it a fresh registry, so the module is registered again
    // every time.
    void SetUp() override { ASSERT_EQ(RegisterModule(PGH_COMMON_DIALOGS_MODULE), S_OK); }

    // Runs call() while act() drives the modal dialog it opens; returns call()'s result.
    HRESULT Drive(const std::function<HRESULT()>& call, const std::function<void(QDialog&)>& act) {
        bool acted = false;
        // Fires inside the modal loop that call() starts. If no dialog opened, acted stays false
        // and the EXPECT below reports it.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            acted = true;
            act(*dialog);
        });
        HRESULT hr = call();
        EXPECT_TRUE(acted);
        return hr;
    }

    template <class W>
    static W* Child(QDialog& d, const char* name) {
        W* w = d.findChild<W*>(name);
        // Names the missing widget in the failure message.
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    static std::optional<std::string> Str(const char* key, const char* name) {
        // Reads from the registry of this test's home, where the dialogs write.
        return registry::GetString(HKEY_LOCAL_MACHINE, key, name);
    }
    static std::optional<std::uint32_t> Num(const char* key, const char* name) {
        return registry::GetDWord(HKEY_LOCAL_MACHINE, key, name);
    }

    testing::TempDir home_;  // a fresh registry and key for each test
    testing::ScopedEnv home_env_{"PAGEHOARD_HOME", home_.path().c_str()};
    testing::ScopedEnv platform_{"QT_QPA_PLATFORM", "offscreen"};
    int argc_ = 1;
    char name_[8] = "test";
    char* argv_[2] = {name_, nullptr};
    // Constructed last, after the variables above have been set, so it starts offscreen with the
    // test's home.
    QApplication app_{argc_, argv_};
};

TEST_F(CommonDialogsTest, ModuleRegistersItsClassUnderItsAutomationName) {
    CLSID clsid;
    // The automation name resolves to the server's class ID, and that ID to this module.
    ASSERT_EQ(CLSIDFromProgID(kPghCommonDialogServerProgId, &clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_PghCommonDialogServer);
    EXPECT_EQ(InprocServerPath(clsid), PGH_COMMON_DIALOGS_MODULE);
    ComPtr<IDispatch> server = CreateAutomationObject(kPghCommonDialogServerProgId);
    EXPECT_TRUE(server.Query<IPghCommonDialogServer>());
    // The server object is released before the module is unregistered.
    server.Reset();
    ASSERT_EQ(UnregisterModule(PGH_COMMON_DIALOGS_MODULE), S_OK);
    // Once unregistered, a call fails instead of showing a dialog.
    EXPECT_TRUE(FAILED(ShowPghOptionsDialog(u"")));
}

TEST_F(CommonDialogsTest, MailServerPageShowsTheStoredValuesAndWritesThemBackOnOk) {
    registry::SetValue(HKEY_LOCAL_MACHINE, kPghSmtpKey, "Server", RegValue::String("smtp.old"));
    registry::SetValue(HKEY_LOCAL_MACHINE, kPghSmtpKey, "Port", RegValue::DWord(25));
    registry::SetValue(HKEY_LOCAL_MACHINE, kPghSmtpKey, "NeedLogin", RegValue::DWord(0));
    // An old plain password is shown (masked) and stored enciphered from now on.
    registry::SetValue(HKEY_LOCAL_MACHINE, kPghSmtpKey, "Password", RegValue::String("old-pw"));

    // Opened by page name, the list and the stacked pages must both show the mail server page.
    HRESULT hr =
        Drive([] { return ShowPghOptionsDialog(kPghOptionsPageMailServer); },
              [](QDialog& d) {
                  EXPECT_EQ(d.objectName(), "PghOptionsDialog");
                  EXPECT_EQ(Child<QListWidget>(d, "PageList")->currentItem()->text(),
                            QString::fromUtf16(kPghOptionsPageMailServer));
                  EXPECT_EQ(Child<QStackedWidget>(d, "Pages")->currentWidget()->objectName(),
                            "MailServerPage");
                  EXPECT_EQ(Child<QLineEdit>(d, "SmtpServerEdit")->text(), "smtp.old");
                  EXPECT_EQ(Child<QSpinBox>(d, "SmtpPortSpin")->value(), 25);
                  EXPECT_FALSE(Child<QCheckBox>(d, "NeedLoginCheck")->isChecked());
                  auto* password = Child<QLineEdit>(d, "SmtpPasswordEdit");
                  EXPECT_EQ(password->text(), "old-pw");
                  // The password is loaded into the field but echoed masked.
                  EXPECT_EQ(password->echoMode(), QLineEdit::Password);

                  Child<QLineEdit>(d, "SmtpServerEdit")->setText("smtp.example.com");
                  Child<QSpinBox>(d, "SmtpPortSpin")->setValue(465);
                  Child<QCheckBox>(d, "NeedLoginCheck")->setChecked(true);
                  Child<QLineEdit>(d, "SmtpUserNameEdit")->setText("张三");
                  password->setText("新的口令");
                  Child<QLineEdit>(d, "SelfEmailEdit")->setText("zs@example.com");
                  // Every mail server field is changed, then OK writes them all back.
                  Child<QPushButton>(d, "OkButton")->click();
              });
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(Str(kPghSmtpKey, "Server"), "smtp.example.com");
    EXPECT_EQ(Num(kPghSmtpKey, "Port"), 465u);
    // A checked box is stored as 1.
    EXPECT_EQ(Num(kPghSmtpKey, "NeedLogin"), 1u);
    EXPECT_EQ(Str(kPghSmtpKey, "UserName"), "张三");
    EXPECT_EQ(Str(kPghSmtpKey, "SelfEmail"), "zs@example.com");
    // The stored value is enciphered, yet GetSmtpPassword reads it back as the plain text that was
    // typed.
    EXPECT_TRUE(IsEncipheredSecret(Str(kPghSmtpKey, "Password").value_or("")));
    EXPECT_EQ(GetSmtpPassword(), "新的口令");
    // Neither the new nor the old password appears as plain text anywhere in the registry file.
    const std::string hive = testing::ReadFile(registry::HiveFile(HKEY_LOCAL_MACHINE));
    EXPECT_EQ(hive.find("新的口令"), std::string::npos);
    EXPECT_EQ(hive.find("old-pw"), std::string::npos);
}

TEST_F(CommonDialogsTest, GeneralPageIsTheDefaultAndCancelWritesNothing) {
    registry::SetValue(HKEY_LOCAL_MACHINE, kPghGeneralKey, "SearchPath",
                       RegValue::String("/data/库"));
    registry::SetValue(HKEY_LOCAL_MACHINE, kPghBaseDataKey, "HtmlTags",
                       RegValue::String("img;script"));
    // Both an empty name and an unknown one fall back to the general page; each run is cancelled
    // after an edit.
    for (const char16_t* page : {u"", u"没有这一页"}) {
        HRESULT hr =
            Drive([page] { return ShowPghOptionsDialog(page); },
                  [](QDialog& d) {
                      EXPECT_EQ(Child<QStackedWidget>(d, "Pages")->currentWidget()->objectName(),
                                "GeneralPage");
                      EXPECT_EQ(Child<QLineEdit>(d, "SearchPathEdit")->text(), "/data/库");
                      EXPECT_EQ(Child<QLineEdit>(d, "HtmlTagsEdit")->text(), "img;script");
                      // DownloadAttas was never stored, so the box starts unchecked.
                      EXPECT_FALSE(Child<QCheckBox>(d, "DownloadAttasCheck")->isChecked());
                      Child<QLineEdit>(d, "SearchPathEdit")->setText("changed");
                      Child<QPushButton>(d, "CancelButton")->click();
                  });
        EXPECT_EQ(hr, S_OK);
    }
    // After two cancels the edited path is unchanged, and values never set are still absent.
    EXPECT_EQ(Str(kPghGeneralKey, "SearchPath"), "/data/库");
    EXPECT_EQ(Str(kPghGeneralKey, "CurrentLibrary"), std::nullopt);
    EXPECT_EQ(Str(kPghSmtpKey, "Password"), std::nullopt);

    // Now all five general values are changed and accepted; they land under two keys.
    Drive([] { return ShowPghOptionsDialog(kPghOptionsPageGeneral); },
          [](QDialog& d) {
              Child<QLineEdit>(d, "SearchPathEdit")->setText("/a;/b");
              Child<QLineEdit>(d, "CurrentLibraryEdit")->setText("/a/书.pgl");
              Child<QCheckBox>(d, "DownloadAttasCheck")->setChecked(true);
              Child<QLineEdit>(d, "AttaListEdit")->setText("*.jpg;*.gif");
              Child<QLineEdit>(d, "HtmlTagsEdit")->setText("img");
              Child<QPushButton>(d, "OkButton")->click();
          });
    EXPECT_EQ(Str(kPghGeneralKey, "SearchPath"), "/a;/b");
    EXPECT_EQ(Str(kPghGeneralKey, "CurrentLibrary"), "/a/书.pgl");
    EXPECT_EQ(Num(kPghGeneralKey, "DownloadAttas"), 1u);
    EXPECT_EQ(Str(kPghGeneralKey, "AttaList"), "*.jpg;*.gif");
    EXPECT_EQ(Str(kPghBaseDataKey, "HtmlTags"), "img");
    // Read back by the settings readers the other programs use.
    std::vector<std::string> masks;
    bool download = false;
    // The ";" list is split into masks, so "*.jpg;*.gif" gives two masks, and the stored 1 gives
    // true.
    GetDownloadAttaTypeList(&masks, download);
    EXPECT_TRUE(download);
    EXPECT_EQ(masks, (std::vector<std::string>{"*.jpg", "*.gif"}));
}

TEST_F(CommonDialogsTest, AboutBoxShowsTheProductAndThisSystem) {
    HRESULT hr = Drive([] { return ShowPghAboutBox(); },
                       [](QDialog& d) {
                           EXPECT_EQ(d.objectName(), "PghAboutBox");
                           EXPECT_EQ(Child<QLabel>(d, "ProductName")->text(), "Pagehoard");
                           // The system version shown is the same text GetWindowsVersion returns.
                           EXPECT_EQ(Child<QLabel>(d, "SystemVersion")->text().toStdString(),
                                     GetWindowsVersion());
                           d.accept();
                       });
    EXPECT_EQ(hr, S_OK);
}

// Programs without a widget application (console programs) get a failure, not a crash.
TEST(CommonDialogsWithoutWidgets, CallsFailWithoutShowingAnything) {
    testing::TempDir home;
    testing::ScopedEnv home_env("PAGEHOARD_HOME", home.path().c_str());
    ASSERT_EQ(RegisterModule(PGH_COMMON_DIALOGS_MODULE), S_OK);
    // With no application object at all, the call fails with E_UNEXPECTED.
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    EXPECT_EQ(ShowPghAboutBox(), E_UNEXPECTED);
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    // A console application without widgets still gets E_UNEXPECTED for the options dialog.
    QCoreApplication console(argc, argv);
    EXPECT_EQ(ShowPghOptionsDialog(u""), E_UNEXPECTED);
}

}  // namespace
}  // namespace pgh
