#pragma once
// The worker side of the sending window: it hands the numbers to the SMS cache manager in batches
// of 20 ("n1,n2,...," as one address), and after each full batch waits until the window has the
// statuses of everything handed over so far, or was closed. The state is shared between window
// and worker and outlives whichever ends first; the worker never touches the window.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kesto::connection {
class IWindowsMessageHandler;
}
namespace kesto::phonedata {
class SmsManagerBase;
}

namespace kesto::pages {

class SmsBatchState {
public:
    static constexpr int kBatchSize = 20;

    SmsBatchState(std::vector<std::wstring> numbers, std::wstring text)
        : m_numbers(std::move(numbers)), m_text(std::move(text)) {}

    const std::vector<std::wstring>& Numbers() const { return m_numbers; }
    const std::wstring& Text() const { return m_text; }
    int HandedOver() const;

    // Window side: the batches handed over so far are complete; wakes the worker.
    void SignalBatchDone();
    // Window side: the window goes; wakes the worker, which then ends.
    void Cancel();
    bool IsCancelled() const;

    // Worker side.
    void AddHandedOver(int count);
    // Waits for the next SignalBatchDone (auto-reset) or Cancel; true when cancelled.
    bool WaitForBatch();

private:
    const std::vector<std::wstring> m_numbers;
    const std::wstring m_text;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    int m_handedOver = 0;
    bool m_batchDone = false;
    bool m_cancel = false;
};

// The worker's loop. `window` receives the sender's replies and statuses (it stays valid for the
// rest of the run).
void SendInBatches(std::shared_ptr<SmsBatchState> state, phonedata::SmsManagerBase* sms,
                   connection::IWindowsMessageHandler* window);

// Runs SendInBatches on a thread of its own, not joined by the window; the SMS page waits for every
// worker before the SMS manager goes.
void StartBatchWorker(std::shared_ptr<SmsBatchState> state, phonedata::SmsManagerBase* sms,
                      connection::IWindowsMessageHandler* window);
// Waits until every batch worker has returned (shutdown and tests).
void WaitForBatchWorkers();

}  // namespace kesto::pages
