// The apps controller's install and uninstall jobs: APKs picked on the PC go through the download
// manager's install queue; the Wi-Fi install pushes the APK to the phone's SD card and asks the
// companion app to install it; uninstalls go through adb over USB and through the companion app
// over Wi-Fi, singly or in batches. The companion app reports the user's decisions as device
// messages, which end the waits here.
//
// Every wait for the phone's answer has a limit and ends early when the phone goes away (the link
// drops or no phone serial is left); such an install counts as stopped (result -1).

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/thread/thread.hpp>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "connection/adb/adb_client.h"
#include "connection/adb/adb_device.h"
#include "connection/adb/apk_badging.h"
#include "connection/socket/device_connection_manager.h"
#include "connection/socket/phone_info.h"
#include "connection/socket/request_command.h"
#include "foundation/folders/app_folders.h"
#include "foundation/log.h"
#include "foundation/system/system_helpers.h"
#include "foundation/text/text_convert.h"
#include "phonedata/export/backup_thread.h"
#include "platform/os/encoding.h"
#include "services/apps/apps_manager_controller.h"
#include "services/apps/package_name.h"
#include "services/download/download_manager.h"

namespace kesto::services {

namespace fs = std::filesystem;

namespace {

constexpr const char* kJobsFileChannel = "file_channel";
constexpr const char* kTempApkBelowSdRoot = "/KestoPhone/tmp.apk";
// How long the phone may take to answer the temporary file's deletion, and the user to decide on
// the phone about an install or uninstall.
constexpr std::chrono::seconds kDeleteAnswerLimit{30};
constexpr std::chrono::minutes kDecisionLimit{5};
// How often a wait looks whether the phone is still there.
constexpr long kPhoneCheckMilliseconds = 200;

// Waits for a notification on `condition` (its lock held by the caller). True when notified;
// false when the phone went away or the limit passed. An interruption point.
template <typename Limit, typename Gone>
bool WaitForPhone(boost::condition_variable& condition, boost::unique_lock<boost::mutex>& lock, Limit limit,
                  Gone gone) {
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (condition.timed_wait(lock, boost::posix_time::milliseconds(kPhoneCheckMilliseconds))) return true;
        if (gone()) {
            KLOG_DEBUG("the phone went away while waiting for its answer");
            return false;
        }
        if (std::chrono::steady_clock::now() >= until) {
            KLOG_DEBUG("the phone did not answer in time");
            return false;
        }
    }
}

// ["<path>"]: a JSON array with the path as its only string.
std::string DeleteCommandContent(const std::string& path) {
    std::string out = "[\"";
    for (const char c : path) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"]";
}

}  // namespace

bool AppsManagerController::PhoneGone() const {
    return !Connection().IsConnected() || CurrentSerial().empty();
}

// ---- install ----

void AppsManagerController::InstallLocalApk(const std::wstring& apkPath) {
    if (apps_.IsInstallingFile(apkPath)) return;
    installJobs_.create_thread([this, apkPath] { InstallApplicationCallbackLocked(apkPath); });
}

