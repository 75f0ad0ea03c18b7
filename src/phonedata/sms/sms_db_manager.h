#pragma once
// SmsDBManager: the process-wide keeper of the connected phone's SMS. It mirrors the sms table
// in an in-memory cache (newest sent date first), applies the phone's list pages and pushes,
// marks messages read, deletes them (through SmsDeleteTask) and sends them (through SmsSender).
// Changes the page must show are WM_SMS_EVENT messages through the message handler.
//
// Threads: the page calls on the UI thread, the sending window calls SendSms from its worker,
// UpdateSms / OnSmsSync / OnSmsSent run on the "sms_channel" thread. One recursive lock guards
// the cache, the senders and the modify queue; it is never held while sending to the phone.
// Records taken out of the cache by a push stay alive until the next Reload (the page may
// still show rows for them until it has handled the notification).

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "connection/bus/window_messages.h"
#include "phonedata/sms/sms_protocol.h"
#include "phonedata/sms/sms_sender.h"

namespace kesto::phonedata {

class ContactsManager;

class SmsManagerBase {
public:
    virtual ~SmsManagerBase() = default;
    virtual bool RequestSmsList() = 0;
    virtual SmsInfo* FindById(int32_t id) = 0;
    virtual SmsInfo* GetAt(int32_t index) = 0;
    virtual const std::vector<SmsInfo*>* GetAll() = 0;
    virtual std::vector<SmsInfo*> Search(const std::wstring& text) = 0;
    virtual int32_t GetCount() = 0;
    virtual int32_t GetIdAt(int32_t index) = 0;
    virtual int32_t IndexOf(int32_t id) = 0;
    virtual bool IsEmpty() = 0;
    virtual void DeleteById(int32_t id) = 0;
    virtual void Clear() = 0;
    virtual void DeleteByIndexes(std::vector<int32_t> indexes) = 0;
    virtual void RemoveAt(int32_t index) = 0;
    virtual bool SendSms(kesto::connection::IWindowsMessageHandler* window, const std::wstring& address,
                         const std::wstring& text) = 0;
    virtual void OnSmsSent(int32_t id, int32_t result) = 0;
    virtual void MarkRead(std::vector<int32_t> ids) = 0;
};

class SmsDBManager : public SmsManagerBase, public ISmsUpdater, public ISmsSentCallback, public ISmsSyncCallback {
public:
    static SmsDBManager* GetInstance();
    static void ReleaseInstance();

    // `contacts` answers the name lookups of Search (null: the process-wide contacts manager).
    explicit SmsDBManager(kesto::connection::DeviceConnectionManager& link, ContactsManager* contacts = nullptr);
    ~SmsDBManager() override;
    SmsDBManager(const SmsDBManager&) = delete;
    SmsDBManager& operator=(const SmsDBManager&) = delete;

    void SetMessageHandler(kesto::connection::IWindowsMessageHandler* handler);
    void Reload();
    // A copy of the cache's record pointers, newest first, taken under the lock (UI thread).
    std::vector<SmsInfo*> Snapshot();

    bool RequestSmsList() override;
    SmsInfo* FindById(int32_t id) override;
    SmsInfo* GetAt(int32_t index) override;
    const std::vector<SmsInfo*>* GetAll() override;
    std::vector<SmsInfo*> Search(const std::wstring& text) override;
    int32_t GetCount() override;
    int32_t GetIdAt(int32_t index) override;
    int32_t IndexOf(int32_t id) override;
    bool IsEmpty() override;
    void DeleteById(int32_t id) override;
    void Clear() override;
    void DeleteByIndexes(std::vector<int32_t> indexes) override;
    void RemoveAt(int32_t index) override;
    bool SendSms(kesto::connection::IWindowsMessageHandler* window, const std::wstring& address,
                 const std::wstring& text) override;
    void OnSmsSent(int32_t id, int32_t result) override;
    void MarkRead(std::vector<int32_t> ids) override;

    void UpdateSms(MessageResponse* response) override;
    void OnSmsSync(std::unique_ptr<MessageSyncData> data) override;
    void AddNewSms(std::vector<std::unique_ptr<SmsInfo>> records);

    SmsDeleteTask& DeleteTask() { return *deleteTask_; }
    size_t PendingSenders();

private:
    void Post(int32_t code, intptr_t lParam);
    void Post(int32_t code, kesto::connection::WindowPayload payload);
    int32_t IndexOfLocked(int32_t id) const;

    kesto::connection::DeviceConnectionManager& link_;
    ContactsManager* contacts_;
    std::recursive_mutex lock_;
    kesto::connection::IWindowsMessageHandler* handler_ = nullptr;
    std::vector<SmsInfo*> cache_;                       // owned
    std::vector<std::unique_ptr<SmsInfo>> retired_;     // removed by pushes, freed on Reload
    std::vector<std::shared_ptr<SmsSender>> senders_;
    std::unique_ptr<SmsDeleteTask> deleteTask_;
    std::vector<CSmsModifyCommand> modifyQueue_;
    MessageProcessor* listProcessor_ = nullptr;          // owned by the channel's dispatcher
    SmsSentProcessor* sentProcessor_ = nullptr;
    SmsSyncProcessor* syncProcessor_ = nullptr;
};

}  // namespace kesto::phonedata
