// KestoPCAssistant [arguments]
// The program: one instance per user, its managers, the embedded browser and the main window,
// until the main window closes. Started as "KestoPCAssistant --crash-notice <dump> <code>" by its
// own crash handler, it tells the user about the crash instead.

#include "kestopcassistant/program_startup_steps.h"
#include "kestopcassistant/run_program.h"
#include "platform/usb/usb_root_setting.h"
#include "shell/app/kill_own_processes.h"
#include "shell/app/shutdown_watchdog.h"
#include "webview/web_client_app.h"

namespace {

// Built during static initialisation, before anything else runs, and never destroyed: its thread
// may still be ending the program while static objects go away.
kesto::shell::ShutdownWatchdog* const g_watchdog = new kesto::shell::ShutdownWatchdog(kesto::shell::KillOwnProcesses);

}  // namespace

int main(int argc, char** argv) {
    kesto::shell::SetShutdownWatchdog(g_watchdog);
    kesto::platform::usb::ApplyUsbRootSetting();  // the demo's simulated phone
    kesto::program::ProgramStartupSteps steps(argc, argv, new kesto::webview::WebClientApp());
    return kesto::program::RunProgram(argc, argv, steps, kesto::shell::NoticeMode::Dialog);
}
