// KestoPCAssistant [arguments]
// The program: one instance per user, its managers, the embedded browser and the main window,
// until the main window closes. Started as "KestoPCAssistant --crash-notice <dump> <code>" by its
// own crash handler, it tells the user about the crash instead.

#include "kestopcassistant/program_startup_steps.h"
#include "kestopcassistant/run_program.h"
#include "platform/usb/usb_root_setting.h"
#include "platform/web/runtime.h"
#include "shell/app/kill_own_processes.h"
#include "shell/app/shutdown_watchdog.h"
#include "webview/web_client_app.h"

int main(int argc, char** argv) {
    kesto::web::ChooseWebRenderer();  // before any thread runs
    // Joined as main returns, before exit destroys static objects (an end under way finishes first).
    kesto::shell::ShutdownWatchdog watchdog(kesto::shell::PrepareProgramEnd);
    kesto::shell::SetShutdownWatchdog(&watchdog);
    kesto::platform::usb::ApplyUsbRootSetting();  // the demo's simulated phone
    kesto::program::ProgramStartupSteps steps(argc, argv, new kesto::webview::WebClientApp());
    return kesto::program::RunProgram(argc, argv, steps, kesto::shell::NoticeMode::Dialog);
}
