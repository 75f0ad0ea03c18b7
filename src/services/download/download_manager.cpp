/*
 * Runs downloads of apps and songs as tasks on a pool of worker threads. StartDownload settles
 * which record a request belongs to, gives it a file name and posts RunJob, which finds the
 * address, decides how much of a held part may stay, transfers the body and hands the outcome to
 * CompleteTask, SavePausedTask, RemoveTask or a failure report. Callers steer a running job
 * through the record's control value, and handlers get copies of the record through
 * DownloadStatusHandlerAdapter. A task file beside the download carries an unfinished task over a
 * restart, where LoadNotFinishedTasks picks it up. Release has to end the workers, loads and stop
 * threads before the members they use go away.
 */
#include "services/download/download_manager.h"

#include <algorithm>
#include <atomic>
#include <boost/algorithm/string/case_conv.hpp>
#include <boost/algorithm/string/predicate.hpp>
#include <boost/asio/post.hpp>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "connection/adb/adb_device.h"
#include "connection/adb/apk_badging.h"
#include "connection/driver/cloud_driver_manager.h"
#include "connection/socket/device_connection_manager.h"
#include "connection/socket/request_command.h"
#include "foundation/folders/app_folders.h"
#include "foundation/http/curl_request.h"
#include "foundation/http/file_download.h"
#include "foundation/ini/url_encode.h"
#include "foundation/json/members.h"
#include "foundation/json/reader.h"
#include "foundation/log.h"
#include "foundation/system/system_helpers.h"
#include "foundation/text/digest.h"
#include "foundation/text/text_convert.h"
#include "platform/os/encoding.h"
#include "platform/os/network_state.h"
#include "services/apps/package_name.h"
#include "services/apps/phone_app_list.h"
#include "services/download/music_info.h"
#include "services/download/task_file.h"

namespace fs = std::filesystem;

namespace kesto::services {

namespace {

// The control value carries a request to the job: 0 is none, 1 stop, 2 pause, 3 resume. Reading it
// needs no list lock, so a transfer can poll it without waiting for whoever holds the list.
int32_t LoadControl(DownloadTaskInfo& task) { return std::atomic_ref<int32_t>(task.control).load(); }
// Read without a lock by a running transfer; written under the list's lock, since a listed task is
// copied whole under it.
void StoreControl(const DownloadingTasksList& list, DownloadTaskInfo& task, int32_t value) {
    const auto hold = list.Hold();
    std::atomic_ref<int32_t>(task.control).store(value);
}

// Whether the task's file has the size the task announced (true when it announced none).
bool HasAnnouncedSize(const DownloadTaskInfo& task) {
    if (task.size <= 0) return true;
    // A missing or unreadable file sets the error and so counts as the wrong size instead of
    // throwing.
    std::error_code error;
    const auto size = fs::file_size(platform::FsPath(task.localPath), error);
    return !error && static_cast<std::int64_t>(size) == task.size;
}

// Drops whitespace anywhere in the text, not just at the ends, so an address that arrives with a
// line break becomes one unbroken string. The lambda takes unsigned char because isspace is
// undefined for negative values.
std::string RemoveWhitespace(std::string text) {
    text.erase(std::remove_if(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c) != 0; }),
               text.end());
    return text;
}

bool IsHttpAddress(const std::string& url) {
    return boost::algorithm::istarts_with(url, "http://") || boost::algorithm::istarts_with(url, "https://");
}

// An empty path, a folder and a path that cannot be examined all give false.
bool TaskFileExists(const std::wstring& path) {
    std::error_code error;
    return !path.empty() && fs::is_regular_file(platform::FsPath(path), error);
}

// Compares the normalised paths component by component, not as strings. With the folder /a/icons,
// /a/icons/x.png is inside, while /a/icons2/x.png, /a/icons/../x.png and the folder itself are
// not.
bool IsInsideFolder(const std::wstring& path, const std::wstring& folder) {
    if (path.empty() || folder.empty()) return false;
    const fs::path p = fs::absolute(platform::FsPath(path)).lexically_normal();
    const fs::path f = fs::absolute(platform::FsPath(folder)).lexically_normal();
    auto mismatch = std::mismatch(f.begin(), f.end(), p.begin(), p.end());
    // The folder must be used up completely and the path must still have at least one component
    // left.
    return mismatch.first == f.end() && mismatch.second != p.end();
}

// Whether the whole file is tested against a checksum before it counts as downloaded.
bool HasChecksum(const DownloadTaskInfo& task) { return !task.offerChecksum.empty() && task.category != "music"; }

// A new try takes its task up with its own offer: its address, announced size, checksum and
// cookies. The part held stays only when the offer names the file it came from: the same address
// and cookies (an offer without an address asks the assistant server again), the same size (unless
// the offer leaves it to be measured) and the same checksum; that the server still has that file
// is then for the resume to show. Otherwise the part goes and the task starts from byte 0.
void TakeUpOffer(const DownloadingTasksList& list, DownloadTaskInfo& record, const DownloadTaskInfo& offer) {
    // Held for the whole exchange, so that a snapshot taken meanwhile shows the old offer or the
    // new one and not a mix of both.
    const auto hold = list.Hold();
    const bool asked = offer.downloadUrl.empty();
    // A task read back from its task file knows its address only by digest.
    const bool sameAddress = record.downloadUrl.empty()
                                 ? !record.offerAddressDigest.empty() && OfferAddressDigest(offer) == record.offerAddressDigest
                                 : offer.downloadUrl == record.downloadUrl && offer.cookies == record.cookies;
    // With a record of 1000 bytes, an offer of 1000 or of 0 (to be measured) can keep the part,
    // while an offer of 1200 cannot, even from the same address.
    const bool sameFile = (asked || sameAddress) && (offer.size <= 0 || offer.size == record.size) &&
                          offer.offerChecksum == record.offerChecksum;
    // The offer's values replace the old ones even when the part stays. An empty address makes
    // RunJob ask the server again, and replacing the cookies keeps an old one from being sent
    // beside the one that request adds.
    record.downloadUrl = offer.downloadUrl;
    record.offerAddressDigest.clear();
    record.cookies = offer.cookies;
    // A size of 0 makes RunJob measure the download again before it compares the held part with
    // it.
    record.size = offer.size;
    record.offerChecksum = offer.offerChecksum;
    if (sameFile) return;
    KLOG_DEBUG("a new try offers another file: the held part goes - %s", record.id.c_str());
    // The validator describes the bytes about to be dropped, so it must not be used for a later
    // range request.
    record.validator.clear();
    std::error_code error;
    // The file is emptied, not deleted: the record keeps its path and the new body goes into the
    // same file.
    if (!record.localPath.empty()) fs::resize_file(platform::FsPath(record.localPath), 0, error);
}

// Trailing slashes are cut first, so "/opt/app//" gives "/opt/app/download".
std::wstring DefaultDownloadRoot() {
    std::wstring folder = AppConfig().appDirectory;
    while (!folder.empty() && folder.back() == L'/') folder.pop_back();
    return folder + L"/download";
}

}  // namespace

// ---- status adapter ----

DownloadStatusHandlerAdapter::DownloadStatusHandlerAdapter(TaskPtr task, DownloadManager& manager)
    : task_(std::move(task)), manager_(manager) {}

bool DownloadStatusHandlerAdapter::IsPauseRequested() { return LoadControl(*task_) == 2; }
// The value 3 stays set while the resumed job runs; it goes when another request replaces it or
// CompleteTask puts it back to 0.
bool DownloadStatusHandlerAdapter::IsResumeRequested() { return LoadControl(*task_) == 3; }
bool DownloadStatusHandlerAdapter::IsCancelRequested() { return LoadControl(*task_) == 1; }

// Writes the record without taking the lock itself. It is meant to run inside a change passed to
// Deliver, which holds the list's lock around it.
void DownloadStatusHandlerAdapter::Set(int32_t status) {
    task_->progressType = 1;
    task_->status = status;
}

// A task of category "game" reaches the handlers registered for "game" and those for
// kDownloadingCategory; with ownCategoryOnly the second group is left out.
bool DownloadStatusHandlerAdapter::Receives(const IDownloadTaskStatusHandler& handler, bool ownCategoryOnly) const {
    return handler.category == task_->category || (!ownCategoryOnly && handler.category == kDownloadingCategory);
}

