/*
 * Keeps the list of the phone's apps in step with the phone, the store's offers and the running
 * downloads, and tells the pages of changes by posting messages to the main window. RequestAppList
 * sets a deadline and asks the phone; OnAppListReceived clears the deadline, fills apps_, then
 * asks for upgrade information and the first batch of icons, while WatchAppList reports a list
 * that does not come in time. Calls arrive from several threads, so the deadline, icon batches,
 * upgrade queue, upgrade askers and pending uninstalls each have their own mutex. The constructor
 * registers the controller with its sources, and Release undoes that before clearing the list.
 */
#include "services/apps/apps_manager_controller.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <system_error>

#include "connection/adb/adb_device.h"
#include "connection/adb/install_result_table.h"
#include "connection/bus/window_messages.h"
#include "connection/socket/device_connection_manager.h"
#include "connection/socket/phone_info.h"
#include "connection/socket/request_command.h"
#include "connection/usb/adb_connection.h"
#include "foundation/folders/app_folders.h"
#include "foundation/log.h"
#include "foundation/text/text_convert.h"
#include "phonedata/export/backup_thread.h"
#include "phonedata/files/file_list.h"
#include "phonedata/sync/sync_manager.h"
#include "platform/os/encoding.h"
#include "services/apps/package_name.h"
#include "services/download/download_manager.h"
#include "services/virusscan/anti_virus_mrg.h"

