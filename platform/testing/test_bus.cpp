/*
 * Runs a private dbus-daemon and plain child processes for tests. The constructor writes a
 * session-bus config into its TempDir, spawns the daemon with stdout on a pipe, and reads the bus
 * address from the first line the daemon prints; Stop, also run by the destructor, ends and reaps
 * it. SpawnProgram and WaitForExit work as a pair: the first starts a program without a shell and
 * returns its pid, the second polls that pid until it ends or a deadline passes.
 */
#include "platform/testing/test_bus.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

extern char** environ;

namespace pgh::testing {

TestBus::TestBus() {
    const std::string config = dir_.file("bus.conf");
    WriteFile(config,
              "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
              "1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/"
              "busconfig.dtd\">\n<busconfig><type>session</type><listen>unix:path=" +
                  dir_.file("socket") +
                  "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                  "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow "
                  "eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
    int fds[2];
    if (pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<std::string> args = {"/usr/bin/dbus-daemon", "--config-file=" + config, "--nofork",
                                     "--print-address=1"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes its write end at once so that, if the daemon dies before printing, read
    // sees end-of-file instead of blocking forever.
    close(fds[1]);
    if (rc != 0) {
        // Resetting pid_ to 0 makes Stop do nothing and leaves address() empty.
        pid_ = 0;
        close(fds[0]);
        return;
    }
    // Reads one byte at a time up to the first newline, which is not kept; end-of-file also ends
    // the loop.
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') address_.push_back(c);
    close(fds[0]);
}

TestBus::~TestBus() {
    Stop();
}

void TestBus::Stop() {
    // The guard lets Stop run twice, or after a failed start, without signalling anything.
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status;
    // Reaping here keeps the daemon from lingering as a zombie.
    waitpid(pid_, &status, 0);
    pid_ = 0;
}

pid_t SpawnProgram(const std::vector<std::string>& args) {
    // posix_spawn takes non-const char*, so the arguments are copied into strings it may point
    // into; argv[0] is used as a path, not searched in PATH.
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    return pid;
}

int WaitForExit(pid_t pid, int timeout_ms) {
    using Clock = std::chrono::steady_clock;
    auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (Clock::now() < deadline) {
        int status = 0;
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        // waitpid failed, for example because pid is not a child of this process: -2, distinct
        // from the timeout's -1.
        if (r < 0) return -2;
        // Polls every 20 ms, so a 1000 ms timeout makes about 50 checks; a timeout of 0 or less
        // returns -1 without checking.
        usleep(20000);
    }
    return -1;
}

}  // namespace pgh::testing
