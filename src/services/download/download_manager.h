#pragma once
// The download engine for apps, games and music: five worker threads run download jobs in the
// order they were posted; tasks can be paused, resumed and stopped; unfinished downloads are kept
// with task files beside their partial files and come back, paused, after a restart; finished
// downloads move to the downloaded items by category and app packages are handed to the install
// step. Every change of a task reaches the registered IDownloadTaskStatusHandler listeners.
//
// Records: the manager owns its task records. Listeners get a reference valid during the call
// only (copy what you keep); lookups for callers return copies.
//
// Paths: a task's LocalPath is always chosen by the manager inside its category's storage folder;
// a path given by a caller, a page or a task file is never used to write or delete.
//
// Threads: StartDownload, PauseDownload, StopDownload and the status queries run on the caller's
// thread (StopDownload hands the work to a short thread of its own); download jobs on the workers;
// loads on load threads. Listener calls happen on those threads. Lock order: start mutex and pool
// mutex are never taken together; list mutexes are taken inside either.

#include <atomic>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/thread/thread.hpp>
#include <boost/asio/io_context.hpp>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "connection/socket/command_processor.h"
#include "foundation/http/transfer_interfaces.h"
#include "foundation/records/download_task_info.h"
#include "services/download/downloaded_tasks_list.h"
#include "services/download/downloading_tasks_list.h"
#include "services/download/install_task_queue.h"
#include "services/download/listener_set.h"

namespace kesto::connection {
class DeviceConnectionManager;
}

namespace kesto::services {

class DownloadManager;

inline constexpr const char* kLoadNotFinishedTasks = "load_not_finished_download_task";
inline constexpr const char* kDownloadingCategory = "downloading";  // listeners of every task

// Ends app-status requests early: Stop() cancels the requests under way at once, and a request
// begun after it is not sent (its apps read as not installed). One stop serves many requests.
class StatusRequestStop {
public:
    void Stop();
    bool Stopped() const;
    // A request registers its handler for Stop() while it runs; false (nothing registered) once
    // stopped: the request is then not sent.
    bool Begin(kesto::connection::IProcessorStateHandler& handler);
    void End(kesto::connection::IProcessorStateHandler& handler);

private:
    mutable std::mutex mutex_;
    bool stopped_ = false;
    std::vector<kesto::connection::IProcessorStateHandler*> running_;
};

// Told when the start-up load of unfinished downloads has ended (on the load thread).
class ILoadDownloadingListHandler {
public:
    virtual ~ILoadDownloadingListHandler() = default;
    virtual void OnDownloadingListLoaded() = 0;
};

// Told when a category's downloaded items have been loaded (on the load thread).
class ILoadDownLoadedListHandler {
public:
    virtual ~ILoadDownLoadedListHandler() = default;
    virtual void OnDownloadedListLoaded(const std::string& category) = 0;
};

struct DownloadManagerSettings {
    std::wstring downloadRoot;          // empty: "download" in the program folder
    std::wstring iconFolder;            // empty: the per-user public app-icon folder
    std::string assistantServer;        // empty: the configured assistant server address
    std::string marketDomain = "market.kesto.cn";  // "from" of one-key installs
    std::string cookieSuffix = "kEsT0dl8";         // suffix of the download cookie's digest
    int workers = 5;
    // Whether a completed app may be queued for installation now (default: the connection type
    // is Wi-Fi, or the first phone of the adb device list is ready).
    std::function<bool()> readyForInstall;
    // Receives completed app packages for installation (copies). Unset: nothing is installed.
    std::function<void(const DownloadTaskInfo&)> startInstall;
    // The install queue's status for a downloaded item (3 installing, 12 waiting, else 0).
    std::function<int(const DownloadTaskInfo&)> queuedInstallStatus;
    // The phone's installed non-system packages (for the downloaded items' install marks).
    std::function<std::vector<std::string>()> installedPackages;
    // The phone link for status queries (null: the process-wide one).
    kesto::connection::DeviceConnectionManager* connection = nullptr;
    // The install queue's view of the phone: the current serial (empty: none) and the connection
    // type (0 Wi-Fi, 1 USB, 2 none). Unset: the adb device list and the USB device manager.
    std::function<std::wstring()> currentSerial;
    std::function<int()> connectType;
    // Reads an APK's package name and version code (default: the badging reader). Completed app
    // downloads that name a package are installed only when their file is that package.
    std::function<bool(const std::wstring& apk, std::string& package, int& versionCode)> readBadging;
    // The Wi-Fi install of one APK through the companion app: true when installed; false with
    // result -1 when stopped on the phone. Unset: the apps controller's InstallAppToPhone.
    std::function<bool(const std::wstring& apkPath, int* result)> linkInstall;
};

// Turns one task's transfer reports into status changes and listener calls; also the transfer's
// controller (pause, resume and cancel come from the task's control value).
class DownloadStatusHandlerAdapter : public IDownloadStatusHandler {
public:
    DownloadStatusHandlerAdapter(TaskPtr task, DownloadManager& manager);

