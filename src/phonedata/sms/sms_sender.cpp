/*
 * Sends single messages to the phone and deletes stored ones there in batches. SmsSender matches
 * two streams that may arrive in either order, the phone's list of queued records and the result
 * for each id, by keeping early results until the list comes. SmsDeleteTask keeps a queue in which
 * one worker sends the first batch and each confirmation sends the next. In both classes lock_
 * guards the shared sets or queue and is released before a request goes out, because the callbacks
 * take the same lock.
 */
#include "phonedata/sms/sms_sender.h"

#include "connection/socket/device_connection_manager.h"
#include "foundation/log.h"
#include "foundation/text/text_convert.h"

namespace kesto::phonedata {

using kesto::connection::DeviceConnectionManager;

SmsSender::SmsSender(DeviceConnectionManager& link, kesto::connection::IWindowsMessageHandler* window)
    : link_(link), window_(window) {}

// Follows one send at a time: ids still pending from an earlier call are forgotten, and a late
// result for them is then treated as an early one.
void SmsSender::Send(const std::wstring& address, const std::wstring& text) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        pending_.clear();
        earlyFailures_.clear();
        earlySuccesses_.clear();
    }
    // The request carries the recipient and the text: it is not logged.
    const std::string json = SmsSendJson(kesto::UnicodeToUtf8(address), kesto::UnicodeToUtf8(text));
    CSmsSendCommand command("json", json);
    // The processor lives on the stack and points back to this object, so DoRequest must be done
    // with it when it returns.
    SmsSendProcessor processor(this);
    link_.DoRequest(&command, &processor);
}

// Settles each queued record against the results that came before it. If the phone pushed success
// for id 12 first, OnSent has stored 12 in earlySuccesses_; the record is marked here before the
// window sees it, and 12 never becomes pending. An id found in both early sets counts as a
// success.
void SmsSender::OnSendResult(std::vector<std::unique_ptr<SmsInfo>> queued) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        pending_.clear();
        for (auto& r : queued) {
            if (earlySuccesses_.count(r->id)) {
                r->type = 7;
                r->status = kSmsSentOk;
            } else if (earlyFailures_.count(r->id)) {
                r->type = 5;
                r->status = 5;
            } else {
                pending_.insert(r->id);
            }
        }
    }
    if (window_) {
        window_->PostWindowMessage(WM_SMS_EVENT, ASYNC_UM_SMS_SEND_QUEUED,
                                   std::make_unique<std::vector<std::unique_ptr<SmsInfo>>>(std::move(queued)));
    }
}

bool SmsSender::OnSent(int32_t id, int32_t result) {
    std::lock_guard<std::mutex> guard(lock_);
    // The id is unknown either because the list of queued records has not been handled yet or
    // because it belongs to no current send. The result is kept in case OnSendResult needs it, and
    // false tells the caller that no window was told.
    if (!pending_.count(id)) {
        (result == kSmsSentOk ? earlySuccesses_ : earlyFailures_).insert(id);
        return false;
    }
    if (window_) {
        window_->PostWindowMessage(WM_SMS_EVENT, ASYNC_UM_SMS_SENT_STATUS,
                                   std::make_unique<SmsSentStatus>(SmsSentStatus{id, result}));
        KLOG_DEBUG("ASYNC_UM_SMS_SENT_STATUS message has been sent! ID- %d  mHwnd=%0x", id,
                   static_cast<unsigned>(reinterpret_cast<uintptr_t>(window_)));
    } else {
        KLOG_DEBUG("PostMessage failed! id- %d  erroID-%d", id, 0);
    }
    // Erased even without a window, so HasPending cannot stay true for a result that has already
    // arrived. A repeated result for this id would then return false.
    pending_.erase(id);
    return true;
}

bool SmsSender::HasPending() const {
    std::lock_guard<std::mutex> guard(lock_);
    return !pending_.empty();
}

// ---- delete task ----

