// The shutdown watchdog ends the program's processes once, a fixed time after it was armed.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "shell/app/kill_own_processes.h"
#include "shell/app/shutdown_watchdog.h"
#include "support/fake_process_table.h"
#include "support/program_copy.h"
#include "support/wait_until.h"

namespace kesto::shell {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kSpacing = 200ms;

bool WaitFor(const std::atomic<int>& value, int wanted, std::chrono::milliseconds limit) {
    return test::WaitUntil([&] { return value.load() == wanted; }, limit, 5ms);
}

TEST(ShutdownWatchdog, EndsTheProcessesOnceTheSpacingAfterArming) {
    std::atomic<int> ended{0};
    Clock::time_point endedAt;
    ShutdownWatchdog watchdog([&] { endedAt = Clock::now(), ++ended; }, kSpacing);
    std::this_thread::sleep_for(kSpacing);  // time before arming does not count
    EXPECT_EQ(ended.load(), 0);
    const Clock::time_point armedAt = Clock::now();
    watchdog.Arm();
    EXPECT_TRUE(watchdog.IsArmed());
    ASSERT_TRUE(WaitFor(ended, 1, 10s));
    EXPECT_GE(endedAt - armedAt, kSpacing);
    watchdog.Arm();  // armed once only
    std::this_thread::sleep_for(2 * kSpacing);
    EXPECT_EQ(ended.load(), 1);
}

TEST(ShutdownWatchdog, GoingAwayBeforeItsTimeEndsNothing) {
    std::atomic<int> ended{0};
    {
        ShutdownWatchdog unarmed([&] { ++ended; }, kSpacing);
    }
    {
        ShutdownWatchdog armed([&] { ++ended; }, 10s);
        armed.Arm();
    }
    EXPECT_EQ(ended.load(), 0);
}

TEST(ShutdownWatchdog, TheInstalledOneIsWhatTheMainWindowArms) {
    std::atomic<int> ended{0};
    EXPECT_FALSE(ArmShutdownWatchdog());
    ShutdownWatchdog watchdog([&] { ++ended; }, kSpacing);
    SetShutdownWatchdog(&watchdog);
    EXPECT_TRUE(ArmShutdownWatchdog());
    EXPECT_TRUE(WaitFor(ended, 1, 10s));
    SetShutdownWatchdog(nullptr);
}

TEST(KillOwnProcesses, EndsOurToolsThenOurProgramAndNothingElse) {
    test::ProgramDirCopy program({"services.ini"});
    test::ScopedFakeProcessTable processes;
    processes.table().Add("/usr/lib/android-sdk/platform-tools/adb");  // not ours
    const pid_t ours = processes.table().Add(program / "KestoPCAssistant");
    const pid_t aapt = processes.table().Add(program / "AndroidInterface/aaptd");
    const pid_t adb = processes.table().Add(program / "AndroidInterface/kestotool");
    processes.table().Add("/opt/other/KestoPCAssistant");  // another copy of the program
    KillOwnToolsAndOtherInstances();
    EXPECT_EQ(processes.table().Terminated(), (std::vector<pid_t>{adb, aapt, ours}));
}

}  // namespace
}  // namespace kesto::shell