    bool IsPauseRequested() override;
    bool IsResumeRequested() override;
    bool IsCancelRequested() override;
    void OnDownloadStarted() override;
    void OnDownloadProgress(std::int64_t total, std::int64_t downloaded, std::int32_t speed) override;
    void OnDownloadSize(std::int64_t size) override;
    void OnDownloadFailed() override;
    void OnDownloadSuccess() override;
    void OnDownloadFinished() override;
    void OnDownloadPause() override;
    void OnDownloadCancel() override;
    void OnDownloadCreated();
    void OnDownloadWaiting();

private:
    using Call = void (IDownloadTaskStatusHandler::*)(const DownloadTaskInfo&);
    void Set(int32_t status);
    // Whether the handler takes this task's reports ("downloading" takes every task's, unless
    // only the task's own category is asked for).
    bool Receives(const IDownloadTaskStatusHandler& handler, bool ownCategoryOnly) const;
    // Each call in turn to every receiving handler; `change` is made for the first call's
    // receivers (or, with `everyHandler`, for every registered handler) just before it. The
    // change is made under the downloading list's lock, and each handler is given a copy of the
    // task taken under it.
    void Deliver(const std::function<void()>& change, std::initializer_list<Call> calls, bool ownCategoryOnly = false,
                 bool everyHandler = false);
    // Makes `change` (when given) and copies the task, under the downloading list's lock.
    DownloadTaskInfo Apply(const std::function<void()>* change);
    TaskPtr task_;
    DownloadManager& manager_;
};

class DownloadManager {
public:
    static DownloadManager* GetInstance();

    explicit DownloadManager(DownloadManagerSettings settings = {});
    // Release() when the owner has not called it.
    ~DownloadManager();
    // Pauses running transfers (their task files kept), writes task files for waiting tasks,
    // stops the workers and load threads and waits for them. Later calls do nothing; jobs posted
    // afterwards never run (the process-wide manager is released at program shutdown and
    // destroyed at exit).
    void Release();
    DownloadManager(const DownloadManager&) = delete;
    DownloadManager& operator=(const DownloadManager&) = delete;

    // Starts a new task or resumes a known one (same ID). A new task (no ID) of an app whose
    // listed download is waiting, downloading or installing does nothing; one of an app whose
    // listed download failed or is paused takes that one up with its own address, size, checksum
    // and cookies (same app and version, see DownloadingTasksList::FindRetryable), keeping the
    // part held only when the offer names the same file. A part is resumed only when the server
    // can show it is of the file it has now (If-Range with the task's validator) or the task has a
    // checksum; otherwise the file comes again from byte 0. The caller's record gets its ID,
    // status (15 waiting) and speed 0; the manager works on its own copy.
    void StartDownload(DownloadTaskInfo& task);
    void PauseDownload(const DownloadTaskInfo& task);
    // Cancels the task with the same ID and removes it with its partial file and task file.
    void StopDownload(const DownloadTaskInfo& task);

    // Ask the phone whether apps are installed; unfinished downloads are overlaid on the batch.
    // FetchAppStatus returns whether the app is installed. Each blocks for the phone's answer
    // (the link's silence bound), or until `stop` is stopped.
    bool FetchAppStatus(DownloadTaskInfo* task, StatusRequestStop* stop = nullptr);
    void BatchFetchAppStatus(std::list<DownloadTaskInfo*>& tasks, StatusRequestStop* stop = nullptr);

