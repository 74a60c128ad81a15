// The native messaging host: whom it serves, how it frames and bounds messages, and a capture
// carried through the hand-over file and PghFFExt to the import server.
#include <fcntl.h>
#include <unistd.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <chrono>
#include <cstring>
#include <thread>

#include "extbridge/native_host.h"
#include "extbridge/native_host_manifest.h"
#include "extbridge/tests/bridge_fixture.h"

namespace pgh::testing {
namespace {

// The origin Chromium passes as the host's only argument; the host must accept exactly this
// string, trailing slash included.
const std::vector<std::string> kChromiumCaller = {
    "chrome-extension://mgenniofhgclgdndlbgnpbpbagckjakh/"};

// Builds the compact JSON body of one capture request with the four fields the host reads; the
// arguments are taken as UTF-8, so a title such as "第一" survives.
std::string Request(const std::string& url, const std::string& title, const std::string& html) {
    QJsonObject o;
    o["action"] = "capture";
    o["url"] = QString::fromStdString(url);
    o["title"] = QString::fromStdString(title);
    o["html"] = QString::fromStdString(html);
    return QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString();
}

// Prefixes a message with its length as four bytes in this machine's byte order, which is the
// native messaging framing; on a little-endian machine a 7-byte message gets the header 07 00 00
// 00.
std::string Framed(const std::string& message) {
    const std::uint32_t n = static_cast<std::uint32_t>(message.size());
    std::string out(4, '\0');
    std::memcpy(out.data(), &n, 4);
    return out + message;
}

class NativeHostTest : public BridgeTest {
  protected:
    // Runs the host on Input (then end of input) as the given caller; its replies' "ok" and
    // "error" fields, and its exit status.
    int Run(const std::vector<std::string>& caller, const std::string& input,
            std::vector<QJsonObject>* replies, const std::string& program = PGH_FFEXT_PROGRAM) {
        // The host reads requests from the read end of in and writes replies to the write end of
        // out, as its input and output descriptors.
        int in[2], out[2];
        EXPECT_EQ(::pipe(in), 0);
        EXPECT_EQ(::pipe(out), 0);
        // A separate writer lets the host drain the pipe while input is still being written, so
        // input larger than the pipe's buffer cannot stall the test; closing in[1] gives the host
        // its end of input.
        std::thread feed([&] {
            std::size_t done = 0;
            while (done < input.size()) {
                const ssize_t n = ::write(in[1], input.data() + done, input.size() - done);
                if (n <= 0) break;
                done += static_cast<std::size_t>(n);
            }
            ::close(in[1]);
        });
        const int rc = extbridge::RunNativeHost(caller, in[0], out[1], folder_, program);
        ::close(out[1]);
        feed.join();
        ::close(in[0]);
        std::string reply;
        // Reads replies until anything but a whole message, normally end of input; each reply may
        // be at most 1 MiB (1 << 20).
        while (extbridge::ReadNativeMessage(out[0], reply, 1 << 20) ==
               extbridge::TReadResult::Message)
            replies->push_back(QJsonDocument::fromJson(QByteArray::fromStdString(reply)).object());
        ::close(out[0]);
        return rc;
    }

    // Waits until the stand-in import server has Count calls.
    std::vector<TImportCall> WaitForCalls(std::size_t count) {
        // Polls every 50 ms for up to 30 seconds, and then returns whatever has arrived, so the
        // caller's size check reports a shortfall instead of hanging.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (Calls().size() < count && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return Calls();
    }

    std::vector<std::string> FilesInFolder() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(folder_))
            names.push_back(e.path().filename().string());
        // The lock file is not counted; any other name still here is a hand-over file the run left
        // behind.
        std::erase(names, std::string("PghFFExt.lock"));
        return names;
    }
};

