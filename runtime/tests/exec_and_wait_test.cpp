/*
 * Tests ExecAndWait and StartDetached. ExecAndWait runs a program directly with its arguments,
 * optionally in a work folder, and appends its output to the vector in chunks of at most 4096
 * bytes. It returns false only when the program cannot start; a non-zero exit status still counts
 * as success. While waiting it calls the pending-events handler, and it returns once the child
 * exits even if a grandchild still holds the output open.
 */
#include "runtime/services/exec_and_wait.h"

#include <chrono>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "platform/system/event_pump.h"
#include "platform/testing/test_env.h"

namespace pgh {
namespace {

namespace fs = std::filesystem;

std::string Join(const std::vector<std::string>& parts) {
    std::string all;
    for (const std::string& p : parts) all += p;
    return all;
}

TEST(ExecAndWait, CollectsTheWholeOutputInChunks) {
    testing::TempDir dir;
    std::string megabyte;
    // The loop builds numbered lines until the text reaches 1 MiB, and resize then cuts it to
    // exactly 1048576 bytes.
    for (int i = 0; megabyte.size() < (1u << 20); ++i)
        megabyte += "line " + std::to_string(i) + "\n";
    megabyte.resize(1u << 20);
    testing::WriteFile(dir.file("big.txt"), megabyte);

    // The earlier entry must survive, which shows that output is appended, not assigned.
    std::vector<std::string> output{"earlier entry"};
    ASSERT_TRUE(ExecAndWait("cat", {dir.file("big.txt")}, "", 0, &output));
    ASSERT_GT(output.size(), 1u);
    EXPECT_EQ(output.front(), "earlier entry");
    output.erase(output.begin());
    for (const std::string& chunk : output) EXPECT_LE(chunk.size(), 4096u);
    EXPECT_EQ(Join(output), megabyte);
}

TEST(ExecAndWait, PassesArgumentsAsTheyAreAndRunsInTheWorkFolder) {
    testing::TempDir dir;
    std::vector<std::string> output;
    // printf receives the arguments unchanged, so $(id), the semicolon and the quotes are not
    // interpreted by any shell.
    ASSERT_TRUE(ExecAndWait("printf", {"%s|", "a b", "$(id)", ";x", "'q\""}, "", 0, &output));
    EXPECT_EQ(Join(output), "a b|$(id)|;x|'q\"|");

    output.clear();
    ASSERT_TRUE(ExecAndWait("/bin/pwd", {}, dir.path(), 0, &output));
    // The temporary path may contain symlinks, while pwd prints the resolved folder, so the
    // expected text is canonicalised.
    EXPECT_EQ(Join(output), fs::canonical(dir.path()).string() + "\n");
}

TEST(ExecAndWait, FailsForProgramsThatCannotStart) {
    testing::TempDir dir;
    testing::WriteFile(dir.file("not-executable"), "#!/bin/sh\n");
    std::vector<std::string> output;
    EXPECT_FALSE(ExecAndWait("no-such-program-pgh", {}, "", 0, &output));
    EXPECT_FALSE(ExecAndWait(dir.file("missing"), {}, "", 0, nullptr));
    EXPECT_FALSE(ExecAndWait(dir.file("not-executable"), {}, "", 0, nullptr));
    // A folder, an empty program name and a missing work folder all fail, even for true. None of
    // these failures writes to the output vector.
    EXPECT_FALSE(ExecAndWait(dir.path(), {}, "", 0, nullptr));
    EXPECT_FALSE(ExecAndWait("true", {}, dir.file("no-such-folder"), 0, &output));
    EXPECT_FALSE(ExecAndWait("", {}, "", 0, nullptr));
    EXPECT_TRUE(output.empty());
}

TEST(ExecAndWait, WaitsForTheProgramAndDispatchesEvents) {
    testing::TempDir dir;
    int dispatched = 0;
    // The handler counts dispatches. The previous handler is restored at the end so later tests
    // are not affected.
    auto old = SetPendingEventsHandler([&] { ++dispatched; });
    // A program that exits with an error still counts as started.
    EXPECT_TRUE(
        ExecAndWait("sh", {"-c", "sleep 0.2; echo done > out; exit 3"}, dir.path(), 0, nullptr));
    EXPECT_EQ(testing::ReadFile(dir.file("out")), "done\n");
    EXPECT_GT(dispatched, 0);
    SetPendingEventsHandler(old);
}

TEST(ExecAndWait, DoesNotWaitForAGrandchildHoldingTheOutput) {
    std::vector<std::string> output;
    auto start = std::chrono::steady_clock::now();
    // The background sleep keeps the output pipe open for 3 seconds. Finishing under 2.5 seconds
    // shows that the wait ends when sh exits.
    ASSERT_TRUE(ExecAndWait("sh", {"-c", "echo hi; sleep 3 2>/dev/null &"}, "", 0, &output));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500));
    EXPECT_EQ(Join(output), "hi\n");
}

TEST(StartDetached, StartsWithoutWaiting) {
    testing::TempDir dir;
    EXPECT_FALSE(StartDetached({"no-such-program-pgh"}));
    EXPECT_FALSE(StartDetached({}));
    ASSERT_TRUE(StartDetached({"touch", dir.file("started")}));
    // The loop polls every 10 ms, for at most about 2 seconds, because the detached program may
    // not have run yet.
    for (int i = 0; i < 200 && !fs::exists(dir.file("started")); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(fs::exists(dir.file("started")));
}

}  // namespace
}  // namespace pgh
