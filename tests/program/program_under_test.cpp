// The program as its tests run it: the program's own start-up, with test doubles that the
// environment switches on, and the crash notice only logged (no box waits for a click) unless the
// box is asked for.
//   KESTO_TEST_AAPT_RUNNING=1    starts the program folder's aapt copy (the test puts a long
//                                sleep there) beside the program, as a running aapt would be
//   KESTO_TEST_FAULT=1           writes through a null pointer once the main window shows
//   KESTO_TEST_BLOCK_SHUTDOWN=1  the orderly shutdown never ends (the watchdog must)
//   KESTO_TEST_SLOW_SHUTDOWN=<ms> the orderly shutdown takes that much longer once the main window
//                                has gone (as a phone's link or the web runtime may)
//   KESTO_TEST_SLOW_EXIT=<ms>     exit takes that much longer after main has returned (as the
//                                destruction of static objects may)
//   KESTO_TEST_NOTICE_BOX=1      the crash notice shows its box, as the shipped program's does
//   KESTO_TEST_LOOSE_THREAD=1    a thread nobody joins, started once the main window shows, never
//                                ends; it writes "a thread ran under exit's destructors" to
//                                standard error if exit's destruction of static objects begins
// Its log's last line, as the process ends, is "the test program's shutdown goes on to its end".

#include <glib.h>
#include <spawn.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "foundation/log.h"
#include "kestopcassistant/program_startup_steps.h"
#include "kestopcassistant/run_program.h"
#include "platform/os/folders.h"
#include "platform/os/threads.h"
#include "shell/app/kill_own_processes.h"
#include "shell/app/shutdown_watchdog.h"

extern char** environ;

namespace {

constexpr const char* kLastLogLine = "the test program's shutdown goes on to its end";


bool Switched(const char* name) {
    const char* value = std::getenv(name);
    return value && std::strcmp(value, "1") == 0;
}

void StartAapt() {
    const std::string aapt = (kesto::platform::ProgramDirectory() / "AndroidInterface" / "aaptd").string();
    char* argv[] = {const_cast<char*>(aapt.c_str()), const_cast<char*>("600"), nullptr};
    pid_t pid = 0;
    posix_spawn(&pid, aapt.c_str(), nullptr, nullptr, argv, environ);
}

// Set once exit destroys static objects (the sentinel made first in main goes first), which then
// waits a little so that a thread still running sees it.
std::atomic<bool> g_exitDestroys{false};
struct ExitSentinel {
    ~ExitSentinel() {
        g_exitDestroys = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
};

void StartEndlessLooseThread() {
    kesto::platform::StartLooseThread([] {
        for (;;) {
            if (g_exitDestroys) {
                constexpr char kLine[] = "a thread ran under exit's destructors\n";
                (void)!write(STDERR_FILENO, kLine, sizeof kLine - 1);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
}

gboolean WriteThroughNull(gpointer) {
    volatile int* nowhere = nullptr;
    *nowhere = 1;
    return G_SOURCE_REMOVE;
}

class StepsUnderTest : public kesto::program::ProgramStartupSteps {
public:
    using ProgramStartupSteps::ProgramStartupSteps;

    void CreateAppContext() override {
        ProgramStartupSteps::CreateAppContext();
        if (Switched("KESTO_TEST_AAPT_RUNNING")) StartAapt();
    }
    bool CreateMainWindow() override {
        const bool created = ProgramStartupSteps::CreateMainWindow();
        if (created && Switched("KESTO_TEST_FAULT")) g_timeout_add(500, WriteThroughNull, nullptr);
        if (created && Switched("KESTO_TEST_LOOSE_THREAD")) StartEndlessLooseThread();
        return created;
    }
    void ShutdownAppContext() override {
        while (Switched("KESTO_TEST_BLOCK_SHUTDOWN")) pause();
        if (const char* slow = std::getenv("KESTO_TEST_SLOW_SHUTDOWN"))
            std::this_thread::sleep_for(std::chrono::milliseconds(std::strtol(slow, nullptr, 10)));
        // The last line of this program's log: what follows ends the process.
        KLOG_DEBUG("%s", kLastLogLine);
        ProgramStartupSteps::ShutdownAppContext();
    }
};

// Holds up exit's destruction of static objects, after main has returned, that long.
struct SlowExit {
    explicit SlowExit(std::chrono::milliseconds hold) : hold(hold) {}
    ~SlowExit() { std::this_thread::sleep_for(hold); }
    std::chrono::milliseconds hold;
};

}  // namespace

int main(int argc, char** argv) {
    static ExitSentinel sentinel;
    if (const char* slow = std::getenv("KESTO_TEST_SLOW_EXIT")) {
        static SlowExit slowExit(std::chrono::milliseconds(std::strtol(slow, nullptr, 10)));
    }
    kesto::shell::ShutdownWatchdog watchdog(kesto::shell::PrepareProgramEnd);
    kesto::shell::SetShutdownWatchdog(&watchdog);
    StepsUnderTest steps(argc, argv, nullptr);
    return kesto::program::RunProgram(argc, argv, steps,
                                      Switched("KESTO_TEST_NOTICE_BOX") ? kesto::shell::NoticeMode::Dialog
                                                                        : kesto::shell::NoticeMode::LogOnly);
}
