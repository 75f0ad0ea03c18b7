/*
 * Fixes the order of the program's life and leaves the work itself to StartupSteps. InitInstance
 * prepares the folder and the log, offers the command line to a running instance, and otherwise
 * goes through StartUp, the message loop and ShutDown on one thread.
 */
#include "shell/app/kesto_phone_helper_app.h"

#include "foundation/log.h"
#include "platform/os/encoding.h"
#include "shell/app/app_version.h"
#include "shell/app/startup_steps.h"

namespace kesto::shell {
namespace {

std::string Utf8(const wchar_t* text) { return platform::Utf8(text); }

void LogVersion() {
    KLOG_DEBUG("The current version information: name %s, code %s, date %s", Utf8(kVersionName).c_str(),
               Utf8(kVersionCode).c_str(), Utf8(kVersionDate).c_str());
}

}  // namespace

bool CKestoPhoneHelperApp::InitInstance() {
    steps_.EnterProgramFolder();
    if (steps_.InitLogger()) KLOG_DEBUG("initialized log config file log4cpp.properties");
    LogVersion();
    // Comes before anything that ShutDown would have to undo, so a second instance can return
    // directly.
    if (steps_.HandOverToRunningInstance()) return true;
    KLOG_DEBUG("~~~ application startup ~~~");
    if (!StartUp()) return false;
    steps_.RunMessageLoop();
    ShutDown();
    return false;
}

// A failed start-up stops at the failing step and leaves what earlier steps made to the process's end.
bool CKestoPhoneHelperApp::StartUp() {
    if (!steps_.CheckSingleInstance()) return false;
    steps_.CreateAppContext();
    steps_.StartStartupReport();
    steps_.InstallCrashHandler();
    steps_.SetUiResourcePath();
    steps_.InitializeCef();
    return steps_.CreateMainWindow();
}

void CKestoPhoneHelperApp::ShutDown() {
    // The application context was created ahead of the report, the browser and the window, and it
    // goes last, so the steps before it still run while it exists.
    steps_.TermUi();
    steps_.LogoutIfLoggedIn();
    steps_.ShutdownCef();
    KLOG_DEBUG("~~~ application exit ~~~");
    steps_.RemoveSharedMemory();
    steps_.ShutdownAppContext();
}

}  // namespace kesto::shell
