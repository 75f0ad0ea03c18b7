#pragma once
// SyncManager runs the queued synchronisations ("contacts", "sms", "applications") one at a time
// on one background thread. Queuing a name again replaces its earlier request (the new one goes
// to the back); the pages ask GetSourceState whether a source has finished.
//
// Lock: `lock_` guards the sources, the queue and the manager's state; sources run outside it
// (a source's own state is an atomic).

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "connection/bus/window_messages.h"
#include "phonedata/sms/sms_protocol.h"

namespace kesto::connection {
class DeviceConnectionManager;
}

namespace kesto::phonedata {

class SyncManager;
class SmsDBManager;
class ContactsManager;

// An argument object that a request may carry (no source reads one).
class SyncArgument {
public:
    virtual ~SyncArgument() = default;
};

struct SyncRequest {
    std::string name;
    std::unique_ptr<SyncArgument> argument;
};

class SyncSource {
public:
    enum State : int32_t { kNotFinished = 0, kRunning = 2, kFinished = 3 };

    explicit SyncSource(const std::wstring& name);
    virtual ~SyncSource() = default;
    virtual int32_t startSync(SyncArgument* argument) = 0;
    virtual void stopSync() {}
    virtual bool matchCommand(int32_t cmd, int32_t subcmd, int32_t unused) = 0;

    const std::string& GetName() const { return name_; }
    int32_t GetState() const { return state_.load(); }
    void SetState(int32_t state) { state_.store(state); }
    SyncManager* GetManager() const { return manager_; }
    void SetManager(SyncManager* manager) { manager_ = manager; }

private:
    std::string name_;
    // A source sets it on the sync thread from inside its run, outside the manager's lock, while
    // the pages poll it from the UI thread.
    std::atomic<int32_t> state_{kNotFinished};
    SyncManager* manager_ = nullptr;
};

class SyncManager final : public kesto::connection::IWindowsMessageHandler {
public:
    enum State : int32_t { kInactive = 0, kIdle = 1, kWorking = 2 };

    static SyncManager* GetInstance();
    static void ReleaseInstance();

    SyncManager() = default;
    ~SyncManager();
    SyncManager(const SyncManager&) = delete;
    SyncManager& operator=(const SyncManager&) = delete;

    void PostWindowMessage(uint32_t message, int32_t wParam, intptr_t lParam) override;
    void PostWindowMessage(uint32_t message, int32_t wParam, kesto::connection::WindowPayload payload) override;
    void SetMessageHandler(kesto::connection::IWindowsMessageHandler* handler);

    void AddSource(SyncSource* source);  // taken over
    void StartSyncThread();
    void StartSync(const std::string& name, SyncArgument* argument = nullptr);
    int32_t GetSourceState(const std::string& name);
    void StopAllSync();
    SyncSource* FindSource(const std::string& name);

    // Names of the queued requests, oldest first.
    std::vector<std::string> QueuedNames();
    int32_t GetState();

private:
    void SyncLoop();
    SyncSource* FindSourceLocked(const std::string& name);

    std::vector<std::unique_ptr<SyncSource>> sources_;
    std::deque<std::unique_ptr<SyncRequest>> queue_;
    std::thread thread_;
    std::mutex lock_;
    std::condition_variable wake_;
    bool signalled_ = false;
    int32_t state_ = kInactive;
    bool stop_ = false;
    bool started_ = false;
    std::mutex handlerLock_;
    kesto::connection::IWindowsMessageHandler* handler_ = nullptr;
};

// ---- the three sources ----

// The lParam of the contacts sync's end message (CONTACTS_SYNC_FINISHED).
inline constexpr intptr_t kContactsSyncComplete = 0;
inline constexpr intptr_t kContactsSyncIncomplete = 1;
// What a source's startSync returns when its sync did not bring everything (3 when it did).
inline constexpr int32_t kSyncIncomplete = 6;

class ContactsSyncSource : public SyncSource {
public:
    // `contacts` null: the process-wide contacts manager.
    explicit ContactsSyncSource(ContactsManager* contacts = nullptr) : SyncSource(L"contacts"), contacts_(contacts) {}
    // 3, or kSyncIncomplete when the sync did not bring every contact (the end message's lParam
    // is then kContactsSyncIncomplete).
    int32_t startSync(SyncArgument* argument) override;
    bool matchCommand(int32_t cmd, int32_t subcmd, int32_t) override { return cmd == 32 && subcmd == 112; }

private:
    ContactsManager* contacts_;
};

class SmsSyncSource : public SyncSource, public ISmsUpdater {
public:
    // `link` null: the process-wide connection manager.
    // `link` / `cache` null: the process-wide connection manager / SMS cache manager.
    explicit SmsSyncSource(kesto::connection::DeviceConnectionManager* link = nullptr, SmsDBManager* cache = nullptr)
        : SyncSource(L"sms"), link_(link), cache_(cache) {}
    int32_t startSync(SyncArgument* argument) override;
    bool matchCommand(int32_t cmd, int32_t subcmd, int32_t) override { return cmd == 48 && subcmd == 1; }
    void UpdateSms(MessageResponse* response) override;

private:
    kesto::connection::DeviceConnectionManager* link_;
    SmsDBManager* cache_;
};

// Asks the phone for its application list (the apps controller's RequestAppList). Until the
// apps layer installs its request, calls are only counted.
using AppListRequester = std::function<void()>;
void SetAppListRequester(AppListRequester requester);
int AppListRequestsWithoutRequester();

class ApplicationSyncSource : public SyncSource {
public:
    ApplicationSyncSource() : SyncSource(L"applications") {}
    int32_t startSync(SyncArgument* argument) override;
    bool matchCommand(int32_t, int32_t, int32_t) override { return true; }
};

}  // namespace kesto::phonedata
