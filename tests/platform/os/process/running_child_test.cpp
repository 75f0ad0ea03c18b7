/*
 * Starts real child processes through RunningChild and checks what Wait reports: the output kept,
 * the total byte count and the exit code. Most cases run a probe program whose first argument
 * picks its behaviour; one uses /bin/sh to leave a grandchild behind. The later tests end a child
 * early, by Cancel from a second thread or by destroying the object unwaited.
 */
#include "platform/os/running_child.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <thread>

namespace kesto::platform {
namespace {

const std::string kProbe = KESTO_PROCESS_PROBE;
using Clock = std::chrono::steady_clock;

TEST(RunningChild, KeepsTheFirstBytesAndDrainsTheRest) {
    struct Case {
        std::vector<std::string> argv;
        std::string output;
        // Counts dropped bytes too: for "big 4096" the output stops at 4095 characters while the
        // total is 4096.
        std::size_t total;
        int exitCode;
    };
    const Case cases[] = {
        {{kProbe, "args", "one", "two"}, "one\ntwo\n", 8, 0},
        {{kProbe, "stderr"}, "to stderr", 9, 0},  // standard error shares the pipe
        {{kProbe, "exit", "3"}, "", 0, 3},
        {{kProbe, "big", "4095"}, std::string(4095, 'x'), 4095, 0},
        {{kProbe, "big", "4096"}, std::string(4095, 'x'), 4096, 0},
        // Far more than a pipe holds: the child is never blocked on a full pipe.
        {{kProbe, "big", "10485760"}, std::string(4095, 'x'), 10485760, 0},
    };
    for (const Case& c : cases) {
        auto child = RunningChild::Start(c.argv);
        ASSERT_TRUE(child) << c.argv[1];
        ChildOutcome outcome = child->Wait();
        EXPECT_EQ(outcome.output, c.output) << c.argv[1];
        EXPECT_EQ(outcome.totalBytes, c.total) << c.argv[1];
        EXPECT_EQ(outcome.exitCode, c.exitCode) << c.argv[1];
    }
}

TEST(RunningChild, ThatCannotStartIsNull) {
    EXPECT_FALSE(RunningChild::Start({"/nonexistent/kesto-tool"}));
    EXPECT_FALSE(RunningChild::Start({}));
}

TEST(RunningChild, CancelEndsTheWaitingChild) {
    auto child = RunningChild::Start({kProbe, "sleep", "60000"});
    ASSERT_TRUE(child);
    const auto start = Clock::now();
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_TRUE(child->Cancel());
    });
    ChildOutcome outcome = child->Wait();
    canceller.join();
    // SIGKILL is 9, so a cancelled child reports 137, as a shell would.
    EXPECT_EQ(outcome.exitCode, 128 + SIGKILL);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(30));
    // Reaped: its id may belong to somebody else now, and Cancel leaves it alone.
    EXPECT_FALSE(child->Cancel());
}

TEST(RunningChild, AGrandchildHoldingThePipeDoesNotHoldTheWait) {
    // The background sleep inherits the pipe's write end and keeps it open about 3 seconds after
    // the shell exits, so a Wait that needed end-of-file would overrun the 2500 ms bound below.
    auto child = RunningChild::Start({"/bin/sh", "-c", "sleep 3 & echo started"});
    ASSERT_TRUE(child);
    const auto start = Clock::now();
    ChildOutcome outcome = child->Wait();
    EXPECT_EQ(outcome.output, "started\n");
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(2500));
}

TEST(RunningChild, DestroyedUnwaitedEndsAndReapsTheChild) {
    pid_t pid;
    {
        auto child = RunningChild::Start({kProbe, "sleep", "60000"});
        ASSERT_TRUE(child);
        // Copied out because the object is gone when the id is checked.
        pid = child->pid();
    }
    // Signal 0 delivers nothing and only tests whether the id exists.
    EXPECT_NE(kill(pid, 0), 0);  // neither running nor a zombie of ours
}

}  // namespace
}  // namespace kesto::platform
