#pragma once
// The download-completion notices of one downloaded tab: a queue of requests sent one at a time,
// in the order the downloads completed, by a worker thread of the tab. The worker starts the
// front request as soon as none is in flight (whether the service answers decides, not which
// network interfaces the PC has; one it does not answer counts as failed). The request's answer
// reaches the tab's window, which calls Advance on the UI thread: the front request goes and the
// next may start.
// Answered or failed, a notice is never repeated. Going away, the notifier cancels a notice in
// flight (its transfer ends at once) rather than waiting for the service.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "foundation/http/http_request_async.h"
#include "foundation/http/transfer_interfaces.h"

namespace kesto::pages {

class DownloadCompleteNotifyRequestor : public kesto::HttpRequestAsync {
public:
    using HttpRequestAsync::HttpRequestAsync;
};

class CompletionNotifier {
public:
    // `responder` hears each answer on the request's thread.
    explicit CompletionNotifier(kesto::IFetchResponse* responder);
    // Drops the queue (a request in flight is cancelled and joined) and joins the worker.
    ~CompletionNotifier();
    CompletionNotifier(const CompletionNotifier&) = delete;
    CompletionNotifier& operator=(const CompletionNotifier&) = delete;

    // Any thread.
    void Queue(const std::string& address);
    // The front notice was answered (UI thread).
    void Advance();

private:
    void NotifyLoop();
    bool MayStart() const;

    kesto::IFetchResponse* responder_;
    kesto::StopFlag cancel_;  // cancels the requests' transfers once the notifier goes
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::deque<std::unique_ptr<DownloadCompleteNotifyRequestor>> queue_;
    DownloadCompleteNotifyRequestor* inFlight_ = nullptr;
    std::thread worker_;
};

}  // namespace kesto::pages
