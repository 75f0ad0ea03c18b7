#pragma once
// The keeper of the connected phone's applications: the app list with icons and upgrade marks,
// loaded over the phone link and kept current by the phone's package-added and package-removed
// pushes; the mirror of app downloads and installs; upgrade downloads; and the install and
// uninstall jobs (defined in apps_manager_jobs.cpp).
//
// The controller never touches a window: what the pages must show is posted to the main window
// (ids in connection/bus/window_message_ids.h). Wherever lParam carries a package it is an owned
// std::string payload; ASYNC_UM_APP_ERROR and ASYNC_UM_APP_UPGRADE_FAILED carry an owned
// std::wstring.
//
// Threads: called from the UI thread, the link's channel threads (processors), the download
// manager's threads (listeners, the install thread), the upgrade requestor's HTTP threads and its
// own job threads. The app list has its own lock; the icon batch queue, the upgrade queue, the
// upgrades under way and the pending batch-uninstall list each have theirs, held only for one
// operation on them and never while a command is sent or a message posted.

#include <atomic>
#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>
#include <boost/thread/thread.hpp>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "connection/bus/window_message_ids.h"
#include "foundation/records/download_task_info.h"
#include "phonedata/files/file_updaters.h"
#include "services/apps/application_info_requestor.h"
#include "services/apps/package_processors.h"
#include "services/apps/phone_app_list.h"
#include "services/download/install_task_queue.h"
#include "services/virusscan/scan_protocol.h"

namespace kesto::connection {
class DeviceConnectionManager;
}
namespace kesto::phonedata {
class CFileListProcessor;
class Upload2PhoneThread;
}  // namespace kesto::phonedata