namespace kesto::services {

namespace fs = std::filesystem;
using kesto::connection::DeviceConnectionManager;

namespace {

constexpr const char* kFileChannel = "file_channel";
constexpr int32_t kSubInstallFileDelete = 0x202;

// Guards only the function object below. IsDownloadManagerShown copies it under this lock and
// calls the copy after letting go.
std::mutex g_shownQueryLock;
std::function<bool()> g_downloadManagerShown;

bool FileExists(const std::wstring& path) {
    std::error_code error;
    // The overload with an error code makes a missing or unreachable path give false instead of
    // throwing.
    return fs::is_regular_file(kesto::platform::FsPath(path), error);
}

// Deletes an icon file only when it lies in the per-user data folder and is a plain file.
void DeleteIconFile(const std::wstring& path) {
    // Normalising first folds ".." away, so a path that climbs out of the folder shows it: with
    // root C:\data, the file C:\data\..\x.png becomes C:\x.png, whose relative path starts with
    // ".." and is refused. A file on another drive has no relative path at all and is refused as
    // empty.
    const fs::path file = kesto::platform::FsPath(path).lexically_normal();
    const fs::path root = kesto::platform::FsPath(GetDataRootFolder()).lexically_normal();
    const fs::path inside = file.lexically_relative(root);
    if (!file.is_absolute() || inside.empty() || *inside.begin() == "..") {
        KLOG_ERROR("refused to delete an icon outside the data folder");
        return;
    }
    std::error_code error;
    // symlink_status looks at the entry itself and not at its target, so links and folders are
    // left alone. Errors go into the code, and a failed delete is passed over silently.
    if (fs::is_regular_file(fs::symlink_status(file, error))) fs::remove(file, error);
}

}  // namespace

void SetDownloadManagerShownQuery(std::function<bool()> query) {
    std::lock_guard guard(g_shownQueryLock);
    g_downloadManagerShown = std::move(query);
}

AppsManagerController* AppsManagerController::GetInstance() {
    // Built on the first call, with registrations and thread starts as part of it, and destroyed
    // at program exit, where the destructor's Release does nothing if Release ran before.
    static AppsManagerController instance;
    return &instance;
}

AppsManagerController::AppsManagerController(AppsManagerControllerSettings settings)
    : settings_(std::move(settings)) {
    Downloads().AddDownloadTaskStatusHandler("software", this);
    Downloads().AddInstallTaskStatusHandler(this);

    DeviceConnectionManager& link = Connection();
    // The pointers are kept so that Release can hand the same processors back to RemoveProcessor
    // on the same channel.
    appProcessors_ = {
        new PkgAllProcessor(this),     new PkgAddedProcessor(this),
        new PkgRemovedProcessor(this), new PkgIconProcessor(this, [this] { return CurrentSerial(); }),
        new PkgInstallProcessor(this), new PkgUninstallProcessor(this)};
    for (kesto::connection::ICommandProcessor* processor : appProcessors_)
        link.AddProcessor(processor, kAppsChannel);

    fileListProcessor_ = new kesto::phonedata::CFileListProcessor(this, &link);
    fileListProcessor_->SetSubCmd(kSubInstallFileDelete);
    link.AddProcessor(fileListProcessor_, kFileChannel);

    // A factory in the settings may return null; the controller then works without store queries,
    // which RequestUpgradeInfo allows for. The callback is set before Start so that the first
    // answer already finds it.
    requestor_ = settings_.makeRequestor ? settings_.makeRequestor(&apps_)
                                         : std::make_unique<ApplicationInfoRequestor>(&apps_);
    if (requestor_) {
        requestor_->SetCallback(this);
        requestor_->Start();
    }

    Uploader().SetMessageHandler(this);
    appListWatch_ = std::thread([this] { WatchAppList(); });
    // Comes last, so that a list request from the sync side finds the processors registered and
    // the watch thread created.
    kesto::phonedata::SetAppListRequester([this] { RequestAppList(); });
}

AppsManagerController::~AppsManagerController() { Release(); }

void AppsManagerController::Release() {
    // The exchange lets only the first caller through, so an explicit Release followed by the
    // destructor tears down once.
    if (released_.exchange(true)) return;
    // First nothing calls in any more: the link's processors (they point at this controller),
    // the sync source, the push worker and the download manager.
    kesto::phonedata::SetAppListRequester({});
    {
        std::lock_guard guard(appListLock_);
        // Set under the lock, because the watch thread tests the flag under it before waiting;
        // otherwise the flag could change between test and wait and the wake-up would be lost,
        // leaving the join below hanging.
        appListWatchStopping_ = true;
    }
    appListChanged_.notify_all();
    if (appListWatch_.joinable()) appListWatch_.join();
    DeviceConnectionManager& link = Connection();
    for (kesto::connection::ICommandProcessor* processor : appProcessors_)
        link.RemoveProcessor(processor, kAppsChannel);
    appProcessors_.clear();
    link.RemoveProcessor(fileListProcessor_, kFileChannel);
    fileListProcessor_ = nullptr;
    Uploader().SetMessageHandler(nullptr);
    Downloads().RemoveDownloadTaskStatusHandler(this);
    Downloads().RemoveInstallTaskStatusHandler(this);
    if (requestor_) requestor_->Stop();
    // Jobs are interrupted before they are joined, so that one blocked in an interruptible wait
    // ends early. The list is cleared last, after the requestor and the jobs that may still use it
    // have ended.
    installJobs_.interrupt_all();
    installJobs_.join_all();
    uninstallJobs_.interrupt_all();
    uninstallJobs_.join_all();
    apps_.Clear();
}

// ---- what the controller reaches ----

DeviceConnectionManager& AppsManagerController::Connection() const {
    // A connection given in the settings wins over the shared instance. The accessors below follow
    // the same pattern, and the choice is made anew on each call.
    return settings_.connection ? *settings_.connection : DeviceConnectionManager::getInstance();
}

DownloadManager& AppsManagerController::Downloads() const {
    return settings_.downloads ? *settings_.downloads : *DownloadManager::GetInstance();
}

kesto::phonedata::Upload2PhoneThread& AppsManagerController::Uploader() const {
    return settings_.uploader ? *settings_.uploader : *kesto::phonedata::Upload2PhoneThread::GetInstance();
}

std::wstring AppsManagerController::CurrentSerial() const {
    return settings_.currentSerial ? settings_.currentSerial()
                                   : kesto::connection::AdbDeviceList::getInstance().getCurrentSerial();
}

int AppsManagerController::ConnectType() const {
    return settings_.connectType ? settings_.connectType()
                                 : kesto::connection::AdbConnection::getInstance().getConnectType();
}

void AppsManagerController::RequestUpgradeInfo(std::vector<std::string> packages) {
    // The server's answer, or its failure, tells the pages; without a server to ask they are told
    // at once that there is no answer.
    if (requestor_)
        requestor_->Request(std::move(packages));
    else
        Post(ASYNC_UM_APP_UPDATES_CHANGED, 0, 0);
}

bool AppsManagerController::IsDownloadManagerShown() const {
    if (settings_.downloadManagerShown) return settings_.downloadManagerShown();
    std::function<bool()> query;
    {
        std::lock_guard guard(g_shownQueryLock);
        // The copy is called outside the lock, so a query that takes its own locks, or sets a new
        // query, cannot deadlock here. With no query set the answer is false.
        query = g_downloadManagerShown;
    }
    return query && query();
}

// The name becomes part of a file path, so it is checked first, and callers must treat an empty
// result as "no icon". For com.example.app the path is the icon folder of the current phone's
// serial plus "com.example.app.png", so it changes with the connected phone.
std::wstring AppsManagerController::IconPathFor(const std::string& package) const {
    if (!IsValidPackageName(package)) return {};
    return GetDeviceIconsFolder(std::wstring_view(CurrentSerial())) + AnsiToUnicode(package) + L".png";
}

void AppsManagerController::Post(uint32_t message, int32_t wParam, intptr_t lParam) {
    kesto::connection::PostToMainWindow(message, wParam, lParam);
}

// The message is handled after this call has returned, so the name travels as a heap copy whose
// ownership passes to PostToMainWindow. It takes the place of lParam, which leaves wParam for an
// extra code.
void AppsManagerController::PostPackage(uint32_t message, const std::string& package, int32_t wParam) {
    kesto::connection::PostToMainWindow(message, wParam, std::make_unique<std::string>(package));
}

void AppsManagerController::PostText(uint32_t message, const std::wstring& text) {
    kesto::connection::PostToMainWindow(message, 0, std::make_unique<std::wstring>(text));
}

// ---- the list ----

void AppsManagerController::RequestAppList() {
    appListFailed_ = false;
    // A timeout of zero or less in the settings means the link's own idle timeout.
    const std::chrono::milliseconds timeout = settings_.appListTimeout.count() > 0
                                                  ? settings_.appListTimeout
                                                  : Connection().Settings().requestIdleTimeout;
    // The deadline is set before the request goes out: the list may arrive at once.
    {
        std::lock_guard guard(appListLock_);
        appListDeadline_ = std::chrono::steady_clock::now() + timeout;
    }
    // Wakes the watch thread from its open-ended wait, or from a wait for an older deadline that
    // this request has just replaced.
    appListChanged_.notify_all();
    kesto::connection::CCapGetAppsCommand command;
    if (!Connection().ExecuteCommand(&command, kAppsChannel)) {
        {
            std::lock_guard guard(appListLock_);
            // Without the reset the watch thread would report the same request a second time once
            // the deadline passed.
            appListDeadline_.reset();
        }
        OnAppListFailed("the app list was not asked for: the phone link is not connected");
    }
}

void AppsManagerController::WatchAppList() {
    std::unique_lock lock(appListLock_);
    while (!appListWatchStopping_) {
        if (!appListDeadline_) {
            appListChanged_.wait(lock);
            continue;
        }
        appListChanged_.wait_until(lock, *appListDeadline_);
        // A wake can mean stop, a list that arrived, a newer deadline or a spurious wake; only a
        // deadline that is still set and has passed goes on. If a request at second 8 moves the
        // deadline from 10 to 18, the thread goes back to waiting for 18.
        if (appListWatchStopping_ || !appListDeadline_ || std::chrono::steady_clock::now() < *appListDeadline_) continue;
        // Cleared before reporting, so one missed deadline is told once. The lock is released for
        // the report, so a new request or a late list need not wait for it.
        appListDeadline_.reset();
        lock.unlock();
        OnAppListFailed("the phone did not send its app list in time");
        lock.lock();
    }
}

void AppsManagerController::OnAppListFailed(const char* why) {
    KLOG_ERROR("%s", why);
    appListFailed_ = true;
    // The apps page leaves its waiting state with an empty list, the summary page's upgrade strip
    // its loading line.
    Post(ASYNC_UM_APP_UPGRADE_QUERY_FAILED, 0, 0);
    Post(ASYNC_UM_APP_UPDATES_CHANGED, 0, 0);
}

void AppsManagerController::ClearApps() {
    {
        std::lock_guard guard(appListLock_);
        // Dropping the deadline keeps a list that is no longer wanted from being reported as late.
        appListDeadline_.reset();
    }
    appListFailed_ = false;
    // The jobs must have ended before the list is cleared, or one still running could work on rows
    // that are gone. This call blocks until they have.
    installJobs_.interrupt_all();
    installJobs_.join_all();
    uninstallJobs_.interrupt_all();
    uninstallJobs_.join_all();
    apps_.Clear();
    apps_.SetLoaded(false);
    Downloads().SetPhoneApps({});
    std::lock_guard guard(pendingUninstallsLock_);
    pendingUninstalls_.clear();
}

void AppsManagerController::OnAppListReceived(PkgAllResponse& response) {
    {
        std::lock_guard guard(appListLock_);
        // Done before the slower work below, so the watch thread cannot declare the list late
        // while it is being processed.
        appListDeadline_.reset();
    }
    appListFailed_ = false;
    TaskRecords records = std::move(response.records);
    std::deque<std::string> batches;
    std::string batch;
    int count = 0;
    for (auto& record : records) {
        const AppInfo* app = record ? record->GetAppInfo() : nullptr;
        if (!app) continue;
        const std::wstring icon = IconPathFor(app->packageName);
        if (icon.empty()) continue;
        if (FileExists(icon)) {
            record->localImage = icon;
            continue;
        }
        batch += app->packageName;
        // Names are joined with ':' up to kIconBatchSize. If that were 3, missing icons for a, b,
        // c and d would give "a:b:c" and "d:", so a last batch that is not full keeps its trailing
        // colon.
        if (++count < kIconBatchSize) {
            batch += ":";
        } else {
            batches.push_back(std::move(batch));
            // A moved-from string has no guaranteed content, so it is emptied explicitly before
            // the next batch.
            batch.clear();
            count = 0;
        }
    }
    if (!batch.empty()) batches.push_back(std::move(batch));
    {
        std::lock_guard guard(iconBatchesLock_);
        // Replaces whatever was left of an earlier list's batches, so icons are asked for only on
        // behalf of the newest list.
        iconBatches_ = std::move(batches);
    }

    for (auto& record : records) {
        const AppInfo* app = record ? record->GetAppInfo() : nullptr;
        if (app && IsPendingUninstall(app->packageName)) {
            // The phone still lists apps waiting in a batch uninstall. Their fresh records would
            // lose the uninstalling state, so it is put back before the list takes them.
            record->status = STATUS_UNINSTALLING;
            record->statusText = StatusTextFor(STATUS_UNINSTALLING);
        }
    }
    // Collected before AddAll, because the records are moved away there. If a package occurs
    // twice, the later version code stays.
    std::map<std::string, int32_t> versions;
    for (const auto& record : records) {
        const AppInfo* app = record ? record->GetAppInfo() : nullptr;
        if (app && !app->packageName.empty()) versions[app->packageName] = app->versionCode;
    }
    apps_.Clear();
    apps_.AddAll(std::move(records));
    // Downloads restored paused or failed whose app the phone has by now (installed while the
    // program was closed) are no longer pending.
    Downloads().SetPhoneApps(std::move(versions));

    // Must follow AddAll: the names come from the list, and the store's answer is matched against
    // it, so an answer that met an empty list would be thrown away.
    RequestUpgradeInfo(apps_.GetInstalledPackages());
    // Set before the messages are posted, so a page that reacts to them already finds the list
    // marked as loaded.
    apps_.SetLoaded(true);
    Post(ASYNC_UM_APP_LIST_LOADED, 0, 0);
    Post(WM_APP_DOWNLOAD_EVENT, APP_DOWNLOAD_APPS_LOADED, 0);
    RequestNextIconBatch();
}

// Sends at most one batch per call and does nothing when none is left. The batch is taken out
// under the lock and sent after it is released.
void AppsManagerController::RequestNextIconBatch() {
    std::string batch;
    {
        std::lock_guard guard(iconBatchesLock_);
        if (iconBatches_.empty()) return;
        batch = std::move(iconBatches_.front());
        iconBatches_.pop_front();
    }
    KLOG_DEBUG("start to request next batch applications' icons - %s", batch.c_str());
    SendIconRequest(batch);
}

void AppsManagerController::SendIconRequest(const std::string& batch) {
    kesto::connection::ReqPkgIconCommands command(batch);
    Connection().ExecuteCommand(&command, kAppsChannel);
}

void AppsManagerController::OnAppIconSaved(const std::string& package, const std::string& ansiIconPath) {
    // The app may have been removed while its icon was on the way; such an icon is not recorded.
    if (!apps_.Contains(package)) return;
    apps_.SetIconPath(package, ansiIconPath);
    PostPackage(ASYNC_UM_APP_ICON_READY, package);
    // The upgrade views need a refresh only if this app has an update to show.
    if (apps_.IsUpdatable(package)) Post(ASYNC_UM_APP_UPDATES_CHANGED, 0, 1);
}

void AppsManagerController::OnPackageAdded(std::unique_ptr<DownloadTaskInfo> record) {
    KLOG_DEBUG("detected one package been added into phone system");
    const AppInfo* app = record ? record->GetAppInfo() : nullptr;
    if (!app) return;
    const std::string package = app->packageName;
    if (ConnectType() == kesto::connection::kConnectionTypeWifi) {
        boost::lock_guard<boost::mutex> guard(installFinished_.mutex);
        // Wakes whoever waits for the end of a Wi-Fi install. It comes before the name check, so
        // the waiter is released even when the package is then ignored.
        installFinished_.condition.notify_all();
    }
    const std::wstring icon = IconPathFor(package);
    if (icon.empty()) return;  // the decoder refuses such names; never make a path of one
    record->localImage = icon;
    if (!FileExists(icon)) SendIconRequest(package);

    // These values are copied now because the record moves into the list below, after which app
    // must not be used here.
    const ScanAppInfo scanned{package, UnicodeToUtf8(record->title), record->checksum};
    const int32_t versionCode = app->versionCode;
    const std::string contentId = record->contentId;
    // An updated app is announced as added too, so its old row goes first and the package does not
    // appear twice.
    apps_.RemoveByPackage(package);
    apps_.Add(std::move(record));
    Downloads().ReportPhoneApp(package, true, versionCode, contentId);

    // Asked only after the row is in the list, since an offer for a package that is not listed is
    // dropped.
    RequestUpgradeInfo({package});
    PostPackage(ASYNC_UM_APP_PACKAGE_ADDED, package);
    if (settings_.addToScanList) {
        settings_.addToScanList(scanned);
    } else {
        AntiVirusMrg::GetInstance().AddToScanList(scanned);
    }
    if (IsDownloadManagerShown()) {
        PostPackage(WM_APP_DOWNLOAD_EVENT, package, APP_DOWNLOAD_PACKAGE_ADDED);
        PostPackage(WM_APP_DOWNLOAD_EVENT, package, APP_DOWNLOAD_PACKAGE_ADDED_ITEM);
    }
}

void AppsManagerController::OnPackageRemoved(const std::string& package) {
    KLOG_DEBUG("detected one package been removed from phone system");
    // A copy taken before the row goes; it supplies the icon path and the content ID used below.
    // If our own uninstall already took the row, both stay empty and the icon file is not touched.
    const std::optional<DownloadTaskInfo> record = apps_.Find(package);
    if (record && !record->localImage.empty()) DeleteIconFile(record->localImage);
    // The push is the phone's word that the package is gone, told to every view even when our own
    // uninstall already took the row: until the push the phone may still have answered a status
    // request with the package installed.
    Downloads().ReportPhoneApp(package, false, 0, record ? record->contentId : std::string());
    // Without a row the views and the scan list have nothing to drop, so the rest is skipped.
    if (!apps_.RemoveByPackage(package)) return;
    PostPackage(ASYNC_UM_APP_ITEM_REMOVED, package);
    Post(ASYNC_UM_APP_UPDATES_CHANGED, 0, 1);
    Downloads().UpdateDownloadedInstallStates(false, {package}, "software");
    Downloads().UpdateDownloadedInstallStates(false, {package}, "game");
    if (settings_.removeFromScanList) {
        settings_.removeFromScanList(package);
    } else {
        AntiVirusMrg::GetInstance().RemoveFromScanList(package);
    }
}

void AppsManagerController::OnInstallReply(const std::string&) { Post(ASYNC_UM_APP_SHOW_NOTICE, 0, 0); }

void AppsManagerController::OnUninstallReply() {
    // In a batch the notice comes with the first reply and again once nothing is pending. With the
    // flag still unset, replies that find 2, 1 and 0 names pending post, stay silent and post.
    if (IsPendingUninstallEmpty()) {
        Post(ASYNC_UM_APP_SHOW_NOTICE, 0, 0);
    } else if (!uninstallNoticeShown_.exchange(true)) {
        Post(ASYNC_UM_APP_SHOW_NOTICE, 0, 0);
    }
}

// Asks the phone for nothing; the pages are only told to show the current list again.
void AppsManagerController::RefreshAppList() { Post(ASYNC_UM_APP_LIST_LOADED, 0, 0); }

// ---- upgrade information and upgrades ----

void AppsManagerController::OnUpgradeInfoReceived(std::vector<std::string> packages) {
    KLOG_DEBUG("AppsManagerController:: Get Upgrade info: OK...");
    // The names are queued before the message goes out, and one message covers them all, so its
    // receiver has to call PopUpgradedPackage until nothing is left.
    for (std::string& package : packages) {
        std::lock_guard guard(upgradeQueueLock_);
        upgradeQueue_.push_back(std::move(package));
    }
    Post(ASYNC_UM_APP_UPGRADE_INFO, 0, 0);
    Post(ASYNC_UM_APP_UPDATES_CHANGED, 0, 1);
}

void AppsManagerController::OnUpgradeInfoFailed(int error) {
    KLOG_DEBUG("AppsManagerController:: Get Upgrade info: Error(%d)...", error);
    Post(ASYNC_UM_APP_UPDATES_CHANGED, 0, 0);
}

// An empty string means the queue is empty. That is the firmer test when several threads take from
// it, because the result of IsUpgradeQueueEmpty can be outdated as soon as it returns.
std::string AppsManagerController::PopUpgradedPackage() {
    std::lock_guard guard(upgradeQueueLock_);
    if (upgradeQueue_.empty()) return {};
    std::string package = std::move(upgradeQueue_.front());
    upgradeQueue_.erase(upgradeQueue_.begin());
    return package;
}

bool AppsManagerController::IsUpgradeQueueEmpty() {
    std::lock_guard guard(upgradeQueueLock_);
    return upgradeQueue_.empty();
}

void AppsManagerController::UpgradeApp(const std::string& package, UpgradeAsker asker) {
    std::optional<DownloadTaskInfo> record = apps_.Find(package);
    if (!record || !record->GetAppInfo()) return;
    if (record->status == STATUS_DOWNLOADING || record->status == STATUS_INSTALLING) {
        KLOG_DEBUG("Same package is downloading and installing...");
        return;
    }
    {
        std::lock_guard guard(upgradeAskersLock_);
        // Noted before the download starts, because it may fail at once and EndUpgrade stays
        // silent when it finds no asker. A repeated request replaces the asker, so the page that
        // asked last gets the message.
        upgradeAskers_[record->GetAppInfo()->packageName] = asker;
    }
    // The download is of the store's offer: its size (0: measured), not the installed app's; the
    // record carries the offer's checksum and content ID, and the download's events reach it
    // through OnTaskStateChanged (its task ID too).
    DownloadTaskInfo task = *record;
    task.size = record->offerSize;
    Downloads().StartDownload(task);
}

void AppsManagerController::EndUpgrade(const DownloadTaskInfo& task, UpgradeEnd end) {
    const AppInfo* app = task.GetAppInfo();
    if (!app) return;
    UpgradeAsker asker = UpgradeAsker::kAppsPage;
    {
        std::lock_guard guard(upgradeAskersLock_);
        const auto found = upgradeAskers_.find(app->packageName);
        // No asker means that the task was not started through UpgradeApp or that its end was
        // handled already. Since the entry is erased on the way, one request leads to at most one
        // failure message.
        if (found == upgradeAskers_.end()) return;
        asker = found->second;
        upgradeAskers_.erase(found);
    }
    // A normal end needs no text, but it must come after the erase, or a later failure of the same
    // package would be told to the old asker.
    if (end == kUpgradeEnded) return;
    std::wstring text = L"“" + task.title + L"”升级失败：";
    if (end == kUpgradeDownloadFailed) {
        text += L"下载失败，请检查网络和下载目录后重试。";
    } else {
        using kesto::connection::kInstallResultCount;
        using kesto::connection::kInstallResultMessages;
        std::wstring_view reason = kesto::connection::InstallResultMessage(task.failureReason);
        // A reason code without a text falls back to the table's last message, so the brackets in
        // the sentence are not left empty.
        if (reason.empty()) reason = kInstallResultMessages[kInstallResultCount - 1];  // "未知错误"
        text += L"安装失败（" + std::wstring(reason) + L"），请重试。";
    }
    PostText(asker == UpgradeAsker::kSummaryPage ? ASYNC_UM_APP_UPGRADE_FAILED : ASYNC_UM_APP_ERROR, text);
}

void AppsManagerController::CancelUpgrade(const std::string& package) {
    std::optional<DownloadTaskInfo> record = apps_.Find(package);
    if (!record) {
        KLOG_ERROR("can't found the application %s", package.c_str());
        return;
    }
    if (!record->GetAppInfo()) {
        KLOG_ERROR("invalid application object when cancel upgrade the application %s", package.c_str());
        return;
    }
    // After a failed install there is no transfer to stop, so cancelling takes the row out of the
    // list. In other states the download is stopped and the row stays.
    if (record->status == STATUS_INSTALL_FAILED) {
        if (apps_.RemoveByPackage(package)) {
            PostPackage(ASYNC_UM_APP_ITEM_REMOVED, package);
            Post(ASYNC_UM_APP_UPDATES_CHANGED, 0, 1);
        }
        return;
    }
    KLOG_DEBUG("start to stop the download task......");
    Downloads().StopDownload(*record);
}

void AppsManagerController::OnTaskStateChanged(const DownloadTaskInfo& task) {
    const AppInfo* app = task.GetAppInfo();
    // Download events also come for apps the list does not hold, so the page is told only when
    // UpdateFromTask returns true.
    if (app && apps_.UpdateFromTask(task)) PostPackage(ASYNC_UM_APP_STATUS_CHANGED, app->packageName);
}

void AppsManagerController::OnUpdateAppIcon(const DownloadTaskInfo&) {
    KLOG_DEBUG("AppsManagerController::OnUpdateAppIcon...");
}

// ---- the Wi-Fi install's hand-overs ----

void AppsManagerController::OnFileListResponse(const kesto::phonedata::CFileListResponse&) {
    boost::lock_guard<boost::mutex> guard(tempFileDeleted_.mutex);
    tempFileDeleted_.condition.notify_all();
}

// ---- the pending batch-uninstall list ----

bool AppsManagerController::IsPendingUninstall(const std::string& package) {
    std::lock_guard guard(pendingUninstallsLock_);
    return std::find(pendingUninstalls_.begin(), pendingUninstalls_.end(), package) !=
           pendingUninstalls_.end();
}

// Leaves the name in the list, so IsPendingUninstall keeps answering true for it, and a list
// arriving meanwhile still shows it as uninstalling, until PopPendingUninstall takes it out. An
// empty string means nothing is pending.
std::string AppsManagerController::FrontPendingUninstall() {
    std::lock_guard guard(pendingUninstallsLock_);
    return pendingUninstalls_.empty() ? std::string() : pendingUninstalls_.front();
}

std::string AppsManagerController::PopPendingUninstall() {
    std::lock_guard guard(pendingUninstallsLock_);
    if (pendingUninstalls_.empty()) return {};
    std::string package = std::move(pendingUninstalls_.front());
    pendingUninstalls_.erase(pendingUninstalls_.begin());
    return package;
}

bool AppsManagerController::IsPendingUninstallEmpty() {
    std::lock_guard guard(pendingUninstallsLock_);
    return pendingUninstalls_.empty();
}

}  // namespace kesto::services