// The report's change of the task is part of its delivery: made for a handler that receives it
// (`everyHandler`: for any registered one) before that handler is called, and not at all when
// nobody takes the report.
void DownloadStatusHandlerAdapter::Deliver(const std::function<void()>& change, std::initializer_list<Call> calls,
                                           bool ownCategoryOnly, bool everyHandler) {
    // The change runs once per receiving handler, so it must give the same result when repeated:
    // set values, do not add to them. `calls` must hold at least one entry, since the first is
    // used without a test.
    manager_.TaskHandlers().ForEach([&](IDownloadTaskStatusHandler* handler) {
        // Runs before the category test, so the change is made even if the registered handlers all
        // belong to other categories. With no handler registered at all, the record still stays as
        // it was.
        if (everyHandler) Apply(&change);
        if (!Receives(*handler, ownCategoryOnly)) return;
        (handler->*calls.begin()[0])(Apply(everyHandler ? nullptr : &change));
    });
    // Later calls go out in rounds of their own: the handlers have all had the first call, for
    // example OnTaskFailed, before one of them gets OnTaskStatusChanged. The change is not applied
    // again here.
    for (auto call = calls.begin() + 1; call != calls.end(); ++call) {
        manager_.TaskHandlers().ForEach([&](IDownloadTaskStatusHandler* handler) {
            if (Receives(*handler, ownCategoryOnly)) (handler->**call)(Apply(nullptr));
        });
    }
}

// With a change, the edit and the copy happen under one hold of the lock, so the handler sees
// exactly the state that its report describes.
DownloadTaskInfo DownloadStatusHandlerAdapter::Apply(const std::function<void()>* change) {
    return change ? manager_.Change(task_, *change) : manager_.Snapshot(task_);
}

void DownloadStatusHandlerAdapter::OnDownloadStarted() {
    KLOG_DEBUG("DownloadStatusHandlerAdapter::OnDownloadStarted......%s", task_->id.c_str());
    Deliver([this] { Set(STATUS_DOWNLOADING); }, {&IDownloadTaskStatusHandler::OnTaskStarted});
}

void DownloadStatusHandlerAdapter::OnDownloadProgress(std::int64_t total, std::int64_t downloaded, std::int32_t speed) {
    Deliver(
        [&] {
            Set(STATUS_DOWNLOADING);
            // The division is done in double and then narrowed: 250 of 1000 bytes gives 0.25. An
            // unknown total gives 0 instead of a division by zero.
            task_->progress =
                total > 0 ? static_cast<float>(static_cast<double>(downloaded) / static_cast<double>(total)) : 0.0f;
            task_->speed = speed;
        },
        {&IDownloadTaskStatusHandler::OnTaskProgress});
}

void DownloadStatusHandlerAdapter::OnDownloadSize(std::int64_t size) {
    KLOG_DEBUG("DownloadStatusHandlerAdapter::OnDownloadSize......%s", task_->id.c_str());
    Deliver(
        [&] {
            Set(STATUS_DOWNLOADING);
            // The size the task announced stays: the server's length only fills in a missing one
            // (a longer body fails the transfer; a shorter one fails the completion check).
            if (task_->size <= 0) task_->size = size;
        },
        {&IDownloadTaskStatusHandler::OnTaskSize});
}

void DownloadStatusHandlerAdapter::OnDownloadFailed() {
    KLOG_DEBUG("DownloadStatusHandlerAdapter::OnDownloadFailed......%s", task_->id.c_str());
    Deliver([this] { Set(STATUS_DOWNLOAD_FAILED); },
            {&IDownloadTaskStatusHandler::OnTaskFailed, &IDownloadTaskStatusHandler::OnTaskStatusChanged});
    // Its task file says so, so that after a restart it comes back failed rather than paused (a
    // task comes back only with its file).
    DownloadTaskInfo failed = manager_.Snapshot(task_);
    // Set on the copy because Deliver leaves the record unchanged when no handler takes the
    // report, and the task file must say failed in that case too.
    failed.status = STATUS_DOWNLOAD_FAILED;
    std::error_code error;
    // Replaces the task file RunJob wrote before the transfer. Without a download file beside it,
    // a task file would not be found by the loader, so none is written then.
    if (!failed.localPath.empty() && fs::exists(platform::FsPath(failed.localPath), error)) manager_.WriteTaskFile(failed, true);
}

void DownloadStatusHandlerAdapter::OnDownloadSuccess() {
    KLOG_DEBUG("DownloadStatusHandlerAdapter::OnDownloadSuccess......%s", task_->id.c_str());
    Deliver([this] { Set(STATUS_DOWNLOAD_SUCCEEDED); },
            {&IDownloadTaskStatusHandler::OnTaskSucceeded, &IDownloadTaskStatusHandler::OnTaskStatusChanged});
}

// Leaves the status alone unless a stop was asked for; the outcome itself is settled in RunJob
// from the transfer's result. Handlers of kDownloadingCategory do not hear this report.
void DownloadStatusHandlerAdapter::OnDownloadFinished() {
    KLOG_DEBUG("DownloadStatusHandlerAdapter::OnDownloadFinished......%s", task_->id.c_str());
    Deliver(
        [this] {
            task_->progressType = 1;
            if (LoadControl(*task_) == 1) task_->status = STATUS_DOWNLOAD_CANCELED;
        },
        {&IDownloadTaskStatusHandler::OnTaskStatusChanged}, true);
}

// SavePausedTask has already set the status on the record; setting it again here changes nothing
// and keeps the report of the same form as the others.
void DownloadStatusHandlerAdapter::OnDownloadPause() {
    KLOG_DEBUG("DownloadStatusHandlerAdapter::OnDownloadPause......%s", task_->id.c_str());
    Deliver([this] { Set(STATUS_PAUSED); }, {&IDownloadTaskStatusHandler::OnTaskStatusChanged});
}

// Passes everyHandler, so the record turns canceled even when the registered handlers are of other
// categories. The record may already be out of the list; the adapter's own pointer keeps it alive.
void DownloadStatusHandlerAdapter::OnDownloadCancel() {
    KLOG_DEBUG("DownloadStatusHandlerAdapter::OnDownloadCancel......%s", task_->id.c_str());
    Deliver([this] { Set(STATUS_DOWNLOAD_CANCELED); },
            {&IDownloadTaskStatusHandler::OnTaskCanceled, &IDownloadTaskStatusHandler::OnTaskStatusChanged}, false,
            true);
}

void DownloadStatusHandlerAdapter::OnDownloadCreated() {
    KLOG_DEBUG("DownloadStatusHandlerAdapter::OnDownloadCreated......%s", task_->id.c_str());
    Deliver([this] { Set(STATUS_WAITING_DOWNLOAD); }, {&IDownloadTaskStatusHandler::OnTaskCreated});
}

void DownloadStatusHandlerAdapter::OnDownloadWaiting() {
    KLOG_DEBUG("DownloadStatusHandlerAdapter::OnDownloadWaiting......%s", task_->id.c_str());
    Deliver([this] { Set(STATUS_WAITING_DOWNLOAD); }, {&IDownloadTaskStatusHandler::OnTaskWaiting});
}

// ---- manager ----

DownloadManager* DownloadManager::GetInstance() {
    // Built on the first call, which the language makes safe against two threads arriving
    // together, and destroyed at program exit, where the destructor runs Release.
    static DownloadManager manager;
    return &manager;
}

// The work guard keeps jobs_.run() from returning while the queue is empty. Without it the worker
// threads would end before the first download was posted.
DownloadManager::DownloadManager(DownloadManagerSettings settings)
    : settings_(std::move(settings)), work_(boost::asio::make_work_guard(jobs_)) {
    // Empty settings are filled with defaults, while values and hooks that the caller gave are
    // kept. The default hooks capture this manager, so they must not be called after it is gone.
    if (settings_.downloadRoot.empty()) settings_.downloadRoot = DefaultDownloadRoot();
    if (settings_.iconFolder.empty()) settings_.iconFolder = GetPublicAppIconsFolder();
    if (settings_.assistantServer.empty()) settings_.assistantServer = kesto::connection::AssistantServerAddress();
    if (!settings_.readyForInstall) settings_.readyForInstall = [this] { return DefaultReadyForInstall(); };
    if (!settings_.startInstall) {
        settings_.startInstall = [this](const DownloadTaskInfo& task) {
            DownloadTaskInfo record = task;
            StartInstall(&record);
        };
    }
    if (!settings_.queuedInstallStatus) {
        settings_.queuedInstallStatus = [this](const DownloadTaskInfo& task) { return installQueue_.QueuedStatus(task); };
    }
    if (settings_.workers <= 0) settings_.workers = 5;
    downloadRoot_ = settings_.downloadRoot;
    downloaded_.SetRoot(downloadRoot_);
    // The threads start last, when the settings and the download root are complete, because jobs
    // read both without a lock.
    for (int i = 0; i < settings_.workers; ++i) {
        workers_.emplace_back([this] { jobs_.run(); });
        SetDebuggerThreadName(workers_.back().native_handle(), "download_manager_work_thread");
    }
}

DownloadManager::~DownloadManager() { Release(); }

