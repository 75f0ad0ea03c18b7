/*
 * Keeps the records of finished downloads in step with the files in the storage folders. SetRoot
 * has to come first, because the folder lookups and the deletion check depend on what it stores.
 * LoadFromFolder then turns files into records, marks the installed ones and sorts the list.
 * Methods that lock the list mutex cannot call each other while holding it, so loading takes it in
 * short steps and other threads may see a partly filled list. Lookups hand out copies, so callers
 * never hold pointers into the list.
 */
#include "services/download/downloaded_tasks_list.h"

#include <algorithm>
#include <boost/algorithm/string/predicate.hpp>
#include <boost/uuid/uuid.hpp>
#include <boost/uuid/uuid_generators.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <chrono>
#include <cstring>
#include <filesystem>

#include "connection/adb/apk_badging.h"
#include "foundation/log.h"
#include "foundation/text/text_convert.h"
#include "platform/os/encoding.h"
#include "services/apps/phone_app_list.h"
#include "services/download/music_info.h"
#include "services/download/task_file.h"

namespace fs = std::filesystem;

namespace kesto::services {

// The generator is not meant for unsynchronised sharing, so each thread has its own and no lock is
// needed.
std::string NewTaskId() {
    thread_local boost::uuids::random_generator generator;
    return boost::uuids::to_string(generator());
}

namespace {

// ClearAll walks this array, so it has to name the same categories as the folders set up in
// SetRoot.
const char* const kCategories[] = {"software", "game", "music"};

bool IsAppCategory(const std::string& category) { return category == "software" || category == "game"; }

// Whole seconds since the Unix epoch, or 0 when the time cannot be read. The file clock may count
// from another epoch, hence the conversion to system time first.
std::int64_t FileTimeSeconds(const fs::path& file) {
    std::error_code error;
    auto time = fs::last_write_time(file, error);
    if (error) return 0;
    auto system = std::chrono::file_clock::to_sys(time);
    return std::chrono::duration_cast<std::chrono::seconds>(system.time_since_epoch()).count();
}

// True when `path` lies inside `folder` (both made absolute and normal).
bool IsInside(const fs::path& path, const fs::path& folder) {
    const fs::path p = fs::absolute(path).lexically_normal();
    const fs::path f = fs::absolute(folder).lexically_normal();
    // Compares whole path components, so "/d/apps2/a.apk" is not inside "/d/apps". The folder must
    // be used up while the path still has a part left, which also rules out the folder itself.
    // With "/d/apps/../x.apk", normalising leaves "/d/x.apk" and the comparison stops at "x.apk".
    auto mismatch = std::mismatch(f.begin(), f.end(), p.begin(), p.end());
    return mismatch.first == f.end() && mismatch.second != p.end();
}

std::wstring JoinFolder(const std::wstring& root, const wchar_t* name) {
    std::wstring folder = root;
    // Both "/d" and "/d/" give "/d/apps"; an empty root gets no slash and yields the relative
    // "apps".
    if (!folder.empty() && folder.back() != L'/') folder += L'/';
    return folder + name;
}

}  // namespace

void DownloadedTasksList::SetRoot(const std::wstring& root) {
    std::lock_guard lock(listMutex_);
    root_ = root;
    folders_["software"] = JoinFolder(root, L"apps");
    folders_["game"] = JoinFolder(root, L"games");
    folders_["music"] = JoinFolder(root, L"music");
    for (const auto& [category, folder] : folders_) {
        std::error_code error;
        fs::create_directories(platform::FsPath(folder), error);
        // A failure is only logged and the folder stays registered, so EnsureStorageFolder can try
        // again later.
        if (error) KLOG_ERROR("failed to create directory %s!", UnicodeToUtf8(folder).c_str());
    }
}

std::wstring DownloadedTasksList::GetRoot() const {
    std::lock_guard lock(listMutex_);
    return root_;
}

std::wstring DownloadedTasksList::GetStorageFolder(const std::string& category) const {
    std::lock_guard lock(listMutex_);
    auto found = folders_.find(category);
    if (found == folders_.end()) {
        KLOG_DEBUG("unkown category to get storage location!");
        return {};
    }
    return found->second;
}

// Judges by whether the directory exists at the end, because create_directories also returns false
// when there was nothing to create.
bool DownloadedTasksList::EnsureStorageFolder(const std::string& category) const {
    const std::wstring folder = GetStorageFolder(category);
    if (folder.empty()) return false;
    std::error_code error;
    fs::create_directories(platform::FsPath(folder), error);
    return fs::is_directory(platform::FsPath(folder), error);
}

bool DownloadedTasksList::HasTaskFile(const std::wstring& path) {
    std::error_code error;
    return fs::exists(platform::FsPath(path + kTaskFileExtension), error);
}

void DownloadedTasksList::Add(std::unique_ptr<DownloadTaskInfo> task) {
    if (!task) return;
    std::lock_guard lock(listMutex_);
    // The category is read before ownership moves into the list. Nothing here checks for
    // duplicates; LoadFromFolder does that by path beforehand.
    tasks_[task->category].push_back(std::move(task));
}

void DownloadedTasksList::ClearCategory(const std::string& category) {
    std::lock_guard lock(listMutex_);
    tasks_.erase(category);
}

// Locks once per category, not across all of them, so a record added meanwhile to a category
// already cleared survives.
void DownloadedTasksList::ClearAll() {
    for (const char* category : kCategories) ClearCategory(category);
}

// Installed packages come first, then older files before newer. Installed at 300, not installed at
// 100 and installed at 200 end up as installed 200, installed 300, not installed 100.
void DownloadedTasksList::Sort(const std::string& category) {
    std::lock_guard lock(listMutex_);
    auto& list = tasks_[category];
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
        if (a->installedOnPhone != b->installedOnPhone) return a->installedOnPhone == 1;
        return a->fileTime < b->fileTime;
    });
}