TEST_F(NativeHostTest, TwoQuickCapturesBothReachTheDialog) {
    std::vector<QJsonObject> replies;
    // The second title holds a newline followed by a key=value line, and the test expects it to
    // arrive as a space, so the title stays on one line of the hand-over file.
    const std::string input =
        Framed(Request("http://a.test/1", "第一", "<p>one</p>\n")) +
        Framed(Request("http://a.test/2", "Two\nFile=/etc/passwd", "<p>two</p>"));
    // Status 0 means the host answered both requests and ran on to end of input.
    ASSERT_EQ(Run(kChromiumCaller, input, &replies), 0);
    ASSERT_EQ(replies.size(), 2u);
    for (const QJsonObject& r : replies)
        EXPECT_TRUE(r["ok"].toBool()) << r["error"].toString().toStdString();
    // Each PghFFExt takes its hand-over before the next is written; the dialogs may come up in
    // either order.
    std::vector<TImportCall> calls = WaitForCalls(2);
    ASSERT_EQ(calls.size(), 2u);
    if (calls[0].Url > calls[1].Url) std::swap(calls[0], calls[1]);
    EXPECT_EQ(calls[0].Url, "http://a.test/1");
    EXPECT_EQ(calls[0].Title, "第一");
    // Line ends arrive as CR LF, and a body without a final line end gets one, as the second
    // capture shows.
    EXPECT_EQ(calls[0].Src, "<p>one</p>\r\n");
    EXPECT_EQ(calls[1].Url, "http://a.test/2");
    EXPECT_EQ(calls[1].Title, "Two File=/etc/passwd");
    EXPECT_EQ(calls[1].Src, "<p>two</p>\r\n");
    EXPECT_TRUE(FilesInFolder().empty());
}

TEST_F(NativeHostTest, ServesOnlyOurExtension) {
    struct Case {
        std::vector<std::string> args;
        bool ours;
    };
    // The origin without its trailing slash, an unknown origin, a foreign Firefox ID and an empty
    // argument list are all refused, so the match is exact.
    const Case cases[] = {
        {kChromiumCaller, true},
        {{"/home/u/.mozilla/native-messaging-hosts/org.pagehoard.bridge.json", "capture@pagehoard"},
         true},
        {{"chrome-extension://aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa/"}, false},
        {{"chrome-extension://mgenniofhgclgdndlbgnpbpbagckjakh"}, false},
        {{"/x.json", "other@example"}, false},
        {{}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(extbridge::IsOurExtension(c.args), c.ours) << (c.args.empty() ? "" : c.args[0]);
    }
    std::vector<QJsonObject> replies;
    // A refused caller still gets one error reply, the host exits with 1, and nothing is written
    // to the folder.
    EXPECT_EQ(Run(cases[2].args, Framed(Request("http://a/", "t", "<p>x</p>")), &replies), 1);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_FALSE(replies[0]["ok"].toBool());
    EXPECT_TRUE(FilesInFolder().empty());
}

// Faulty requests are answered with an error and leave nothing behind; a message over the bound
// ends the host before it reads the body.
TEST_F(NativeHostTest, RefusesFaultyAndOversizedMessages) {
    std::vector<QJsonObject> replies;
    // Text that is not JSON, an unknown action, an empty URL and title, and a capture with no
    // title; each gets its own error reply and the host keeps reading.
    const std::string input = Framed("not json") + Framed(R"({"action":"delete"})") +
                              Framed(R"({"action":"capture","url":"","title":"","html":"x"})") +
                              Framed(R"({"action":"capture","url":"http://a/","html":"x"})");
    EXPECT_EQ(Run(kChromiumCaller, input, &replies), 0);
    ASSERT_EQ(replies.size(), 4u);
    for (const QJsonObject& r : replies) {
        EXPECT_FALSE(r["ok"].toBool());
        EXPECT_FALSE(r["error"].toString().isEmpty());
    }

    replies.clear();
    // The header claims one byte more than the bound and only one byte of body follows, so the
    // host must answer from the header alone.
    std::string huge(4, '\0');
    const std::uint32_t n = extbridge::kMaxNativeMessageBytes + 1;
    std::memcpy(huge.data(), &n, 4);
    EXPECT_EQ(Run(kChromiumCaller, huge + "{", &replies), 1);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0]["error"].toString(), "the page is too large");

    replies.clear();
    // A program path that does not exist: the request gets an error, yet the host exits with 0 and
    // leaves neither a hand-over file nor an import call.
    EXPECT_EQ(Run(kChromiumCaller, Framed(Request("http://a/", "t", "x")), &replies,
                  runtime_.file("no-such-program")),
              0);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0]["error"].toString(), "cannot start PghFFExt");
    EXPECT_TRUE(FilesInFolder().empty());
    EXPECT_TRUE(Calls().empty());
}

