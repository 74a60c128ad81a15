/*
 * Tests the helpers that reach the main program over a session bus through the COM layer, using a
 * fake main program. SetUp registers the fake as the class server under the main program's ProgID
 * and installs the bus transport. TearDown quits and reaps each instance that StartRunning
 * spawned, then undoes both steps. The tests cover notices that reach only a running instance, the
 * window toggle that starts the program when needed, quick quiet failure with no bus or no
 * registration, and how the executable is found. In each CallLog line, 3: and 11: are the COM
 * variant type codes for a 4-byte integer and a boolean.
 */
#include "runtime/services/main_app_calls.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QThread>

#include <chrono>

#include <gtest/gtest.h>

#include "platform/com/activation.h"
#include "platform/com/running_objects.h"
#include "platform/com/server_registration.h"
#include "platform/combus/bus_transport.h"
#include "platform/registry/registry.h"
#include "platform/testing/test_bus.h"
#include "platform/testing/test_env.h"
#include "runtime/services/common_dialog_calls.h"
#include "runtime/services/settings_tree.h"
#include "runtime/tests/fixtures/fake_main_app.h"

namespace pgh {
namespace {

using testing::CLSID_FakeMainApp;
using Clock = std::chrono::steady_clock;

// Each test sets DBUS_SESSION_BUS_ADDRESS to its own private bus or to a dead path, so no instance
// outlives its test's bus.
class MainAppCallsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ClassRegistration r;
        r.clsid = CLSID_FakeMainApp;
        r.prog_id = kPghMainAppProgId;
        r.description = "Pagehoard Application";
        r.local_server = PGH_FAKE_MAIN_APP;
        // A failed registration aborts SetUp, so the test body is not run against an unregistered
        // class.
        ASSERT_EQ(RegisterClassServer(r), S_OK);
        combus::InstallBusTransport();
    }
    void TearDown() override {
        // The loop runs once per spawned process id. It asks whatever instance is running to quit
        // and then requires that pid to exit with status 0 within 5 seconds.
        for (pid_t pid : started_) {
            if (ComPtr<IDispatch> app = GetRunningPagehoardApp()) Cmd(app.Get(), "Quit");
            EXPECT_EQ(testing::WaitForExit(pid, 5000), 0);
        }
        combus::UninstallBusTransport();
        UnregisterClassServer(CLSID_FakeMainApp, kPghMainAppProgId);
    }

    // Starts the stand-in as a user would and waits until it runs.
    ComPtr<IDispatch> StartRunning() {
        // The --running argument starts the fake the way a user would, rather than through COM
        // activation.
        pid_t pid = testing::SpawnProgram({PGH_FAKE_MAIN_APP, "--running"});
        EXPECT_GT(pid, 0);
        started_.push_back(pid);
        // The loop polls every 50 ms for up to 10 seconds until the instance appears as the
        // running object.
        auto deadline = Clock::now() + std::chrono::seconds(10);
        while (Clock::now() < deadline) {
            if (ComPtr<IDispatch> app = GetRunningPagehoardApp()) return app;
            QThread::msleep(50);
        }
        ADD_FAILURE() << "the stand-in did not start";
        return nullptr;
    }

    static std::string Cmd(IDispatch* app, const char* cmd) {
        // InvokeCmd takes two leading zero arguments and then the command name; the result comes
        // back as UTF-8 text.
        return InvokeByName(app, "InvokeCmd", {Variant(0), Variant(0), Variant(cmd)}).ToUtf8();
    }

    // The members are built in declaration order, so argc_ and argv_ exist before app_ is
    // constructed from them, and they live as long as the fixture.
    std::vector<pid_t> started_;
    int argc_ = 1;
    char name_[8] = "test";
    char* argv_[2] = {name_, nullptr};
    QCoreApplication app_{argc_, argv_};
};

