#pragma once
// A private D-Bus session bus for one test: a dbus-daemon of its own, listening in a temporary
// folder, stopped on destruction. Point DBUS_SESSION_BUS_ADDRESS at address() to use it.

#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/testing/test_env.h"

namespace pgh::testing {

class TestBus {
  public:
    TestBus();
    ~TestBus();
    TestBus(const TestBus&) = delete;
    TestBus& operator=(const TestBus&) = delete;

    // Empty when the daemon could not be started.
    const std::string& address() const { return address_; }
    void Stop();

  private:
    TempDir dir_;
    pid_t pid_ = 0;
    std::string address_;
};

// Starts a program with an argument vector (no shell), its output going to ours. Returns its
// process id, or -1.
pid_t SpawnProgram(const std::vector<std::string>& args);
// Waits for a child process to end: its exit status, or -1 when it did not end in time.
int WaitForExit(pid_t pid, int timeout_ms);

}  // namespace pgh::testing
