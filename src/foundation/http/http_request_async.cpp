/*
 * Builds a POST or GET from the stored URL and body and runs it on a new thread, so the call
 * returns before the transfer ends. Both start methods go through start(), which registers the
 * worker under the mutex; the worker then runs exec(), which performs the transfer and calls the
 * handler. The mutex covers the worker list and the stopped flag, but workers read the handler
 * without it, so the handler has to be set before a start.
 */
#include "foundation/http/http_request_async.h"

#include <sstream>

#include "foundation/log.h"

namespace kesto {

HttpRequestAsync::HttpRequestAsync(std::string url, std::string body, const Headers* headers,
                                   IStatusController* controller)
    : url_(std::move(url)), body_(std::move(body)), controller_(controller), headers_(headers) {}

HttpRequestAsync::HttpRequestAsync(std::string url, const Headers* headers, IStatusController* controller)
    : url_(std::move(url)), controller_(controller), headers_(headers) {}

HttpRequestAsync::~HttpRequestAsync() { stop(); }

int HttpRequestAsync::postAsync() {
    auto request = std::make_unique<KestoHttpMethod<CurlPost>>(url_, controller_);
    request->set_post_data(body_);
    return start(std::move(request));
}

int HttpRequestAsync::getAsync() { return start(std::make_unique<KestoHttpMethod<CurlGet>>(url_, controller_)); }

int HttpRequestAsync::start(std::unique_ptr<CurlRequest> request) {
    std::lock_guard lock(mutex_);
    if (stopped_) return -1;
    // Workers that have ended are joined here, so the list only holds running ones.
    std::erase_if(workers_, [](Worker& worker) {
        if (!worker.done->load()) return false;
        // The flag is set by the worker's last statement, so this join hardly waits. A handler
        // that starts another request finds its own flag still false and so doesn't join itself.
        worker.thread->join();
        return true;
    });
    // The thread gets a raw pointer while request keeps ownership, so a failure to create the
    // thread still frees the request here.
    CurlRequest* owned = request.get();
    auto done = std::make_shared<std::atomic<bool>>(false);
    workers_.push_back({std::make_unique<boost::thread>([this, owned, done] {
                            exec(std::unique_ptr<CurlRequest>(owned));
                            *done = true;
                        }),
                        done});
    request.release();  // the worker owns it now
    return 0;
}

void HttpRequestAsync::exec(std::unique_ptr<CurlRequest> request) {
    KLOG_DEBUG("Begin to exec():");
    request->set_max_body(kMaxReplyBytes);
    if (headers_)
        for (const auto& [name, value] : *headers_) request->add_header(name + ":" + value);
    CurlGlobalInstance();
    CurlResponse* response = request->perform();

    const int code = TransferResult(response, controller_);
    if (code != 0) {
        if (response->succeeded())
            KLOG_DEBUG("HttpRequestAsync::exec() got http code %d\n", response->http_code());
        else
            KLOG_DEBUG("HttpRequestAsync::exec() got:\n ");
    }
    if (responseHandler_) {
        if (code == 0) {
            std::stringstream body;
            body << response->body() << std::endl;
            responseHandler_->OnFetchSucceeded(body);
        } else {
            responseHandler_->OnFetchFailed(code);
        }
    }
    // No member is touched after the handler returns; a worker that stop() has detached depends on
    // this.
    request.reset();
    KLOG_DEBUG("End of exec():");
}

void HttpRequestAsync::stop() {
    std::lock_guard lock(mutex_);
    // Set under the lock that start() also takes, so no worker can be added once the joins begin.
    stopped_ = true;
    for (Worker& worker : workers_) {
        if (worker.thread->get_id() == boost::this_thread::get_id()) {
            worker.thread->detach();  // stopped from its own handler: it ends by itself right after
            continue;
        }
        if (worker.thread->joinable()) worker.thread->join();
    }
    workers_.clear();
}

}  // namespace kesto
