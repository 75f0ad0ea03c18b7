#pragma once
// The program's run, shared by the program's own main and its test variant: the crash notice when
// started for one, else the application over the given steps.

#include "kestopcassistant/program_startup_steps.h"
#include "shell/app/crash_notice.h"

namespace kesto::program {

// Returns the process's exit code.
int RunProgram(int argc, char** argv, ProgramStartupSteps& steps, kesto::shell::NoticeMode noticeMode);

}  // namespace kesto::program