void DownloadManager::Release() {
    // The first call does the work and a later one returns at once, so the destructor may follow
    // an explicit Release. The flag is set before the locks below are taken; StopDownload,
    // LoadTasksAsync and ForgetInstalledDownloads check it under those same locks and start
    // nothing new.
    if (released_.exchange(true)) return;
    StopInstalls();
    {
        std::lock_guard lock(poolMutex_);
        for (const TaskPtr& task : downloading_.Records()) {
            const int32_t status = Snapshot(task).status;
            if (status == STATUS_DOWNLOADING || status == STATUS_WAITING_DOWNLOAD) StoreControl(downloading_, *task, 2);
        }
        // With the guard gone, run() returns once the queue is empty. Jobs already queued still
        // run first.
        work_.reset();
    }
    // Running jobs see the pause and save their tasks; waiting jobs run straight into the pause.
    for (auto& worker : workers_) worker.join();
    // Every unfinished task keeps a partial file and a task file, so that it comes back.
    for (const TaskPtr& task : downloading_.Records()) {
        if (task->localPath.empty()) continue;
        // Opening for append creates a missing file and leaves an existing one's bytes alone. The
        // loader walks the download files and looks for a task file beside each, so a task without
        // a download file would be lost.
        std::ofstream touch(platform::FsPath(task->localPath), std::ios::binary | std::ios::app);
        touch.close();
        // Read without the list's lock, after the workers have been joined. An existing task file
        // is kept because `replace` is false.
        WriteTaskFile(*task);
    }
    {
        std::lock_guard lock(loadMutex_);
        for (auto& [kind, load] : loads_) {
            // The stop flag goes up before the join, so that a load ends early instead of running
            // through its folder. Joining with loadMutex_ held works as long as no load, nor a
            // handler it calls, takes that mutex.
            load.stop->store(true);
            if (load.thread.joinable()) load.thread.join();
        }
        loads_.clear();
    }
    std::vector<std::thread> stops;
    {
        std::lock_guard lock(stopThreadsMutex_);
        // The threads are moved out under the lock and joined without it, so a late StopDownload
        // call can take the mutex, see released_ and return.
        stops.swap(stopThreads_);
    }
    for (auto& thread : stops) thread.join();
}

void DownloadManager::AddDownloadTaskStatusHandler(const std::string& category, IDownloadTaskStatusHandler* handler) {
    if (!handler) return;
    // Set before the handler is added, because a worker may read the category in Receives as soon
    // as the handler is registered.
    handler->category = category;
    taskHandlers_.Add(handler);
}

void DownloadManager::RemoveDownloadTaskStatusHandler(IDownloadTaskStatusHandler* handler) {
    taskHandlers_.Remove(handler);
}

// These handlers are not bound to a category; LoadDownloadedTasks passes the category along in the
// call.
void DownloadManager::AddLoadDownLoadedListHandler(ILoadDownLoadedListHandler* handler) {
    if (!handler) return;
    downloadedHandlers_.Add(handler);
}

void DownloadManager::RemoveLoadDownLoadedListHandler(ILoadDownLoadedListHandler* handler) {
    downloadedHandlers_.Remove(handler);
}

void DownloadManager::AddLoadDownloadingListHandler(ILoadDownloadingListHandler* handler) {
    if (!handler) return;
    downloadingHandlers_.Add(handler);
}

void DownloadManager::RemoveLoadDownloadingListHandler(ILoadDownloadingListHandler* handler) {
    downloadingHandlers_.Remove(handler);
}

// Tries "Name.apk", then "Name_1.apk", "Name_2.apk" and so on up to _99999. Returns false when the
// category has no folder or no name is free. Nothing is created on disk, so the caller holds the
// list's lock to keep the choice and its storing in one step.
bool DownloadManager::MakeLocalPath(DownloadTaskInfo& task) {
    const std::wstring folder = downloaded_.GetStorageFolder(task.category);
    if (folder.empty()) return false;
    const std::wstring name = SanitizeFileName(task.title);
    const std::wstring extension = task.category == "music" ? L".mp3" : L".apk";
    for (int n = 0; n < 100000; ++n) {
        std::wstring path = folder + L"/" + name + (n > 0 ? L"_" + std::to_wstring(n) : L"") + extension;
        std::error_code error;
        // The task file is tested as well as the download file, and listed tasks too, since a
        // waiting task has chosen its path but may not have created a file yet.
        if (fs::exists(platform::FsPath(path), error) || fs::exists(platform::FsPath(path + kTaskFileExtension), error) ||
            downloading_.UsesLocalPath(path)) {
            continue;
        }
        task.localPath = path;
        task.taskFilePath = path + kTaskFileExtension;
        return true;
    }
    return false;
}

// The copy is made with the lock held, so it cannot mix fields from before and after a Change.
// Code that needs several fields to fit together should use it instead of reading the shared
// record.
DownloadTaskInfo DownloadManager::Snapshot(const TaskPtr& task) const {
    const auto hold = downloading_.Hold();
    return DeepCopy(*task);
}

// The returned copy is the state right after `change`, with no other writer in between. `change`
// runs under the list's lock and so should be short and must not wait for another thread.
DownloadTaskInfo DownloadManager::Change(const TaskPtr& task, const std::function<void()>& change) {
    const auto hold = downloading_.Hold();
    change();
    return DeepCopy(*task);
}

// Without `replace` an existing task file is left as it is, which serves callers that just need
// one to be there. A failure is logged or passed over and leaves the earlier file in place.
void DownloadManager::WriteTaskFile(const DownloadTaskInfo& task, bool replace) {
    if (task.taskFilePath.empty()) return;
    const fs::path file = platform::FsPath(task.taskFilePath);
    std::error_code error;
    if (!replace && fs::exists(file, error)) return;
    // Written beside it and renamed over it: a file cut short by an end of the program would
    // lose the download after the restart.
    fs::path written = file;
    written += ".new";
    {
        std::ofstream out(written, std::ios::binary | std::ios::trunc);
        if (!out) {
            KLOG_ERROR("failed to open the download task description file!");
            return;
        }
        KLOG_DEBUG("start to write the download information to file......%s", task.id.c_str());
        out << TaskFileContent(task);
        out.flush();
        // Checked after the flush, since a full disk may show up just then. A short file is
        // removed here and does not get renamed over the good one.
        if (!out) {
            KLOG_ERROR("failed to write the download task description file!");
            out.close();
            fs::remove(written, error);
            return;
        }
    }
    // The inner block has closed the stream by now, so the complete content gets the final name in
    // one step.
    fs::rename(written, file, error);
    if (error) fs::remove(written, error);
    KLOG_DEBUG("writing the download information to file is end. - %s", task.id.c_str());
}

bool DownloadManager::HasDownloadedSong(const std::string& songId) const {
    return DownloadedSongIds().count(songId) > 0;
}

// Reads the music folder, not the downloaded list, so songs from earlier runs count even if that
// list has not been loaded. A missing folder gives an empty set.
std::set<std::string> DownloadManager::DownloadedSongIds() const {
    std::set<std::string> ids;
    const std::wstring folder = downloaded_.GetStorageFolder("music");
    std::error_code error;
    if (folder.empty() || !fs::is_directory(platform::FsPath(folder), error)) return ids;
    for (const auto& entry : fs::directory_iterator(platform::FsPath(folder), error)) {
        if (!entry.is_regular_file(error)) continue;
        const fs::path& file = entry.path();
        if (!boost::algorithm::iequals(file.extension().string(), ".mp3")) continue;
        // A song without a readable record adds nothing. The record is written in CompleteTask, so
        // an unfinished .mp3 in the same folder is not taken for a downloaded song.
        const std::optional<MusicInfo> song = ReadSongRecord(file);
        if (song && !song->songId.empty()) ids.insert(song->songId);
    }
    return ids;
}

// Writes nothing when there is no record content or no path. A failed write is just logged: the
// song itself stays, but a later HasDownloadedSong may not recognise it.
void DownloadManager::WriteSongRecord(const DownloadTaskInfo& task) {
    const std::string content = SongRecordContent(task);
    if (content.empty() || task.localPath.empty()) return;
    std::ofstream out(platform::FsPath(task.localPath + kSongRecordExtension), std::ios::binary | std::ios::trunc);
    out << content;
    if (!out.flush()) KLOG_ERROR("failed to keep the song's record - %s", task.id.c_str());
}

