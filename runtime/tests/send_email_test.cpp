// SendEmail against a real SMTP server on loopback (platform/testing/smtp_server.py): what
// arrives is parsed with Python's email package and compared with what was sent.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "platform/testing/smtp_server.h"
#include "platform/testing/test_env.h"
#include "platform/text/code_page.h"
#include "runtime/network/send_email.h"

namespace pgh {
namespace {

using testing::ReceivedMail;
using testing::SmtpTestServer;

using testing::kTestSmtpPassword;
using testing::kTestSmtpUser;

// The shared secure server stays up across tests. trust_ points PAGEHOARD_SMTP_CAFILE at that
// server's certificate for the whole test, and that is how the sender comes to accept it. dir_
// holds any files a test attaches.
class SendEmailTest : public ::testing::Test {
  protected:
    // The server with LOGIN and STARTTLS, which it requires before anything else; trusted
    // through its certificate.
    TPghSmtp Secure(bool login = true) const {
        TPghSmtp smtp;
        smtp.Server = u"127.0.0.1";
        smtp.Port = secure_->port();
        // UserName and Password are filled in even when login is false, so a test can show that
        // having credentials does not by itself start a login.
        smtp.NeedLogin = login;
        smtp.UserName = Utf8ToUtf16(kTestSmtpUser);
        smtp.Password = Utf8ToUtf16(kTestSmtpPassword);
        return smtp;
    }
    // A minimal valid message. The failure tests change one field of it, so a refusal can only
    // come from that field.
    static TPghMail Simple() {
        TPghMail mail;
        mail.From = u"me@example.com";
        mail.To = u"you@example.com";
        mail.Subject = u"Hello";
        mail.Body = u"Just text.";
        return mail;
    }
    // Sends and returns the code; *Received gets the new message when one arrived.
    int Send(const TPghSmtp& smtp, const TPghMail& mail, ReceivedMail* received = nullptr,
             std::vector<TPghMailStatus>* statuses = nullptr) {
        // The server is shared, so earlier tests' messages may already be in its list. A new
        // message is detected by growth past this count, not by the list's size.
        const std::size_t before = secure_->Received().size();
        int code = 99;
        TPghMailStatusEvent on_status;
        // When the caller wants no statuses, on_status stays empty. The handler checks that each
        // status names the TPghSmtp passed in as its sender and that no status text contains the
        // password.
        if (statuses)
            on_status = [&](const void* sender, TPghMailStatus status, const std::string& text) {
                EXPECT_EQ(sender, &smtp);
                EXPECT_EQ(text.find(kTestSmtpPassword), std::string::npos);
                statuses->push_back(status);
            };
        const bool ok = SendEmail(smtp, mail, on_status, code);
        // The boolean result and the code must agree: true exactly when the code is kMailSent.
        EXPECT_EQ(ok, code == kMailSent);
        const std::vector<ReceivedMail> all = secure_->Received();
        if (code != kMailSent) {
            EXPECT_EQ(all.size(), before) << "a failed send delivered a message";
        }
        // Only the newest message is copied out. When nothing arrived, *received keeps its default
        // contents.
        if (received && all.size() > before) *received = all.back();
        return code;
    }

