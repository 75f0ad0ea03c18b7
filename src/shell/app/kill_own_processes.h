#pragma once
// Ends the program's processes: the adb tool copy, the aapt copy, and every process running the
// program's own executable (this one last). Only our own user's processes, told apart by the path
// of their executable through the platform process table.

#include <filesystem>
#include <functional>
#include <memory>

#include "platform/os/process_table.h"

namespace kesto::shell {

// What ending them needs, gathered while the program runs (settings, program folder, process
// table), so that the ending itself reads nothing the end of the program takes away.
struct OwnProcesses {
    std::shared_ptr<platform::IProcessTable> table;
    std::filesystem::path adbTool;
    std::filesystem::path aaptTool;
    std::filesystem::path program;
};
OwnProcesses FindOwnProcesses();

// Ends them, this process last (never returns).
[[noreturn]] void KillOwnProcesses(const OwnProcesses& own);

// The same without this process (what tests can run).
void KillOwnToolsAndOtherInstances(const OwnProcesses& own);

// The program's shutdown watchdog's end, prepared when it is armed: it writes its line straight
// to the program's log file, as a descriptor taken now, and ends the processes found now. What it
// does when its time comes touches nothing that exit destroys, and it never returns.
std::function<void()> PrepareProgramEnd();

}  // namespace kesto::shell
