#pragma once
// The steps of the program's start-up and shutdown as CKestoPhoneHelperApp runs them. The program's
// own steps live with its entry point (src/kestopcassistant); tests record the order with doubles.
// Steps that had no counterpart on this platform (COM and OLE, the common controls, socket
// start-up, the control container, the settings registry key) are left out.

namespace kesto::shell {

class StartupSteps {
public:
    virtual ~StartupSteps() = default;

    // ---- start-up ----
    // Makes the program folder the current folder.
    virtual void EnterProgramFolder() = 0;
    // Configures logging from "log4cpp.properties"; false when it could not be read.
    virtual bool InitLogger() = 0;
    // True when another instance runs: this process has handed its command line over to it, or
    // tried to and said so.
    virtual bool HandOverToRunningInstance() = 0;
    // False when another instance holds the single-instance lock (this process then hands its
    // command line over to it once it listens).
    virtual bool CheckSingleInstance() = 0;
    // Builds the application context, which brings the managers up.
    virtual void CreateAppContext() = 0;
    // Starts the start-up report thread.
    virtual void StartStartupReport() = 0;
    virtual void InstallCrashHandler() = 0;
    // Points the UI kit at the program folder's skins.
    virtual void SetUiResourcePath() = 0;
    virtual void InitializeCef() = 0;
    // Creates the main window, registers it with the context, centres and shows it; false when it
    // could not be created.
    virtual bool CreateMainWindow() = 0;
    // Runs the UI loop until the main window has been destroyed.
    virtual void RunMessageLoop() = 0;

    // ---- shutdown ----
    virtual void TermUi() = 0;
    // Signs out of the passport when signed in.
    virtual void LogoutIfLoggedIn() = 0;
    virtual void ShutdownCef() = 0;
    // Drops the command lines later starts handed over that were not processed.
    virtual void RemoveSharedMemory() = 0;
    // Stops the managers and releases them (AppContextShutdown).
    virtual void ShutdownAppContext() = 0;
};

}  // namespace kesto::shell