// `task` is both input and result: the caller reads back its status, and its id when one was
// assigned or taken over from an earlier try. The list works on a record of its own, so the
// caller's object need not outlive the call.
void DownloadManager::StartDownload(DownloadTaskInfo& task) {
    KLOG_DEBUG("enter DownloadManager::StartDownload......");
    if (TaskPtr twin = downloading_.Find(&task)) {
        const int32_t status = Snapshot(twin).status;
        if (status == STATUS_DOWNLOADING || status == STATUS_INSTALLING || status == STATUS_WAITING_DOWNLOAD) {
            KLOG_DEBUG("the application %s is downloading! don't need download it repeatly!",
                       UnicodeToUtf8(task.title).c_str());
            return;
        }
    }
    // A task without a status yet (0 or below) goes on, as does a downloaded, paused or failed
    // one. Statuses outside this list end the call with nothing changed and no handler told.
    if (task.status > 0 && task.status != 2 && task.status != STATUS_DOWNLOADED && task.status != STATUS_PAUSED &&
        task.status != STATUS_DOWNLOAD_FAILED) {
        return;
    }
    // The checks below and the adding of the record must be one step. Two quick starts of the same
    // app could otherwise both find no task and add two rows.
    std::lock_guard lock(startMutex_);
    if (task.status != STATUS_DOWNLOADING && task.status != STATUS_WAITING_DOWNLOAD) task.status = STATUS_WAITING_DOWNLOAD;
    const AppInfo* app = task.GetAppInfo();
    if (task.category != "music" && app) {
        if (task.category.empty()) task.category = "software";
        KLOG_DEBUG("start application download %s, %s", UnicodeToUtf8(task.title).c_str(), app->packageName.c_str());
    } else if (task.category == "music" && task.app) {
        KLOG_DEBUG("start music download %s", UnicodeToUtf8(task.title).c_str());
    }
    // An empty storage folder is how an unknown category shows itself. The caller sees the failure
    // in its task's status; no record exists yet, so no handler is called.
    if (downloaded_.GetStorageFolder(task.category).empty()) {
        KLOG_ERROR("refused a download of an unknown category");
        task.status = STATUS_DOWNLOAD_FAILED;
        return;
    }
    // A song is downloaded once: one the music folder already holds (its record beside it names
    // it, also after a restart) is not fetched again under another name.
    if (task.category == "music" && task.id.empty()) {
        // The cast gives null for a missing app or a plain AppInfo, and such a task skips the
        // check because it has no song id to compare.
        const auto* song = dynamic_cast<const MusicInfo*>(task.app.get());
        if (song && !song->songId.empty() && HasDownloadedSong(song->songId)) {
            KLOG_DEBUG("the song %s is downloaded already", UnicodeToUtf8(task.title).c_str());
            task.status = STATUS_DOWNLOADED;
            return;
        }
    }
    // One task per app and version while one is under way, however the new try names the app.
    if (task.id.empty() && downloading_.FindUnderWay(task)) {
        KLOG_DEBUG("the application %s is downloading! don't need download it repeatly!", UnicodeToUtf8(task.title).c_str());
        return;
    }
    task.speed = 0;

    TaskPtr record;
    // An id names one exact record. If the list no longer holds it, a new record is made below and
    // keeps that id.
    if (!task.id.empty()) record = downloading_.FindById(task.id);
    // A new try of a download that failed or was paused takes that task up again: one row, and
    // its file, per app and version.
    if (!record && task.id.empty()) {
        record = downloading_.FindRetryable(task);
        if (record) {
            // From here on the caller's task shares the id of the record it takes up, so a later
            // pause or stop with it finds the right row.
            task.id = record->id;
            TakeUpOffer(downloading_, *record, task);
        }
    }
    if (record) {
        KLOG_DEBUG("start to resume download......");
        // RunJob keeps the bytes on disk just when it finds a 3 here; with 0 it would empty the
        // file and begin again.
        StoreControl(downloading_, *record, 3);
        const auto hold = downloading_.Hold();
        // Set directly, because the adapter's reports leave the record alone when no handler takes
        // them. A status left at paused would let StopDownloadByThread remove the task as one that
        // has no job.
        if (record->status != STATUS_DOWNLOADING && record->status != STATUS_WAITING_DOWNLOAD) {
            record->status = STATUS_WAITING_DOWNLOAD;
        }
    } else {
        KLOG_DEBUG("start a new download task......");
        if (task.id.empty()) {
            task.id = NewTaskId();
            KLOG_DEBUG("random generator uuid is %s", task.id.c_str());
        }
        // The list gets its own copy, so later changes to the caller's task do not reach the
        // running job.
        record = std::make_shared<DownloadTaskInfo>(DeepCopy(task));
        // The manager chooses where files go; a caller's paths are not used.
        record->localPath.clear();
        record->taskFilePath.clear();
        // An image outside the icon folder is forgotten, and RunJob then fetches the icon if the
        // task has an address for it.
        if (!IsInsideFolder(record->localImage, settings_.iconFolder)) record->localImage.clear();
        // A song that came without details gets an empty MusicInfo, so that code casting to it and
        // code needing an app record both find one.
        if (!record->app && record->category == "music") record->app = std::make_shared<MusicInfo>();
        // Done before the record is listed, so a control value copied from the caller cannot act
        // as a stop or pause request.
        StoreControl(downloading_, *record, 0);
        downloading_.Add(record);
    }
    {
        // The path is chosen and stored under one hold, so another task cannot pick the same name
        // in between. If no name is found, the record stays listed with an empty path and RunJob
        // reports the failure.
        const auto hold = downloading_.Hold();
        if (record->localPath.empty() && !MakeLocalPath(*record)) {
            KLOG_ERROR("failed to choose a file name for the download - %s", record->id.c_str());
        }
    }
    KLOG_DEBUG("The local path of the application is %s - %s", UnicodeToUtf8(record->localPath).c_str(),
               record->id.c_str());
    DownloadStatusHandlerAdapter adapter(record, *this);
    adapter.OnDownloadCreated();
    // Waiting is told before the job is queued: told after, it could overwrite the outcome of a
    // job that a free worker had already run (a refused address fails at once), leaving the
    // task waiting for ever.
    adapter.OnDownloadWaiting();
    // The job holds its own shared pointer, so the record lives until the job ends even when it is
    // removed from the list before that.
    boost::asio::post(jobs_, [this, record] { RunJob(record); });
}

// Just leaves a request; the worker does the pausing and SavePausedTask reports it. The status
// tested is that of the caller's copy, while the record is looked up by id.
void DownloadManager::PauseDownload(const DownloadTaskInfo& task) {
    if (task.status != STATUS_DOWNLOADING && task.status != STATUS_WAITING_DOWNLOAD) return;
    std::lock_guard lock(poolMutex_);
    if (TaskPtr record = downloading_.FindById(task.id)) StoreControl(downloading_, *record, 2);
}

// Runs on a thread of its own because removing a task deletes files, calls handlers and may wait
// for poolMutex_. The caller's task is copied first, so it may go away at once.
void DownloadManager::StopDownload(const DownloadTaskInfo& task) {
    DownloadTaskInfo copy = DeepCopy(task);
    std::lock_guard lock(stopThreadsMutex_);
    // Tested under the same mutex with which Release takes the threads over: a stop thread is
    // either among those it joins or is not started.
    if (released_.load()) return;
    stopThreads_.emplace_back([this, copy]() mutable { StopDownloadByThread(std::move(copy)); });
}

void DownloadManager::StopDownloadByThread(DownloadTaskInfo copy) {
    KLOG_DEBUG("enter DownloadManager::StopDownloadByThread......");
    KLOG_DEBUG("stop download %s, %s", UnicodeToUtf8(copy.title).c_str(), copy.contentId.c_str());
    // Taken so that a stop and a pause being saved cannot miss each other. Either SavePausedTask
    // sees the stop request and removes the task, or this thread finds the task already paused and
    // removes it here.
    std::lock_guard lock(poolMutex_);
    TaskPtr record = downloading_.FindById(copy.id);
    // The task finished or was removed before this thread got its turn, so there is nothing left
    // to stop.
    if (!record) return;
    // Paused or failed tasks have no job; any other task's job removes it when it sees the cancel.
    const int32_t status = Snapshot(record).status;
    if (status == STATUS_PAUSED || status == STATUS_DOWNLOAD_FAILED) {
        DownloadStatusHandlerAdapter adapter(record, *this);
        RemoveTask(record, adapter);
    } else {
        StoreControl(downloading_, *record, 1);
    }
}

void DownloadManager::RemoveTask(const TaskPtr& task, DownloadStatusHandlerAdapter& adapter) {
    // The files go first: whoever sees the task leave the list finds its files gone.
    KLOG_DEBUG("start to delete the not finished download file...... - %s", task->id.c_str());
    downloaded_.DeleteFile(task->localPath);
    KLOG_DEBUG("start to remove downloading application...... - %s", task->id.c_str());
    // The caller's shared pointer and the adapter keep the record alive after this, so it can
    // still be reported as canceled.
    downloading_.Remove(task.get());
    adapter.OnDownloadCancel();
}

void DownloadManager::SavePausedTask(const TaskPtr& task, DownloadStatusHandlerAdapter& adapter) {
    std::lock_guard lock(poolMutex_);
    if (LoadControl(*task) == 1) {  // a stop arrived while the transfer was pausing
        RemoveTask(task, adapter);
        return;
    }
    KLOG_DEBUG("start to pause downloading application...... - %s", task->id.c_str());
    // The status is set here and not left to OnDownloadPause, which changes nothing without a
    // receiving handler. StopDownloadByThread relies on it to know that this task has no job any
    // more. The file is written before handlers hear of the pause.
    WriteTaskFile(Change(task, [&] { task->status = STATUS_PAUSED; }));
    adapter.OnDownloadPause();
}

