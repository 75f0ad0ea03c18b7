/*
 * Runs named sync sources one after another on a single background thread. StartSync queues a
 * request and wakes SyncLoop, which looks up the source, runs its startSync without holding the
 * lock and marks it finished; sources report progress to a window through PostWindowMessage. lock_
 * guards the queue, the states and the list of sources, while the window handler has its own lock.
 * Sources should be added before requests name them, because a request with an unknown name is
 * taken from the queue and dropped.
 */
#include "phonedata/sync/sync_manager.h"

#include <algorithm>
#include <atomic>

#include "connection/socket/device_connection_manager.h"
#include "foundation/log.h"
#include "foundation/text/text_convert.h"
#include "phonedata/cache/sms_db_operator.h"
#include "phonedata/contacts/contacts_manager.h"
#include "phonedata/sms/sms_db_manager.h"

namespace kesto::phonedata {

using kesto::connection::DeviceConnectionManager;

namespace {

std::mutex& SyncManagerMutex() {
    static std::mutex m;
    return m;
}
std::unique_ptr<SyncManager>& SyncManagerInstance() {
    static std::unique_ptr<SyncManager> instance;
    return instance;
}

// Guards g_appListRequester, which may be set on one thread while the sync thread reads it.
std::mutex g_appsLock;
AppListRequester g_appListRequester;
std::atomic<int> g_unhandledAppRequests{0};

}  // namespace

SyncSource::SyncSource(const std::wstring& name) : name_(kesto::UnicodeToAnsi(name)) {}

// Creates the manager on first use, and again if it is asked for after ReleaseInstance. The thread
// is not started here; that takes StartSyncThread.
SyncManager* SyncManager::GetInstance() {
    std::lock_guard<std::mutex> guard(SyncManagerMutex());
    auto& instance = SyncManagerInstance();
    if (!instance) instance = std::make_unique<SyncManager>();
    return instance.get();
}

// The instance is moved out under the mutex but destroyed after it is released, because the
// destructor joins the sync thread and would otherwise block every GetInstance call meanwhile.
// Pointers obtained earlier are invalid afterwards.
void SyncManager::ReleaseInstance() {
    std::unique_ptr<SyncManager> old;
    {
        std::lock_guard<std::mutex> guard(SyncManagerMutex());
        old = std::move(SyncManagerInstance());
    }
}

// The order matters: stop_ is set, the queue is emptied, the thread is woken and joined, and only
// then are the sources freed, since SyncLoop holds a plain pointer to the one it runs. A startSync
// in progress is not interrupted, so this waits until it returns.
SyncManager::~SyncManager() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        stop_ = true;
    }
    StopAllSync();
    {
        std::lock_guard<std::mutex> guard(lock_);
        signalled_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
    std::lock_guard<std::mutex> guard(lock_);
    sources_.clear();
}

// The lock is held during the post, so after SetMessageHandler(nullptr) returns no message is on
// its way to the old handler. Without a handler the message is dropped.
void SyncManager::PostWindowMessage(uint32_t message, int32_t wParam, intptr_t lParam) {
    std::lock_guard<std::mutex> guard(handlerLock_);
    if (handler_) handler_->PostWindowMessage(message, wParam, lParam);
}

void SyncManager::PostWindowMessage(uint32_t message, int32_t wParam, kesto::connection::WindowPayload payload) {
    std::lock_guard<std::mutex> guard(handlerLock_);
    if (handler_) handler_->PostWindowMessage(message, wParam, std::move(payload));
}

void SyncManager::SetMessageHandler(kesto::connection::IWindowsMessageHandler* handler) {
    std::lock_guard<std::mutex> guard(handlerLock_);
    handler_ = handler;
}

// Takes ownership of the source. Names should be unique, as a lookup returns the first match.
void SyncManager::AddSource(SyncSource* source) {
    if (!source) return;
    std::lock_guard<std::mutex> guard(lock_);
    source->SetManager(this);
    sources_.emplace_back(source);
}

// Further calls do nothing. Requests queued before the thread exists are not lost, because
// SyncLoop checks the queue before it waits.
void SyncManager::StartSyncThread() {
    std::lock_guard<std::mutex> guard(lock_);
    if (started_) return;
    started_ = true;
    thread_ = std::thread([this] { SyncLoop(); });
}

