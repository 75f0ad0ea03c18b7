#pragma once
// The running program as one object. Building the context brings the long-lived managers up in a
// fixed order; AppContextShutdown stops and releases them again after the main window's message
// loop has ended. The context itself keeps only the program folder and the registered main window;
// the managers are process-wide objects of their own layers.
//
// Each start-up and shutdown step is one call on an AppContextSteps object, so that a test build
// can record the order; the program uses ProgramSteps (app_context_steps.h).

#include <atomic>
#include <cstdint>
#include <string>

#include "foundation/folders/app_folders.h"

namespace kesto::shell {

class AppContextSteps;

// What the context asks of the main window (the window object itself lives in the UI layer).
class IMainWindowQueries {
public:
    // True when the download-manager dialog exists and is a visible window.
    virtual bool IsDownloadManagerDialogVisible() const = 0;
    // Lets the next app notice (ASYNC_UM_SHOW_APP_NOTICE) open the notice dialog again; the
    // window sets its flag when it opens the dialog.
    virtual void ClearNoticeFlag() {}

protected:
    ~IMainWindowQueries() = default;
};

// The module instance of the running program. There is one module on Linux; the UI kit answers
// the same value for its instance.
using InstanceHandle = intptr_t;
inline constexpr InstanceHandle kProgramInstance = 1;

class BaseAppContext {
public:
    BaseAppContext() = default;
    virtual ~BaseAppContext() = default;
    BaseAppContext(const BaseAppContext&) = delete;
    BaseAppContext& operator=(const BaseAppContext&) = delete;

    virtual std::wstring GetAppName() const = 0;
    // The program folder, ending with "/".
    virtual std::wstring GetAppDirectory() const { return config.appDirectory; }
    virtual InstanceHandle GetInstanceHandle() const { return kProgramInstance; }

protected:
    AppConfig config;
};

class AppContext : public BaseAppContext {
public:
    // The single context, built with ProgramSteps on the first call (which runs the whole
    // start-up below) and destroyed at process exit.
    static AppContext* GetInstance();

    // Runs the start-up steps in order: the assistant-server address and the error reporter, the
    // channel names, the connection manager, the download manager, the clean-up of other tools'
    // adb servers and stale aapt, the program's adb server, the sync manager with its three
    // sources and its thread, the contacts manager and the apps controller.
    explicit AppContext(AppContextSteps& steps);
    // Withdraws the download-manager query it gave the apps controller.
    ~AppContext() override;

    std::wstring GetAppName() const override;

    // Stores the main window (once, on the UI thread, before its window is created). Not owned.
    void SetMainWindow(IMainWindowQueries* window);
    // Forgets `window` if it is the stored main window (called as it is destroyed).
    void ForgetMainWindow(IMainWindowQueries* window);
    // The stored main window, or null before SetMainWindow. Not to be used once the main
    // window's message loop has ended.
    IMainWindowQueries* GetMainWindow() const;
    // False without a main window; otherwise whether its download-manager dialog is shown.
    bool IsDownloadManagerShown() const;

private:
    std::atomic<IMainWindowQueries*> mainWindow_{nullptr};
};

// The product name, also the main window's title.
inline constexpr const wchar_t* kAppName = L"Kesto手机助手";

// Stops and releases the managers, strictly in order: the USB device manager's stop flag, the
// device-change notifier, the program's adb server processes, then the apps controller, the
// download manager and the connection manager (threads stopped, processors unregistered) and the
// report sender, then the Protocol Buffers library, the embedded browser, the self-update
// manager, the sync manager, the contacts manager, the per-device database and last the logger.
// Called once on the UI thread after the message loop.
void AppContextShutdown();
void AppContextShutdown(AppContextSteps& steps);

}  // namespace kesto::shell