// One queued job, run on a worker thread. Each early exit below must report an outcome or remove
// the task, otherwise its row would stay under way with nothing working on it.
void DownloadManager::RunJob(const TaskPtr& task) {
    if (!task) return;
    DownloadStatusHandlerAdapter adapter(task, *this);
    adapter.OnDownloadStarted();
    // Catches a request that came in while the job was waiting in the queue, before any network or
    // disk work is done.
    const int32_t control = LoadControl(*task);
    if (control == 1) {
        RemoveTask(task, adapter);
        return;
    }
    // Already downloaded: completed at once. A handler that heard the start made the task 5, so
    // this is a task whose start nobody took.
    if (Snapshot(task).status == STATUS_DOWNLOADED) {
        CompleteTask(task, adapter);
        return;
    }
    if (control == 2) {
        KLOG_DEBUG("the download task has been paused!");
        if (!task->localPath.empty()) {
            // An empty file is enough for the task to be found again after a restart, since the
            // loader looks for download files with a task file beside them.
            std::ofstream touch(platform::FsPath(task->localPath), std::ios::binary | std::ios::app);
        }
        SavePausedTask(task, adapter);
        return;
    }
    // StartDownload found no free file name, so there is nowhere to put the download.
    if (task->localPath.empty()) {
        adapter.OnDownloadFailed();
        return;
    }
    // Done ahead of the download so that handlers can show the icon meanwhile. A failed icon does
    // not fail the task.
    if (!task->imageUrl.empty() && !TaskFileExists(task->localImage)) FetchIcon(task);

    if (task->downloadUrl.empty()) {
        // A false result can also mean that a pause or stop cut the request short, so the control
        // value decides below which of the three outcomes is reported.
        if (!GetRealDownloadUrl(*task, &adapter)) {
            KLOG_DEBUG("failed to get real downloaded address and token! - %s", task->id.c_str());
            if (LoadControl(*task) == 2) {
                SavePausedTask(task, adapter);
            } else if (LoadControl(*task) == 1) {
                RemoveTask(task, adapter);
            } else {
                adapter.OnDownloadFailed();
            }
            return;
        }
    } else {
        // Takes the device value out of the address: "...?device=abc&v=1" gives "abc", and without
        // a following '&' the rest of the address is used. The 7 is the length of "device=".
        const auto at = task->downloadUrl.find("device=");
        if (at != std::string::npos) {
            const auto start = at + 7;
            const auto end = task->downloadUrl.find('&', start);
            Change(task, [&] {
                task->device = task->downloadUrl.substr(start, end == std::string::npos ? std::string::npos : end - start);
            });
        }
    }
    // Stripped before the test, so that the string tested is the very one requested.
    const std::string url = RemoveWhitespace(task->downloadUrl);
    if (!IsHttpAddress(url)) {
        KLOG_ERROR("refused a download address that is not http or https - %s", task->id.c_str());
        adapter.OnDownloadFailed();
        return;
    }
    HeaderMap headers;
    std::string cookie;
    // Empty entries are skipped so that no stray separator appears: "a=1", "" and "b=2" become
    // "a=1; b=2".
    for (const std::string& value : task->cookies) {
        if (value.empty()) continue;
        if (!cookie.empty()) cookie += "; ";
        cookie += value;
    }
    if (!cookie.empty()) headers["Cookie"] = cookie;

    // The size must be known before the held part is judged, since the offset is compared with it.
    // A measured length of zero or less ends the task as failed.
    if (task->size == 0) {
        KLOG_DEBUG("start to measue the downloading content length...... - %s", task->contentId.c_str());
        const std::int64_t length = getRemoteFileSize(url, &headers);
        KLOG_DEBUG("the downloading content length is %ld - %s", static_cast<long>(length), task->contentId.c_str());
        if (length <= 0) {
            adapter.OnDownloadFailed();
            return;
        }
        Change(task, [&] { task->size = length; });
    }
    downloaded_.EnsureStorageFolder(task->category);

    const fs::path file = platform::FsPath(task->localPath);
    std::int64_t offset = 0;
    std::error_code error;
    ResumeCheck check;
    check.ifRange = Snapshot(task).validator;
    // Only a resume may reuse bytes on disk. In the other cases the offset stays 0 and the file is
    // emptied before the transfer.
    if (LoadControl(*task) == 3 && fs::exists(file, error)) {
        offset = static_cast<std::int64_t>(fs::file_size(file, error));
        // With a size of 1000, a part of 400 resumes at 400 and one of 1200 is emptied. A part of
        // exactly 1000 passes, and if it can be verified, the transfer below is skipped and the
        // file goes straight to the final checks.
        if (error || offset > task->size) {  // a partial file longer than the download: start over
            fs::resize_file(file, 0, error);
            offset = 0;
        } else if (offset > 0 && check.ifRange.empty() && !HasChecksum(*task)) {
            // Nothing can show that the bytes held are of the file the server has now (no
            // validator to ask the range with, no checksum to test the whole by): they go.
            KLOG_DEBUG("the held part has no validator and the task no checksum: it starts over - %s", task->id.c_str());
            fs::resize_file(file, 0, error);
            offset = 0;
        }
        KLOG_DEBUG("download from the position is %Lu - %s", static_cast<unsigned long long>(offset), task->id.c_str());
    }
    // Written before the first byte arrives and over any older one, so that a program ending in
    // mid-transfer leaves a task file with the current address details and size.
    WriteTaskFile(Snapshot(task), true);
    int result = 0;
    if (offset < task->size || task->size <= 0) {
        // Append mode puts each write at the file's current end. That is what lets the code below
        // cut the file to 0 with the stream still open and go on writing without a seek.
        std::ofstream out(file, std::ios::binary | std::ios::app);
        if (!out) {
            KLOG_ERROR("failed to open the download file! - %s", task->id.c_str());
            adapter.OnDownloadFailed();
            return;
        }
        // Removes what an earlier try left when nothing of it is to be reused; appending to it
        // would corrupt the download.
        if (offset == 0) fs::resize_file(file, 0, error);
        KLOG_DEBUG("start to download the application from remote server......%s", task->id.c_str());
        bool overLimit = false;
        bool rangeRefused = false;
        // A server whose file changed sends it whole in answer to the conditional range request.
        check.startOver = [&] {
            // Flushed before the cut, because bytes still in the buffer would otherwise be written
            // afterwards and land in front of the new body.
            out.flush();
            std::error_code cut;
            fs::resize_file(file, 0, cut);
            // False when the file could not be emptied or the stream has failed, so that a whole
            // new body is not appended to old bytes.
            return !cut && static_cast<bool>(out);
        };
        result = download(url, out, &adapter, offset, &headers, {}, task->size, &overLimit, task->size, &rangeRefused,
                          &check);
        if (check.startedOver) {
            KLOG_ERROR("the file changed on the server since byte %lld was held; it came again whole - %s",
                       static_cast<long long>(offset), task->id.c_str());
            offset = 0;
        }
        if (result == -1 && rangeRefused && offset > 0) {
            // The server's part is not the rest of this file (it starts elsewhere or belongs to a
            // file of another size): the bytes held are dropped and the file comes again whole.
            KLOG_ERROR("the server did not continue the download at byte %lld; it starts over - %s",
                       static_cast<long long>(offset), task->id.c_str());
            out.flush();
            fs::resize_file(file, 0, error);
            offset = 0;
            // If the old bytes could not be dropped, no second request is made; the result stays
            // -1 and the task fails.
            if (!error) {
                result = download(url, out, &adapter, 0, &headers, {}, task->size, &overLimit, task->size,
                                  &rangeRefused, &check);
            }
        }
        // The validator the part held now came under goes with the task (and its task file); a
        // refused answer's is not that of the bytes held.
        if (!rangeRefused && check.validator && *check.validator != check.ifRange) {
            WriteTaskFile(Change(task, [&] { task->validator = *check.validator; }), true);
        }
        // Size and checksum are read from the disk below, so bytes still in the buffer would make
        // a good file look short.
        out.flush();
        out.close();
        KLOG_DEBUG("downloading the application from remote server is end. - %s", task->id.c_str());
        if (result == -1 && overLimit) {
            // A body longer than the task announced is not the file: nothing of it is kept, and a
            // retry starts from zero.
            KLOG_ERROR("the download ran past its announced size of %lld bytes - %s",
                       static_cast<long long>(task->size), task->id.c_str());
            fs::resize_file(file, 0, error);
        }
    }
    // If 1000 bytes were announced and 990 arrived, the task fails but the 990 bytes stay, so that
    // a retry can continue from them.
    if (result == 0 && !HasAnnouncedSize(*task)) {
        // A body that ends early without a Content-Length looks complete to the transfer.
        KLOG_ERROR("the download ended short of its announced size of %lld bytes - %s",
                   static_cast<long long>(task->size), task->id.c_str());
        result = -1;
    }
    // A result of 1 or 2 follows the control values for stop and pause, and 0 means the whole file
    // is there. The file is closed by now, so it can be deleted or read.
    switch (result) {
        case 0: CompleteTask(task, adapter); break;
        case 1: RemoveTask(task, adapter); break;
        case 2:
            KLOG_DEBUG("the download task has been paused! - %s", task->id.c_str());
            SavePausedTask(task, adapter);
            break;
        case -1:
            KLOG_DEBUG("the download task has failed! - %s", task->id.c_str());
            adapter.OnDownloadFailed();
            break;
        default:
            KLOG_DEBUG("unknown error for download - %ld - %s", static_cast<long>(result), task->id.c_str());
            adapter.OnDownloadFailed();
            break;
    }
}

