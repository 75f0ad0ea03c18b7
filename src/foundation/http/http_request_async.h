#pragma once
// Requests that must not block their caller: each start runs one request on a worker thread of
// its own and reports the body (at most kMaxReplyBytes) or an error code to the response handler on
// that thread.
// The object keeps every worker it started and joins them all when it stops (at the latest in
// its destructor), so no handler is called after its owner has gone.

#include <boost/thread/thread.hpp>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/http/curl_request.h"

namespace kesto {

class HttpRequestAsync {
public:
    using Headers = std::map<std::string, std::string>;

    // POST of `body`; `headers` (may be null) must outlive the object; nothing here is owned.
    HttpRequestAsync(std::string url, std::string body, const Headers* headers, IStatusController* controller);
    // GET.
    explicit HttpRequestAsync(std::string url, const Headers* headers = nullptr, IStatusController* controller = nullptr);
    virtual ~HttpRequestAsync();
    HttpRequestAsync(const HttpRequestAsync&) = delete;
    HttpRequestAsync& operator=(const HttpRequestAsync&) = delete;

    // Set before starting a request.
    void setResponseHandler(IFetchResponse* handler) { responseHandler_ = handler; }

    // Start one more request on a new worker: 0 started, -1 refused after stop.
    int postAsync();
    int getAsync();
    // Refuses further starts and waits for every worker to end.
    void stop();

private:
    int start(std::unique_ptr<CurlRequest> request);
    void exec(std::unique_ptr<CurlRequest> request);

    const std::string url_;
    const std::string body_;
    IFetchResponse* responseHandler_ = nullptr;
    IStatusController* controller_;
    const Headers* headers_;
    struct Worker {
        std::unique_ptr<boost::thread> thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::vector<Worker> workers_;
    std::mutex mutex_;
    bool stopped_ = false;
};

}  // namespace kesto
