#include "shell/app/app_context.h"

#include "foundation/log.h"
#include "services/apps/apps_manager_controller.h"
#include "shell/app/app_context_steps.h"

namespace kesto::shell {
namespace {

ProgramSteps& ProgramStepsInstance() {
    static ProgramSteps steps;
    return steps;
}

void AddSyncSources(AppContextSteps& steps) {
    for (SyncSourceKind kind :
         {SyncSourceKind::Contacts, SyncSourceKind::Sms, SyncSourceKind::Applications}) {
        if (!steps.AddSyncSource(kind)) KLOG_ERROR("a sync source could not be created, skipped");
    }
}

}  // namespace

AppContext* AppContext::GetInstance() {
    static AppContext context(ProgramStepsInstance());
    return &context;
}

AppContext::AppContext(AppContextSteps& steps) {
    // Before any manager that talks to the assistant server or reports errors exists.
    steps.InstallAssistantServerAddress();
    steps.InstallErrorReporter();
    // The connection manager reads the channel names when it is built.
    steps.AppendChannelNames();
    steps.ObtainConnectionManager();
    steps.ObtainDownloadManager();
    KLOG_DEBUG("clean up begin");
    steps.KillOtherAdbServers();
    steps.KillAaptProcesses();
    KLOG_DEBUG("clean up end");
    steps.EnsureAdbServerStarted();
    steps.ObtainSyncManager();
    AddSyncSources(steps);
    steps.StartSyncThread();
    steps.ObtainContactsManager();
    // The controller asks this context whether the download-manager dialog is shown (never a
    // context that GetInstance would have to build first).
    kesto::services::SetDownloadManagerShownQuery([this] { return IsDownloadManagerShown(); });
    steps.ObtainAppsController();
}

AppContext::~AppContext() { kesto::services::SetDownloadManagerShownQuery({}); }

std::wstring AppContext::GetAppName() const { return kAppName; }

void AppContext::SetMainWindow(IMainWindowQueries* window) { mainWindow_.store(window); }

void AppContext::ForgetMainWindow(IMainWindowQueries* window) { mainWindow_.compare_exchange_strong(window, nullptr); }

IMainWindowQueries* AppContext::GetMainWindow() const { return mainWindow_.load(); }

bool AppContext::IsDownloadManagerShown() const {
    IMainWindowQueries* window = mainWindow_.load();
    return window && window->IsDownloadManagerDialogVisible();
}

void AppContextShutdown() { AppContextShutdown(ProgramStepsInstance()); }

void AppContextShutdown(AppContextSteps& steps) {
    // A sign-in whose dialog has closed still runs on its own; it ends before anything it uses goes.
    steps.JoinSignInWorkers();
    steps.JoinAdbServerRestarts();
    steps.StopUsbDeviceManager();
    steps.ReleaseDeviceChangeNotifier();
    steps.TerminateAdbServer();
    steps.WaitForLooseThreads();
    // The managers that live until process exit are stopped here, while the libraries their
    // threads use are still up: the apps controller first (it listens to the download manager and
    // has processors on the link), then the download manager, then the link itself.
    steps.ReleaseAppsController();
    steps.ReleaseDownloadManager();
    steps.ReleaseConnectionManager();
    steps.StopReportSender();
    steps.ShutdownProtobuf();
    steps.ShutdownBrowser();
    steps.ReleaseUpdateManager();
    steps.ReleaseSyncManager();
    steps.ReleaseContactsManager();
    steps.ReleaseDatabase();
    steps.ShutdownLogger();
}

}  // namespace kesto::shell