    // secure_ is declared before trust_ so that it is already set when trust_'s initializer reads
    // secure_->certificate(). Swapping the two would dereference an unset pointer.
    SmtpTestServer* secure_ = &testing::SharedSmtpServer();
    testing::TempDir dir_;
    testing::ScopedEnv trust_{"PAGEHOARD_SMTP_CAFILE", secure_->certificate().c_str()};
};

TEST_F(SendEmailTest, HtmlMailWithAttachmentsArrivesWhole) {
    // The message texts go in the system code page; the receiver decodes them from the
    // declared charset, whichever it is.
    for (const char* code_page : {"65001", "936"}) {
        // Failures are labelled with the code page of the current pass.
        SCOPED_TRACE(code_page);
        testing::ScopedEnv cp("PAGEHOARD_CODEPAGE", code_page);
        // The changed variable only takes effect once the code page is reloaded.
        ReloadSystemCodePage();
        testing::WriteFile(dir_.file("notes.txt"), "line one\r\nline two\n");
        // The length 9 keeps the embedded NUL. The bytes end with a line holding only a dot, which
        // ends SMTP DATA unless the sender escapes it, so delivery must preserve it byte for byte.
        const std::string binary("\x00\x01\xFF\xFE\r\n.\r\n", 9);
        testing::WriteFile(dir_.file("图片.bin"), binary);
        // Removed so that the attachment list really names a missing file on every pass.
        std::filesystem::remove(dir_.file("gone.txt"));

        TPghMail mail;
        mail.From = u"张三 <zs@example.com>";
        mail.To = u"a@example.com, 李四 <b@example.com>";
        // The quoted display name contains a comma and must not be split into two recipients.
        mail.CC = u"\"Carl, Jr.\" <c@example.com>";
        mail.BCC = u"hidden@example.com";
        mail.Subject = u"文章: 夜行列车";
        mail.Body = u"<html><body><p>你好</p>\r\n.\r\n</body></html>";
        // Two leading separators, a missing file and blanks around the pieces.
        mail.Attachments = u";; " + Utf8ToUtf16(dir_.file("notes.txt")) + u" ;" +
                           Utf8ToUtf16(dir_.file("gone.txt")) + u";" +
                           Utf8ToUtf16(dir_.file("图片.bin"));
        mail.HtmlFormat = true;

        ReceivedMail got;
        std::vector<TPghMailStatus> statuses;
        // The statuses must come in exactly this order, once each, for a successful send.
        ASSERT_EQ(Send(Secure(), mail, &got, &statuses), kMailSent);
        EXPECT_EQ(statuses, (std::vector<TPghMailStatus>{msResolving, msConnecting, msConnected,
                                                         msSending, msSent, msDisconnected}));
        EXPECT_EQ(got.Get("tls"), "1");
        EXPECT_EQ(got.Get("login"), kTestSmtpUser);
        EXPECT_EQ(got.Get("mechanism"), "LOGIN");
        EXPECT_EQ(got.Get("mail_from"), "zs@example.com");
        // Recipients go out as bare addresses in the order To, CC, BCC, with display names
        // dropped.
        EXPECT_EQ(got.All("rcpt"),
                  (std::vector<std::string>{"a@example.com", "b@example.com", "c@example.com",
                                            "hidden@example.com"}));
        EXPECT_EQ(got.Get("subject"), "文章: 夜行列车");
        EXPECT_EQ(got.Get("from"), "张三 <zs@example.com>");
        EXPECT_EQ(got.Get("to"), "a@example.com, 李四 <b@example.com>");
        EXPECT_EQ(got.Get("cc"), "\"Carl, Jr.\" <c@example.com>");
        // The BCC address is used only as an envelope recipient: no header and no byte of the raw
        // message may carry it.
        EXPECT_EQ(got.All("bcc").size(), 0u);
        EXPECT_EQ(got.raw.find("hidden@example.com"), std::string::npos);
        EXPECT_EQ(got.Get("content_type"), "multipart/mixed");
        // Four parts: the text and HTML alternatives, then the two files that exist. The missing
        // file is skipped without failing the send.
        EXPECT_EQ(got.All("part_type"),
                  (std::vector<std::string>{"text/plain", "text/html", "application/octet-stream",
                                            "application/octet-stream"}));
        // Code page 936 must be declared as gbk, and 65001 as utf-8.
        const std::string charset = std::string(code_page) == "936" ? "gbk" : "utf-8";
        EXPECT_EQ(got.Get("part_charset", 0), charset);
        EXPECT_EQ(got.Get("part_charset", 1), charset);
        // For HTML mail the plain-text part is sent empty.
        EXPECT_EQ(got.Get("part_body", 0), "");
        // The HTML part arrives in the system code page, including the line holding only a dot.
        EXPECT_EQ(got.Get("part_body", 1), Utf16ToCodePage(SystemCodePage(), mail.Body));
        EXPECT_EQ(got.All("part_filename"),
                  (std::vector<std::string>{"", "", "notes.txt", "图片.bin"}));
        // Mixed CRLF and LF line ends in the text file come through unchanged.
        EXPECT_EQ(got.Get("part_body", 2), "line one\r\nline two\n");
        EXPECT_EQ(got.Get("part_body", 3), binary);
        EXPECT_EQ(got.Get("defects"), "0");
        EXPECT_EQ(got.raw.find(kTestSmtpPassword), std::string::npos);
    }
    // cp has gone out of scope by now, so reloading restores the code page that later tests
    // expect.
    ReloadSystemCodePage();
}

TEST_F(SendEmailTest, PlainMailIsOneTextPartAndNoLoginIsTriedWithoutNeedLogin) {
    TPghMail mail = Simple();
    mail.Body = u"备忘\r\n\r\n<p>the article's HTML, as text</p>";
    ReceivedMail got;
    // The server offers LOGIN and the user name is set, but no login was asked for.
    ASSERT_EQ(Send(Secure(/*login=*/false), mail, &got), kMailSent);
    // An empty login shows that no AUTH was attempted. STARTTLS still happened, as the next check
    // confirms.
    EXPECT_EQ(got.Get("login"), "");
    EXPECT_EQ(got.Get("tls"), "1");
    EXPECT_EQ(got.Get("content_type"), "text/plain");
    EXPECT_EQ(got.All("part_type"), (std::vector<std::string>{"text/plain"}));
    // The body is expected back as one part in UTF-8, with its markup kept as text.
    EXPECT_EQ(got.All("part_body"), (std::vector<std::string>{Utf16ToUtf8(mail.Body)}));
    EXPECT_EQ(got.Get("defects"), "0");
}

TEST_F(SendEmailTest, LongSubjectIsFoldedAndArrivesWhole) {
    TPghMail mail = Simple();
    // 10,000 characters, half of them non-ASCII, far beyond one header line.
    mail.Subject = std::u16string(5000, u'x') + std::u16string(5000, u'长');
    ReceivedMail got;
    ASSERT_EQ(Send(Secure(), mail, &got), kMailSent);
    EXPECT_EQ(Utf8ToUtf16(got.Get("subject")), mail.Subject);
    // 998 is the SMTP line-length limit. The subject must be folded to fit it and still decode
    // back to the same text.
    EXPECT_LE(std::stoi(got.Get("max_line")), 998);
    EXPECT_EQ(got.Get("defects"), "0");
}

TEST_F(SendEmailTest, BadServerRecordFailsBeforeAnythingElse) {
    struct Case {
        const char16_t* server;
        std::int32_t port;
        int code;
    } cases[] = {
        {u"", 25, kMailClientFailed},
        {u"127.0.0.1/evil?x", 25, kMailClientFailed},
        {u"127.0.0.1", 0, kMailClientFailed},
        {u"127.0.0.1", 70000, kMailClientFailed},
        // Nothing listens there: the connection fails, which is a failed send.
        {u"127.0.0.1", testing::UnusedLoopbackPort(), kMailSendFailed},
    };
    for (const Case& c : cases) {
        // Starting from Secure() means only the server and port differ between cases.
        TPghSmtp smtp = Secure();
        smtp.Server = c.server;
        smtp.Port = c.port;
        EXPECT_EQ(Send(smtp, Simple()), c.code) << Utf16ToUtf8(c.server) << ":" << c.port;
    }
}

TEST_F(SendEmailTest, BadMessageIsRefusedWholeAndSendsNothing) {
    std::filesystem::create_directory(dir_.file("folder"));
    testing::WriteFile(dir_.file("ok.txt"), "ok");
    const std::u16string ok = Utf8ToUtf16(dir_.file("ok.txt"));
    struct Case {
        const char* what;
        // A pointer to member lets each case spoil a different field of the same message.
        std::u16string TPghMail::*field;
        std::u16string value;
    } cases[] = {
        {"header in To", &TPghMail::To, u"you@example.com\r\nBcc: evil@example.com"},
        {"LF in CC", &TPghMail::CC, u"c@example.com\nX-Evil: 1"},
        {"CR in From", &TPghMail::From, u"me@example.com\rX-Evil: 1"},
        {"header in Subject", &TPghMail::Subject, u"Hi\r\nBcc: evil@example.com"},
        {"not an address", &TPghMail::To, u"you at example.com"},
        {"no recipient", &TPghMail::To, u" ; , "},
        {"two senders", &TPghMail::From, u"a@example.com, b@example.com"},
        {"folder as attachment", &TPghMail::Attachments,
         ok + u";" + Utf8ToUtf16(dir_.file("folder"))},
    };
    for (const Case& c : cases) {
        TPghMail mail = Simple();
        mail.*c.field = c.value;
        // Send also checks that nothing arrived. In the folder case the valid ok.txt listed first
        // still does not get a message out.
        EXPECT_EQ(Send(Secure(), mail), kMailMessageFailed) << c.what;
    }
}

TEST_F(SendEmailTest, UntrustedCertificateStopsTheSendBeforeTheLogin) {
    // With the variable unset the server's certificate is not trusted, so the TLS handshake fails
    // and the credentials are never sent.
    testing::ScopedEnv no_trust("PAGEHOARD_SMTP_CAFILE", nullptr);
    EXPECT_EQ(Send(Secure(), Simple()), kMailSendFailed);
}

// Port 465 speaks TLS from the first byte. Needs the right to listen on that port.
TEST(SendEmailImplicitTls, Port465IsTlsFromTheStart) {
    testing::SmtpServerOptions options;
    options.implicit_tls = true;
    options.port = 465;
    std::unique_ptr<SmtpTestServer> server;
    try {
        // The constructor throws when the port cannot be bound, and the test is then skipped
        // instead of failed.
        server = std::make_unique<SmtpTestServer>(options);
    } catch (const std::runtime_error&) {
        GTEST_SKIP() << "cannot listen on 127.0.0.1:465";
    }
    testing::ScopedEnv trust("PAGEHOARD_SMTP_CAFILE", server->certificate().c_str());
    // Aggregate order: server, port, NeedLogin, user name, password. No login is needed here.
    TPghSmtp smtp{u"127.0.0.1", 465, false, {}, {}};
    TPghMail mail;
    mail.From = u"me@example.com";
    mail.To = u"you@example.com";
    int code = 99;
    // No status handler is passed, and the message has no subject or body.
    EXPECT_TRUE(SendEmail(smtp, mail, nullptr, code));
    const std::vector<ReceivedMail> got = server->Received();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].Get("tls"), "1");
}

