#pragma once
// The program's own start-up and shutdown steps, run by CKestoPhoneHelperApp::InitInstance.

#include <memory>

#include "platform/desktop/gtk_desktop_services.h"
#include "platform/os/single_instance.h"
#include "platform/ui/UIlib.h"
#include "platform/web/runtime.h"
#include "shell/app/startup_report.h"
#include "shell/app/startup_steps.h"
#include "shell/app/ui_poster.h"
#include "shell/mainwnd/main_window_hooks.h"

namespace kesto::program {

class ProgramStartupSteps : public kesto::shell::StartupSteps {
public:
    // `webApplication`: the render-side application of the web pages (may be null).
    ProgramStartupSteps(int argc, char** argv, CefRefPtr<CefApp> webApplication);
    ~ProgramStartupSteps() override;

    void EnterProgramFolder() override;
    bool InitLogger() override;
    bool HandOverToRunningInstance() override;
    bool CheckSingleInstance() override;
    void CreateAppContext() override;
    void StartStartupReport() override;
    void InstallCrashHandler() override;
    void SetUiResourcePath() override;
    void InitializeCef() override;
    bool CreateMainWindow() override;
    void RunMessageLoop() override;

    void TermUi() override;
    void LogoutIfLoggedIn() override;
    void ShutdownCef() override;
    void RemoveSharedMemory() override;
    void ShutdownAppContext() override;

    // 0 after a run or a hand-over to the running program; 1 when no main window could be shown or
    // the running program did not take this start's command line.
    int ExitCode() const { return exitCode_; }

private:
    int argc_;
    char** argv_;
    CefRefPtr<CefApp> webApplication_;
    bool hasDisplay_ = false;
    int exitCode_ = 0;
    kesto::shell::UiWindowPoster poster_;
    kesto::platform::GtkDesktopServices desktop_;
    std::unique_ptr<kesto::platform::SingleInstance> instance_;
    std::unique_ptr<kesto::shell::StartupReportThread> report_;
    // The main window deletes itself when its window goes; the steps keep only its handle.
    DuiLib::HWND mainWindow_ = 0;

    kesto::shell::MainWindowHooks MakeMainWindowHooks();
};

}  // namespace kesto::program
