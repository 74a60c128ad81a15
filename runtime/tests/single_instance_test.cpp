#include "runtime/services/single_instance.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "platform/testing/test_env.h"

namespace pgh {
namespace {

class SingleInstanceTest : public ::testing::Test {
  protected:
    testing::TempDir runtime_dir_;
    testing::ScopedEnv xdg_{"XDG_RUNTIME_DIR", runtime_dir_.path().c_str()};
};

// Another process holds the guard "Pagehoard Assistant" with its main window registered; it
// waits up to five seconds for a request and exits 0 only when its window was brought forward.
pid_t StartHolder(int& ready_fd) {
    int ready[2];
    if (pipe(ready) != 0) return -1;
    pid_t pid = fork();
    if (pid != 0) {
        close(ready[1]);
        ready_fd = ready[0];
        return pid;
    }
    close(ready[0]);
    TPghMutex* mutex = CreatePghMutex("Pagehoard Assistant");
    int brought = 0;
    SetInstanceWindow("Pagehoard Assistant", [&] { ++brought; });
    char ok = mutex != nullptr && InstanceRequestDescriptor(mutex) >= 0 ? '1' : '0';
    (void)!write(ready[1], &ok, 1);
    pollfd p{InstanceRequestDescriptor(mutex), POLLIN, 0};
    if (poll(&p, 1, 5000) == 1) HandleInstanceRequests(mutex);
    DestroyMutex(mutex);
    _exit(brought == 1 ? 0 : 1);
}

TEST_F(SingleInstanceTest, SecondInstanceIsRefusedAndBringsTheFirstWindowForward) {
    int ready_fd = -1;
    pid_t holder = StartHolder(ready_fd);
    ASSERT_GT(holder, 0);
    char ok = 0;
    ASSERT_EQ(read(ready_fd, &ok, 1), 1);
    close(ready_fd);
    ASSERT_EQ(ok, '1');

    // Another name is free meanwhile.
    TPghMutex* other = CreatePghMutex("Pagehoard Other");
    EXPECT_NE(other, nullptr);

    EXPECT_EQ(CreatePghMutex("Pagehoard Assistant"), nullptr);
    int status = 0;
    ASSERT_EQ(waitpid(holder, &status, 0), holder);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the holder's window was not brought forward";

    // The holder has ended: the name is free again, and is refused within this process too.
    TPghMutex* mine = CreatePghMutex("Pagehoard Assistant");
    ASSERT_NE(mine, nullptr);
    int brought = 0;
    SetInstanceWindow("Pagehoard Assistant", [&] { ++brought; });
    EXPECT_EQ(CreatePghMutex("Pagehoard Assistant"), nullptr);
    EXPECT_EQ(HandleInstanceRequests(mine), 1);
    EXPECT_EQ(brought, 1);
    EXPECT_EQ(HandleInstanceRequests(mine), 0);  // nothing waiting, no blocking

    // A request for a caption nobody registered brings nothing forward.
    SetInstanceWindow("Pagehoard Assistant", nullptr);
    EXPECT_EQ(CreatePghMutex("Pagehoard Assistant"), nullptr);
    EXPECT_EQ(HandleInstanceRequests(mine), 0);

    DestroyMutex(mine);
    DestroyMutex(other);
    DestroyMutex(nullptr);
    EXPECT_EQ(InstanceRequestDescriptor(nullptr), -1);
}

TEST_F(SingleInstanceTest, HolderThatDiesWithoutCleaningUpFreesTheName) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        CreatePghMutex("Crashing");
        _exit(CreatePghMutex("Crashing") == nullptr ? 0 : 1);  // no DestroyMutex
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_EQ(WEXITSTATUS(status), 0);
    TPghMutex* mutex = CreatePghMutex("Crashing");
    ASSERT_NE(mutex, nullptr);
    EXPECT_GE(InstanceRequestDescriptor(mutex), 0);  // the stale socket was replaced
    DestroyMutex(mutex);
}

TEST_F(SingleInstanceTest, NoGuardWhereOtherUsersCouldReachTheLock) {
    std::filesystem::create_directory(runtime_dir_.file("pagehoard"));
    std::filesystem::permissions(runtime_dir_.file("pagehoard"), std::filesystem::perms::all);
    EXPECT_EQ(CreatePghMutex("Anything"), nullptr);
    EXPECT_TRUE(std::filesystem::is_empty(runtime_dir_.file("pagehoard")));
}

}  // namespace
}  // namespace pgh
