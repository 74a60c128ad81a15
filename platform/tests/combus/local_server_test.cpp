/*
 * Runs the test server program as a real local server over a private message bus, and checks
 * activation, calls and failures across processes. The fixture owns a QCoreApplication. Its SetUp
 * registers the server class with the program's path and installs the bus transport, and TearDown
 * removes the transport. Each test points DBUS_SESSION_BUS_ADDRESS at its own TestBus, or at no
 * bus, for its own duration, then drives the server through InvokeCmd, mostly via Cmd. RunProgram
 * starts the separate test client to show that a second process finds the same running server.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <chrono>
#include <cstdio>

#include "platform/com/activation.h"
#include "platform/com/content_variants.h"
#include "platform/com/dispatch.h"
#include "platform/com/error_info.h"
#include "platform/com/running_objects.h"
#include "platform/com/server_registration.h"
#include "platform/combus/bus_transport.h"
#include "platform/testing/test_bus.h"
#include "platform/testing/test_env.h"
#include "platform/tests/com_fixtures/test_server_class.h"

// environ goes to posix_spawn so the child inherits this environment, including the bus address
// set by ScopedEnv.
extern char** environ;

namespace pgh {
namespace {

using testing::CLSID_TestServer;
using testing::kTestServerProgId;
using Clock = std::chrono::steady_clock;
using testing::TestBus;
using testing::WaitForExit;

// Runs a program with an argument vector; returns its exit status and what it printed.
int RunProgram(std::vector<std::string> args, std::string* output) {
    // RunProgram returns -1 if creating the pipe or spawning fails. Otherwise it reads output
    // until EOF and then reaps the child.
    int fds[2];
    if (pipe(fds) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's stdout becomes the write end of the pipe, and the child closes the read end so
    // that only the parent holds it.
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must close its copy of the write end before reading, or read would never see EOF.
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return -1;
    }
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
        output->append(buf, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // Death by a signal is reported as 128 plus the signal number, so for example signal 9 gives
    // 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// ComCheck throws only so the message can be read; an empty result means hr succeeded.
std::string MessageOf(HRESULT hr) {
    try {
        ComCheck(hr);
    } catch (const ComError& e) {
        return e.what();
    }
    return {};
}

class LocalServer : public ::testing::Test {
  protected:
    // Registering in each SetUp points the class at the server binary, so creation starts that
    // program when no instance is running.
    void SetUp() override {
        ClassRegistration r;
        r.clsid = CLSID_TestServer;
        r.prog_id = kTestServerProgId;
        r.description = "PghComTest TestServer Object";
        r.local_server = PGH_COM_TEST_SERVER;
        ASSERT_EQ(RegisterClassServer(r), S_OK);
        combus::InstallBusTransport();
    }
    void TearDown() override { combus::UninstallBusTransport(); }

    // Cmd fills all nine InvokeCmd arguments: 21 and 0 as the from and to values, the command,
    // Param1, and five empty parameters.
    Variant Cmd(IDispatch* server, const char* cmd, Variant p1 = Variant()) {
        return InvokeByName(server, "InvokeCmd",
                            {Variant(21), Variant(0), Variant(cmd), p1, Variant(), Variant(),
                             Variant(), Variant(), Variant()});
    }

    // app_ keeps pointers to argc_ and argv_, so they are declared before it; members are
    // constructed in declaration order.
    int argc_ = 1;
    char arg0_[16] = "combus_tests";
    char* argv_[2] = {arg0_, nullptr};
    QCoreApplication app_{argc_, argv_};
};

TEST_F(LocalServer, StartedByCreateInstanceCalledAndFoundByASecondClient) {
    TestBus bus;
    ASSERT_FALSE(bus.address().empty());
    testing::ScopedEnv env("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str());

    // No instance yet: the registered program is started and its object created.
    ComPtr<IUnknown> none;
    // Before creation nothing is registered as running, and this lookup only fails; it does not
    // start the server.
    EXPECT_EQ(GetActiveObject(CLSID_TestServer, nullptr, none.ReleaseAndGetAddressOf()),
              MK_E_UNAVAILABLE);
    ComPtr<IDispatch> server = CreateAutomationObject(kTestServerProgId);
    ASSERT_TRUE(server);

    Variant text =
        InvokeByName(server.Get(), "InvokeCmd",
                     {Variant(21), Variant(0), Variant("Describe"), Variant(42), Variant(2.5),
                      Variant(false), Variant::Date(45356.5), Variant("保存全部内容"), Variant()});
    // Describe writes each parameter as its vt number followed by its text: 3 is VT_I4, 5 VT_R8,
    // 11 VT_BOOL, 7 VT_DATE, 8 VT_BSTR and 0 VT_EMPTY.
    EXPECT_EQ(text.ToUtf8(),
              "21,0,Describe|3:42|5:2.5|11:False|7:2024-3-5 12:00:00|8:保存全部内容|0:");
    // Values come back with their types.
    Variant date = Cmd(server.Get(), "Echo", Variant::Date(45356.25));
    EXPECT_EQ(date.vt, VT_DATE);
    EXPECT_EQ(date.date, 45356.25);
    Variant flag = Cmd(server.Get(), "Echo", Variant(true));
    EXPECT_EQ(flag.vt, VT_BOOL);
    EXPECT_EQ(flag.boolVal, VARIANT_TRUE);
    // Every kind of value that may cross comes back as it went.
    std::vector<Variant> values = {Variant(),
                                   Variant::Null(),
                                   Variant(-7),
                                   Variant(1e300),
                                   Variant::Int64(-(std::int64_t{1} << 40)),
                                   Variant::Error(DISP_E_PARAMNOTFOUND),
                                   Variant(u""),
                                   Variant(std::u16string_view(u"a\0b", 3)),
                                   Variant(u"\U0001F4DA"),
                                   BytesToVariant(""),
                                   BytesToVariant(std::string("\0\xFF\x01", 3))};
    Variant small;
    small.vt = VT_I2;
    small.iVal = -300;
    values.push_back(small);
    Variant big;
    big.vt = VT_UI8;
    big.ullVal = ~std::uint64_t{0};
    values.push_back(big);
    Variant single;
    single.vt = VT_R4;
    single.fltVal = 0.25f;
    values.push_back(single);
    // Each value must come back with the same vt. Arrays are compared as bytes, other values by
    // their text, and empty, null and error values by scode.
    for (const Variant& v : values) {
        Variant back = Cmd(server.Get(), "Echo", v);
        ASSERT_EQ(back.vt, v.vt);
        if (v.IsArray())
            EXPECT_EQ(VariantToBytes(back), VariantToBytes(v));
        else if (v.vt != VT_EMPTY && v.vt != VT_NULL && v.vt != VT_ERROR)
            EXPECT_EQ(back.ToWide(), v.ToWide()) << v.ToUtf8();
        else
            EXPECT_EQ(back.scode, v.scode);
    }
    // The server runs each call on its main thread inside the event loop, which the MainThread
    // command reports.
    EXPECT_TRUE(Cmd(server.Get(), "MainThread").ToBool());
    // An unknown command is not an error; it just returns an empty variant.
    EXPECT_TRUE(Cmd(server.Get(), "Unknown command").IsEmpty());

    // An exception in the server reaches us with its message.
    try {
        Cmd(server.Get(), "Fail", Variant("导入失败"));
        ADD_FAILURE() << "no exception";
    } catch (const ComError& e) {
        EXPECT_STREQ(e.what(), "导入失败");
    }
    Variant result;
    EXPECT_EQ(TryInvokeByName(server.Get(), "NoSuchMethod", {}, &result), DISP_E_UNKNOWNNAME);
    // TryInvokeByName left error info behind, and its message names the method that was not found.
    EXPECT_NE(MessageOf(DISP_E_UNKNOWNNAME).find("NoSuchMethod"), std::string::npos);
    // Interface pointers do not cross processes.
    ComPtr<IDispatch> local = MakeAutomationObject({});
    // An argument holding a dispatch pointer is refused with DISP_E_TYPEMISMATCH rather than being
    // sent.
    EXPECT_EQ(
        TryInvokeByName(server.Get(), "InvokeCmd",
                        {Variant(21), Variant(0), Variant("Echo"), Variant::Dispatch(local.Get())},
                        &result),
        DISP_E_TYPEMISMATCH);

    pid_t pid = Cmd(server.Get(), "Pid").ToInt();
    ASSERT_GT(pid, 0);

    // A second client, in its own process, finds the running instance.
    std::string out;
    EXPECT_EQ(RunProgram({PGH_COM_TEST_CLIENT, "active"}, &out), 0) << out;
    // The client passes 22 and 11 and fills only Param1 to Param3, so the last three parameters
    // show as 0 with no text.
    EXPECT_EQ(out, "22,11,Describe|3:1|8:二|11:True|0:|0:|0:\npid=" + std::to_string(pid) + "\n");
    // ... and so does this process, and creating again uses the running server.
    ComPtr<IDispatch> active = GetActiveAutomationObject(kTestServerProgId);
    EXPECT_EQ(Cmd(active.Get(), "Pid").ToInt(), pid);
    // With the server already running, creating again returns its object instead of starting a new
    // process, as the matching pid shows.
    ComPtr<IDispatch> again = CreateAutomationObject(kTestServerProgId);
    EXPECT_EQ(Cmd(again.Get(), "Pid").ToInt(), pid);
    out.clear();
    EXPECT_EQ(RunProgram({PGH_COM_TEST_CLIENT, "create"}, &out), 0) << out;
    EXPECT_NE(out.find("pid=" + std::to_string(pid)), std::string::npos) << out;

    // Only late binding reaches another process.
    ComPtr<IUnknown> unk = active.Query<IUnknown>();
    void* raw = nullptr;
    // Asking for an IID other than IDispatch from the local server gives E_NOINTERFACE.
    EXPECT_EQ(CoCreateInstance(CLSID_TestServer, nullptr, CLSCTX_LOCAL_SERVER,
                               MakeGuid("{7C2E3D4F-0000-4C7D-8E9F-0A1B2C3D4E5F}"), &raw),
              E_NOINTERFACE);

    server.Reset();
    active.Reset();
    again.Reset();
    // When the bus goes, the server ends by itself, cleanly (no leaks: the sanitizer would fail
    // its exit status).
    bus.Stop();
    // The server checks the bus every 100 ms and leaves its event loop when the bus is gone, so an
    // exit status of 0 means it shut down normally.
    EXPECT_EQ(WaitForExit(pid, 5000), 0);
}

TEST_F(LocalServer, NoBusFailsWithinASecond) {
    testing::TempDir dir;
    std::string nowhere = "unix:path=" + dir.file("no-bus-here");
    // The loop runs twice: once with an address naming a socket that does not exist, and once with
    // the variable unset. Both times XDG_RUNTIME_DIR points at the empty temporary directory.
    for (const char* address : {nowhere.c_str(), static_cast<const char*>(nullptr)}) {
        testing::ScopedEnv env("DBUS_SESSION_BUS_ADDRESS", address);
        testing::ScopedEnv runtime("XDG_RUNTIME_DIR", dir.path().c_str());
        auto start = Clock::now();
        ComPtr<IDispatch> server;
        HRESULT hr = CoCreateInstance(CLSID_TestServer, CLSCTX_LOCAL_SERVER, &server);
        EXPECT_TRUE(FAILED(hr));
        // The failure message names the bus as the cause.
        EXPECT_NE(MessageOf(hr).find("bus"), std::string::npos);
        ComPtr<IUnknown> active;
        hr = GetActiveObject(CLSID_TestServer, nullptr, active.ReleaseAndGetAddressOf());
        EXPECT_TRUE(FAILED(hr));
        EXPECT_EQ(active, nullptr);
        // Both calls together must fail in under a second, so neither of them waits out a start or
        // call timeout.
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(1));
    }
}

TEST_F(LocalServer, ServerThatDoesNotAnswerInTimeIsAFailure) {
    TestBus bus;
    testing::ScopedEnv env("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str());
    ComPtr<IDispatch> server = CreateAutomationObject(kTestServerProgId);
    pid_t pid = Cmd(server.Get(), "Pid").ToInt();

    // Only call_ms is shortened, and afterwards the timeouts are reset to a default-constructed
    // BusTimeouts.
    combus::BusTimeouts short_calls = combus::GetBusTimeouts();
    short_calls.call_ms = 300;
    combus::SetBusTimeouts(short_calls);
    auto start = Clock::now();
    Variant result;
    HRESULT hr =
        TryInvokeByName(server.Get(), "InvokeCmd",
                        {Variant(21), Variant(0), Variant("Sleep"), Variant(2000)}, &result);
    // A 300 ms call timeout against a 2000 ms sleep has to give RPC_E_TIMEOUT well within the 1500
    // ms bound.
    EXPECT_EQ(hr, RPC_E_TIMEOUT);
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(1500));
    combus::SetBusTimeouts(combus::BusTimeouts{});

    // Once awake it answers again; then it is told to quit.
    EXPECT_EQ(Cmd(server.Get(), "Pid").ToInt(), pid);
    // Quit schedules the shutdown for after its reply, so this call still gets an answer.
    Cmd(server.Get(), "Quit");
    EXPECT_EQ(WaitForExit(pid, 5000), 0);
    // A proxy whose server is gone fails at once.
    start = Clock::now();
    // With the server gone, the old proxy fails with RPC_E_DISCONNECTED, and well within a second.
    EXPECT_EQ(TryInvokeByName(server.Get(), "InvokeCmd", {Variant(21), Variant(0), Variant("Pid")},
                              &result),
              RPC_E_DISCONNECTED);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(1));
}

TEST_F(LocalServer, ProgramThatNeverRegistersIsStoppedAfterTheStartTimeout) {
    TestBus bus;
    testing::ScopedEnv env("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str());
    constexpr CLSID kSilent = MakeGuid("{7C2E3D4F-0000-4C7D-8E9F-000000000001}");
    constexpr CLSID kQuitter = MakeGuid("{7C2E3D4F-0000-4C7D-8E9F-000000000002}");
    constexpr CLSID kMissing = MakeGuid("{7C2E3D4F-0000-4C7D-8E9F-000000000003}");
    ClassRegistration r;
    testing::TempDir dir;
    const std::string pid_file = dir.file("pid");
    r.clsid = kSilent;
    // The shell writes its own pid to the file and then execs sleep, so the recorded pid is the
    // sleeping process that the start timeout has to stop.
    r.local_server = "/bin/sh -c \"echo $$ > '" + pid_file + "'; exec sleep 30\"";
    ASSERT_EQ(RegisterClassServer(r), S_OK);
    r.clsid = kQuitter;
    // /bin/false exits at once without registering, which is reported as having ended rather than
    // as a timeout.
    r.local_server = "/bin/false";
    ASSERT_EQ(RegisterClassServer(r), S_OK);
    r.clsid = kMissing;
    // A server path that cannot be executed also fails with CO_E_SERVER_EXEC_FAILURE and no
    // object.
    r.local_server = "/nonexistent/server";
    ASSERT_EQ(RegisterClassServer(r), S_OK);

    combus::BusTimeouts short_start = combus::GetBusTimeouts();
    short_start.start_ms = 400;
    // start_ms limits how long creation waits for the started program to register its class
    // object.
    combus::SetBusTimeouts(short_start);
    ComPtr<IDispatch> obj;
    auto start = Clock::now();
    HRESULT hr = CoCreateInstance(kSilent, CLSCTX_LOCAL_SERVER, &obj);
    EXPECT_EQ(hr, CO_E_SERVER_EXEC_FAILURE);
    EXPECT_NE(MessageOf(hr).find("did not register"), std::string::npos);
    // Even though the program sleeps for 30 s, the 400 ms start timeout makes creation fail well
    // within 3 s.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));

    hr = CoCreateInstance(kQuitter, CLSCTX_LOCAL_SERVER, &obj);
    EXPECT_EQ(hr, CO_E_SERVER_EXEC_FAILURE);
    EXPECT_NE(MessageOf(hr).find("ended"), std::string::npos);
    hr = CoCreateInstance(kMissing, CLSCTX_LOCAL_SERVER, &obj);
    EXPECT_EQ(hr, CO_E_SERVER_EXEC_FAILURE);
    EXPECT_EQ(obj, nullptr);
    combus::SetBusTimeouts(combus::BusTimeouts{});
    // The silent program was stopped and collected.
    pid_t silent = std::stoi(testing::ReadFile(pid_file));
    // Signal 0 only checks whether the process exists. ESRCH shows it was both stopped and reaped,
    // since a zombie would still be found.
    EXPECT_EQ(kill(silent, 0), -1);
    EXPECT_EQ(errno, ESRCH);
}

}  // namespace
}  // namespace pgh
