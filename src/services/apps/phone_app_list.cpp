/*
 * Keeps the phone's apps in a vector that owns the records and fixes their order, with a map from
 * package name to the same record for lookups. Add is the way in and refuses records without an
 * AppInfo, which is why many other methods dereference it unchecked. Both containers change
 * together under one lock, and the recursive mutex lets public methods call each other. Statuses
 * change through the small setters, through UpdateFromTask, which translates a task's state, or
 * through the callback given to Modify.
 */
#include "services/apps/phone_app_list.h"

#include <algorithm>

#include "foundation/text/text_convert.h"

namespace kesto::services {

namespace {
// Installed code 12 with 15 on offer is updatable; equal codes are not, and system apps are
// excluded whatever the offer.
bool Updatable(const AppInfo& app) { return app.systemApp == 0 && app.versionCode < app.offerVersionCode; }
}  // namespace

std::string StatusTextFor(int32_t status) {
    const wchar_t* text = L"";
    switch (status) {
        case STATUS_INSTALLED: text = L"安装成功"; break;
        case STATUS_INSTALLING: text = L"正在安装..."; break;
        case STATUS_INSTALL_FAILED: text = L"安装失败"; break;
        case STATUS_DOWNLOADING: text = L"正在下载..."; break;
        case STATUS_PAUSED: text = L"暂停下载..."; break;
        case STATUS_DOWNLOAD_FAILED: text = L"下载失败"; break;
        case STATUS_DOWNLOAD_SUCCEEDED: text = L"下载成功"; break;
        case STATUS_INSTALL_CANCELED: text = L"安装取消"; break;
        case STATUS_WAITING_INSTALL: text = L"等待安装..."; break;
        case STATUS_UNINSTALLING: text = L"正在卸载..."; break;
        case STATUS_UNINSTALL_FAILED: text = L"卸载失败"; break;
        case STATUS_WAITING_DOWNLOAD: text = L"等待下载..."; break;
        // Codes without a text, such as STATUS_NONE or STATUS_DOWNLOAD_CANCELED, and unknown
        // values give an empty string.
        default: break;
    }
    return UnicodeToAnsi(text);
}

DownloadTaskInfo DeepCopy(const DownloadTaskInfo& record) {
    DownloadTaskInfo copy(record);
    // Copying the record alone would share the AppInfo through its shared pointer, and a reader
    // could then see another thread's changes without holding the lock.
    if (AppInfo* app = record.GetAppInfo()) copy.app = std::make_shared<AppInfo>(*app);
    return copy;
}

// The map answers quickly whether the package is listed; the scan then finds its position by
// comparing record addresses. Callers must hold the lock, and the iterator is valid until records_
// next changes.
PhoneAppList::Records::iterator PhoneAppList::FindRecord(const std::string& package) {
    auto entry = index_.find(package);
    if (entry == index_.end()) return records_.end();
    return std::find_if(records_.begin(), records_.end(), [&](const auto& r) { return r.get() == entry->second; });
}

PhoneAppList::Records::const_iterator PhoneAppList::FindRecord(const std::string& package) const {
    // The cast lets both overloads share one search, which changes nothing in the list.
    return const_cast<PhoneAppList*>(this)->FindRecord(package);
}

void PhoneAppList::Add(std::unique_ptr<DownloadTaskInfo> record) {
    if (!record || !record->GetAppInfo()) return;
    std::lock_guard lock(lock_);
    // A copy of the name is needed because the record is moved into the vector below.
    const std::string package = record->GetAppInfo()->packageName;
    auto old = FindRecord(package);
    // The old record goes with its status and icon path; nothing is carried over to the new one.
    if (old != records_.end()) records_.erase(old);
    // The pointer is taken before the move. It stays valid when the vector shifts or grows,
    // because just the unique_ptrs move and not the records they own.
    index_[package] = record.get();
    records_.insert(records_.begin(), std::move(record));
}

void PhoneAppList::AddAll(std::vector<std::unique_ptr<DownloadTaskInfo>> records) {
    std::lock_guard lock(lock_);
    // Add locks again on the same thread, which needs the recursive mutex. The outer lock keeps
    // other threads from seeing a half-inserted list.
    for (auto& record : records) Add(std::move(record));
}

bool PhoneAppList::RemoveByPackage(const std::string& package) {
    std::lock_guard lock(lock_);
    auto found = FindRecord(package);
    if (found == records_.end()) return false;
    index_.erase(package);
    records_.erase(found);
    return true;
}

// The loaded flag is left as it was; a caller that wants it reset uses SetLoaded.
void PhoneAppList::Clear() {
    std::lock_guard lock(lock_);
    index_.clear();
    records_.clear();
}

bool PhoneAppList::Contains(const std::string& package) const {
    std::lock_guard lock(lock_);
    return index_.count(package) != 0;
}

int PhoneAppList::GetCount() const {
    std::lock_guard lock(lock_);
    return static_cast<int>(records_.size());
}

std::optional<DownloadTaskInfo> PhoneAppList::Find(const std::string& package) const {
    std::lock_guard lock(lock_);
    auto found = FindRecord(package);
    if (found == records_.end()) return std::nullopt;
    // The copy is made while the lock is held, so the caller's record stays usable after the
    // original is replaced or removed.
    return DeepCopy(**found);
}

DownloadTaskInfo PhoneAppList::GetTaskInfo(const std::string& package) const {
    if (package.empty()) return {};
    return Find(package).value_or(DownloadTaskInfo());
}

std::vector<DownloadTaskInfo> PhoneAppList::Snapshot() const {
    std::lock_guard lock(lock_);
    std::vector<DownloadTaskInfo> copies;
    copies.reserve(records_.size());
    for (const auto& record : records_) copies.push_back(DeepCopy(*record));
    return copies;
}

bool PhoneAppList::HasNoAppInfo(const std::string& package) const {
    std::lock_guard lock(lock_);
    auto found = FindRecord(package);
    // True for an unlisted package as well, so a caller cannot tell the two cases apart.
    return found == records_.end() || (*found)->GetAppInfo() == nullptr;
}

bool PhoneAppList::IsUpdatable(const std::string& package) const {
    std::lock_guard lock(lock_);
    auto found = FindRecord(package);
    return found != records_.end() && Updatable(*(*found)->GetAppInfo());
}

std::vector<std::string> PhoneAppList::GetInstalledPackages() const {
    std::lock_guard lock(lock_);
    std::vector<std::string> names;
    for (const auto& record : records_) {
        if (record->GetAppInfo()->systemApp == 0) names.push_back(record->GetAppInfo()->packageName);
    }
    return names;
}

std::vector<std::string> PhoneAppList::GetUpdatablePackages() const {
    std::lock_guard lock(lock_);
    std::vector<std::string> names;
    for (const auto& record : records_) {
        if (Updatable(*record->GetAppInfo())) names.push_back(record->GetAppInfo()->packageName);
    }
    return names;
}

std::vector<std::string> PhoneAppList::GetAllPackages() const {
    std::lock_guard lock(lock_);
    std::vector<std::string> names;
    for (const auto& record : records_) names.push_back(record->GetAppInfo()->packageName);
    return names;
}

void PhoneAppList::GetCounts(int& total, int& system, int& updatable) const {
    std::lock_guard lock(lock_);
    // The total includes the companion app, which the loop skips for the other two counts. With
    // the companion, two system apps and one user app, total is 4 and system is 2.
    total = static_cast<int>(records_.size());
    system = 0;
    updatable = 0;
    for (const auto& record : records_) {
        const AppInfo& app = *record->GetAppInfo();
        if (app.packageName == kCompanionPackage) continue;
        if (app.systemApp != 0) ++system;
        if (Updatable(app)) ++updatable;
    }
}

void PhoneAppList::SetIconPath(const std::string& package, const std::string& ansiPath) {
    std::lock_guard lock(lock_);
    auto found = FindRecord(package);
    if (found != records_.end()) (*found)->localImage = AnsiToUnicode(ansiPath);
}

bool PhoneAppList::ResetStatus(const std::string& package) {
    std::lock_guard lock(lock_);
    auto found = FindRecord(package);
    if (found == records_.end()) return false;
    (*found)->status = STATUS_NONE;
    (*found)->statusText.clear();
    return true;
}

bool PhoneAppList::SetUninstalling(const std::string& package) {
    std::lock_guard lock(lock_);
    auto found = FindRecord(package);
    if (found == records_.end()) return false;
    (*found)->status = STATUS_UNINSTALLING;
    (*found)->statusText = StatusTextFor(STATUS_UNINSTALLING);
    return true;
}

bool PhoneAppList::ChangeStatus(const std::string& package, int32_t from, int32_t to) {
    std::lock_guard lock(lock_);
    auto found = FindRecord(package);
    // Test and change happen under one lock, so when two threads request the same move to a
    // different status, one gets true and the other false.
    if (found == records_.end() || (*found)->status != from) return false;
    (*found)->status = to;
    (*found)->statusText = StatusTextFor(to);
    return true;
}

bool PhoneAppList::IsInstallingFile(const std::wstring& path) const {
    std::lock_guard lock(lock_);
    return std::any_of(records_.begin(), records_.end(), [&](const auto& r) {
        // A file waiting for its install counts as well as one being installed.
        return r->localPath == path && (r->status == STATUS_INSTALLING || r->status == STATUS_WAITING_INSTALL);
    });
}

bool PhoneAppList::HasTaskInState(const DownloadTaskInfo& task) const {
    std::lock_guard lock(lock_);
    // Matches on file path and status together, without looking at the package.
    return std::any_of(records_.begin(), records_.end(),
                       [&](const auto& r) { return r->localPath == task.localPath && r->status == task.status; });
}

bool PhoneAppList::Modify(const std::string& package, const std::function<void(DownloadTaskInfo&)>& change) {
    std::lock_guard lock(lock_);
    auto found = FindRecord(package);
    if (found == records_.end()) return false;
    // The callback gets the live record, not a copy. It must keep the AppInfo and its package
    // name, since index_ is keyed by that name, and must not remove the record while using the
    // reference. Calls back into the list from the same thread do not deadlock.
    change(**found);
    return true;
}

bool PhoneAppList::UpdateFromTask(const DownloadTaskInfo& task) {
    const AppInfo* taskApp = task.GetAppInfo();
    if (!taskApp) return false;
    std::lock_guard lock(lock_);
    // Searches by the name stored in the records rather than through index_.
    auto found = std::find_if(records_.begin(), records_.end(),
                              [&](const auto& r) { return r->GetAppInfo()->packageName == taskApp->packageName; });
    if (found == records_.end()) return false;
    DownloadTaskInfo& record = **found;
    record.id = task.id;
    switch (task.status) {
        case STATUS_INSTALLED:
            // The record becomes idle again, but the text still shows the outcome. A failed
            // download below is treated the same way.
            record.status = STATUS_NONE;
            record.statusText = StatusTextFor(STATUS_INSTALLED);
            break;
        case STATUS_DOWNLOAD_FAILED:
            record.status = STATUS_NONE;
            record.statusText = StatusTextFor(STATUS_DOWNLOAD_FAILED);
            break;
        case STATUS_DOWNLOAD_CANCELED:
            record.status = STATUS_NONE;
            record.statusText.clear();
            // Undoes the id assignment above, so the record no longer refers to the cancelled
            // task.
            record.id.clear();
            break;
        case STATUS_DOWNLOADING:
            record.progressType = task.progressType;
            record.progress = task.progress;
            // Progress is copied just while downloading; the status and text are then set by the
            // shared branch below. In other states the record keeps its last progress values.
            [[fallthrough]];
        case STATUS_INSTALLING:
        case STATUS_INSTALL_FAILED:
        case STATUS_PAUSED:
        case STATUS_DOWNLOAD_SUCCEEDED:
        case STATUS_INSTALL_CANCELED:
        case STATUS_WAITING_INSTALL:
        case STATUS_WAITING_DOWNLOAD:
            record.status = task.status;
            record.statusText = StatusTextFor(task.status);
            break;
        default:
            // States not listed above, STATUS_UNINSTALLING among them, make the record idle
            // without a text.
            record.status = STATUS_NONE;
            record.statusText.clear();
            break;
    }
    return true;
}

bool PhoneAppList::IsLoaded() const {
    std::lock_guard lock(lock_);
    // Read under the same lock as the records, so a caller waits for a running AddAll to finish.
    return loaded_;
}

void PhoneAppList::SetLoaded(bool loaded) {
    std::lock_guard lock(lock_);
    loaded_ = loaded;
}

}  // namespace kesto::services