void AppsManagerController::InstallApplicationCallbackLocked(std::wstring apkPath) {
    KLOG_DEBUG("start to install application...");
    try {
        boost::lock_guard<boost::mutex> job(installJobLock_);
        std::error_code error;
        if (apkPath.empty() || !fs::is_regular_file(platform::FsPath(apkPath), error)) {
            PostText(ASYNC_UM_APP_ERROR, L"文件不存在或者没找到!");
            return;
        }
        if (CurrentSerial().empty()) return;
        boost::this_thread::interruption_point();
        InitMfcSocketThreadState();
        boost::this_thread::interruption_point();

        const std::wstring iconFolder = GetPublicAppIconsFolder();
        fs::create_directories(platform::FsPath(iconFolder), error);
        kesto::connection::ApkInfo info;
        // The same verdict as the APK installer program gives the file (connection/adb/apk_badging.h).
        const kesto::connection::ApkVerdict verdict =
            kesto::connection::JudgeApk(kesto::connection::GetApkInfo(apkPath, info, iconFolder), info);
        if (verdict != kesto::connection::ApkVerdict::kInstallable) {
            // A name that is not a package name never reaches the list, a path or a command.
            KLOG_DEBUG(verdict == kesto::connection::ApkVerdict::kUnreadable
                           ? "failed to parse the downloaded application information!"
                           : "this apk file is unavailable to install!");
            PostText(ASYNC_UM_APP_ERROR, kesto::connection::ApkRefusalText(verdict));
            return;
        }
        const std::string package = UnicodeToAnsi(info.packageName);

        DownloadTaskInfo record;
        auto app = std::make_shared<AppInfo>();
        app->packageName = package;
        app->versionCode = info.versionCode;
        app->versionName = UnicodeToAnsi(info.versionName);
        app->systemApp = 0;
        record.app = app;
        record.title = info.label;
        record.status = STATUS_NONE;
        record.statusText = UnicodeToAnsi(L"等待安装");
        record.localImage = info.icon;
        record.id = NewTaskId();
        record.localPath = apkPath;
        record.size = static_cast<int64_t>(fs::file_size(platform::FsPath(apkPath), error));
        if (error) record.size = 0;

        // The same APK already waiting or installing (also when picked twice before either job ran).
        if (apps_.HasTaskInState(record) || apps_.IsInstallingFile(apkPath)) return;
        if (apps_.RemoveByPackage(package)) PostPackage(ASYNC_UM_APP_ITEM_REMOVED, package);
        apps_.Add(std::make_unique<DownloadTaskInfo>(DeepCopy(record)));
        PostPackage(ASYNC_UM_APP_INSTALL_QUEUED, package);
        boost::this_thread::interruption_point();
        Downloads().StartInstall(&record);
    } catch (const boost::thread_interrupted&) {
        KLOG_DEBUG("the install job was stopped");
    } catch (const std::exception& e) {
        KLOG_ERROR("the install job failed: %s", e.what());
    }
}

bool AppsManagerController::InstallAppToPhone(const std::wstring& apkPath, int* result) {
    KLOG_DEBUG("start to install app to phone......");
    int ignored = 0;
    int& code = result ? *result : ignored;
    const std::string sdRoot = kesto::connection::PhoneSdRoot();
    if (sdRoot.empty()) {
        KLOG_DEBUG("InstallAppToPhone find phone no sdcard");
        code = -1;
        return false;
    }
    std::error_code error;
    const uint64_t size = fs::file_size(platform::FsPath(apkPath), error);
    if (error) {
        KLOG_DEBUG("the APK to install cannot be read");
        code = 0;
        return false;
    }
    const std::string target = sdRoot + kTempApkBelowSdRoot;
    const auto gone = [this] { return PhoneGone(); };

    {
        boost::unique_lock<boost::mutex> lock(tempFileDeleted_.mutex);
        tempDeleteFailed_ = false;
        kesto::connection::CInstallFileDeleteCommand remove("file", DeleteCommandContent(target));
        Connection().ExecuteCommand(&remove, kJobsFileChannel);
        if (!WaitForPhone(tempFileDeleted_.condition, lock, kDeleteAnswerLimit, gone)) {
            code = -1;
            return false;
        }
    }
    if (tempDeleteFailed_.exchange(false)) {
        KLOG_DEBUG("the phone could not delete the old temporary APK");
        code = 0;
        return false;
    }

    boost::unique_lock<boost::mutex> lock(installFinished_.mutex);
    installCancelled_ = false;
    pushResult_ = -1;
    kesto::phonedata::FileTransferJob job;
    job.listener = this;
    job.files = {UnicodeToAnsi(apkPath)};
    job.target = AnsiToUnicode(target);
    job.total = size;
    Uploader().PushFiles(job);  // a pushed file makes PostWindowMessage send the install command
    if (pushResult_.load() != 0) {
        KLOG_DEBUG("failed to push the APK to the phone (%d)", pushResult_.load());
        code = 0;
        return false;
    }
    if (!WaitForPhone(installFinished_.condition, lock, kDecisionLimit, gone)) {
        code = -1;
        return false;
    }
    if (installCancelled_.exchange(false)) {
        code = -1;
        return false;
    }
    return true;
}