TEST(SendEmailWithoutTls, LogsInWithLoginOnAPlainServer) {
    // A server without TLS that accepts these credentials.
    SmtpTestServer plain({kTestSmtpUser, kTestSmtpPassword});
    TPghSmtp smtp{u"127.0.0.1", plain.port(), true, Utf8ToUtf16(kTestSmtpUser),
                  Utf8ToUtf16(kTestSmtpPassword)};
    TPghMail mail;
    mail.From = u"me@example.com";
    mail.To = u"you@example.com";
    int code = 99;
    ASSERT_TRUE(SendEmail(smtp, mail, nullptr, code));
    EXPECT_EQ(code, kMailSent);
    // A wrong password is a failed send, not a crash or a half message.
    smtp.Password = u"wrong";
    // The code is overwritten with kMailSendFailed when the login is refused.
    EXPECT_FALSE(SendEmail(smtp, mail, nullptr, code));
    EXPECT_EQ(code, kMailSendFailed);
    const std::vector<ReceivedMail> got = plain.Received();
    // Only the first send delivered anything.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].Get("tls"), "0");
    EXPECT_EQ(got[0].Get("mechanism"), "LOGIN");
    // The message had no subject, so the received one has none either.
    EXPECT_EQ(got[0].Get("subject"), "");
}

}  // namespace
}  // namespace pgh
