// The e-mail dialog driven headless over a real library and a real SMTP server on loopback.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "impexp/email_article_form.h"
#include "impexp/show_dialogs.h"
#include "platform/com/activation.h"
#include "platform/registry/registry.h"
#include "platform/testing/smtp_server.h"
#include "platform/testing/test_env.h"
#include "platform/text/code_page.h"
#include "runtime/model/library.h"
#include "runtime/model/library_file.h"
#include "runtime/model/res_mgr_actions.h"
#include "runtime/services/settings_tree.h"
#include "runtime/network/smtp_password.h"
#include "runtime/widgets/message_form.h"

namespace pgh {
namespace {

using testing::ReceivedMail;
using testing::SmtpTestServer;

// The article's HTML. The sent body must end with exactly this text, as UTF-8, after the memo.
constexpr const char16_t* kArticleHtml = u"<html><body><p>夜行列车</p></body></html>";

// Each test opens a new library file holding one article. The registry's SMTP settings point at
// the shared loopback server. Members are initialised in declaration order: server_ is set before
// trust_ reads its certificate, the temp home before home_env_, and QT_QPA_PLATFORM before app_ is
// built, so the widgets run offscreen.
class EmailArticleFormTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The data provider module must be registered before a library file can be created and
        // opened.
        ASSERT_EQ(RegisterModule(PGH_DATA_PROVIDER_MODULE), S_OK);
        const std::string path = dir_.file("Mail.pgl");
        CreateLibraryFile(path, "Mail");
        library_ = OpenLibraryByFileName(Utf8ToSystem(path), false, nullptr);
        TPghResPtr root(library_->GetRootCategory());
        TPghResPtr article = actions_->AddNewArticle(root.Get(), u"Night train", kArticleHtml);
        ASSERT_TRUE(article);
        // ReleaseAndGetVoidAddress clears article_ and hands out its address, so the queried
        // interface lands in article_.
        article->QueryInterface(IPghArticle::kIid, article_.ReleaseAndGetVoidAddress());
        ASSERT_TRUE(article_);
        // Runs only if both asserts above passed, since a failed ASSERT returns from SetUp.
        WriteSmtpSettings();
    }
    // Releases the article before the library, and both before the temp folders and the
    // application object are destroyed.
    void TearDown() override {
        article_ = nullptr;
        library_ = nullptr;
    }

    // Writes a full, valid set of SMTP settings: server, port of the test server, login needed,
    // user name and sender address, plus the stored password. The tests delete single values and
    // call this again to restore them.
    void WriteSmtpSettings() {
        SetSmtp("Server", RegValue::String("127.0.0.1"));
        SetSmtp("Port", RegValue::DWord(std::uint32_t(server_->port())));
        SetSmtp("NeedLogin", RegValue::DWord(1));
        SetSmtp("UserName", RegValue::String(testing::kTestSmtpUser));
        SetSmtp("SelfEmail", RegValue::String("me@example.com"));
        ASSERT_TRUE(SaveSmtpPassword(testing::kTestSmtpPassword));
    }

