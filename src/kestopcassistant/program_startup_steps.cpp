/*
 * Carries out the program's start-up and shutdown one step at a time, in the order its caller
 * chooses. The steps share a few members: the display flag decides whether the browser and the
 * window are made at all, the window handle feeds the hooks given to the main window, and the exit
 * code collects failures on the way. The single-instance object is filled by the instance check
 * and used again once the window exists. Shutdown joins the threads that use browsers before CEF
 * ends, and the start-up report before the managers go.
 */
#include "kestopcassistant/program_startup_steps.h"

#include <unistd.h>

#include <cstdio>

#include "cloud/passport/login.h"
#include "connection/bus/window_messages.h"
#include "foundation/log.h"
#include "foundation/logging/logger.h"
#include "kestopcassistant/close_on_signal.h"
#include "pages/register_pages.h"
#include "platform/os/encoding.h"
#include "platform/os/folders.h"
#include "platform/ui/UIlib.h"
#include "services/reports/statistics_report.h"
#include "shell/app/apk_association.h"
#include "shell/app/app_context.h"
#include "shell/app/command_line.h"
#include "shell/app/command_line_arguments.h"
#include "shell/app/crash_notice.h"
#include "shell/app/desktop_hooks.h"
#include "shell/app/initialize_cef.h"
#include "shell/app/post_helpers.h"
#include "shell/app/second_instance.h"
#include "shell/app/shared_command_line.h"
#include "shell/app/shell_registry.h"
#include "shell/app/shutdown_watchdog.h"
#include "shell/cloud/show_cloud_dialog.h"
#include "shell/controls/menu_float_wnd.h"
#include "shell/controls/shell_controls.h"
#include "shell/dialogs/apk_link_dialog.h"
#include "shell/dialogs/driver_inst_dlg.h"
#include "shell/mainwnd/companion_update.h"
#include "shell/mainwnd/kesto_phone_helper_wnd.h"
#include "shell/mainwnd/main_window_services.h"
#include "webview/page_threads.h"
#include "webview/store_requests.h"
#include "webview/talvo_threads.h"
#include "webview/web_tab_page.h"
#include "webview/web_views.h"

