// The download manager's install queue: one install at a time, each on a thread of its own that
// starts the thread of the next queued package when it ends.

#include <boost/algorithm/string/case_conv.hpp>
#include <boost/thread/thread.hpp>
#include <exception>

#include "connection/adb/adb_client.h"
#include "connection/adb/adb_device.h"
#include "connection/usb/adb_connection.h"
#include "foundation/log.h"
#include "foundation/system/system_helpers.h"
#include "foundation/text/text_convert.h"
#include "platform/os/threads.h"
#include "services/apps/apps_manager_controller.h"
#include "connection/adb/install_result_table.h"
#include "services/apps/phone_app_list.h"
#include "services/download/download_manager.h"

namespace kesto::services {

namespace {

using kesto::connection::kInstallResultCount;
// Last index of the result table. StartInstallByThread keeps a code from 1 up to this index and
// turns 0, a negative code or kInstallResultCount itself into this one, except for the aborted
// link install it handles separately.
constexpr int kUnknownInstallResult = kInstallResultCount - 1;  // "未知错误"

std::wstring DefaultCurrentSerial() { return kesto::connection::AdbDeviceList::getInstance().getCurrentSerial(); }

}  // namespace

// A connectType callback in the settings wins over the global connection, so both the readiness
// check and the choice of install route follow it.
int DownloadManager::ConnectType() const {
    return settings_.connectType ? settings_.connectType() : kesto::connection::AdbConnection::getInstance().getConnectType();
}

// Wi-Fi counts as ready without a look at the device list. Any other type needs a first device,
// and that device must have reached the ready status.
bool DownloadManager::DefaultReadyForInstall() const {
    if (ConnectType() == kesto::connection::kConnectionTypeWifi) return true;
    const auto first = kesto::connection::AdbDeviceList::getInstance().getFirstDevice();
    return first && first->GetStatus() == kesto::connection::DEVICE_STATUS_READY;
}

// Queues a deep copy, so the caller may drop its task afterwards; the caller's record only has its
// status updated. A null task, one the queue already holds as installing, or a call during
// shutdown is ignored without a report.
void DownloadManager::StartInstall(DownloadTaskInfo* task) {
    if (!task) return;
    std::unique_lock lock(installMutex_);
    if (installStopping_ || installQueue_.IsInstalling(task)) return;
    auto copy = std::make_unique<DownloadTaskInfo>(DeepCopy(*task));
    DownloadTaskInfo* queued = copy.get();
    if (installing_ || !installQueue_.Empty()) {
        task->status = STATUS_WAITING_INSTALL;
        copy->status = STATUS_WAITING_INSTALL;
        DownloadTaskInfo waiting = *copy;  // the queued copy may be gone once the lock is released
        installQueue_.Push(std::move(copy));
        // Taken before installMutex_ is released: the install thread needs this mutex to report
        // the start, so a package cannot be reported as started before it was reported as waiting.
        std::lock_guard report(installReportMutex_);
        lock.unlock();
        InstallStatusHandlerAdapter(&waiting, installHandlers_).OnInstallWaiting();
        return;
    }
    task->status = STATUS_INSTALLING;
    copy->status = STATUS_INSTALLING;
    installQueue_.Push(std::move(copy));
    // Set under the same lock as the check above, so a second caller queues its package instead of
    // starting a parallel install.
    installing_ = true;
    StartInstallThreadLocked(queued, "download_manager_install_thread1");
}

// The caller holds installMutex_, so even a very short install cannot reach FinishInstall before
// installThread_ refers to its thread. The copy stays owned by the queue, and name must outlive
// the thread because only the pointer is captured.
void DownloadManager::StartInstallThreadLocked(DownloadTaskInfo* copy, const char* name) {
    boost::thread next(platform::CountedWork([this, copy, name] {
        SetDebuggerThreadName(pthread_self(), name);  // named before it reports anything
        StartInstallByThread(copy);
    }));
    // The finished thread (possibly the caller itself) only leaves after this; nothing waits for it.
    if (installThread_.joinable()) installThread_.detach();
    installThread_ = std::move(next);
}

void DownloadManager::StartInstallByThread(DownloadTaskInfo* copy) {
    KLOG_DEBUG("start to install the downloaded application %s!", UnicodeToUtf8(copy->title).c_str());
    InitMfcSocketThreadState();
    const std::wstring serial = settings_.currentSerial ? settings_.currentSerial() : DefaultCurrentSerial();
    // Without a serial no queued package can be installed, so the whole queue goes, this copy
    // included. It is destroyed there, which is why FinishInstall must not follow.
    if (serial.empty()) {
        DropInstallQueue();
        return;
    }
    InstallStatusHandlerAdapter adapter(copy, installHandlers_);
    {
        std::lock_guard report(installReportMutex_);
        adapter.OnInstallStarted();
    }
    try {
        int code = 0;
        bool viaLink = false;
        const bool installed = InstallOnPhone(*copy, serial, code, viaLink);
        // Throws if StopInstalls interrupted the thread while the install ran, so that a finished
        // install is not reported during shutdown.
        boost::this_thread::interruption_point();
        if (installed) {
            KLOG_DEBUG("succeed to install %s!", UnicodeToUtf8(copy->localPath).c_str());
            ReportInstallSucceeded(copy);
        } else {
            if (const AppInfo* app = copy->GetAppInfo()) {
                KLOG_DEBUG("failed to install %s!", app->packageName.c_str());
            }
            // Only a link install can be aborted this way; a code of -1 over USB is reported as an
            // unknown error.
            if (viaLink && code == -1) {
                copy->failureReason = -1;
                adapter.OnInstallAborted();
            } else {
                // An answer the result table does not know (or no answer at all) is an unknown error.
                copy->failureReason = code > 0 && code < kInstallResultCount ? code : kUnknownInstallResult;
                adapter.OnInstallFailed();
            }
        }
    } catch (const boost::thread_interrupted&) {
        // installing_ and the queue stay as they are here; StopInstalls clears the queue after
        // joining this thread.
        KLOG_DEBUG("DownloadManager::StartInstallByThread......interrupted");
        return;  // the manager is going away: no report, no next install
    } catch (const std::exception& error) {
        KLOG_DEBUG("DownloadManager::StartInstallByThread......%s", error.what());
        copy->failureReason = kUnknownInstallResult;
        adapter.OnInstallFailed();
    } catch (...) {
        KLOG_DEBUG("DownloadManager::StartInstallByThread......unknown exception");
        copy->failureReason = kUnknownInstallResult;
        adapter.OnInstallFailed();
    }
    // Reached after success, failure and abort alike, so one bad package does not hold up the
    // rest. The copy must not be used after this call.
    FinishInstall(copy);
}

// Prefers a positive version from reportedVersions_ over the one in the download record. Keys are
// lower case: for "Com.Foo" the entry "com.foo" is looked up, and a value of 42 replaces
// versionCode while 0 leaves it alone.
void DownloadManager::ReportInstallSucceeded(DownloadTaskInfo* copy) {
    std::lock_guard reported(reportedVersionsMutex_);
    if (AppInfo* app = copy->GetAppInfo()) {
        const auto known = reportedVersions_.find(boost::algorithm::to_lower_copy(app->packageName));
        if (known != reportedVersions_.end() && known->second > 0) app->versionCode = known->second;
    }
    InstallStatusHandlerAdapter(copy, installHandlers_).OnInstallSucceeded();
}

bool DownloadManager::InstallOnPhone(const DownloadTaskInfo& copy, const std::wstring& serial, int& code,
                                     bool& viaLink) {
    const int type = ConnectType();
    switch (type) {
        case kesto::connection::kConnectionTypeWifi:
            // Tells the caller how to read the code, since -1 means an abort on this route only.
            viaLink = true;
            if (!settings_.linkInstall) return AppsManagerController::GetInstance()->InstallAppToPhone(copy.localPath, &code);
            return settings_.linkInstall(copy.localPath, &code);
        case kesto::connection::kConnectionTypeUsb: {
            kesto::connection::CAdb adb(serial);
            return kesto::connection::InstallApkWithAdb(copy.localPath, code, adb);
        }
        default:
            // The code stays 0 here, which the caller reports as an unknown error.
            KLOG_ERROR("no connection to install over (type %d)", type);
            return false;
    }
}

// Reports a failure for a task that does not pass through the queue. The reason is set on a copy
// because the caller's record is const.
void DownloadManager::ReportPackageMismatch(const DownloadTaskInfo& task) {
    KLOG_ERROR("the downloaded file is not the package the task asked for - %s", task.id.c_str());
    DownloadTaskInfo copy = DeepCopy(task);
    copy.failureReason = kUnknownInstallResult;
    std::lock_guard report(installReportMutex_);
    InstallStatusHandlerAdapter(&copy, installHandlers_).OnInstallFailed();
}

// Removing the finished copy and choosing the next happen under one lock; otherwise StartInstall
// could see an idle manager in between and start a second install.
void DownloadManager::FinishInstall(DownloadTaskInfo* copy) {
    std::lock_guard lock(installMutex_);
    installQueue_.Remove(copy);
    installing_ = false;
    KLOG_DEBUG("start to the next installing task......");
    // StopInstalls has already taken the thread it will join, so a thread started now would escape
    // it.
    if (installStopping_) return;
    // The next package stays in the queue while it installs and leaves it in its own FinishInstall
    // call.
    if (DownloadTaskInfo* next = installQueue_.Front()) {
        installing_ = true;
        StartInstallThreadLocked(next, "download_manager_install_thread2");
    } else {
        KLOG_DEBUG("Hasn't a next installing task! It's end!");
    }
}

void DownloadManager::DropInstallQueue() {
    std::vector<std::unique_ptr<DownloadTaskInfo>> dropped;
    {
        std::lock_guard lock(installMutex_);
        // The queue is emptied together with the flag, so a later StartInstall begins afresh. The
        // handlers run after the lock is released, on records that live until this method returns.
        dropped = installQueue_.TakeAll();
        installing_ = false;
    }
    KLOG_DEBUG("no phone to install on: %d queued packages dropped", static_cast<int>(dropped.size()));
    // Every dropped package is told, so that no page keeps showing it as waiting.
    for (auto& task : dropped) {
        task->failureReason = -1;
        InstallStatusHandlerAdapter(task.get(), installHandlers_).OnInstallAborted();
    }
}

// The flag is set before the join so that the ending install starts no successor. The join happens
// outside the lock because FinishInstall needs installMutex_ and would otherwise deadlock with it.
void DownloadManager::StopInstalls() {
    boost::thread current;
    {
        std::lock_guard lock(installMutex_);
        installStopping_ = true;
        current = std::move(installThread_);
    }
    if (current.joinable()) {
        current.interrupt();
        current.join();
    }
    // Cleared only after the join, since the running install reads its copy straight from the
    // queue.
    installQueue_.Clear();
}

}  // namespace kesto::services