    void UpdateDownloadedInstallStates(bool installed, const std::vector<std::string>& packages,
                                       const std::string& category);
    // Tells every install handler that the phone gained (with that version code) or lost the
    // package, so each view of the app's state follows (OnPhoneAppChanged). `contentId` is the
    // store's id of the app when known. The version the phone reported is kept: an install's end
    // tells it (not the install's record, which an upgrade copies from the app it replaces), and
    // is told under the same lock, so a view's last word on the app is the phone's.
    void ReportPhoneApp(const std::string& package, bool installed, int32_t versionCode,
                        const std::string& contentId = {});
    // The phone has the package at that version code: its app downloads that are not under way
    // (paused or failed) of that version or an older one are no longer pending and go with their
    // files, as a row's delete takes them. ReportPhoneApp does so for an installed package.
    void ForgetInstalledDownloads(const std::string& package, int32_t versionCode);
    // Tells the install handlers that the copy's install ended well, with the version the phone
    // reported for the package when it did so (ReportPhoneApp).
    void ReportInstallSucceeded(DownloadTaskInfo* copy);
    // The phone's app list as the apps controller loaded it (package and version code), or none
    // once the phone went: each listed package's downloads go as ForgetInstalledDownloads takes
    // them, now and when a later load of the unfinished downloads restores them. ReportPhoneApp
    // keeps the list up to date while the phone stays.
    void SetPhoneApps(std::map<std::string, int32_t> versions);
    // kLoadNotFinishedTasks or a category ("software", "game", "music").
    void LoadTasksAsync(const std::string& kind, bool reload);
    void CancelLoadTask(const std::string& kind);

    // Queues a package for installation (the queue keeps its own copy; the caller's record gets
    // status 12 or 3). A package already queued or installing is not queued again. Listeners
    // must not call it from inside an install report.
    void StartInstall(DownloadTaskInfo* task);
    void AddInstallTaskStatusHandler(IInstallTaskStatusHandler* handler) { installHandlers_.Add(handler); }
    void RemoveInstallTaskStatusHandler(IInstallTaskStatusHandler* handler) { installHandlers_.Remove(handler); }
    InstallTaskQueue& GetInstallTaskQueue() { return installQueue_; }

    // Removal returns once no call to the handler is running on another thread: the owner may
    // destroy it then (see listener_set.h). The same holds for the install and list-loaded
    // handlers.
    void AddDownloadTaskStatusHandler(const std::string& category, IDownloadTaskStatusHandler* handler);
    void RemoveDownloadTaskStatusHandler(IDownloadTaskStatusHandler* handler);
    void AddLoadDownLoadedListHandler(ILoadDownLoadedListHandler* handler);
    void RemoveLoadDownLoadedListHandler(ILoadDownLoadedListHandler* handler);
    void AddLoadDownloadingListHandler(ILoadDownloadingListHandler* handler);
    void RemoveLoadDownloadingListHandler(ILoadDownloadingListHandler* handler);

    DownloadingTasksList* GetDownloadingTasksList() { return &downloading_; }
    DownloadedTasksList* GetDownloadedTasksList() { return &downloaded_; }
    std::wstring GetDownloadFolder() const { return downloadRoot_; }
    std::wstring GetStorageFolder(const std::string& category) const { return downloaded_.GetStorageFolder(category); }
    const DownloadManagerSettings& Settings() const { return settings_; }

    // Pieces of the job, public for the status adapter and tests.
    // Chooses a free file name in the category's folder (reserved against listed tasks too).
    bool MakeLocalPath(DownloadTaskInfo& task);
    // Writes the task file unless it exists; with `replace`, writes it anew (the task's offer or
    // validator changed).
    void WriteTaskFile(const DownloadTaskInfo& task, bool replace = false);
    // Keeps what the store said of a downloaded song beside it (nothing for other tasks).
    void WriteSongRecord(const DownloadTaskInfo& task);
    // Whether the music folder holds a downloaded song whose record names this song ID.
    bool HasDownloadedSong(const std::string& songId) const;
    // The song IDs the records of the music folder's downloaded songs name (one look at the folder).
    std::set<std::string> DownloadedSongIds() const;
    // A copy of a listed task, and a change of one followed by its copy, under the list's lock.
    DownloadTaskInfo Snapshot(const TaskPtr& task) const;
    DownloadTaskInfo Change(const TaskPtr& task, const std::function<void()>& change);
    // Asks the assistant server for the download address and adds the download cookie.
    bool GetRealDownloadUrl(DownloadTaskInfo& task, IStatusController* controller);
    // The PC's network address text ("00-11-22-33-44-55").
    static std::string MacText();
    // The download cookie for a task ("dCookie=<md5>").
    std::string DownloadCookie(const DownloadTaskInfo& task) const;
    // The registered listeners.
    const ListenerSet<IDownloadTaskStatusHandler>& TaskHandlers() const { return taskHandlers_; }

private:
    struct LoadThread {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> stop;
        std::shared_ptr<std::atomic<bool>> done;
    };