void SyncManager::StartSync(const std::string& name, SyncArgument* argument) {
    if (name.empty()) return;
    auto request = std::make_unique<SyncRequest>();
    request->name = name;
    request->argument.reset(argument);
    {
        std::lock_guard<std::mutex> guard(lock_);
        // A newer request replaces a waiting one of the same name and goes to the back: with A and
        // B queued, asking for A again leaves B, A. A source that is already running is not in the
        // queue, so it runs once more afterwards.
        std::erase_if(queue_, [&](const auto& queued) { return queued->name == name; });
        queue_.push_back(std::move(request));
        signalled_ = true;
    }
    wake_.notify_one();
}

// Answers 3 only for a finished source while the manager is not inactive. An unknown, waiting or
// running source gives 0.
int32_t SyncManager::GetSourceState(const std::string& name) {
    std::lock_guard<std::mutex> guard(lock_);
    SyncSource* source = FindSourceLocked(name);
    return state_ != kInactive && source && source->GetState() == SyncSource::kFinished ? 3 : 0;
}

// Drops the waiting requests and resets the states, but does not stop a source in the middle of
// startSync. SyncLoop marks that one finished when it returns, and the reset in the loop then
// clears the mark.
void SyncManager::StopAllSync() {
    std::lock_guard<std::mutex> guard(lock_);
    queue_.clear();
    state_ = kInactive;
    for (auto& source : sources_) source->SetState(SyncSource::kNotFinished);
}

// The caller must hold lock_. It is not recursive, so code already under the lock has to use this
// instead of FindSource.
SyncSource* SyncManager::FindSourceLocked(const std::string& name) {
    for (auto& source : sources_)
        if (source->GetName() == name) return source.get();
    return nullptr;
}

SyncSource* SyncManager::FindSource(const std::string& name) {
    std::lock_guard<std::mutex> guard(lock_);
    return FindSourceLocked(name);
}

std::vector<std::string> SyncManager::QueuedNames() {
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<std::string> names;
    for (const auto& r : queue_) names.push_back(r->name);
    return names;
}

int32_t SyncManager::GetState() {
    std::lock_guard<std::mutex> guard(lock_);
    return state_;
}

// Each pass takes at most one request, runs it, and waits only when the queue is empty. stop_ is
// checked before a request is taken and again after it has run.
void SyncManager::SyncLoop() {
    for (;;) {
        SyncSource* source = nullptr;
        std::unique_ptr<SyncArgument> argument;
        bool run = false;
        {
            std::unique_lock<std::mutex> guard(lock_);
            if (stop_) return;
            if (!queue_.empty()) {
                state_ = kWorking;
                std::unique_ptr<SyncRequest> request = std::move(queue_.front());
                queue_.pop_front();
                source = FindSourceLocked(request->name);
                if (source) {
                    source->SetState(SyncSource::kNotFinished);
                    KLOG_DEBUG("...Sync data for %s...", source->GetName().c_str());
                }
                argument = std::move(request->argument);
                run = source && state_ == kWorking;
                if (run) source->SetState(SyncSource::kRunning);
            }
        }
        if (run) {
            try {
                // Runs without the lock so that requests and state queries are not held up by a
                // long sync. The return value is not used here.
                source->startSync(argument.get());
            } catch (...) {
                // An exception leaving the thread function would end the process, so it stops here
                // and the loop goes on.
                KLOG_DEBUG("+++++SyncManager:  catch an exception after startsync+++++");
            }
            argument.reset();
            std::lock_guard<std::mutex> guard(lock_);
            // Finished means that the run is over, not that it succeeded: it is also set after an
            // exception or a return such as 6 for no connection.
            source->SetState(SyncSource::kFinished);
        }
        std::unique_lock<std::mutex> guard(lock_);
        if (stop_) return;
        if (queue_.empty()) {
            // Inactive at this point means StopAllSync ran during the sync, so the finished mark
            // set just above is taken back.
            if (state_ == kInactive) {
                for (auto& s : sources_) s->SetState(SyncSource::kNotFinished);
            } else {
                state_ = kIdle;
            }
            // signalled_ covers a StartSync made while the loop was busy, whose notify found
            // nobody waiting; it also keeps a spurious wakeup from ending the wait.
            wake_.wait(guard, [this] { return signalled_ || stop_; });
        }
        // Clearing it loses no request, since the next pass looks at the queue itself.
        signalled_ = false;
    }
}

// ---- sources ----

