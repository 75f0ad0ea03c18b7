#pragma once
// The applications installed on the connected phone, as task records: the record's AppInfo
// describes the installed app, its status and status text what the program is doing with it
// (downloading an upgrade, installing, uninstalling).
//
// Thread-safe: every operation holds one recursive lock for its whole run. The list owns its
// records; lookups hand out copies (with their own AppInfo), never pointers into the list, so a
// record removed by another thread is never used afterwards. New records go to the front.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "foundation/records/download_task_info.h"

namespace kesto::services {

// The companion app's own package: listed, but never counted among system or upgradable apps.
inline constexpr const char* kCompanionPackage = "com.zorvik.kesto";

// Status codes of the phone app list (shared with the download manager's tasks).
enum InstallStatusCode : int32_t {
    STATUS_NONE = 0,
    STATUS_INSTALLED = 1,
    STATUS_NOT_INSTALLED = 2,
    STATUS_INSTALLING = 3,
    STATUS_INSTALL_FAILED = 4,
    STATUS_DOWNLOADING = 5,
    STATUS_DOWNLOADED = 6,
    STATUS_PAUSED = 7,
    STATUS_DOWNLOAD_FAILED = 8,
    STATUS_DOWNLOAD_CANCELED = 9,
    STATUS_DOWNLOAD_SUCCEEDED = 10,
    STATUS_INSTALL_CANCELED = 11,
    STATUS_WAITING_INSTALL = 12,
    STATUS_UNINSTALLING = 13,
    STATUS_UNINSTALL_FAILED = 14,
    STATUS_WAITING_DOWNLOAD = 15,
};

// The status text shown for a code, as narrow "ANSI" text ("" for codes without one).
std::string StatusTextFor(int32_t status);

// A copy of a record whose AppInfo is its own (not shared with the original).
DownloadTaskInfo DeepCopy(const DownloadTaskInfo& record);

class PhoneAppList {
public:
    PhoneAppList() = default;
    PhoneAppList(const PhoneAppList&) = delete;
    PhoneAppList& operator=(const PhoneAppList&) = delete;

    // Takes the record; one without an AppInfo is dropped. Goes to the front; an existing entry
    // of the same package is replaced.
    void Add(std::unique_ptr<DownloadTaskInfo> record);
    // Inserts the records one by one at the front (the order the app-list decoder produces).
    void AddAll(std::vector<std::unique_ptr<DownloadTaskInfo>> records);
    bool RemoveByPackage(const std::string& package);
    void Clear();

    bool Contains(const std::string& package) const;
    int GetCount() const;
    // A copy of the package's record; nullopt when not listed.
    std::optional<DownloadTaskInfo> Find(const std::string& package) const;
    // A copy, or an empty record when the name is empty or not listed.
    DownloadTaskInfo GetTaskInfo(const std::string& package) const;
    // Copies of all records in list order.
    std::vector<DownloadTaskInfo> Snapshot() const;
    bool HasNoAppInfo(const std::string& package) const;
    bool IsUpdatable(const std::string& package) const;

    std::vector<std::string> GetInstalledPackages() const;  // non-system, list order
    std::vector<std::string> GetUpdatablePackages() const;
    std::vector<std::string> GetAllPackages() const;
    void GetCounts(int& total, int& system, int& updatable) const;

    // Stores the icon file (narrow "ANSI" path) as the record's local image.
    void SetIconPath(const std::string& package, const std::string& ansiPath);
    bool ResetStatus(const std::string& package);
    bool SetUninstalling(const std::string& package);
    // Moves the package's record from status `from` to `to` (with the status text of `to`);
    // false when it is not listed or not in `from`.
    bool ChangeStatus(const std::string& package, int32_t from, int32_t to);
    bool IsInstallingFile(const std::wstring& path) const;
    bool HasTaskInState(const DownloadTaskInfo& task) const;
    // Mirrors a download or install task into the record of the same package; false when none.
    bool UpdateFromTask(const DownloadTaskInfo& task);
    // Runs `change` on the package's record (which has an AppInfo) under the list's lock; false
    // when the package is not listed. `change` must not call back into the list from another thread.
    bool Modify(const std::string& package, const std::function<void(DownloadTaskInfo&)>& change);

    bool IsLoaded() const;
    void SetLoaded(bool loaded);

private:
    using Records = std::vector<std::unique_ptr<DownloadTaskInfo>>;
    Records::iterator FindRecord(const std::string& package);
    Records::const_iterator FindRecord(const std::string& package) const;

    mutable std::recursive_mutex lock_;
    Records records_;
    std::map<std::string, DownloadTaskInfo*> index_;
    bool loaded_ = false;
};

}  // namespace kesto::services
