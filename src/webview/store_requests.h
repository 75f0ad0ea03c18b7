#pragma once
// The store pages' requests that wait for the phone (an app's state, a list's states, the state an
// install starts from) run on one worker of their own, in the order the pages sent them, never on
// the web layer's delegate thread, which serves every page's messages; each answers its page
// itself once the phone has. The close stops the request under way, drops the waiting ones and
// joins the worker, so it never waits for the phone.

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "services/download/download_manager.h"

namespace kesto::webview {

class StoreRequestQueue {
public:
    // A request: it hands `stop` to the download manager's status requests it makes.
    using Request = std::function<void(kesto::services::StatusRequestStop& stop)>;

    StoreRequestQueue() = default;
    ~StoreRequestQueue() { Close(); }
    StoreRequestQueue(const StoreRequestQueue&) = delete;
    StoreRequestQueue& operator=(const StoreRequestQueue&) = delete;

    // Queues the request, starting the worker when none runs; false (nothing runs) once closed.
    bool Run(Request request);
    // Stops the request under way, drops the waiting ones and joins the worker; later requests
    // are refused. Any thread but the worker.
    void Close();
    // Takes requests again after a Close (tests).
    void Reopen();

private:
    void Work();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Request> queue_;
    bool closed_ = false;
    std::unique_ptr<kesto::services::StatusRequestStop> stop_ = std::make_unique<kesto::services::StatusRequestStop>();
    std::thread worker_;
};

// The process-wide queue of the store pages' requests; the program closes it before the web
// layer goes (CloseStoreRequests).
StoreRequestQueue& StoreRequests();
void CloseStoreRequests();

// A change of the phone's apps (an uninstall, an install made elsewhere) reaches the store pages
// as a push, which may come while a status request waits for the phone: the phone's answer may
// then be older than the push, and sent after it would undo what the page was told.
// TellPhoneAppChange tells the pages of a change (`tell` sends the push) and counts it;
// AnswerWithCurrentStatus runs `fetch` (a status request, starting afresh each time) and sends
// its `answer` only when no change was told meanwhile, else asks again, `kStatusTries` times at
// most (the last answer goes whatever came). Nothing is answered once `stop` is stopped.
inline constexpr int kStatusTries = 3;
void TellPhoneAppChange(const std::function<void()>& tell);
void AnswerWithCurrentStatus(const kesto::services::StatusRequestStop& stop, const std::function<void()>& fetch,
                             const std::function<void()>& answer);

}  // namespace kesto::webview