    void RunJob(const TaskPtr& task);
    void FetchIcon(const TaskPtr& task);
    void CompleteTask(const TaskPtr& task, DownloadStatusHandlerAdapter& adapter);
    // Fills a missing package and version from the file's badging; false when the task names a
    // package and the file (to be installed) is not that package.
    bool CompleteAppRecord(DownloadTaskInfo& task, bool install);
    bool ReadBadging(const std::wstring& apk, std::string& package, int& versionCode);
    // An install that cannot start: reported as failed with the unknown-error result.
    void ReportPackageMismatch(const DownloadTaskInfo& task);
    void SavePausedTask(const TaskPtr& task, DownloadStatusHandlerAdapter& adapter);
    void RemoveTask(const TaskPtr& task, DownloadStatusHandlerAdapter& adapter);
    void StopDownloadByThread(DownloadTaskInfo copy);
    void LoadNotFinishedTasks(const std::atomic<bool>& stop);
    void LoadNotFinishedCategory(const std::string& category, const std::atomic<bool>& stop);
    void LoadDownloadedTasks(const std::string& category, bool reload, const std::atomic<bool>& stop);
    bool ChecksumMatches(const DownloadTaskInfo& task) const;
    kesto::connection::DeviceConnectionManager& Connection() const;
    // The install thread and its pieces (download_manager_install.cpp).
    void StartInstallByThread(DownloadTaskInfo* copy);
    void StartInstallThreadLocked(DownloadTaskInfo* copy, const char* name);
    bool InstallOnPhone(const DownloadTaskInfo& copy, const std::wstring& serial, int& code, bool& viaLink);
    // The connection type the installs go by (settings, else the USB device manager's).
    int ConnectType() const;
    // Over Wi-Fi (whose phone is the device list's current record, never a listed one) at once;
    // otherwise when the first listed phone is ready.
    bool DefaultReadyForInstall() const;
    void FinishInstall(DownloadTaskInfo* copy);
    void DropInstallQueue();
    void StopInstalls();

    DownloadManagerSettings settings_;
    ListenerSet<IDownloadTaskStatusHandler> taskHandlers_;
    ListenerSet<ILoadDownLoadedListHandler> downloadedHandlers_;
    ListenerSet<ILoadDownloadingListHandler> downloadingHandlers_;

    std::recursive_mutex poolMutex_;
    // The phone's apps (SetPhoneApps); taken alone, never while asking for poolMutex_.
    std::mutex phoneAppsMutex_;
    std::map<std::string, int32_t> phoneApps_;
    boost::asio::io_context jobs_;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
    std::vector<std::thread> workers_;
    std::atomic<bool> released_{false};

    std::mutex startMutex_;
    std::mutex loadMutex_;
    std::map<std::string, LoadThread> loads_;
    std::mutex stopThreadsMutex_;
    std::vector<std::thread> stopThreads_;

    DownloadingTasksList downloading_;
    DownloadedTasksList downloaded_;
    std::wstring downloadRoot_;

    // Install queue: the install mutex makes check, queueing and thread start one step; the
    // report mutex keeps a waiting report ahead of the same package's start report.
    InstallHandlerSet installHandlers_;
    // package (lower case) -> the version code the phone last reported it installed at, 0 once
    // it reported it gone; held while a phone change or an install's end is told.
    std::recursive_mutex reportedVersionsMutex_;
    std::map<std::string, int32_t> reportedVersions_;
    InstallTaskQueue installQueue_;
    std::mutex installMutex_;
    std::recursive_mutex installReportMutex_;
    boost::thread installThread_;
    bool installing_ = false;
    bool installStopping_ = false;
};

// The reply decoder of the app status query: one record per installed package asked for.
class AppInfoHandler : public kesto::connection::IProcessorHandler {
public:
    void Process(int32_t cmd, int32_t subcmd, int32_t mimetype, int32_t version, std::string meta,
                 const std::string& content) override;
    std::vector<std::unique_ptr<DownloadTaskInfo>> records;
};

}  // namespace kesto::services
