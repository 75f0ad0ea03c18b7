#pragma once
// Callback interfaces between a transfer and its owner: the user's pause, resume and cancel
// requests, the progress of one download, and the result of one asynchronous request.

#include <atomic>
#include <cstdint>
#include <sstream>

namespace kesto {

// Answers the user's pause, resume and cancel requests to a running transfer. The HTTP classes
// ask IsPauseRequested and IsCancelRequested from the transfer thread once per received chunk;
// implementations answer from a value the user interface sets and must be safe on that thread.
class IStatusController {
public:
    virtual ~IStatusController() = default;
    virtual bool IsPauseRequested() = 0;
    virtual bool IsResumeRequested() = 0;
    virtual bool IsCancelRequested() = 0;
};

// A stop for requests nobody pauses: set once (any thread), it cancels every transfer that asks it.
class StopFlag final : public IStatusController {
public:
    bool IsPauseRequested() override { return false; }
    bool IsResumeRequested() override { return false; }
    bool IsCancelRequested() override { return stop.load(); }

    std::atomic<bool> stop{false};
};

// Progress of one download. The download calls OnDownloadProgress and OnDownloadSize on its own
// thread; the other operations are called by the owners of the download.
class IDownloadStatusHandler : public IStatusController {
public:
    virtual void OnDownloadStarted() = 0;
    virtual void OnDownloadProgress(std::int64_t totalSize, std::int64_t bytesDone, std::int32_t bytesPerSecond) = 0;
    virtual void OnDownloadSize(std::int64_t totalSize) = 0;
    virtual void OnDownloadFailed() = 0;
    virtual void OnDownloadSuccess() = 0;
    virtual void OnDownloadFinished() = 0;
    virtual void OnDownloadPause() = 0;
    virtual void OnDownloadCancel() = 0;
};

// Result of one asynchronous request, called once on the request's worker thread. The body
// stream holds the response body followed by one line end. Error codes: -1 failure or an HTTP
// status other than 200, 1 cancelled, 2 paused. Implementers copy what they need.
class IFetchResponse {
public:
    virtual ~IFetchResponse() = default;
    virtual void OnFetchSucceeded(std::stringstream& body) = 0;
    virtual void OnFetchFailed(std::int32_t errorCode) = 0;
};

}  // namespace kesto