SmsDeleteTask::SmsDeleteTask(DeviceConnectionManager& link) : link_(link) { RegisterProcessor(); }

// Workers are joined first because they run SendNext on this object and may use processor_. The
// pointer is then taken under the lock, but the removal runs outside it, as OnDeleteConfirmed
// needs that lock.
SmsDeleteTask::~SmsDeleteTask() {
    for (auto& worker : workers_)
        if (worker.joinable()) worker.join();
    MessageDeleteOKProcessor* processor = nullptr;
    {
        std::lock_guard<std::mutex> guard(lock_);
        processor = processor_;
        processor_ = nullptr;
    }
    if (processor) link_.RemoveProcessor(processor, "sms_channel");  // detaches and deletes it
}

// Ownership of the new processor passes to the channel; processor_ is kept only so that the
// destructor can ask for its removal.
void SmsDeleteTask::RegisterProcessor() {
    auto* processor = new MessageDeleteOKProcessor(this);
    {
        std::lock_guard<std::mutex> guard(lock_);
        processor_ = processor;
    }
    link_.AddProcessor(processor, "sms_channel");
}

// Waits for a post in progress, so once this returns the previous handler gets no further message
// from here.
void SmsDeleteTask::SetMessageHandler(kesto::connection::IWindowsMessageHandler* handler) {
    std::lock_guard<std::mutex> guard(lock_);
    handler_ = handler;
}

// Only queues, behind any batches already waiting; nothing is sent until Start.
void SmsDeleteTask::QueueIds(const std::vector<int32_t>& ids) {
    std::vector<std::string> batches = IdBatchesJson(ids, 50);
    std::lock_guard<std::mutex> guard(lock_);
    for (auto& text : batches) {
        KLOG_DEBUG("%s", text.c_str());
        queue_.emplace_back("json", std::move(text));
    }
}

void SmsDeleteTask::Start() {
    std::lock_guard<std::mutex> guard(lock_);
    // Earlier workers have long finished (each sends one command); reap them.
    for (auto it = workers_.begin(); it != workers_.end();) {
        if (it->joinable()) it->join();
        it = workers_.erase(it);
    }
    // The worker sends a single batch. The rest of the queue is driven by OnDeleteConfirmed.
    workers_.emplace_back([this] { SendNext(); });
}

void SmsDeleteTask::SendNext() {
    bool needProcessor = false;
    {
        std::lock_guard<std::mutex> guard(lock_);
        needProcessor = processor_ == nullptr;
    }
    if (needProcessor) RegisterProcessor();
    std::optional<CSmsDeleteCommand> command;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // With nothing queued the worker just ends, and no finished message is posted.
        if (queue_.empty()) return;
        command.emplace(std::move(queue_.front()));
        queue_.erase(queue_.begin());
    }
    link_.ExecuteCommand(&*command, "default");
}

// Sends the next batch, or reports the end when none is left. For 120 ids, Start sends 50, the
// first confirmation sends 50, the second sends 20, and the third finds the queue empty and posts
// ASYNC_UM_SMS_DELETE_FINISHED. The message carries this task's address, which the receiver does
// not own.
void SmsDeleteTask::OnDeleteConfirmed() {
    std::optional<CSmsDeleteCommand> command;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (queue_.empty()) {
            // Under the lock: a page that clears its handler as it goes waits for this post.
            if (handler_)
                handler_->PostWindowMessage(WM_SMS_EVENT, ASYNC_UM_SMS_DELETE_FINISHED, reinterpret_cast<intptr_t>(this));
            return;
        }
        command.emplace(std::move(queue_.front()));
        queue_.erase(queue_.begin());
    }
    link_.ExecuteCommand(&*command, "default");
}

// Counts batches still waiting; one already sent but not yet confirmed is not included.
size_t SmsDeleteTask::QueuedBatches() const {
    std::lock_guard<std::mutex> guard(lock_);
    return queue_.size();
}

}  // namespace kesto::phonedata