std::vector<std::string> DownloadedTasksList::GetTaskIds(const std::string& category) const {
    std::lock_guard lock(listMutex_);
    std::vector<std::string> ids;
    auto found = tasks_.find(category);
    if (found == tasks_.end()) return ids;
    for (const auto& t : found->second) {
        if (!t->id.empty()) ids.push_back(t->id);
    }
    return ids;
}

// Returns a deep copy that stays valid after the lock is released, or a default record when no id
// matches.
DownloadTaskInfo DownloadedTasksList::FindTask(const std::string& id) const {
    std::lock_guard lock(listMutex_);
    for (const auto& [category, list] : tasks_) {
        for (const auto& t : list) {
            if (t->id == id) return DeepCopy(*t);
        }
    }
    return {};
}

bool DownloadedTasksList::ContainsLocalPath(const std::wstring& path) const {
    std::lock_guard lock(listMutex_);
    for (const auto& [category, list] : tasks_) {
        for (const auto& t : list) {
            // An exact text comparison, so the path must be spelled as it was when the record was
            // made.
            if (t->localPath == path) return true;
        }
    }
    return false;
}

// Must not lock listMutex_, because DeleteTask calls it with that mutex held and std::mutex is not
// recursive. A missing file counts as success, which lets DeleteTask drop a record whose file has
// already vanished.
bool DownloadedTasksList::DeleteFile(const std::wstring& path) {
    std::lock_guard lock(fileMutex_);
    const fs::path file = platform::FsPath(path);
    std::error_code error;
    if (path.empty() || !fs::exists(file, error)) {
        KLOG_DEBUG("The file path(%s) is empty or don't exists", UnicodeToUtf8(path).c_str());
        return true;
    }
    // With no root set, every existing file is refused.
    if (root_.empty() || !IsInside(file, platform::FsPath(root_))) {
        KLOG_ERROR("refused to remove a file outside the download folder");
        return false;
    }
    if (!fs::remove(file, error)) {
        KLOG_ERROR("failed to remove APK file(%s) - %s", UnicodeToUtf8(path).c_str(), error.message().c_str());
        return false;
    }
    // The outcome is ignored: a file without such a record is still deleted successfully.
    fs::remove(platform::FsPath(path + kSongRecordExtension), error);  // a song's record goes with it
    KLOG_DEBUG("The file %s has been removed successfully!", UnicodeToUtf8(path).c_str());
    return true;
}

// Only the category and id of the given task are used. An unknown id returns true, as there is
// nothing left to delete.
bool DownloadedTasksList::DeleteTask(const DownloadTaskInfo& task) {
    std::lock_guard lock(listMutex_);
    auto& list = tasks_[task.category];
    auto found = std::find_if(list.begin(), list.end(), [&](const auto& t) { return t->id == task.id; });
    if (found == list.end()) return true;
    // The stored record's path, never the caller's.
    if (!DeleteFile((*found)->localPath)) {
        KLOG_DEBUG("failed to delete the downloaded application(%s)", UnicodeToUtf8((*found)->localPath).c_str());
        return false;
    }
    // The record goes only after its file, so a failed deletion stays listed and can be tried
    // again.
    list.erase(found);
    return true;
}

