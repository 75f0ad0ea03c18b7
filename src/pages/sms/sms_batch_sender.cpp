/*
 * Sends one text to many numbers in batches, pausing after each full batch until the window
 * signals or cancels. The shared state carries the running total and two flags under one mutex,
 * with a condition variable to wake the worker. A separate process-wide count of running workers
 * lets shutdown wait for threads that nobody joins.
 */
#include "pages/sms/sms_batch_sender.h"

#include "phonedata/sms/sms_db_manager.h"
#include "platform/os/threads.h"

namespace kesto::pages {

int SmsBatchState::HandedOver() const {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_handedOver;
}

void SmsBatchState::SignalBatchDone() {
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        // The flag remembers a signal that comes before the worker starts waiting, so it is not
        // lost.
        m_batchDone = true;
    }
    m_wake.notify_all();
}

void SmsBatchState::Cancel() {
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_cancel = true;
    }
    m_wake.notify_all();
}

bool SmsBatchState::IsCancelled() const {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_cancel;
}

void SmsBatchState::AddHandedOver(int count) {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_handedOver += count;
}

bool SmsBatchState::WaitForBatch() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_wake.wait(lock, [this] { return m_batchDone || m_cancel; });
    // Cleared under the same lock, so one signal releases one wait. The cancel flag is never
    // cleared and ends every later wait at once.
    m_batchDone = false;
    return m_cancel;
}

namespace {

struct Workers {
    std::mutex mutex;
    std::condition_variable idle;
    int running = 0;
};

Workers& RunningWorkers() {
    static Workers workers;
    return workers;
}

}  // namespace

void SendInBatches(std::shared_ptr<SmsBatchState> state, phonedata::SmsManagerBase* sms,
                   connection::IWindowsMessageHandler* window) {
    std::wstring batch;
    int count = 0;
    for (const std::wstring& number : state->Numbers()) {
        batch += number + L",";
        if (++count < SmsBatchState::kBatchSize) continue;
        // Counted before the send, so a status that arrives at once finds its number already in
        // the total.
        state->AddHandedOver(count);
        sms->SendSms(window, batch, state->Text());
        batch.clear();
        count = 0;
        if (state->WaitForBatch()) return;
    }
    // With 45 numbers, two batches of 20 are each waited for and the last 5 go out without a wait.
    // With 40, the second batch is also waited for and nothing is left here.
    if (count == 0) return;
    state->AddHandedOver(count);
    sms->SendSms(window, batch, state->Text());
}

void StartBatchWorker(std::shared_ptr<SmsBatchState> state, phonedata::SmsManagerBase* sms,
                      connection::IWindowsMessageHandler* window) {
    Workers& workers = RunningWorkers();
    {
        // Counted on the calling thread: if the new thread did it, WaitForBatchWorkers could see
        // zero before the worker had begun.
        std::lock_guard<std::mutex> guard(workers.mutex);
        ++workers.running;
    }
    platform::StartLooseThread([state = std::move(state), sms, window, &workers] {
        SendInBatches(state, sms, window);
        std::lock_guard<std::mutex> guard(workers.mutex);
        if (--workers.running == 0) workers.idle.notify_all();
    });
}

void WaitForBatchWorkers() {
    Workers& workers = RunningWorkers();
    std::unique_lock<std::mutex> lock(workers.mutex);
    workers.idle.wait(lock, [&] { return workers.running == 0; });
}

}  // namespace kesto::pages
