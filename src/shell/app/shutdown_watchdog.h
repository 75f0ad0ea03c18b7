#pragma once
// The shutdown watchdog: once armed (the main window is being closed), it ends the program's
// processes after a fixed spacing, whether or not the orderly shutdown has finished by then. It
// measures on the monotonic clock, so a change of the wall clock neither hastens nor delays it.
// What it does is prepared when it is armed, while the program still runs; the program's own
// watchdog is an object of `main`, so it is stopped and joined before `main` returns.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace kesto::shell {

class ShutdownWatchdog {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kSpacing{5000};

    using EndProcesses = std::function<void()>;
    using PrepareEnd = std::function<EndProcesses()>;

    // Starts the watching thread. Arm runs `prepareEnd` on the thread that arms; what that gives runs
    // once on the watching thread, `spacing` after Arm.
    explicit ShutdownWatchdog(PrepareEnd prepareEnd, std::chrono::milliseconds spacing = kSpacing);
    // Stops watching (an armed watchdog whose time has not come does nothing; one whose end is
    // under way finishes it first), joins the thread and is no longer the installed one.
    ~ShutdownWatchdog();
    ShutdownWatchdog(const ShutdownWatchdog&) = delete;
    ShutdownWatchdog& operator=(const ShutdownWatchdog&) = delete;

    // Notes the time and arms the watchdog; a later call moves nothing.
    void Arm();
    bool IsArmed() const;

private:
    void Watch();

    const PrepareEnd prepareEnd_;
    EndProcesses endProcesses_;
    const std::chrono::milliseconds spacing_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool armed_ = false;
    bool stopping_ = false;
    Clock::time_point armedAt_ = Clock::now();
    std::thread thread_;
};

// The process-wide watchdog the main window arms (none by default; the program installs its
// own, tests a watchdog of theirs or none). Not owned; a watchdog going away uninstalls itself.
void SetShutdownWatchdog(ShutdownWatchdog* watchdog);
// Arms the installed watchdog; false when none is installed.
bool ArmShutdownWatchdog();

}  // namespace kesto::shell
