#include "kestopcassistant/run_program.h"

#include <string>
#include <vector>

#include "shell/app/kesto_phone_helper_app.h"

namespace kesto::program {

int RunProgram(int argc, char** argv, ProgramStartupSteps& steps, kesto::shell::NoticeMode noticeMode) {
    const std::vector<std::string> arguments(argv, argv + argc);
    if (auto notice = kesto::shell::ParseCrashNoticeArguments(arguments)) {
        steps.EnterProgramFolder();
        steps.InitLogger();
        return kesto::shell::RunCrashNotice(*notice, noticeMode);
    }
    kesto::shell::CKestoPhoneHelperApp app(steps);
    app.InitInstance();
    return steps.ExitCode();
}

}  // namespace kesto::program