namespace kesto::services {

class DownloadManager;

// At most this many package names per icon request.
inline constexpr int kIconBatchSize = 10;

// What the controller reaches outside itself. Every unset entry means the process-wide default,
// so GetInstance() needs none; tests set their own.
struct AppsManagerControllerSettings {
    kesto::connection::DeviceConnectionManager* connection = nullptr;
    DownloadManager* downloads = nullptr;
    kesto::phonedata::Upload2PhoneThread* uploader = nullptr;
    std::function<std::wstring()> currentSerial;  // default: the adb device list's current serial
    std::function<int()> connectType;             // 0 Wi-Fi, 1 USB, 2 none (default: adb connection)
    std::function<bool()> downloadManagerShown;   // default: the installed DownloadManagerShownQuery
    // The virus-scan list (default: the process-wide virus scan manager's).
    std::function<void(const ScanAppInfo&)> addToScanList;
    std::function<void(const std::string&)> removeFromScanList;
    // The requestor of upgrade information (default: one over the app list, started at once).
    std::function<std::unique_ptr<ApplicationInfoRequestor>(PhoneAppList*)> makeRequestor;
    // How long the phone may take to send its app list (0: the link's request idle time).
    std::chrono::milliseconds appListTimeout{0};
};

// Whether the download manager dialog is visible; installed by the application shell.
void SetDownloadManagerShownQuery(std::function<bool()> query);

class AppsManagerController : public IAppUpdater,
                              public IAppUpdaterItem,
                              public IFetchWebAppsCallback,
                              public IDownloadTaskStatusHandler,
                              public IInstallTaskStatusHandler,
                              public kesto::phonedata::IFileListUpdater {
public:
    // The process-wide controller, built on first use (registers with the download manager, the
    // phone link and the file-push worker, installs the sync manager's app-list request).
    static AppsManagerController* GetInstance();

    explicit AppsManagerController(AppsManagerControllerSettings settings = {});
    // Release() when the owner has not called it.
    ~AppsManagerController() override;
    AppsManagerController(const AppsManagerController&) = delete;
    AppsManagerController& operator=(const AppsManagerController&) = delete;

    // Stops for good: leaves the download manager's listeners, stops the upgrade requestor, ends
    // the jobs, clears the list and removes its processors from the link. Later calls do nothing
    // (the process-wide controller is released at program shutdown and destroyed at exit).
    void Release();

    PhoneAppList* GetAppItems() { return &apps_; }
    bool IsAppsLoaded() const { return apps_.IsLoaded(); }
    // The last request of the app list failed: the link was down or the phone did not answer in
    // time (the list stays unloaded; the pages show it empty instead of waiting).
    bool AppListFailed() const { return appListFailed_.load(); }
    // Asks the phone for its app list (the reply arrives as OnAppListReceived). When it cannot be
    // sent, or no list arrives within the timeout, ASYNC_UM_APP_UPGRADE_QUERY_FAILED and
    // ASYNC_UM_APP_UPDATES_CHANGED (lParam 0) are posted so that nothing waits for it any more.
    void RequestAppList();
    // The phone went away: ends the jobs, clears the list, the loaded flag and the pending
    // batch-uninstall list.
    void ClearApps();
    // The page an upgrade was asked from: a failed download or install of the upgrade is told
    // there (the apps page: ASYNC_UM_APP_ERROR; the summary page: ASYNC_UM_APP_UPGRADE_FAILED).
    enum class UpgradeAsker { kAppsPage, kSummaryPage };
    void UpgradeApp(const std::string& package, UpgradeAsker asker = UpgradeAsker::kAppsPage);
    void CancelUpgrade(const std::string& package);
    // First package of the upgrade queue ("" when empty), removed.
    std::string PopUpgradedPackage();
    bool IsUpgradeQueueEmpty();
    // Posts ASYNC_UM_APP_LIST_LOADED.
    void RefreshAppList();

    // IAppUpdater
    void OnAppListReceived(PkgAllResponse& response) override;
    void OnPackageAdded(std::unique_ptr<DownloadTaskInfo> record) override;
    void OnPackageRemoved(const std::string& package) override;
    void OnInstallReply(const std::string& content) override;
    void OnUninstallReply() override;
    // IAppUpdaterItem
    void OnAppIconSaved(const std::string& package, const std::string& ansiIconPath) override;
    void RequestNextIconBatch() override;
    // IFetchWebAppsCallback
    void OnUpgradeInfoReceived(std::vector<std::string> packages) override;
    void OnUpgradeInfoFailed(int error) override;
    // IDownloadTaskStatusHandler (category "software")
    void OnTaskCreated(const DownloadTaskInfo& task) override { OnTaskStateChanged(task); }
    void OnTaskWaiting(const DownloadTaskInfo& task) override { OnTaskStateChanged(task); }
    void OnTaskStarted(const DownloadTaskInfo& task) override { OnTaskStateChanged(task); }
    void OnTaskProgress(const DownloadTaskInfo& task) override { OnTaskStateChanged(task); }
    void OnTaskSize(const DownloadTaskInfo&) override {}
    void OnTaskSucceeded(const DownloadTaskInfo& task) override { OnTaskStateChanged(task); }
    void OnTaskFailed(const DownloadTaskInfo& task) override {
        OnTaskStateChanged(task);
        EndUpgrade(task, kUpgradeDownloadFailed);
    }
    void OnTaskStatusChanged(const DownloadTaskInfo& task) override { OnTaskStateChanged(task); }
    void OnTaskCanceled(const DownloadTaskInfo& task) override {
        OnTaskStateChanged(task);
        EndUpgrade(task, kUpgradeEnded);
    }
    void OnUpdateAppIcon(const DownloadTaskInfo& task) override;
    // IInstallTaskStatusHandler
    void OnInstallWaiting(const DownloadTaskInfo& task) override { OnTaskStateChanged(task); }
    void OnInstallStarted(const DownloadTaskInfo& task) override { OnTaskStateChanged(task); }
    void OnInstallSucceeded(const DownloadTaskInfo& task) override {
        OnTaskStateChanged(task);
        EndUpgrade(task, kUpgradeEnded);
    }
    void OnInstallAborted(const DownloadTaskInfo& task) override {
        OnTaskStateChanged(task);
        EndUpgrade(task, kUpgradeEnded);
    }
    void OnInstallFailed(const DownloadTaskInfo& task) override {
        OnTaskStateChanged(task);
        EndUpgrade(task, kUpgradeInstallFailed);
    }
    // IFileListUpdater: the end of the APK push (sends the install command) and the phone's
    // answer to the temporary file's deletion (wakes InstallAppToPhone); both serve the Wi-Fi
    // install and live in apps_manager_controller.cpp so the class links on its own.
    void PostWindowMessage(uint32_t message, int32_t wParam, intptr_t lParam) override;
    void PostWindowMessage(uint32_t message, int32_t wParam, kesto::connection::WindowPayload payload) override;
    void OnFileListResponse(const kesto::phonedata::CFileListResponse& response) override;
    std::string GetUpdaterName() override { return "AppsManagerController"; }
    void NotifyEvent(const std::string&) override {}
    void UpdateProgress(kesto::phonedata::FileTransferProgress) override {}

    // Install and uninstall jobs (apps_manager_jobs.cpp).
    void InstallLocalApk(const std::wstring& apkPath);
    void UninstallApp(const std::string& package);
    void BatchUninstallApplications(const std::vector<std::string>& packages);
    // The Wi-Fi install, on the download manager's install thread: true installed; false with
    // *result -1 stopped (no SD card known, cancelled on the phone, phone gone).
    bool InstallAppToPhone(const std::wstring& apkPath, int* result);
    bool UninstallAppToPhone(const std::wstring& package);
    // Pushed device messages 4, 3 and 5.
    void OnPhoneInstallCancel();
    void OnPhoneUninstallCancel();
    void OnPhoneUninstallOk();

    // The pending batch-uninstall list, each under its lock (apps_manager_controller.cpp).
    bool IsPendingUninstall(const std::string& package);
    std::string FrontPendingUninstall();
    std::string PopPendingUninstall();
    bool IsPendingUninstallEmpty();

private:
    // A place where a job waits for the phone's answer.
    struct WaitPoint {
        boost::mutex mutex;
        boost::condition_variable condition;
    };

    void OnTaskStateChanged(const DownloadTaskInfo& task);
    void SendIconRequest(const std::string& batch);
    // The app-list watch: fails the request whose deadline passes without a list.
    void WatchAppList();
    void OnAppListFailed(const char* why);

    // The job bodies (apps_manager_jobs.cpp).
    void InstallApplicationCallbackLocked(std::wstring apkPath);
    void UninstallApplicationCallbackLocked(std::string package);
    void BatchUninstallApplicationsCallbackLocked();
    // Pieces of the jobs (apps_manager_jobs.cpp).
    bool PhoneGone() const;
    bool UninstallOnPhone(const std::string& package, const std::wstring& serial, int type);
    // `contentId`: the store's id of the app, taken before its record left the list.
    void ReportUninstalled(const std::string& package, const std::string& contentId);
    void ReportUninstallFailed(const std::string& package);

    // What the jobs and the list handling reach through the settings.
    kesto::connection::DeviceConnectionManager& Connection() const;
    DownloadManager& Downloads() const;
    kesto::phonedata::Upload2PhoneThread& Uploader() const;
    std::wstring CurrentSerial() const;
    int ConnectType() const;
    // Asks the server which of these packages it offers newer.
    void RequestUpgradeInfo(std::vector<std::string> packages);
    bool IsDownloadManagerShown() const;
    // The icon file of a package on the current phone ("" for an invalid package name).
    std::wstring IconPathFor(const std::string& package) const;
    // Posting to the main window; package and text payloads are owned by the queue.
    static void Post(uint32_t message, int32_t wParam, intptr_t lParam);
    static void PostPackage(uint32_t message, const std::string& package, int32_t wParam = 0);
    static void PostText(uint32_t message, const std::wstring& text);

    AppsManagerControllerSettings settings_;
    PhoneAppList apps_;

    boost::mutex installJobLock_;
    boost::thread_group installJobs_;
    boost::mutex uninstallJobLock_;
    boost::thread_group uninstallJobs_;

    std::unique_ptr<ApplicationInfoRequestor> requestor_;

    std::mutex iconBatchesLock_;
    std::deque<std::string> iconBatches_;

    std::mutex pendingUninstallsLock_;
    std::vector<std::string> pendingUninstalls_;

    std::mutex upgradeQueueLock_;
    std::vector<std::string> upgradeQueue_;

    // The upgrades under way by package, with the page each was asked from; an upgrade leaves
    // when its download fails or is cancelled, or its install ends. A failure is told to its page.
    enum UpgradeEnd { kUpgradeEnded, kUpgradeDownloadFailed, kUpgradeInstallFailed };
    void EndUpgrade(const DownloadTaskInfo& task, UpgradeEnd end);
    std::mutex upgradeAskersLock_;
    std::map<std::string, UpgradeAsker> upgradeAskers_;

    WaitPoint installFinished_;
    WaitPoint tempFileDeleted_;
    WaitPoint uninstallFinished_;

    // Registered on the link, which owns them; removed again by the destructor.
    std::vector<kesto::connection::ICommandProcessor*> appProcessors_;
    kesto::phonedata::CFileListProcessor* fileListProcessor_ = nullptr;

    std::atomic<bool> uninstallNoticeShown_{false};
    std::atomic<bool> uninstallCancelled_{false};
    std::atomic<bool> installCancelled_{false};
    // The Wi-Fi install's view of the phone's answers: the old temporary APK could not be deleted;
    // the outcome of the APK's push (0 pushed, -1 none yet).
    std::atomic<bool> tempDeleteFailed_{false};
    std::atomic<int32_t> pushResult_{-1};
    std::atomic<bool> released_{false};

    // The pending app-list request's deadline (none while no request waits), under its lock.
    std::mutex appListLock_;
    std::condition_variable appListChanged_;
    std::optional<std::chrono::steady_clock::time_point> appListDeadline_;
    bool appListWatchStopping_ = false;
    std::thread appListWatch_;
    std::atomic<bool> appListFailed_{false};
};

}  // namespace kesto::services