// The push worker and the file-list processor post no payload to the controller.
void AppsManagerController::PostWindowMessage(uint32_t message, int32_t wParam, kesto::connection::WindowPayload) {
    PostWindowMessage(message, wParam, intptr_t{0});
}

void AppsManagerController::PostWindowMessage(uint32_t message, int32_t wParam, intptr_t) {
    if (message == WM_FILE_MANAGER_EVENT && wParam == FILE_DELETE_FAILED) {
        tempDeleteFailed_ = true;  // told before OnFileListResponse wakes the install
        return;
    }
    // The end of the APK push: wParam 0 when the whole file arrived.
    pushResult_ = wParam;
    if (wParam != 0) return;
    const std::string target = kesto::connection::PhoneSdRoot() + kTempApkBelowSdRoot;
    kesto::connection::CAppInstallCommand command("install", target);
    Connection().ExecuteCommand(&command, kAppsChannel);
}

void AppsManagerController::OnPhoneInstallCancel() {
    KLOG_DEBUG("phone send install cancel msg");
    boost::lock_guard<boost::mutex> guard(installFinished_.mutex);
    installCancelled_ = true;
    installFinished_.condition.notify_all();
}

// ---- uninstall ----

void AppsManagerController::UninstallApp(const std::string& package) {
    uninstallJobs_.create_thread([this, package] { UninstallApplicationCallbackLocked(package); });
}

void AppsManagerController::BatchUninstallApplications(const std::vector<std::string>& packages) {
    {
        std::lock_guard guard(pendingUninstallsLock_);
        pendingUninstalls_ = packages;
    }
    for (const std::string& package : packages) {
        if (apps_.SetUninstalling(package)) PostPackage(ASYNC_UM_APP_STATUS_CHANGED, package);
    }
    uninstallJobs_.create_thread([this] { BatchUninstallApplicationsCallbackLocked(); });
}

bool AppsManagerController::UninstallOnPhone(const std::string& package, const std::wstring& serial, int type) {
    // Checked before any command is built from it.
    if (!IsValidPackageName(package)) {
        KLOG_DEBUG("refused to uninstall a package name that is not one");
        return false;
    }
    const std::wstring name = AnsiToUnicode(package);
    switch (type) {
        case kesto::connection::kConnectionTypeWifi:
            return UninstallAppToPhone(name);
        case kesto::connection::kConnectionTypeUsb: {
            kesto::connection::CAdb adb(serial);
            return kesto::connection::UninstallPackageWithAdb(name, adb);
        }
        default:
            return false;
    }
}

void AppsManagerController::ReportUninstalled(const std::string& package, const std::string& contentId) {
    PostPackage(ASYNC_UM_APP_UNINSTALLED, package);
    // The summary page's buttons and the store pages follow (the phone's removal push tells them
    // again).
    Downloads().ReportPhoneApp(package, false, 0, contentId);
    if (IsDownloadManagerShown()) {
        PostPackage(WM_APP_DOWNLOAD_EVENT, package, APP_DOWNLOAD_PACKAGE_REMOVED);
        PostPackage(WM_APP_DOWNLOAD_EVENT, package, APP_DOWNLOAD_PACKAGE_REMOVED_ITEM);
    }
    Downloads().UpdateDownloadedInstallStates(false, {package}, "software");
    Downloads().UpdateDownloadedInstallStates(false, {package}, "game");
}

void AppsManagerController::ReportUninstallFailed(const std::string& package) {
    if (apps_.ChangeStatus(package, STATUS_UNINSTALLING, STATUS_UNINSTALL_FAILED)) {
        PostPackage(ASYNC_UM_APP_UNINSTALL_FAILED, package);
    }
}

