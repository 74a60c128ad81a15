// pagehoard mail against a real SMTP server on loopback.
#include <gmock/gmock.h>

#include "platform/registry/registry.h"
#include "platform/testing/smtp_server.h"
#include "runtime/services/settings_tree.h"
#include "runtime/network/smtp_password.h"
#include "tools/tests/pagehoard/pagehoard_run.h"

namespace pgh::testing {
namespace {

using ::testing::HasSubstr;

// Importing page.html into /C takes the title from its title element, which gives this article
// path.
constexpr const char* kArticle = "/C/Night train";

// The last message the server received; fails the test when there is none.
ReceivedMail Last(const SmtpTestServer& server) {
    // The server is shared between tests, so the last message received is the one this test sent
    // most recently.
    std::vector<ReceivedMail> all = server.Received();
    // ADD_FAILURE records a non-fatal failure; returning an empty ReceivedMail lets the checks
    // that follow fail instead of reading past the end.
    if (all.empty()) {
        ADD_FAILURE() << "no message arrived";
        return {};
    }
    return all.back();
}

// SetUp makes /C with one imported article, keeps the HTML that cat prints for it, and writes two
// attachments, one text and one binary.
class PagehoardMailTest : public PagehoardTest {
  protected:
    void SetUp() override {
        PagehoardTest::SetUp();
        WriteFile(dir_.file("page.html"), "<html><title>Night train</title><p>夜车</p></html>");
        Ok({"mkdir", lib_, "/C"});
        Ok({"import", lib_, "/C", dir_.file("page.html")});
        html_ = Ok({"cat", lib_, kArticle});
        WriteFile(dir_.file("a.txt"), "first");
        // The length 3 is needed: a string built from "\0\1\2" alone would stop at the zero byte
        // and be empty.
        WriteFile(dir_.file("b.bin"), std::string("\0\1\2", 3));
    }
    // Command-line options that point the program at the test server and give the sender address,
    // so nothing is read from the settings.
    std::vector<std::string> Overrides() const {
        return {"--server", "127.0.0.1",     "--port", std::to_string(server_->port()),
                "--from",   "me@example.com"};
    }

