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

}  // namespace kesto::webview
