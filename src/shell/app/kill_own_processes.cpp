#include "shell/app/kill_own_processes.h"

#include <signal.h>
#include <unistd.h>

#include "connection/adb/adb_server.h"
#include "connection/adb/apk_badging.h"
#include "platform/os/folders.h"
#include "platform/os/process_table.h"

namespace kesto::shell {

void KillOwnToolsAndOtherInstances() {
    kesto::connection::TerminateAdbServer();
    kesto::connection::KillAaptProcesses();
    platform::IProcessTable& table = platform::ProcessTable();
    for (const platform::ProcessEntry& process :
         platform::FindProcessesByExecutable(table, platform::ProgramDirectory() / "KestoPCAssistant"))
        if (process.pid != getpid()) table.Terminate(process);
}

void KillOwnProcesses() {
    KillOwnToolsAndOtherInstances();
    // The table never ends its own process; this one ends as a forced termination would end it.
    raise(SIGKILL);
}

}  // namespace kesto::shell
