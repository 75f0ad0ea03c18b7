#include "shell/app/kill_own_processes.h"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>

#include "connection/adb/adb_server.h"
#include "connection/adb/apk_badging.h"
#include "foundation/logging/logger.h"
#include "platform/os/folders.h"

namespace kesto::shell {
namespace {

void EndEveryProcessOf(platform::IProcessTable& table, const std::filesystem::path& executable) {
    for (const platform::ProcessEntry& process : platform::FindProcessesByExecutable(table, executable))
        if (process.pid > 0 && process.pid != getpid()) table.Terminate(process);
}

// One line as the program's log lays it out, written at once (no log4cpp, no locale, no static).
void WriteWatchdogLogLine(int fd, const char* text) {
    if (fd < 0) return;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    char stamp[32] = "";
    strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    char line[256];
    const int length = std::snprintf(line, sizeof line, "%s,%03ld [watchdog] [INFO] %s\n", stamp,
                                     static_cast<long>(now.tv_nsec / 1000000), text);
    if (length > 0) (void)!write(fd, line, static_cast<std::size_t>(length));
}

// The descriptor goes when the watchdog that holds the end goes without using it.
struct WatchdogLogDescriptor {
    int fd = DuplicateLogFileDescriptor();
    WatchdogLogDescriptor() = default;
    WatchdogLogDescriptor(const WatchdogLogDescriptor&) = delete;
    WatchdogLogDescriptor& operator=(const WatchdogLogDescriptor&) = delete;
    ~WatchdogLogDescriptor() {
        if (fd >= 0) close(fd);
    }
};

}  // namespace

OwnProcesses FindOwnProcesses() {
    return OwnProcesses{platform::SharedProcessTable(), connection::AdbToolPath(), connection::StaleAaptToolPath(),
                        platform::ProgramDirectory() / "KestoPCAssistant"};
}

void KillOwnToolsAndOtherInstances(const OwnProcesses& own) {
    EndEveryProcessOf(*own.table, own.adbTool);
    EndEveryProcessOf(*own.table, own.aaptTool);
    EndEveryProcessOf(*own.table, own.program);
}

void KillOwnProcesses(const OwnProcesses& own) {
    KillOwnToolsAndOtherInstances(own);
    // The table never ends its own process; this one ends as a forced termination would end it.
    raise(SIGKILL);
    _exit(128 + SIGKILL);
}

std::function<void()> PrepareProgramEnd() {
    auto own = std::make_shared<const OwnProcesses>(FindOwnProcesses());
    auto log = std::make_shared<const WatchdogLogDescriptor>();
    return [own, log] {
        WriteWatchdogLogLine(log->fd, "shutdown watchdog: the program did not end in time, ending its processes");
        KillOwnProcesses(*own);
    };
}

}  // namespace kesto::shell
