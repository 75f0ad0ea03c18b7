#pragma once
// The two workers that talk to the phone for the SMS cache manager:
//   SmsSender     sends one message to one recipient and follows the send results, which the
//                 phone may push before its answer to the send request has been handled;
//   SmsDeleteTask deletes ids on the phone in batches of at most 50, the next batch going out
//                 when the phone confirms the previous one.
// Notifications are WM_SMS_EVENT messages (see sms_protocol.h). The sending window is reached
// through its IWindowsMessageHandler.

#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "connection/bus/window_messages.h"
#include "phonedata/sms/sms_protocol.h"

namespace kesto::connection {
class DeviceConnectionManager;
}

namespace kesto::phonedata {

class SmsSender : public ISmsSendCallback {
public:
    SmsSender(kesto::connection::DeviceConnectionManager& link, kesto::connection::IWindowsMessageHandler* window);
    virtual ~SmsSender() = default;

    // Sends the text (wide) to the address and waits until the phone has answered or the
    // request failed.
    void Send(const std::wstring& address, const std::wstring& text);
    void OnSendResult(std::vector<std::unique_ptr<SmsInfo>> queued) override;
    // True when the id was pending here (the result then went to the window).
    bool OnSent(int32_t id, int32_t result);
    bool HasPending() const;

private:
    kesto::connection::DeviceConnectionManager& link_;
    kesto::connection::IWindowsMessageHandler* window_;
    std::set<int32_t> pending_;
    std::set<int32_t> earlyFailures_;
    std::set<int32_t> earlySuccesses_;
    mutable std::mutex lock_;
};

class SmsDeleteTask : public ISmsDeleteCallback {
public:
    explicit SmsDeleteTask(kesto::connection::DeviceConnectionManager& link);
    virtual ~SmsDeleteTask();
    SmsDeleteTask(const SmsDeleteTask&) = delete;
    SmsDeleteTask& operator=(const SmsDeleteTask&) = delete;

    void SetMessageHandler(kesto::connection::IWindowsMessageHandler* handler);
    void QueueIds(const std::vector<int32_t>& ids);
    // Sends the oldest queued batch on a worker thread.
    void Start();
    void SendNext();
    void OnDeleteConfirmed() override;
    size_t QueuedBatches() const;

private:
    void RegisterProcessor();

    kesto::connection::DeviceConnectionManager& link_;
    mutable std::mutex lock_;
    std::vector<CSmsDeleteCommand> queue_;
    MessageDeleteOKProcessor* processor_ = nullptr;  // owned by the channel's dispatcher
    kesto::connection::IWindowsMessageHandler* handler_ = nullptr;
    std::vector<std::thread> workers_;
};

}  // namespace kesto::phonedata