    // server_ is declared before trust_, and members are initialized in declaration order, so
    // trust_ can read the certificate from it.
    SmtpTestServer* server_ = &SharedSmtpServer();
    std::string html_;
    // For the fixture's lifetime the program checks the server's certificate against this file.
    ScopedEnv trust_{"PAGEHOARD_SMTP_CAFILE", server_->certificate().c_str()};
};

// Sends first with everything taken from the settings under kPghSmtpKey, then with the server from
// the command line, then with a wrong password from the environment.
TEST_F(PagehoardMailTest, SendsWithTheSettingsOrTheCommandLineServer) {
    // From the settings, the password from its protected value.
    const char* key = kPghSmtpKey;
    registry::SetValue(HKEY_LOCAL_MACHINE, key, "Server", RegValue::String("127.0.0.1"));
    registry::SetValue(HKEY_LOCAL_MACHINE, key, "Port", RegValue::DWord(server_->port()));
    registry::SetValue(HKEY_LOCAL_MACHINE, key, "UserName", RegValue::String(kTestSmtpUser));
    registry::SetValue(HKEY_LOCAL_MACHINE, key, "SelfEmail", RegValue::String("set@example.com"));
    // The password is stored in protected form, and the program must read it back to log in.
    ASSERT_TRUE(SaveSmtpPassword(kTestSmtpPassword));
    EXPECT_EQ(Ok({"mail", lib_, kArticle, "--to", "you@example.com", "--text", "看看", "--attach",
                  dir_.file("a.txt"), "--attach", dir_.file("b.bin")}),
              "sent\n");
    ReceivedMail got = Last(*server_);
    EXPECT_EQ(got.Get("login"), kTestSmtpUser);
    EXPECT_EQ(got.Get("mail_from"), "set@example.com");
    EXPECT_EQ(got.Get("subject"), "Night train");
    // The body comes first as text/plain and text/html, then one part for each --attach in order,
    // both typed application/octet-stream whatever they hold.
    EXPECT_EQ(got.All("part_type"),
              (std::vector<std::string>{"text/plain", "text/html", "application/octet-stream",
                                        "application/octet-stream"}));
    // The html part is the --text value, a blank CRLF line pair, then the article's HTML.
    EXPECT_EQ(got.Get("part_body", 1), "看看\r\n\r\n" + html_);
    EXPECT_EQ(got.Get("part_filename", 2), "a.txt");
    EXPECT_EQ(got.Get("part_body", 3), std::string("\0\1\2", 3));

    // The command line's server, no login, plain text; the settings' password is not needed.
    std::vector<std::string> args = {
        "mail",          lib_,        kArticle, "--to",    "a@example.com", "--cc",
        "b@example.com", "--subject", "Hi",     "--plain", "--no-login"};
    for (const std::string& a : Overrides()) args.push_back(a);
    Ok(args);
    got = Last(*server_);
    // --no-login sends without logging in, so the server records no login name.
    EXPECT_EQ(got.Get("login"), "");
    EXPECT_EQ(got.Get("mail_from"), "me@example.com");
    // Recipients are given To first, then Cc.
    EXPECT_EQ(got.All("rcpt"), (std::vector<std::string>{"a@example.com", "b@example.com"}));
    EXPECT_EQ(got.All("part_type"), (std::vector<std::string>{"text/plain"}));
    // --plain leaves a single text/plain part; with no --text it starts with just the CRLF pair
    // before the HTML.
    EXPECT_EQ(got.Get("part_body", 0), "\r\n\r\n" + html_);

    // A password from the environment replaces the stored one.
    ScopedEnv wrong("PAGEHOARD_SMTP_PASSWORD", "wrong");
    // The server refuses the wrong password, which shows as error -3; the message must not repeat
    // the password.
    const TRun refused = Pagehoard({"mail", lib_, kArticle, "--to", "you@example.com"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_THAT(refused.err, HasSubstr("not sent (-3)"));
    EXPECT_EQ(refused.err.find("wrong"), std::string::npos);
}

// Each case must end with its status, 2 for usage errors and 1 for refused input, and none may
// reach the server, which the count taken first confirms.
TEST_F(PagehoardMailTest, BadInputIsAClearErrorAndSendsNothing) {
    const std::size_t before = server_->Received().size();
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;
    } cases[] = {
        {{"--to", "you@example.com\r\nBcc: evil@example.com"}, 1, "not sent (-2)"},
        {{"--to", "you@example.com", "--subject", "a\nBcc: evil@example.com"}, 1, "not sent (-2)"},
        {{"--to", "you@example.com", "--attach", "DIR"}, 1, "the attachment is not a file"},
        {{"--to", "you@example.com", "--port", "0"}, 2, "--port needs a number"},
        {{"--to", "you@example.com", "--user", "u", "--no-login"}, 2, "exclude each other"},
        {{"--to", "you@example.com", "--password", "pw"}, 2, "unknown option --password"},
        {{}, 2, "--to is required"},
        {{"--to", "you@example.com", "--port", std::to_string(UnusedLoopbackPort())},
         1,
         "not sent (-3)"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"mail", lib_, kArticle};
        for (const std::string& a : Overrides()) args.push_back(a);
        // The word DIR is replaced by the test folder's path, so --attach names a directory rather
        // than a file.
        for (const std::string& a : c.args) args.push_back(a == "DIR" ? dir_.path() : a);
        const TRun run = Pagehoard(args);
        EXPECT_EQ(run.status, c.status) << c.message;
        EXPECT_THAT(run.err, HasSubstr(c.message));
    }
    // The root is not an article; port 25 is not the test server's port, and the unchanged count
    // shows nothing was sent.
    const TRun not_article = Pagehoard({"mail", lib_, "/", "--to", "a@example.com", "--server",
                                        "127.0.0.1", "--port", "25", "--from", "me@example.com"});
    EXPECT_THAT(not_article.err, HasSubstr("is not an article"));
    EXPECT_EQ(server_->Received().size(), before);
}

}  // namespace
}  // namespace pgh::testing
