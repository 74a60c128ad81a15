// The assistant program on the bus: another process finds the running assistant and drives its
// drop window through InvokeCmd. The program runs on the same display; an import server stand-in
// (a module registered in the shared registry) writes what it is handed to a file.
#include <signal.h>

#include <fstream>

#include "assistant/assistant_ctrl.h"
#include "assistant/tests/x11/x11_fixture.h"
#include "platform/com/activation.h"
#include "platform/com/running_objects.h"
#include "platform/combus/bus_transport.h"
#include "platform/testing/test_bus.h"
#include "runtime/tests/fixtures/wait_for.h"

namespace pgh::testing {
namespace {

// Starts the real assistant program on a private session bus and reaches it as another process
// would, through the running-object lookup.
class AssistantBusTest : public X11Test {
  protected:
    void SetUp() override {
        X11Test::SetUp();
        ASSERT_FALSE(bus_.address().empty());
        // The fake import module is registered before the program starts, so its imports are
        // logged to the file named in PGH_FAKE_IMPORT_LOG.
        ASSERT_EQ(RegisterModule(PGH_FAKE_IMPORT_MODULE), S_OK);
        combus::InstallBusTransport();
        pid_ = SpawnProgram({PGH_ASSISTANT_PROGRAM});
        ASSERT_GT(pid_, 0);
        // Polls for up to 15 s, until the program has put its object on the bus and it answers as
        // IDispatch.
        ASSERT_TRUE(WaitFor(
            [this] {
                ComPtr<IUnknown> running;
                if (FAILED(GetActiveObject(assistant::CLSID_PghAssistantCtrl, nullptr,
                                           running.ReleaseAndGetAddressOf())))
                    return false;
                return SUCCEEDED(running.As(&ctrl_));
            },
            15000));
    }
    void TearDown() override {
        // The proxy is released while the program still runs; then SIGTERM and up to 5 s for it to
        // exit.
        ctrl_ = nullptr;
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            WaitForExit(pid_, 5000);
        }
        combus::UninstallBusTransport();
        X11Test::TearDown();
    }

    // InvokeCmd always takes nine arguments: two numbers (11 and 22 here), the command name, then
    // the parameters padded with 0. For example, ShowDropWindow with one parameter gets five
    // zeros.
    HRESULT Invoke(const char* Cmd, const std::vector<Variant>& Params, Variant* Result) {
        std::vector<Variant> args{Variant(11), Variant(22), Variant(Cmd)};
        args.insert(args.end(), Params.begin(), Params.end());
        while (args.size() < 9) args.emplace_back(0);
        return TryInvokeByName(ctrl_.Get(), "InvokeCmd", args, Result);
    }

    // The program's visible windows are found by their class name through xdotool.
    static bool WindowShown() {
        return Xdotool({"search", "--onlyvisible", "--classname", "PghAssistant"});
    }

    // Declaration order matters: bus_ is built before bus_env_ reads its address, dir_ before
    // log_, and both variables are set before SetUp spawns the program that inherits them.
    TempDir dir_;
    TestBus bus_;
    ScopedEnv bus_env_{"DBUS_SESSION_BUS_ADDRESS", bus_.address().c_str()};
    std::string log_ = dir_.path() + "/imports.txt";
    ScopedEnv log_env_{"PGH_FAKE_IMPORT_LOG", log_.c_str()};
    pid_t pid_ = -1;
    ComPtr<IDispatch> ctrl_;
};

TEST_F(AssistantBusTest, CommandsFromAnotherProcess) {
    ASSERT_TRUE(WaitFor([] { return WindowShown(); }, 5000));

    Variant result;
    ASSERT_EQ(Invoke("ShowDropWindow", {Variant(false)}, &result), S_OK);
    EXPECT_TRUE(result.IsEmpty());
    // Hiding the only window does not end the program; the next call shows that it still answers.
    EXPECT_TRUE(WaitFor([] { return !WindowShown(); }, 3000));
    // The program keeps running: it still answers.
    ASSERT_EQ(Invoke("ShowDropWindow", {Variant(true)}, &result), S_OK);
    EXPECT_TRUE(WaitFor([] { return WindowShown(); }, 3000));

    ASSERT_EQ(Invoke("NewArticle",
                     {Variant(u"<p>\u4E2D\U0001F600</p>"), Variant("http://a.example/"),
                      Variant(u"\u6807\u9898")},
                     &result),
              S_OK);
    EXPECT_TRUE(result.IsEmpty());
    ASSERT_EQ(Invoke("NewArticle", {Variant(""), Variant(""), Variant("")}, &result), S_OK);
    // Each call appends one tab-separated line; the UTF-16 arguments arrive as UTF-8, and the
    // empty call gives empty fields.
    EXPECT_EQ(ReadFile(log_),
              "none\t\t\t0\t<p>\xE4\xB8\xAD\xF0\x9F\x98\x80</p>\thttp://a.example/\t"
              "\xE6\xA0\x87\xE9\xA2\x98\n"
              "none\t\t\t0\t\t\t\n");

    // Unknown commands (names are compared exactly) do nothing and answer empty.
    for (const char* cmd : {"Bogus", "showdropwindow", ""}) {
        ASSERT_EQ(Invoke(cmd, {Variant(false)}, &result), S_OK) << cmd;
        EXPECT_TRUE(result.IsEmpty()) << cmd;
    }
    // None of the unknown commands hid the window, although each was passed false.
    EXPECT_TRUE(WindowShown());
}

}  // namespace
}  // namespace pgh::testing