// Ends with the task's localImage set to a file in the icon folder, or unchanged if something
// fails. It runs on the download's worker, so the package transfer waits for it.
void DownloadManager::FetchIcon(const TaskPtr& task) {
    KLOG_DEBUG("start to download application icon......");
    std::error_code error;
    fs::create_directories(platform::FsPath(settings_.iconFolder), error);
    const AppInfo* app = task->GetAppInfo();
    // The content id takes the place of a missing package name.
    std::string base = app && !app->packageName.empty() ? app->packageName : task->contentId;
    // The name becomes part of a path, so it may hold only letters, digits, '.', '_' and '-', with
    // no "..", no leading dot and at most 200 characters: "com.example.app" passes and "../x" does
    // not.
    const bool safe = !base.empty() && base.size() <= 200 && std::all_of(base.begin(), base.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '.' || c == '_' || c == '-';
    }) && base.find("..") == std::string::npos && base[0] != '.';
    if (!safe || (app && !app->packageName.empty() && !IsValidPackageName(app->packageName))) {
        KLOG_ERROR("refused an icon name that is not a package name");
        return;
    }
    // The version is part of the name, so a new version gets its own icon: com.example.app at
    // version 12 gives "com.example.app-12.png".
    const std::string version = app ? std::to_string(app->versionCode) : std::string();
    const std::wstring icon = settings_.iconFolder + L"/" + AnsiToUnicode(base + "-" + version + ".png");
    KLOG_DEBUG("The local path of the application's icon is %s", UnicodeToUtf8(icon).c_str());
    if (TaskFileExists(icon)) {
        Change(task, [&] { task->localImage = icon; });
    } else {
        const fs::path target = platform::FsPath(icon);
        fs::path temporary = target;
        // Downloaded under another name and renamed when complete. The existence test above takes
        // a file with the final name as finished, so a half-written one must not carry that name.
        temporary += ".part";
        int result = -1;
        {
            std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
            if (out) {
                const std::string url = RemoveWhitespace(task->imageUrl);
                // No controller is passed, so a pause or stop takes effect after the icon is done.
                // The size limit bounds that wait in bytes.
                if (IsHttpAddress(url)) result = download(url, out, nullptr, 0, nullptr, {}, kMaxIconBytes);
                out.flush();
            }
        }
        // An empty answer is not an icon. The result is still -1 if the file could not be opened
        // or the address was refused, and the temporary file is then removed.
        if (result == 0 && fs::file_size(temporary, error) > 0) {
            fs::rename(temporary, target, error);
            if (!error) Change(task, [&] { task->localImage = icon; });
        } else {
            fs::remove(temporary, error);
        }
    }
    // Goes to the registered handlers of all categories, also when the fetch failed; they then get
    // the task with its image unchanged.
    taskHandlers_.ForEach([&](IDownloadTaskStatusHandler* handler) { handler->OnUpdateAppIcon(Snapshot(task)); });
    KLOG_DEBUG("download application icon is end.");
}

// True also when there is nothing to test, so it means "not disproved". Hex digits are compared
// without regard to case.
bool DownloadManager::ChecksumMatches(const DownloadTaskInfo& task) const {
    if (!HasChecksum(task)) return true;
    const std::string actual = FileMd5Hex(platform::FsPath(task.localPath));
    return boost::algorithm::iequals(actual, task.offerChecksum);
}

// Turns a finished transfer into a downloaded task: verify, take it off the downloading list,
// complete its details, report success, add it to the downloaded list, then install if asked.
// Steps after the removal work on a record that a pause or stop can no longer find by id.
void DownloadManager::CompleteTask(const TaskPtr& task, DownloadStatusHandlerAdapter& adapter) {
    KLOG_DEBUG("start to complete downloading application...... - %s", task->id.c_str());
    if (!ChecksumMatches(*task)) {
        KLOG_ERROR("the downloaded package does not match its checksum - %s", task->id.c_str());
        std::error_code error;
        // A wrong checksum does not tell which bytes are bad, so none are kept, unlike a merely
        // short download, whose part stays.
        fs::resize_file(platform::FsPath(task->localPath), 0, error);  // a retry starts from zero
        adapter.OnDownloadFailed();
        return;
    }
    downloading_.Remove(task.get());
    // Written before success is reported, so that a new start of the same song made on that report
    // finds it as downloaded.
    WriteSongRecord(*task);
    const bool isApp = task->category == "software" || task->category == "game";
    // The readiness hook is asked last, and just for software and games; songs are not installed.
    const bool install = isApp && settings_.startInstall && settings_.readyForInstall && settings_.readyForInstall();
    const bool packageMatches = isApp ? CompleteAppRecord(*task, install) : true;
    KLOG_DEBUG("move the downloaded task to the downloaded task list...... - %s", task->id.c_str());
    StoreControl(downloading_, *task, 0);
    adapter.OnDownloadSuccess();
    // Copied after the report, so the downloaded list's entry carries the status that the report
    // set.
    downloaded_.Add(std::make_unique<DownloadTaskInfo>(DeepCopy(*task)));
    if (!install) return;
    // On a mismatch the file stays downloaded and listed; it is just not installed, and the
    // mismatch is reported.
    if (packageMatches) {
        settings_.startInstall(DeepCopy(*task));
    } else {
        ReportPackageMismatch(*task);
    }
}

// Fills in a missing package name or version from the file itself and tells whether the file may
// be installed as what the task asked for. False means it is another package or could not be read
// as one.
bool DownloadManager::CompleteAppRecord(DownloadTaskInfo& task, bool install) {
    AppInfo* app = task.GetAppInfo();
    if (!app || task.localPath.empty()) return true;
    const bool needsRecord = app->packageName.empty() || app->offerVersionCode <= 0;
    // Reading the package file is skipped when nothing would come of it: with the name and offered
    // version known and no install to follow, the record is complete.
    if (!needsRecord && !install) return true;
    std::string package;
    int versionCode = 0;
    const bool read = ReadBadging(task.localPath, package, versionCode) && IsValidPackageName(package);
    if (app->packageName.empty()) {
        if (!read) return true;  // nothing was asked for, so nothing can mismatch
        app->packageName = package;
        app->offerVersionCode = versionCode;
        return true;
    }
    // A task that names its package (a store page's) keeps it: its file is installed only when it
    // is that package.
    if (!read || package != app->packageName) return false;
    // A version given with the offer stays, even if the file says otherwise; just a missing one is
    // filled in.
    if (app->offerVersionCode <= 0) app->offerVersionCode = versionCode;
    return true;
}

// Uses the hook from the settings when there is one. On the built-in path the two results are left
// untouched when the file cannot be read.
bool DownloadManager::ReadBadging(const std::wstring& apk, std::string& package, int& versionCode) {
    if (settings_.readBadging) return settings_.readBadging(apk, package, versionCode);
    std::error_code error;
    // GetApkInfo is handed this folder, so it is created first. A failure to create it is not
    // treated as an error here.
    fs::create_directories(platform::FsPath(settings_.iconFolder), error);
    kesto::connection::ApkInfo info;
    if (!kesto::connection::GetApkInfo(apk, info, settings_.iconFolder)) return false;
    package = UnicodeToAnsi(info.packageName);
    versionCode = info.versionCode;
    return true;
}

// ---- download address ----

