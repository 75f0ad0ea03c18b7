#pragma once
// Ends the program's processes: the adb tool copy, the aapt copy, and every process running the
// program's own executable (this one last). Only our own user's processes, told apart by the path
// of their executable through the platform process table.

namespace kesto::shell {

void KillOwnProcesses();

// The same without this process (what tests can run).
void KillOwnToolsAndOtherInstances();

}  // namespace kesto::shell