void DownloadedTasksList::UpdateInstallStates(const std::string& category, const std::vector<std::string>& packages,
                                              bool installed) {
    if (!IsAppCategory(category)) return;
    std::lock_guard lock(listMutex_);
    // Each name is used up by the first record it matches. With two records of "com.a" and a list
    // naming it once, only the first changes; named twice, both do. Records without a match keep
    // their state.
    std::vector<std::string> remaining = packages;
    for (auto& t : tasks_[category]) {
        const AppInfo* app = t->GetAppInfo();
        if (!app) continue;
        auto match = std::find(remaining.begin(), remaining.end(), app->packageName);
        if (match == remaining.end()) continue;
        t->status = installed ? STATUS_INSTALLED : STATUS_DOWNLOADED;
        t->installedOnPhone = installed ? 1 : 0;
        remaining.erase(match);
    }
}

// The callback runs with listMutex_ held, so it must not call back into this list. Call this after
// UpdateInstallStates, which overwrites the status of the records it matches. Any other answer
// from the callback leaves the status alone.
void DownloadedTasksList::MarkQueuedInstalls(const std::string& category,
                                             const std::function<int(const DownloadTaskInfo&)>& queuedStatus) {
    if (!IsAppCategory(category) || !queuedStatus) return;
    std::lock_guard lock(listMutex_);
    for (auto& t : tasks_[category]) {
        const int status = queuedStatus(*t);
        if (status == STATUS_INSTALLING || status == STATUS_WAITING_INSTALL) t->status = status;
    }
}

void DownloadedTasksList::LoadFromFolder(const std::string& category, bool reload, const std::wstring& iconFolder,
                                         const std::vector<std::string>& installedPackages,
                                         const std::function<bool()>& stop) {
    // Records are built anew with new ids, so an id obtained before a reload no longer finds
    // anything.
    if (reload) ClearCategory(category);
    const std::wstring folder = GetStorageFolder(category);
    if (folder.empty()) {
        KLOG_DEBUG("unkown category! failed to load the downloaded applications!");
        return;
    }
    std::error_code error;
    const fs::path dir = platform::FsPath(folder);
    if (!fs::is_directory(dir, error)) return;
    // In the order the files were written (the task's time has whole seconds; Sort keeps this
    // order among equal times), then by name.
    std::vector<std::pair<fs::file_time_type, fs::path>> files;
    for (const auto& entry : fs::directory_iterator(dir, error)) {
        if (entry.is_regular_file(error)) files.emplace_back(fs::last_write_time(entry.path(), error), entry.path());
    }
    std::sort(files.begin(), files.end());
    for (const auto& [written, file] : files) {
        // Stopping keeps the records added so far but skips the final marking and sorting.
        if (stop && stop()) return;
        const std::wstring path = platform::WideFromPath(file);
        if (HasTaskFile(path)) continue;
        // Spares files already listed from being parsed again; after a reload the category has
        // just been emptied, so the check is not needed.
        if (!reload && ContainsLocalPath(path)) continue;
        const std::string extension = file.extension().string();
        auto task = std::make_unique<DownloadTaskInfo>();
        task->id = NewTaskId();
        task->category = category;
        task->localPath = path;
        task->title = platform::WideFromPath(file.stem());
        task->size = static_cast<std::int64_t>(fs::file_size(file, error));
        task->fileTime = FileTimeSeconds(file);
        task->status = STATUS_DOWNLOADED;
        task->progressType = 1;
        if (IsAppCategory(category) && boost::algorithm::iequals(extension, ".apk")) {
            auto app = std::make_shared<AppInfo>();
            // Remains -1 when the badging fails. Such an APK is still listed, under its file name
            // as title.
            app->versionCode = -1;
            kesto::connection::ApkInfo info;
            if (kesto::connection::GetApkInfo(path, info, iconFolder, stop)) {
                app->packageName = UnicodeToAnsi(info.packageName);
                app->offerVersionName = UnicodeToAnsi(info.versionName);
                app->versionCode = info.versionCode;
                if (!info.label.empty()) task->title = info.label;
                task->localImage = info.icon;
            } else if (stop && stop()) {
                return;  // the badging was cut short: the file is not listed half read
            } else {
                KLOG_DEBUG("failed to parse the downloaded application information!");
            }
            task->app = std::move(app);
            Add(std::move(task));
        } else if (category == "music" && boost::algorithm::iequals(extension, ".mp3")) {
            // A song without a readable record is listed with empty details. Files matching
            // neither branch are dropped together with the task built for them.
            std::optional<MusicInfo> song = ReadSongRecord(file);
            task->app = std::make_shared<MusicInfo>(song.value_or(MusicInfo{}));
            Add(std::move(task));
        }
    }
    // Only sets the installed mark here, and does nothing for music. It has to precede Sort, which
    // uses that mark as its first key.
    UpdateInstallStates(category, installedPackages, true);
    Sort(category);
}

}  // namespace kesto::services