TEST(NativeHostManifest, InstallsAndRemovesBothBrowsersManifests) {
    TempDir home;
    ScopedEnv home_env("HOME", home.path().c_str());
    // XDG_CONFIG_HOME unset, relative and absolute; only an absolute value moves the Chromium
    // manifest, and the Firefox one always lives under HOME.
    for (const char* config : {"", "relative/config", "/CONFIG"}) {
        SCOPED_TRACE(config);
        // For "/CONFIG" the directory is home + "/CONFIG"; an unset or relative variable falls
        // back to home + "/.config".
        const std::string config_dir =
            config[0] == '/' ? home.path() + config : home.path() + "/.config";
        const std::string xdg = config[0] == '/' ? config_dir : config;
        // An empty config string leaves the variable unset rather than empty.
        ScopedEnv xdg_env("XDG_CONFIG_HOME", config[0] ? xdg.c_str() : nullptr);
        const std::string chromium =
            config_dir + "/chromium/NativeMessagingHosts/org.pagehoard.bridge.json";
        const std::string firefox =
            home.path() + "/.mozilla/native-messaging-hosts/org.pagehoard.bridge.json";
        EXPECT_EQ(extbridge::NativeHostManifestPaths(),
                  (std::vector<std::string>{chromium, firefox}));

        // A relative program path is refused before anything is written.
        EXPECT_FALSE(extbridge::InstallNativeHostManifests("bin/pagehoard-native-host"));
        ASSERT_TRUE(extbridge::InstallNativeHostManifests("/opt/ph/bin/pagehoard-native-host"));
        const QJsonObject c =
            QJsonDocument::fromJson(QByteArray::fromStdString(ReadFile(chromium))).object();
        const QJsonObject f =
            QJsonDocument::fromJson(QByteArray::fromStdString(ReadFile(firefox))).object();
        for (const QJsonObject& m : {c, f}) {
            EXPECT_EQ(m["name"].toString(), "org.pagehoard.bridge");
            EXPECT_EQ(m["type"].toString(), "stdio");
            EXPECT_EQ(m["path"].toString(), "/opt/ph/bin/pagehoard-native-host");
        }
        // The Chromium manifest names allowed origins and the Firefox one allowed extension IDs;
        // neither file carries the other's key.
        EXPECT_EQ(c["allowed_origins"].toArray().toVariantList(),
                  QVariantList{"chrome-extension://mgenniofhgclgdndlbgnpbpbagckjakh/"});
        EXPECT_FALSE(c.contains("allowed_extensions"));
        EXPECT_EQ(f["allowed_extensions"].toArray().toVariantList(),
                  QVariantList{"capture@pagehoard"});
        EXPECT_FALSE(f.contains("allowed_origins"));

        EXPECT_TRUE(extbridge::RemoveNativeHostManifests());
        EXPECT_FALSE(std::filesystem::exists(chromium));
        EXPECT_FALSE(std::filesystem::exists(firefox));
        // Removing again with no manifest left still counts as success.
        EXPECT_TRUE(extbridge::RemoveNativeHostManifests());
    }
}

}  // namespace
}  // namespace pgh::testing