std::string DownloadManager::MacText() {
    const auto mac = platform::GetFirstAdapterMac();
    char text[40];
    // Two hex digits per byte, as in "0A-1B-2C-3D-4E-5F". That is 17 characters and the end mark,
    // well within the buffer.
    std::snprintf(text, sizeof text, "%02X-%02X-%02X-%02X-%02X-%02X", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    return text;
}

std::string DownloadManager::DownloadCookie(const DownloadTaskInfo& task) const {
    const AppInfo* app = task.GetAppInfo();
    // Tasks of origin "onekey" that have an app are keyed by its uid, the others by this
    // computer's network address. The cookie holds the MD5 of that key and the suffix from the
    // settings, not the key itself.
    const std::string key = task.origin == "onekey" && app ? app->uid : MacText();
    return "dCookie=" + Md5Hex(key + settings_.cookieSuffix);
}

// Asks the assistant server for the address and stores it with its cookie in the task. It returns
// false for a failure and for a pause or stop alike, so the caller must look at the control value.
// A task without an app cannot be asked for.
bool DownloadManager::GetRealDownloadUrl(DownloadTaskInfo& task, IStatusController* controller) {
    KLOG_DEBUG("start to get real download URL!");
    auto stopped = [&task] {
        const int32_t control = LoadControl(task);
        return control == 1 || control == 2;
    };
    const AppInfo* app = task.GetAppInfo();
    if (stopped() || !app) return false;
    const std::string mac = MacText();
    const std::string from = task.origin == "onekey" ? settings_.marketDomain : std::string("kestoassistor");
    const std::pair<const char*, std::string> params[] = {
        {"cid", task.contentId}, {"misdn", mac},   {"disdn", mac},        {"d", task.device}, {"mac", mac},
        {"uid", app->uid},       {"fw", app->fw}, {"channelid", app->channelId}, {"from", from}};
    std::string url = settings_.assistantServer + "/software/api/getdownloadurl?";
    bool first = true;
    // The names are fixed and go in as they are; the values are escaped, so an '&' or '=' inside
    // one cannot start a new parameter.
    for (const auto& [name, value] : params) {
        if (!first) url += "&";
        first = false;
        url += name;
        url += "=";
        url += UrlEncode(value);
    }
    KLOG_DEBUG("start to get real download URL......1!");
    if (stopped()) return false;
    std::ostringstream body;
    if (doGet(url, body, {}, controller) != 0) {
        KLOG_DEBUG("failed to get real download URL!");
        return false;
    }
    // The answer's body is the address itself as plain text, so a trailing line break has to go
    // before it is tested and used.
    const std::string address = RemoveWhitespace(body.str());
    if (!IsHttpAddress(address)) {
        KLOG_ERROR("the server's download address is not http or https");
        return false;
    }
    {
        // The lock covers just the assignment. It is not held during the request above, which
        // could take long and would block the users of the list.
        const auto hold = downloading_.Hold();
        task.downloadUrl = address;
    }
    KLOG_DEBUG("start to get real download URL......2!");
    if (stopped()) return false;
    const std::string cookie = DownloadCookie(task);
    const auto hold = downloading_.Hold();
    // Added to the cookies the task already has; RunJob joins them into one header.
    task.cookies.push_back(cookie);
    KLOG_DEBUG("end to get real download URL!");
    return true;
}

// ---- status queries ----

void AppInfoHandler::Process(int32_t, int32_t, int32_t, int32_t, std::string, const std::string& content) {
    // Turns the phone's JSON array into one record per app. A missing member throws and ends the
    // reading, with the records before it kept in `records`, while a version or size out of range
    // drops just that entry.
    json::Array array;
    std::istringstream in(content);
    json::Reader::Read(array, in);
    for (auto it = array.Begin(); it != array.End(); ++it) {
        const json::UnknownElement& element = *it;
        const json::Object& object = element.AsConstObject();
        auto member = [&object](const char* name) -> const json::UnknownElement& {
            auto found = object.Find(name);
            if (found == object.End()) throw json::Exception(std::string("missing member ") + name);
            return found->element;
        };
        auto app = std::make_shared<AppInfo>();
        auto record = std::make_unique<DownloadTaskInfo>();
        app->packageName = member("pn").AsConstString().Value();
        record->title = AnsiToUnicode(member("la").AsConstString().Value());
        (void)member("sy").AsConstNumber();
        app->versionName = member("vn").AsConstString().Value();
        const auto versionCode = json::IntegerMember<int32_t>(object, "vc");
        (void)member("so").AsConstString();
        const auto size = json::IntegerMember<std::int64_t>(object, "si");
        (void)member("lm").AsConstNumber();
        if (!versionCode || !size) {
            KLOG_ERROR("status of %s left out: version code or size out of range", app->packageName.c_str());
            continue;
        }
        app->versionCode = *versionCode;
        record->size = *size;
        record->app = std::move(app);
        records.push_back(std::move(record));
    }
    // Reached after the last entry; a throw above leaves without it.
    SetFinished(true);
}

kesto::connection::DeviceConnectionManager& DownloadManager::Connection() const {
    return settings_.connection ? *settings_.connection : kesto::connection::DeviceConnectionManager::getInstance();
}

void StatusRequestStop::Stop() {
    // Marking as stopped and cancelling happen under one lock. Begin takes the same lock, so a
    // request is either in running_ and gets cancelled here, or is refused there.
    std::lock_guard lock(mutex_);
    stopped_ = true;
    for (kesto::connection::IProcessorStateHandler* handler : running_) handler->SetCanceled(true);
}

bool StatusRequestStop::Stopped() const {
    std::lock_guard lock(mutex_);
    return stopped_;
}

bool StatusRequestStop::Begin(kesto::connection::IProcessorStateHandler& handler) {
    std::lock_guard lock(mutex_);
    if (stopped_) return false;
    // A plain pointer is kept, so the handler must stay alive until End takes it out again.
    running_.push_back(&handler);
    return true;
}

void StatusRequestStop::End(kesto::connection::IProcessorStateHandler& handler) {
    std::lock_guard lock(mutex_);
    std::erase(running_, &handler);
}

namespace {

// One app-status request to the phone, cancelled by `stop`; not sent once it is stopped.
void AskAppStatus(kesto::connection::DeviceConnectionManager& connection, const std::string& names,
                  AppInfoHandler& handler, StatusRequestStop* stop) {
    // Without a `stop` the request cannot be cancelled from outside. When it is refused here the
    // handler stays empty, which callers see as no app reported.
    if (stop && !stop->Begin(handler)) return;
    kesto::connection::CAppInfoCommand command(names);
    connection.DoRequest(&command, &handler);
    if (stop) stop->End(handler);
}

}  // namespace

// Returns true when the phone reports the package. No connection, a malformed package name, a
// cancelled request and an app that is absent all end the same way: the task is marked as not
// installed.
bool DownloadManager::FetchAppStatus(DownloadTaskInfo* task, StatusRequestStop* stop) {
    AppInfo* app = task ? task->GetAppInfo() : nullptr;
    if (!app) return false;
    auto& connection = Connection();
    if (connection.IsConnected() && IsValidPackageName(app->packageName)) {
        KLOG_DEBUG("device connection is ok! ready to fetch applications status.");
        AppInfoHandler handler;
        AskAppStatus(connection, app->packageName, handler, stop);
        if (!handler.records.empty()) {
            // One name was asked for, so just the first record is looked at.
            app->versionCode = handler.records.front()->GetAppInfo()->versionCode;
            app->versionName = handler.records.front()->GetAppInfo()->versionName;
            task->status = STATUS_INSTALLED;
            task->progress = 0;
            task->progressType = 0;
            return true;
        }
    }
    app->versionCode = 0;
    task->progress = 0;
    task->status = STATUS_NOT_INSTALLED;
    task->progressType = 1;
    return false;
}

// Asks for many apps in one request. Unlike FetchAppStatus, it leaves a task that the phone does
// not report as it was.
void DownloadManager::BatchFetchAppStatus(std::list<DownloadTaskInfo*>& tasks, StatusRequestStop* stop) {
    std::string names;
    bool first = true;
    for (DownloadTaskInfo* task : tasks) {
        const AppInfo* app = task ? task->GetAppInfo() : nullptr;
        // The comma is added even for a task whose name is left out, so three tasks with a
        // malformed middle name give "com.a,,com.c".
        if (!first) names += ",";
        first = false;
        // Only well-formed names go to the phone.
        if (app && IsValidPackageName(app->packageName)) names += app->packageName;
    }
    auto& connection = Connection();
    if (connection.IsConnected()) {
        KLOG_DEBUG("device connection is ok! ready to batch fetch applications status.");
        AppInfoHandler handler;
        AskAppStatus(connection, names, handler, stop);
        for (DownloadTaskInfo* task : tasks) {
            AppInfo* app = task ? task->GetAppInfo() : nullptr;
            if (!app) continue;
            for (const auto& record : handler.records) {
                // Matches by content id when the task has one and the record carries the same, or
                // else by exact package name. The first matching record wins.
                const bool match = (!task->contentId.empty() && record->contentId == task->contentId) ||
                                   record->GetAppInfo()->packageName == app->packageName;
                if (!match) continue;
                app->versionCode = record->GetAppInfo()->versionCode;
                app->versionName = record->GetAppInfo()->versionName;
                task->size = record->size;
                task->status = STATUS_INSTALLED;
                task->progress = 0;
                task->progressType = 0;
                break;
            }
        }
    }
    // Runs without a phone connection too, and after the phone's answer has been applied.
    downloading_.ApplyStates(tasks);
}

// ---- loads ----

void DownloadManager::UpdateDownloadedInstallStates(bool installed, const std::vector<std::string>& packages,
                                                   const std::string& category) {
    downloaded_.UpdateInstallStates(category, packages, installed);
}

void DownloadManager::ReportPhoneApp(const std::string& package, bool installed, int32_t versionCode,
                                     const std::string& contentId) {
    if (package.empty()) return;
    DownloadTaskInfo task;
    auto app = std::make_shared<AppInfo>();
    app->packageName = package;
    app->versionCode = installed ? versionCode : 0;
    task.app = std::move(app);
    task.contentId = contentId;
    task.status = installed ? STATUS_INSTALLED : STATUS_NOT_INSTALLED;
    task.progressType = installed ? 0 : 1;
    task.progress = 0;
    {
        // Storing the version and telling the handlers happen under one lock, so that handlers
        // hear two reports about an app in the order in which they were stored. A handler should
        // therefore not report a phone app from inside this call.
        std::lock_guard reported(reportedVersionsMutex_);
        // The key is in lower case here, while phoneApps_ below keeps the name as reported. An
        // uninstalled app is stored as version 0, not removed.
        reportedVersions_[boost::algorithm::to_lower_copy(package)] = installed ? versionCode : 0;
        installHandlers_.ForEach([&](IInstallTaskStatusHandler* handler) { handler->OnPhoneAppChanged(task); });
    }
    {
        std::lock_guard lock(phoneAppsMutex_);
        if (installed) {
            phoneApps_[package] = versionCode;
        } else {
            phoneApps_.erase(package);
        }
    }
    // Called with both locks released, since it takes poolMutex_ and calls handlers while removing
    // tasks.
    if (installed) ForgetInstalledDownloads(package, versionCode);
}

// Replaces the whole picture of the phone. The member gets a copy, so the loop can walk its own
// map without the lock while tasks are being removed.
void DownloadManager::SetPhoneApps(std::map<std::string, int32_t> versions) {
    {
        std::lock_guard lock(phoneAppsMutex_);
        phoneApps_ = versions;
    }
    for (const auto& [package, versionCode] : versions) ForgetInstalledDownloads(package, versionCode);
}

// Removes paused and failed downloads of an app that the phone already has in the wanted version
// or a newer one, together with their files.
void DownloadManager::ForgetInstalledDownloads(const std::string& package, int32_t versionCode) {
    if (package.empty()) return;
    std::lock_guard lock(poolMutex_);
    // After Release has begun, unfinished tasks must stay so that they can be saved for the next
    // start.
    if (released_.load()) return;
    // RemoveTask takes records off the list during this loop, so Records() has to hand out a list
    // of its own.
    for (const TaskPtr& record : downloading_.Records()) {
        const DownloadTaskInfo task = Snapshot(record);
        const AppInfo* app = task.GetAppInfo();
        // Songs carry their details in a kind of AppInfo too, but they are not packages on the
        // phone, so they are skipped.
        if (!app || dynamic_cast<const MusicInfo*>(app) || !boost::algorithm::iequals(app->packageName, package)) continue;
        // A running or waiting task has a job working on its file and is left to it.
        if (task.status != STATUS_PAUSED && task.status != STATUS_DOWNLOAD_FAILED) continue;
        // A download of version 12 goes when the phone has 12 or 13 and stays when it has 11. A
        // wanted version of 0 or less counts as met by whatever is installed.
        const int32_t wanted = app->offerVersionCode > 0 ? app->offerVersionCode : app->versionCode;
        if (wanted > versionCode) continue;
        KLOG_DEBUG("the phone has %s at version %d: its download is no longer pending", package.c_str(), versionCode);
        DownloadStatusHandlerAdapter adapter(record, *this);
        RemoveTask(record, adapter);
    }
}

// Starts one background thread per kind, a kind being a storage category or kLoadNotFinishedTasks.
// A call made while that kind is still loading is dropped, even when it asks for a reload.
void DownloadManager::LoadTasksAsync(const std::string& kind, bool reload) {
    std::lock_guard lock(loadMutex_);
    if (released_.load()) return;
    auto found = loads_.find(kind);
    if (found != loads_.end()) {
        if (!found->second.done->load()) return;
        if (kind == kLoadNotFinishedTasks) return;  // stays registered until cancelled
        // The thread has set `done` as its last step, so this join does not wait for loading. It
        // is still required, since destroying a joinable thread ends the program.
        found->second.thread.join();
        loads_.erase(found);
    }
    if (kind != kLoadNotFinishedTasks && downloaded_.GetStorageFolder(kind).empty()) {
        KLOG_ERROR("don't support this kind of load task!");
        return;
    }
    LoadThread load;
    // The flags are shared with the thread, because the LoadThread that holds them is moved into
    // the map while the thread may already be reading them.
    load.stop = std::make_shared<std::atomic<bool>>(false);
    load.done = std::make_shared<std::atomic<bool>>(false);
    auto stop = load.stop;
    auto done = load.done;
    load.thread = std::thread([this, kind, reload, stop, done] {
        if (kind == kLoadNotFinishedTasks) {
            LoadNotFinishedTasks(*stop);
        } else {
            LoadDownloadedTasks(kind, reload, *stop);
        }
        done->store(true);
    });
    loads_.emplace(kind, std::move(load));
}

// Returns when the load has really ended, so its handlers are not called afterwards. It must not
// be called from such a handler, which would wait for its own thread. Once erased,
// kLoadNotFinishedTasks can be loaded again.
void DownloadManager::CancelLoadTask(const std::string& kind) {
    std::lock_guard lock(loadMutex_);
    auto found = loads_.find(kind);
    if (found == loads_.end()) return;
    found->second.stop->store(true);
    if (found->second.thread.joinable()) found->second.thread.join();
    loads_.erase(found);
}

void DownloadManager::LoadNotFinishedTasks(const std::atomic<bool>& stop) {
    for (const char* category : {"software", "game", "music"}) {
        if (stop.load()) return;
        LoadNotFinishedCategory(category, stop);
    }
    // Downloads of apps the phone already has (installed while the program was closed) are not
    // restored as pending.
    std::map<std::string, int32_t> phoneApps;
    {
        // Copied out so that phoneAppsMutex_ is free while tasks are removed and handlers are
        // called.
        std::lock_guard lock(phoneAppsMutex_);
        phoneApps = phoneApps_;
    }
    for (const auto& [package, versionCode] : phoneApps) ForgetInstalledDownloads(package, versionCode);
    // The stop flag is looked at before each handler, so a load cancelled halfway tells no further
    // ones.
    downloadingHandlers_.ForEach([&stop](ILoadDownloadingListHandler* handler) {
        if (!stop.load()) handler->OnDownloadingListLoaded();
    });
}

void DownloadManager::LoadNotFinishedCategory(const std::string& category, const std::atomic<bool>& stop) {
    const std::wstring folder = downloaded_.GetStorageFolder(category);
    std::error_code error;
    if (folder.empty() || !fs::is_directory(platform::FsPath(folder), error)) return;
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(platform::FsPath(folder), error)) {
        if (entry.is_regular_file(error)) files.push_back(entry.path());
    }
    // A folder is listed in no set order; sorting by path gives the restored tasks the same order
    // at each start.
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
        if (stop.load()) return;
        const std::wstring path = platform::WideFromPath(file);
        // A download file without a task file beside it is not an unfinished download and is
        // passed over.
        if (!DownloadedTasksList::HasTaskFile(path)) continue;
        auto record = std::make_shared<DownloadTaskInfo>();
        auto app = std::make_shared<AppInfo>();
        app->versionCode = -1;
        record->app = app;
        record->category = category;
        record->progressType = 1;
        // These are starting values, set before the task file is read: the title comes from the
        // file name, and -1 stands for an unknown version.
        record->title = platform::WideFromPath(file.stem());
        std::int64_t remaining = 0;
        // A record without an id is dropped too, because pause, stop and resume find their task by
        // id.
        if (!ReadTaskFile(file, *record, remaining) || record->id.empty()) {
            KLOG_DEBUG("failed to parse not finished application information!");
            continue;
        }
        if (category == "music" && !dynamic_cast<const MusicInfo*>(record->app.get()))
            record->app = std::make_shared<MusicInfo>();
        // The file found decides where the download goes, never the path the task file names.
        record->localPath = path;
        record->taskFilePath = path + kTaskFileExtension;
        // The same rule as in StartDownload: an image path read from the task file counts only
        // inside the icon folder.
        if (!IsInsideFolder(record->localImage, settings_.iconFolder)) record->localImage.clear();
        // A failed download stays failed; any other comes back paused.
        if (record->status != STATUS_DOWNLOAD_FAILED) record->status = STATUS_PAUSED;
        // No request is pending after a restart. The record is not listed yet, so a plain write is
        // enough.
        record->control = 0;
        // A load repeated after a cancel, or a task started while this load runs, would otherwise
        // appear twice.
        if (downloading_.Contains(record->id)) continue;
        downloading_.Add(record);
    }
}

void DownloadManager::LoadDownloadedTasks(const std::string& category, bool reload, const std::atomic<bool>& stop) {
    std::vector<std::string> installed;
    // Without the hook the list stays empty, so no package is passed on as installed.
    if (settings_.installedPackages) installed = settings_.installedPackages();
    downloaded_.LoadFromFolder(category, reload, settings_.iconFolder, installed, [&stop] { return stop.load(); });
    // Has to follow the load, as it marks the entries that the load has just put into the list.
    downloaded_.MarkQueuedInstalls(category, settings_.queuedInstallStatus);
    downloadedHandlers_.ForEach([&](ILoadDownLoadedListHandler* handler) {
        if (!stop.load()) handler->OnDownloadedListLoaded(category);
    });
}

}  // namespace kesto::services