TEST_F(MainAppCallsTest, LibraryNoticesReachOnlyARunningInstanceWithTheirNumbers) {
    testing::TestBus bus;
    // An empty bus address would leave the environment variable pointing nowhere, so the test
    // stops here.
    ASSERT_FALSE(bus.address().empty());
    testing::ScopedEnv env("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str());

    // Nothing runs: nothing fails, nothing is started.
    NotifyPagehoardResAdded(1, 5, 0, 42);
    NotifyPagehoardResUpdated(0, 42);
    // With no instance running, both lookups come back empty. MK_E_UNAVAILABLE shows that the
    // notices did not start the program.
    EXPECT_EQ(GetRunningPagehoardApp(), nullptr);
    ComPtr<IUnknown> none;
    EXPECT_EQ(GetActiveObject(CLSID_FakeMainApp, nullptr, none.ReleaseAndGetAddressOf()),
              MK_E_UNAVAILABLE);

    // Once it runs, nothing was queued for it; the next notices arrive.
    ComPtr<IDispatch> app = StartRunning();
    ASSERT_TRUE(app);
    // An empty log proves that the notices sent before start-up were dropped, not queued.
    EXPECT_EQ(Cmd(app.Get(), "CallLog"), "");
    NotifyPagehoardResAdded(1, 5, 0, 42);
    NotifyPagehoardResUpdated(2, 7);
    // Each notice is logged with six arguments. ResAdded's four numbers and ResUpdated's two are
    // followed by zeros.
    EXPECT_EQ(Cmd(app.Get(), "CallLog"),
              "21,0,ExtLibAddRes|3:1|3:5|3:0|3:42|3:0|3:0\n"
              "21,0,ExtLibUpdateRes|3:2|3:7|3:0|3:0|3:0|3:0\n");
}

TEST_F(MainAppCallsTest, MainWindowCommandStartsTheProgramThenTogglesItsWindow) {
    testing::TestBus bus;
    testing::ScopedEnv env("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str());

    // Not running: started by creating its automation object, which is kept.
    ComPtr<IDispatch> kept;
    // With nothing running, the first toggle only creates the automation object and keeps it in
    // kept. The empty log shows that the creation made no ShowUI calls.
    TogglePagehoardMainWindow(&kept);
    ASSERT_TRUE(kept);
    ComPtr<IDispatch> running = GetRunningPagehoardApp();
    ASSERT_TRUE(running);
    EXPECT_EQ(Cmd(running.Get(), "CallLog"), "");

    // Each later toggle reads ShowUI and writes its negation: false becomes True, then True
    // becomes False.
    TogglePagehoardMainWindow(&kept);
    TogglePagehoardMainWindow(&kept);
    EXPECT_EQ(Cmd(running.Get(), "CallLog"),
              "22,11,GetShowUI|3:0|3:0|3:0|3:0|3:0|3:0\n"
              "22,11,SetShowUI|11:True|3:0|3:0|3:0|3:0|3:0\n"
              "22,11,GetShowUI|3:0|3:0|3:0|3:0|3:0|3:0\n"
              "22,11,SetShowUI|11:False|3:0|3:0|3:0|3:0|3:0\n");
    EXPECT_EQ(GetPagehoardShowUI(running.Get()), false);
    EXPECT_TRUE(SetPagehoardShowUI(running.Get(), true));
    EXPECT_EQ(GetPagehoardShowUI(running.Get()), true);
    // A null dispatch gives nullopt instead of a value.
    EXPECT_EQ(GetPagehoardShowUI(nullptr), std::nullopt);

    // The program the COM layer started ends when told to (and, at the latest, with the bus).
    Cmd(running.Get(), "Quit");
    // The references are released after Quit. This test never used StartRunning, so TearDown has
    // no pid to wait for.
    kept.Reset();
    running.Reset();
}

TEST_F(MainAppCallsTest, NoBusOrNoRegistrationFailsQuietlyAndQuickly) {
    testing::TempDir dir;
    // The address names a socket path inside an empty temporary folder, so every connection
    // attempt fails at once.
    std::string nowhere = "unix:path=" + dir.file("no-bus-here");
    testing::ScopedEnv env("DBUS_SESSION_BUS_ADDRESS", nowhere.c_str());
    auto start = Clock::now();
    NotifyPagehoardResAdded(1, 0, 0, 1);
    NotifyPagehoardResUpdated(0, 1);
    ComPtr<IDispatch> kept;
    TogglePagehoardMainWindow(&kept);
    EXPECT_EQ(kept, nullptr);
    // After unregistering, creating the app must fail as well. All the calls together must finish
    // within 2 seconds.
    UnregisterClassServer(CLSID_FakeMainApp, kPghMainAppProgId);
    NotifyPagehoardResAdded(1, 0, 0, 1);
    EXPECT_EQ(CreatePagehoardApp(), nullptr);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));

    // The common-dialog server is not registered either: a failure result, nothing shown.
    EXPECT_TRUE(FAILED(ShowPghOptionsDialog(u"")));
    EXPECT_TRUE(FAILED(ShowPghAboutBox()));
}

TEST_F(MainAppCallsTest, ExecutableStartsFromExeNameElseFromTheDefaultFolder) {
    testing::TempDir dir;
    const std::string folder = dir.file("my programs") + "/";
    // The folder name contains a space, so the test also shows that a path with a blank is started
    // as one program.
    mkdir(folder.c_str(), 0700);
    // The program records its own name and argument count; a name with a blank stays one word.
    const std::string script = "#!/bin/sh\necho \"$0|$#\" > \"$(dirname \"$0\")/started\"\n";
    for (const char* name : {"Pagehoard.exe", "main app"}) {
        testing::WriteFile(folder + name, script);
        chmod((folder + name).c_str(), 0700);
    }
    auto wait_started = [&]() -> std::string {
        auto deadline = Clock::now() + std::chrono::seconds(5);
        while (Clock::now() < deadline) {
            // Once the file exists, a 50 ms pause gives the script time to finish writing. The
            // file is deleted after reading, so the next wait sees only a fresh start.
            if (access((folder + "started").c_str(), F_OK) == 0) {
                QThread::msleep(50);
                std::string s = testing::ReadFile(folder + "started");
                unlink((folder + "started").c_str());
                return s;
            }
            QThread::msleep(20);
        }
        return "<not started>";
    };

    // With no ExeName value, the program is Pagehoard.exe in the given folder, started with no
    // arguments.
    registry::DeleteValue(HKEY_LOCAL_MACHINE, kPghRootKey, "ExeName");
    ASSERT_TRUE(RunPagehoardExe(folder));
    EXPECT_EQ(wait_started(), folder + "Pagehoard.exe|0\n");

    registry::SetValue(HKEY_LOCAL_MACHINE, kPghRootKey, "ExeName",
                       RegValue::String(folder + "main app"));
    // When ExeName is set, the folder argument is not used, so even /nonexistent/ starts the named
    // program.
    ASSERT_TRUE(RunPagehoardExe("/nonexistent/"));
    EXPECT_EQ(wait_started(), folder + "main app|0\n");

    registry::SetValue(HKEY_LOCAL_MACHINE, kPghRootKey, "ExeName",
                       RegValue::String(folder + "missing"));
    // An ExeName that names a missing file fails, even though Pagehoard.exe exists in the given
    // folder.
    EXPECT_FALSE(RunPagehoardExe(folder));
}

}  // namespace
}  // namespace pgh