int32_t ContactsSyncSource::startSync(SyncArgument*) {
    ContactsManager& contacts = contacts_ ? *contacts_ : *ContactsManager::GetInstance();
    const bool complete = contacts.SyncVersions();
    KLOG_INFO("the contacts sync ended%s: %d contacts cached", complete ? "" : " incomplete",
              contacts.GetContactsCount());
    // The source finishes either way (the pages stop waiting); the message tells whether the
    // cache holds everything the phone has.
    SetState(kFinished);
    // Posted before startSync returns, which is why the state is already set above: a window that
    // asks on receiving the message should not find the source still running.
    if (GetManager())
        GetManager()->PostWindowMessage(WM_CONTACTS_EVENT, CONTACTS_SYNC_FINISHED,
                                        complete ? kContactsSyncComplete : kContactsSyncIncomplete);
    return complete ? 3 : kSyncIncomplete;
}

// Sends the keys of the stored messages and lets UpdateSms apply the differences the phone replies
// with. Without a connection it returns 6 before reading the database and posts no message.
int32_t SmsSyncSource::startSync(SyncArgument*) {
    KLOG_DEBUG("startSync sms request ......");
    DeviceConnectionManager& link = link_ ? *link_ : DeviceConnectionManager::getInstance();
    if (!link.IsConnected()) {
        KLOG_DEBUG("The sockets connections aren't ready!");
        return 6;
    }
    // The stored list goes out as it is written: only the keys are held, never the whole text.
    std::vector<SmsListKey> stored;
    SmsDBOperator::GetInstance()->queryListKeys(stored);
    SmsListRequestText content(std::move(stored));
    // The command's own content stays empty because the list is supplied separately by the
    // piecewise writer.
    CSmsCommand command("json", std::string());
    MessageProcessor processor(this);
    link.DoRequest(&command, content, &processor);
    KLOG_DEBUG("startSync sms done ......");
    return 3;
}

// Applies one page of the reply to the message table and tells the window at chosen points.
void SmsSyncSource::UpdateSms(MessageResponse* response) {
    if (!response) return;
    // Only the first page clears the cache, so later pages do not throw away what was loaded in
    // between.
    if (response->sequence == 1) (cache_ ? cache_ : SmsDBManager::GetInstance())->Clear();
    SmsDBOperator& table = *SmsDBOperator::GetInstance();
    std::vector<SmsInfo*> raw;
    // Deletions go first: if an id is both deleted and added in one page, the new row survives.
    if (!response->deletedIds.empty()) table.del(response->deletedIds);
    if (!response->changed.empty()) {
        for (const auto& r : response->changed) raw.push_back(r.get());
        table.update(raw);
    }
    if (!response->added.empty()) {
        // Without this the changed records would be added as well. The pointers are borrowed from
        // the response, which frees the records after this call.
        raw.clear();
        for (const auto& r : response->added) raw.push_back(r.get());
        table.add(raw);
    }
    SyncManager* manager = GetManager();
    if (!manager) return;
    const int32_t total = response->total;
    const int32_t sequence = response->sequence;
    // Tested first so that a single-page list posts 1 and not 0. With total 8, pages 1, 2 and 4
    // post 0 and page 8 posts 1; the integer divisions simply match fewer pages when total is
    // small.
    if (sequence == total)
        manager->PostWindowMessage(WM_SMS_EVENT, ASYNC_UM_SMS_LIST_CHANGED, 1);
    else if (sequence == 1 || sequence == total / 4 || sequence == total / 2)
        manager->PostWindowMessage(WM_SMS_EVENT, ASYNC_UM_SMS_LIST_CHANGED, 0);
}

void SetAppListRequester(AppListRequester requester) {
    std::lock_guard<std::mutex> guard(g_appsLock);
    g_appListRequester = std::move(requester);
}

int AppListRequestsWithoutRequester() { return g_unhandledAppRequests.load(); }

int32_t ApplicationSyncSource::startSync(SyncArgument*) {
    AppListRequester requester;
    {
        std::lock_guard<std::mutex> guard(g_appsLock);
        // Copied under the lock and called outside it, so a requester may itself call
        // SetAppListRequester without blocking on g_appsLock.
        requester = g_appListRequester;
    }
    if (requester) requester();
    else ++g_unhandledAppRequests;
    SetState(kFinished);
    if (GetManager()) GetManager()->PostWindowMessage(WM_APPS_EVENT, APPS_LIST_REQUESTED, 0);
    return 3;
}

}  // namespace kesto::phonedata