namespace kesto::program {
namespace {

// Opens the driver dialog for `device` over the main window, unless one is open for the same phone.
void ShowDriverDialog(DuiLib::HWND mainWindow, const kesto::connection::AdbDevicePtr& device) {
    if (!device) return;
    using kesto::shell::DriverInstDlg;
    // Both the product and the vendor id must match for the open dialog to count as the same
    // phone's; a different phone gets a dialog of its own.
    const DriverInstDlg* current = DriverInstDlg::GetCurrent();
    if (current && current->GetProductId() == device->GetPid() && current->GetVendorId() == device->GetVid()) return;
    (new DriverInstDlg(device->GetPid(), device->GetVid()))->Run(mainWindow);
}

// The ".apk" association check of the window's start: the offer dialog runs modally over it.
void OfferApkAssociation(DuiLib::HWND window) {
    const auto paths = kesto::shell::ApkAssociationPaths::OfProgram();
    // The callback borrows `paths` and `window` by reference, so it may only run before this
    // function returns.
    kesto::shell::CheckApkAssociation(paths, [&] {
        kesto::shell::PopupDialogImplBase::ShowPopup(window, new kesto::shell::ApkLinkDialog(paths), true);
    });
}

}  // namespace

ProgramStartupSteps::ProgramStartupSteps(int argc, char** argv, CefRefPtr<CefApp> webApplication)
    : argc_(argc), argv_(argv), webApplication_(std::move(webApplication)) {}

// Both poster pointers lead to the member poster_, which dies with this object; clearing them
// keeps later posts from reaching a destroyed poster.
ProgramStartupSteps::~ProgramStartupSteps() {
    kesto::shell::SetWindowPoster(nullptr);
    kesto::connection::SetMainWindowPoster(nullptr);
}

void ProgramStartupSteps::EnterProgramFolder() {
    // A failure goes to stderr because RunProgram enters the folder before the logger is started;
    // the program carries on in the folder it was started from.
    if (chdir(platform::ProgramDirectory().c_str()) != 0) std::perror("KestoPCAssistant: program folder");
}

// The file name is relative, which is why the program folder is entered first.
bool ProgramStartupSteps::InitLogger() { return kesto::InitLogger("log4cpp.properties"); }

// True means this start has nothing more to do. With no first instance the result is false and the
// start goes on; a first instance that did not take the command line still gives true, but with
// exit code 1.
bool ProgramStartupSteps::HandOverToRunningInstance() {
    const auto result = kesto::shell::HandOverToFirstInstance(kesto::shell::OwnCommandLineArguments());
    if (result == kesto::shell::HandOverResult::NotTaken) exitCode_ = 1;
    return result != kesto::shell::HandOverResult::NoFirstInstance;
}

// The result has the opposite sense of HandOverToRunningInstance: true means this start is the
// first instance and may go on. `instance_` is handed in to be filled and is used later to listen
// for further starts.
bool ProgramStartupSteps::CheckSingleInstance() {
    const auto result = kesto::shell::CheckSingleInstance(instance_, kesto::shell::OwnCommandLineArguments());
    if (result == kesto::shell::HandOverResult::NotTaken) exitCode_ = 1;
    return result == kesto::shell::HandOverResult::NoFirstInstance;
}

void ProgramStartupSteps::CreateAppContext() {
    // The font configuration is read on a thread of its own while the managers start (the adb
    // server's start is waited for there), not in front of the window's first text.
    DuiLib::CPaintManagerUI::PrepareFonts();
    // Managers post to windows, and may open things on the desktop, from their first moment on.
    kesto::connection::SetMainWindowPoster(&poster_);
    kesto::shell::SetWindowPoster(&poster_);
    kesto::shell::InstallDesktopServices(desktop_);
    // Called for its effect, as the result is not used; it stands last so that the posters and the
    // desktop services are already in place.
    kesto::shell::AppContext::GetInstance();
}

void ProgramStartupSteps::StartStartupReport() {
    report_ = std::make_unique<kesto::shell::StartupReportThread>(platform::ProgramDirectory(),
                                                                   kesto::services::StatisticsReport::GetInstance());
}

void ProgramStartupSteps::InstallCrashHandler() { kesto::shell::InstallProgramCrashHandler(); }

void ProgramStartupSteps::SetUiResourcePath() {
    // Without a display the start-up is not stopped here: InitializeCef then does nothing, and
    // CreateMainWindow makes no window and reports the failure.
    hasDisplay_ = DuiLib::UseGtkBackend();
    if (!hasDisplay_) KLOG_ERROR("no display to show the program on");
    DuiLib::CPaintManagerUI::SetInstancePath(platform::WideFromPath(platform::ProgramDirectory()).c_str());
}

void ProgramStartupSteps::InitializeCef() {
    if (hasDisplay_) kesto::shell::InitializeCef(argc_, argv_, webApplication_);
}

// The hooks that capture `this` read mainWindow_ and instance_ when they are called, not when they
// are made. That matters because CreateMainWindow builds the hooks before it has a handle to
// store. The steps must therefore outlive the window that holds them.
kesto::shell::MainWindowHooks ProgramStartupSteps::MakeMainWindowHooks() {
    kesto::shell::MainWindowHooks hooks;
    hooks.armShutdownWatchdog = [] { kesto::shell::ArmShutdownWatchdog(); };
    hooks.processSecondInstance = [this] {
        // The handle is copied so that the inner callback holds no pointer to the steps.
        const DuiLib::HWND window = mainWindow_;
        kesto::shell::OnSecondInstanceMessage([window] { DuiLib::ShowWindow(window, DuiLib::SW_SHOWNORMAL); });
    };
    hooks.stopSecondInstances = [this] {
        // There may be no instance object, and then nothing is listening that would have to stop.
        if (instance_) kesto::shell::StopTakingSecondInstances(*instance_);
    };
    hooks.processCommandLine = [] { kesto::shell::ProcessOwnCommandLine(kesto::shell::OwnCommandLineArguments()); };
    hooks.showDriverDialog = [this](const kesto::connection::AdbDevicePtr& device) { ShowDriverDialog(mainWindow_, device); };
    hooks.checkApkAssociation = [](DuiLib::HWND window) { OfferApkAssociation(window); };
    hooks.isCompanionUpdateRunning = [] { return kesto::shell::CompanionUpdateState::Instance().Running(); };
    hooks.showCloudDialog = [](DuiLib::HWND window, bool backup) { kesto::shell::ShowCloudDialog(window, backup); };
    return hooks;
}

// Controls, pages, the menu factory and the web views are registered first, because building the
// window may already ask for them by name.
bool ProgramStartupSteps::CreateMainWindow() {
    kesto::shell::RegisterShellControls();
    kesto::pages::RegisterPages();
    kesto::shell::ShellRegistry::Instance().SetMainMenuFactory([](DuiLib::HWND owner, DuiLib::RECT rect) -> kesto::shell::FloatWnd* {
        return new kesto::shell::MenuFloatWnd(owner, rect.left, rect.top, rect.right, rect.bottom);
    });
    kesto::webview::RegisterWebViews();
    kesto::webview::RegisterWebTabPages();
    if (hasDisplay_) {
        auto* window = new kesto::shell::KestoPhoneHelperWnd(kesto::shell::MakeProgramMainWindowServices(), MakeMainWindowHooks());
        // Registered before its window exists, as the window's own start may ask for the context.
        kesto::shell::AppContext::GetInstance()->SetMainWindow(window);
        mainWindow_ = window->CreateMainWindow();  // on failure the window object is already gone
    }
    // Reached both without a display and after a failed creation. The context must drop its
    // pointer here, since a window object that failed to create itself no longer exists.
    if (!mainWindow_) {
        kesto::shell::AppContext::GetInstance()->SetMainWindow(nullptr);
        std::fputs("Call to CreateWindow failed!\n", stderr);
        exitCode_ = 1;
        return false;
    }
    // A failure to listen is logged but does not end the start-up, as the main window is already
    // up and usable.
    if (instance_ && !kesto::shell::ListenForSecondInstances(*instance_))
        KLOG_ERROR("later starts cannot hand their command lines over to this program: they end at once, told so");
    return true;
}

void ProgramStartupSteps::RunMessageLoop() {
    // Installed right before the loop, which is what delivers the signals to their handler.
    CloseMainWindowOnSignals();
    DuiLib::CPaintManagerUI::MessageLoop();
}

void ProgramStartupSteps::TermUi() { DuiLib::CPaintManagerUI::Term(); }

void ProgramStartupSteps::LogoutIfLoggedIn() {
    kesto::cloud::CLogin& login = kesto::cloud::CLogin::GetInstance();
    // A session that was never logged in is left alone.
    if (login.IsLoggedIn()) login.Logout();
}

void ProgramStartupSteps::ShutdownCef() {
    kesto::webview::JoinTalvoThreads();  // they use the IM tab's browser
    kesto::webview::CloseStoreRequests();  // a request waiting for the phone ends now
    kesto::webview::JoinPageThreads();  // the pages' threads may still send to their browsers
    // Last, because no browser may be used once CEF is shut down, and the threads joined above may
    // use one until they end.
    CefShutdown();
}

void ProgramStartupSteps::RemoveSharedMemory() { kesto::shell::RemoveCommandLineBlock(); }

void ProgramStartupSteps::ShutdownAppContext() {
    report_.reset();  // joins the start-up report, which queues on the report sender
    // The window deletes itself, so both the context's pointer and the handle kept here are
    // cleared before the managers are shut down.
    kesto::shell::AppContext::GetInstance()->SetMainWindow(nullptr);
    mainWindow_ = 0;
    kesto::shell::AppContextShutdown();
}

}  // namespace kesto::program