void AppsManagerController::UninstallApplicationCallbackLocked(std::string package) {
    KLOG_DEBUG("start to uninstall application...");
    try {
        boost::lock_guard<boost::mutex> job(uninstallJobLock_);
        const std::wstring serial = CurrentSerial();
        if (serial.empty()) {
            KLOG_DEBUG("not found device!");
            return;
        }
        InitMfcSocketThreadState();
        if (!apps_.Contains(package)) return;
        apps_.ChangeStatus(package, STATUS_NONE, STATUS_UNINSTALLING);
        PostPackage(ASYNC_UM_APP_UNINSTALL_STARTED, package);

        const int type = ConnectType();
        const bool uninstalled = UninstallOnPhone(package, serial, type);
        if (type == kesto::connection::kConnectionTypeWifi && uninstallCancelled_.exchange(false)) {
            if (apps_.ResetStatus(package)) PostPackage(ASYNC_UM_APP_STATUS_CHANGED, package);
            return;
        }
        if (uninstalled) {
            KLOG_DEBUG("succeed to uninstall %s application!", package.c_str());
            const auto record = apps_.Find(package);
            if (record && record->status == STATUS_UNINSTALLING) apps_.RemoveByPackage(package);
            ReportUninstalled(package, record ? record->contentId : std::string());
        } else {
            KLOG_DEBUG("failed to uninstall %s!", package.c_str());
            apps_.ChangeStatus(package, STATUS_UNINSTALLING, STATUS_UNINSTALL_FAILED);
            PostPackage(ASYNC_UM_APP_UNINSTALL_FAILED, package);
        }
    } catch (const boost::thread_interrupted&) {
        KLOG_DEBUG("the uninstall job was stopped");
    } catch (const std::exception& e) {
        KLOG_ERROR("the uninstall job failed: %s", e.what());
    }
}

void AppsManagerController::BatchUninstallApplicationsCallbackLocked() {
    try {
        boost::lock_guard<boost::mutex> job(uninstallJobLock_);
        if (IsPendingUninstallEmpty()) return;
        const std::wstring serial = CurrentSerial();
        InitMfcSocketThreadState();
        uninstallNoticeShown_ = false;
        while (!IsPendingUninstallEmpty()) {
            boost::this_thread::interruption_point();
            const std::string package = FrontPendingUninstall();
            const int type = ConnectType();
            const bool uninstalled = UninstallOnPhone(package, serial, type);
            if (type == kesto::connection::kConnectionTypeWifi && uninstalled && uninstallCancelled_.exchange(false)) {
                KLOG_DEBUG("BatchUninstallApplicationsCallbackLocked() uninstall cancel");
                if (apps_.ResetStatus(package)) PostPackage(ASYNC_UM_APP_STATUS_CHANGED, package);
            } else if (uninstalled) {
                KLOG_DEBUG("succeed to uninstall %s application!", package.c_str());
                // The record stays: the phone's package-removed push removes it.
                const auto record = apps_.Find(package);
                ReportUninstalled(package, record ? record->contentId : std::string());
            } else {
                // Like a single job: the record shows the failure instead of staying "being uninstalled".
                KLOG_DEBUG("failed to uninstall application %s", package.c_str());
                ReportUninstallFailed(package);
            }
            PopPendingUninstall();
        }
    } catch (const boost::thread_interrupted&) {
        KLOG_DEBUG("the batch uninstall job was stopped");
    } catch (const std::exception& e) {
        KLOG_ERROR("the batch uninstall job failed: %s", e.what());
    }
}

bool AppsManagerController::UninstallAppToPhone(const std::wstring& package) {
    boost::unique_lock<boost::mutex> lock(uninstallFinished_.mutex);
    if (package.empty()) return false;
    const std::string name = UnicodeToUtf8(package);
    if (!IsValidPackageName(name)) return false;
    KLOG_DEBUG("%s is uninstalling", name.c_str());
    kesto::connection::CAppUninstallCommand command("json", name);
    Connection().ExecuteCommand(&command, kAppsChannel);
    // The phone gone or silent: not uninstalled.
    return WaitForPhone(uninstallFinished_.condition, lock, kDecisionLimit, [this] { return PhoneGone(); });
}

void AppsManagerController::OnPhoneUninstallCancel() {
    KLOG_DEBUG("phone send uninstall cancel msg");
    boost::lock_guard<boost::mutex> guard(uninstallFinished_.mutex);
    uninstallCancelled_ = true;
    uninstallFinished_.condition.notify_all();
}

void AppsManagerController::OnPhoneUninstallOk() {
    KLOG_DEBUG("phone send uninstall OK msg");
    boost::lock_guard<boost::mutex> guard(uninstallFinished_.mutex);
    uninstallFinished_.condition.notify_all();
}

}  // namespace kesto::services
