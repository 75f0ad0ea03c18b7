#include "kestopcassistant/run_program.h"

#include <string>
#include <vector>

#include "platform/os/threads.h"
#include "shell/app/kesto_phone_helper_app.h"

namespace kesto::program {

int RunProgram(int argc, char** argv, ProgramStartupSteps& steps, kesto::shell::NoticeMode noticeMode) {
    const std::vector<std::string> arguments(argv, argv + argc);
    if (auto notice = kesto::shell::ParseCrashNoticeArguments(arguments)) {
        steps.EnterProgramFolder();
        steps.InitLogger();
        return kesto::shell::RunCrashNotice(*notice, noticeMode);
    }
    {
        kesto::shell::CKestoPhoneHelperApp app(steps);
        app.InitInstance();
    }
    const int code = steps.ExitCode();
    // The threads nobody joins (workers of windows and jobs gone before them; the close waited for
    // them before releasing the managers) end before exit destroys static objects, or the process
    // ends here without destroying them.
    platform::EndLooseThreads(code, platform::kLooseThreadsPatience / 4);
    return code;
}

}  // namespace kesto::program