    static void SetSmtp(const char* name, const RegValue& value) {
        registry::SetValue(HKEY_LOCAL_MACHINE, kPghSmtpKey, name, value);
    }
    // Finds a child object by name. A missing one records a failure that names it, and nullptr is
    // returned.
    template <class W>
    static W* Child(QWidget& d, const char* name) {
        W* w = d.findChild<W*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // Actions are QObjects too, found by object name the same way.
    static QAction* Action(QWidget& d, const char* name) { return Child<QAction>(d, name); }

    // Runs act on the next modal window once it is up (queued before the call that opens it).
    template <class W>
    static void OnNextModal(std::function<void(W&)> act, bool* acted) {
        // A zero-delay timer runs only once an event loop spins, and the modal window's own loop
        // provides one. act is copied into the lambda and acted is reached through its pointer. If
        // no modal widget of type W is up, ASSERT_NE leaves the lambda with *acted still false, so
        // the caller's check fails.
        QTimer::singleShot(0, [act, acted] {
            auto* w = dynamic_cast<W*>(QApplication::activeModalWidget());
            ASSERT_NE(w, nullptr);
            *acted = true;
            act(*w);
        });
    }
    // Triggers send and answers the message box; returns the box's text.
    static QString SendAndAnswer(QWidget& d) {
        QString text;
        bool acted = false;
        OnNextModal<TMessageForm>(
            [&](TMessageForm& box) {
                text = box.GetFormText();
                box.Button(pghbOK)->click();
            },
            &acted);
        Action(d, "SendAction")->trigger();
        EXPECT_TRUE(acted);
        return text;
    }
    // Adds one attachment through the real file chooser: the queued lambda checks the chooser's
    // title, selects the path and accepts.
    static void AddFile(QWidget& d, const std::string& path) {
        bool acted = false;
        OnNextModal<QFileDialog>(
            [&](QFileDialog& chooser) {
                EXPECT_EQ(chooser.windowTitle(), "Open");
                chooser.selectFile(QString::fromStdString(path));
                static_cast<QDialog&>(chooser).accept();
            },
            &acted);
        Action(d, "AddAttachmentAction")->trigger();
        EXPECT_TRUE(acted);
    }

    // One server is shared by every test, so its received mail accumulates. Tests compare counts
    // taken before and after a send.
    SmtpTestServer* server_ = &testing::SharedSmtpServer();
    testing::TempDir dir_;
    testing::TempDir home_;
    // Points the program's home at a temp folder for the fixture's lifetime.
    testing::ScopedEnv home_env_{"PAGEHOARD_HOME", home_.path().c_str()};
    // The certificate file the mail client trusts, which is the test server's own.
    testing::ScopedEnv trust_{"PAGEHOARD_SMTP_CAFILE", server_->certificate().c_str()};
    testing::ScopedEnv platform_{"QT_QPA_PLATFORM", "offscreen"};
    // argc and argv must stay valid for as long as the QApplication exists, so they are members
    // declared before app_.
    int argc_ = 1;
    char name_[8] = "test";
    char* argv_[2] = {name_, nullptr};
    QApplication app_{argc_, argv_};
    ComPtr<IPghResMgrActions> actions_ = MakeComObject<TPghResMgrActions>(nullptr);
    ComPtr<IPghLibrary> library_;
    ComPtr<IPghArticle> article_;
};

TEST_F(EmailArticleFormTest, SendIsEnabledOnlyWithAServerAUserAndAnAddress) {
    TForm_EmailArticle d(article_.Get());
    EXPECT_EQ(d.windowTitle(), "通过Email发送文章");
    EXPECT_TRUE(Child<QCheckBox>(d, "HtmlFormatCheck")->isChecked());
    QAction* send = Action(d, "SendAction");
    auto* to = Child<QLineEdit>(d, "ToEdit");
    // The cases show the rule: To needs at least one character before an '@'. "y@" passes, while
    // "@example.com" and "you" do not.
    struct Case {
        const char* to;
        bool enabled;
    } cases[] = {{"", false},
                 {"@example.com", false},
                 {"you", false},
                 {"you@example.com", true},
                 {"y@", true}};
    for (const Case& c : cases) {
        to->setText(c.to);
        EXPECT_EQ(send->isEnabled(), c.enabled) << c.to;
    }
    // Each of server, port and user name is needed; the dialog reads them again after the
    // settings dialog (here: the server is not registered, so nothing shows).
    for (const char* missing : {"Server", "Port", "UserName"}) {
        // Deletes one value and lets the form read the settings again, which must disable Send.
        // Rewriting the full settings and reading them again must enable it once more.
        registry::DeleteValue(HKEY_LOCAL_MACHINE, kPghSmtpKey, missing);
        Action(d, "MailSettingsAction")->trigger();
        EXPECT_FALSE(send->isEnabled()) << missing;
        WriteSmtpSettings();
        Action(d, "MailSettingsAction")->trigger();
        EXPECT_TRUE(send->isEnabled()) << missing;
    }
}

TEST_F(EmailArticleFormTest, SendsMemoAndArticleWithTheAttachmentsStillThere) {
    // Both passes share the fixture's library, article and mail server. SCOPED_TRACE tags any
    // failure with the pass it came from.
    for (bool html : {true, false}) {
        SCOPED_TRACE(html);
        // The files are written again on each pass, because gone.txt is deleted on the first pass.
        testing::WriteFile(dir_.file("keep.txt"), "kept");
        testing::WriteFile(dir_.file("gone.txt"), "gone");
        testing::WriteFile(dir_.file("dropped.txt"), "dropped");
        TForm_EmailArticle d(article_.Get());
        Child<QLineEdit>(d, "ToEdit")->setText("you@example.com");
        Child<QLineEdit>(d, "CcEdit")->setText("李四 <li@example.com>");
        Child<QLineEdit>(d, "SubjectEdit")->setText("看看这篇");
        Child<QPlainTextEdit>(d, "MessageMemo")->setPlainText("第一行\n第二行");
        Child<QCheckBox>(d, "HtmlFormatCheck")->setChecked(html);
        AddFile(d, dir_.file("keep.txt"));
        AddFile(d, dir_.file("gone.txt"));
        AddFile(d, dir_.file("dropped.txt"));
        auto* list = Child<QListWidget>(d, "AttachmentList");
        ASSERT_EQ(list->count(), 3);
        EXPECT_EQ(list->item(0)->text().toStdString(), dir_.file("keep.txt"));
        QAction* remove = Action(d, "DeleteAttachmentAction");
        // Remove stays disabled until a row is selected, and is disabled again once the selected
        // row has been removed.
        EXPECT_FALSE(remove->isEnabled());
        // Row 2 is dropped.txt, the third file added, so keep.txt and gone.txt stay in the list.
        list->item(2)->setSelected(true);
        EXPECT_TRUE(remove->isEnabled());
        remove->trigger();
        EXPECT_EQ(list->count(), 2);
        EXPECT_FALSE(remove->isEnabled());
        // Deleted after it was added: skipped when sending.
        std::filesystem::remove(dir_.file("gone.txt"));

        // Count taken before sending, since the shared server already holds mail from earlier
        // passes and tests.
        const std::size_t before = server_->Received().size();
        EXPECT_EQ(SendAndAnswer(d).count("邮件发送成功!"), 1);
        const std::vector<ReceivedMail> all = server_->Received();
        ASSERT_EQ(all.size(), before + 1);
        const ReceivedMail& got = all.back();
        EXPECT_EQ(got.Get("login"), testing::kTestSmtpUser);
        EXPECT_EQ(got.Get("mail_from"), "me@example.com");
        // Recipients come from To, then Cc, and the Cc address is taken out of its display-name
        // form.
        EXPECT_EQ(got.All("rcpt"), (std::vector<std::string>{"you@example.com", "li@example.com"}));
        EXPECT_EQ(got.Get("subject"), "看看这篇");
        // The memo's newline becomes CRLF, a blank line follows, then the article's HTML.
        const std::string body = "第一行\r\n第二行\r\n\r\n" + Utf16ToUtf8(kArticleHtml);
        // With HTML on, a text/html part follows the text/plain one, so the body and the
        // attachment sit one index later. Only keep.txt is attached: gone.txt was missing at send
        // time and dropped.txt was removed from the list.
        const std::vector<std::string> types =
            html ? std::vector<std::string>{"text/plain", "text/html", "application/octet-stream"}
                 : std::vector<std::string>{"text/plain", "application/octet-stream"};
        EXPECT_EQ(got.All("part_type"), types);
        EXPECT_EQ(got.Get("part_body", html ? 1 : 0), body);
        EXPECT_EQ(got.Get("part_filename", html ? 2 : 1), "keep.txt");
        EXPECT_EQ(got.Get("part_body", html ? 2 : 1), "kept");
    }
}

TEST_F(EmailArticleFormTest, FailureBoxThenSettingsDialogMendsTheServerForTheNextSend) {
    // Registers the common dialogs module so the settings action opens the options dialog, which
    // this test drives.
    ASSERT_EQ(RegisterModule(PGH_COMMON_DIALOGS_MODULE), S_OK);
    // A port with no listener, so the first send fails to connect.
    SetSmtp("Port", RegValue::DWord(std::uint32_t(testing::UnusedLoopbackPort())));
    bool ran = false;
    // Queued before ShowEmailArticleDialog, which is modal. The inner OnNextModal and
    // SendAndAnswer calls queue their lambdas from within this one.
    OnNextModal<TForm_EmailArticle>(
        [&](TForm_EmailArticle& d) {
            Child<QLineEdit>(d, "ToEdit")->setText("you@example.com");
            Child<QPlainTextEdit>(d, "MessageMemo")->setPlainText("只有备忘");
            const QString failed = SendAndAnswer(d);
            EXPECT_EQ(failed.count("邮件发送失败!"), 1);
            EXPECT_EQ(failed.count("错误"), 1);
            // The form stays open after a failed send, so the settings can be changed and Send
            // tried again.
            EXPECT_TRUE(d.isVisible());

            bool set = false;
            OnNextModal<QDialog>(
                [&](QDialog& options) {
                    EXPECT_EQ(options.objectName(), "PghOptionsDialog");
                    // The accepted port must reach the second send, which shows that the form uses
                    // the settings saved by the dialog.
                    Child<QSpinBox>(options, "SmtpPortSpin")->setValue(server_->port());
                    options.accept();
                },
                &set);
            Action(d, "MailSettingsAction")->trigger();
            EXPECT_TRUE(set);
            const QString sent = SendAndAnswer(d);
            EXPECT_EQ(sent.count("邮件发送成功!"), 1);
            EXPECT_EQ(sent.count("信息"), 1);
            EXPECT_TRUE(d.isVisible());
            // Closing the form ends its modal loop, letting ShowEmailArticleDialog return.
            d.reject();
        },
        &ran);
    // Without an article the memo text alone is sent.
    EXPECT_TRUE(ShowEmailArticleDialog(nullptr));
    EXPECT_TRUE(ran);
    const std::vector<ReceivedMail> all = server_->Received();
    ASSERT_FALSE(all.empty());
    // The HTML box starts checked, so index 1 is the second part of the message, and it holds the
    // memo text alone.
    EXPECT_EQ(all.back().Get("part_body", 1), "只有备忘");
}

}  // namespace
}  // namespace pgh
