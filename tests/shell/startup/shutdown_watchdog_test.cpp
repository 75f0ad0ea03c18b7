// The shutdown watchdog ends the program's processes once, a fixed time after it was armed.

#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "foundation/logging/logger.h"

#include "shell/app/kill_own_processes.h"
#include "shell/app/shutdown_watchdog.h"
#include "support/fake_process_table.h"
#include "support/program_copy.h"
#include "support/temp_dirs.h"
#include "support/wait_until.h"

namespace kesto::shell {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kSpacing = 200ms;

bool WaitFor(const std::atomic<int>& value, int wanted, std::chrono::milliseconds limit) {
    return test::WaitUntil([&] { return value.load() == wanted; }, limit, 5ms);
}

// An end that is the same whenever it was prepared.
ShutdownWatchdog::PrepareEnd FixedEnd(std::function<void()> end) {
    return [end] { return end; };
}

std::string FileText(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(ShutdownWatchdog, EndsTheProcessesOnceTheSpacingAfterArming) {
    std::atomic<int> ended{0};
    Clock::time_point endedAt;
    ShutdownWatchdog watchdog(FixedEnd([&] { endedAt = Clock::now(), ++ended; }), kSpacing);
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
        ShutdownWatchdog unarmed(FixedEnd([&] { ++ended; }), kSpacing);
    }
    {
        ShutdownWatchdog armed(FixedEnd([&] { ++ended; }), 10s);
        armed.Arm();
    }
    EXPECT_EQ(ended.load(), 0);
}

TEST(ShutdownWatchdog, TheInstalledOneIsWhatTheMainWindowArms) {
    std::atomic<int> ended{0};
    EXPECT_FALSE(ArmShutdownWatchdog());
    {
        ShutdownWatchdog watchdog(FixedEnd([&] { ++ended; }), kSpacing);
        SetShutdownWatchdog(&watchdog);
        EXPECT_TRUE(ArmShutdownWatchdog());
        EXPECT_TRUE(WaitFor(ended, 1, 10s));
    }
    EXPECT_FALSE(ArmShutdownWatchdog());  // the one that went is no longer installed
}

// When it fires the program is ending: the folders, the settings and the process table it ends
// processes by are those it found when it was armed, whatever the program has become since.
TEST(ShutdownWatchdog, EndsTheProcessesFoundWhenItWasArmed) {
    test::ProgramDirCopy armedIn({"services.ini"});
    test::ScopedFakeProcessTable armedWith;
    const pid_t adb = armedWith.table().Add(armedIn / "AndroidInterface/kestotool");
    const pid_t aapt = armedWith.table().Add(armedIn / "AndroidInterface/aaptd");
    std::atomic<int> ended{0};
    ShutdownWatchdog watchdog(
        [&] {
            auto own = std::make_shared<const OwnProcesses>(FindOwnProcesses());
            return [own, &ended] { KillOwnToolsAndOtherInstances(*own), ++ended; };
        },
        kSpacing);
    watchdog.Arm();
    test::ProgramDirCopy later({"services.ini"});
    test::ScopedFakeProcessTable laterTable;
    laterTable.table().Add(later / "AndroidInterface/kestotool");
    ASSERT_TRUE(WaitFor(ended, 1, 10s));
    EXPECT_EQ(armedWith.table().Terminated(), (std::vector<pid_t>{adb, aapt}));
    EXPECT_EQ(laterTable.table().Terminated(), std::vector<pid_t>{});
}

// The program's end writes its line to the program's log through the descriptor taken when it was
// prepared, with log4cpp already gone, and ends the process as a forced termination would.
TEST(ShutdownWatchdogDeathTest, TheProgramsEndWritesItsLineWithTheLoggerGoneAndEndsTheProcess) {
    test::TempDir logs;
    const std::filesystem::path log = logs / "kesto.log";
    EXPECT_EXIT(
        {
            test::ProgramDirCopy program({"services.ini"});
            test::ScopedFakeProcessTable processes;
            std::ofstream(logs / "log.properties")
                << "log4cpp.rootCategory=ERROR\nlog4cpp.category.kestocategory=DEBUG, A\n"
                   "log4cpp.additivity.kestocategory=false\nlog4cpp.appender.A=FileAppender\n"
                   "log4cpp.appender.A.fileName=" << log.string() << "\n"
                   "log4cpp.appender.A.layout=PatternLayout\nlog4cpp.appender.A.layout.ConversionPattern=[%p] %m%n\n";
            if (!InitLogger((logs / "log.properties").string())) std::_Exit(3);
            const std::function<void()> end = PrepareProgramEnd();
            ShutdownLogger();
            end();
            std::_Exit(4);  // never reached
        },
        ::testing::KilledBySignal(SIGKILL), "");
    EXPECT_NE(FileText(log).find("[INFO] shutdown watchdog: the program did not end in time"), std::string::npos)
        << FileText(log);
}

TEST(KillOwnProcesses, EndsOurToolsThenOurProgramAndNothingElse) {
    test::ProgramDirCopy program({"services.ini"});
    test::ScopedFakeProcessTable processes;
    processes.table().Add("/usr/lib/android-sdk/platform-tools/adb");  // not ours
    const pid_t ours = processes.table().Add(program / "KestoPCAssistant");
    const pid_t aapt = processes.table().Add(program / "AndroidInterface/aaptd");
    const pid_t adb = processes.table().Add(program / "AndroidInterface/kestotool");
    processes.table().Add("/opt/other/KestoPCAssistant");  // another copy of the program
    KillOwnToolsAndOtherInstances(FindOwnProcesses());
    EXPECT_EQ(processes.table().Terminated(), (std::vector<pid_t>{adb, aapt, ours}));
}

}  // namespace
}  // namespace kesto::shell
