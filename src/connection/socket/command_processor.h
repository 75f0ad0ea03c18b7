/*
 * Layers the state of a request under the objects that process its packets. The state handler
 * holds the finished, cancelled and paused flags and an error code, which the working thread and a
 * controlling thread share. The processor handler adds packet processing and relays transfer
 * events to an outer listener, and the command processor adds the numbers that identify its kind
 * of packet. Setting one flag doesn't change the others, so code that ends a request has to set
 * each one it means.
 */
#pragma once
// Reply processors: the objects that take one kind of packet from the phone, and the handler
// interface through which a request reports its state and transfer progress.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

namespace kesto::connection {

// Callbacks run on whichever thread reports the event, since nothing here moves them to another
// one.
class ITransferListener {
public:
    virtual ~ITransferListener() = default;
    virtual void OnTransferStarted() = 0;
    virtual void OnTransferProgress(uint64_t total, uint64_t transferred, int32_t speed) = 0;
    virtual void OnTransferFailed() = 0;
    virtual void OnTransferSucceeded() = 0;
    virtual void OnTransferFinished(int32_t errorCode) = 0;
    virtual void OnTransferPaused() = 0;
    virtual void OnTransferResumed() = 0;
    virtual void OnTransferCanceled() = 0;
};

// Outcome codes left in a handler by requests and transfers.
enum RequestError : int32_t {
    ERR_NONE = 0,
    ERR_INTERRUPTED = 1,
    ERR_EXCEPTION = 2,
    ERR_CANCELED = 3,
    ERR_PUSH_FILE_MISSING = 4,
    ERR_PULL_FOLDER = 5,
    ERR_CONNECTION = 8,
};

// Flags and error code are atomic and can be read without the lock. The pause flag is a plain bool
// under lock_, because the condition variable needs the check and the sleep to be one step.
class IProcessorStateHandler {
public:
    // Makes the code reachable through the class name; the namespace is spelled out because the
    // member would otherwise hide the enum value.
    static constexpr int32_t ERR_EXCEPTION = kesto::connection::ERR_EXCEPTION;

    virtual ~IProcessorStateHandler() = default;
    virtual bool IsFinished() const { return finished_.load(); }

    void SetFinished(bool finished) { finished_.store(finished); }
    bool IsCanceled() const { return canceled_.load(); }
    void SetCanceled(bool canceled);  // also wakes a paused waiter
    bool IsPaused() const;
    void Pause();
    void Resume();
    // Blocks the calling thread, so the thread that is meant to call Resume or SetCanceled must
    // not be the one waiting.
    void WaitWhilePaused();
    int32_t GetErrorCode() const { return errorCode_.load(); }
    void SetErrorCode(int32_t code) { errorCode_.store(code); }

private:
    std::atomic<bool> finished_{false};
    std::atomic<bool> canceled_{false};
    std::atomic<int32_t> errorCode_{0};
    mutable std::mutex lock_;
    std::condition_variable condition_;
    bool paused_ = false;
};

// Is a listener itself, so it can be passed where one is expected, and handlers can be chained by
// giving one as the outer listener of another.
class IProcessorHandler : public IProcessorStateHandler, public ITransferListener {
public:
    using Clock = std::chrono::steady_clock;

    IProcessorHandler() : IProcessorHandler(nullptr) {}
    explicit IProcessorHandler(ITransferListener* outer);

    // meta and content arrive already converted (see the dispatcher and the request reader).
    virtual void Process(int32_t cmd, int32_t subcmd, int32_t mimetype, int32_t version, std::string meta,
                         const std::string& content) = 0;

    void OnTransferStarted() override;
    void OnTransferProgress(uint64_t total, uint64_t transferred, int32_t speed) override;
    void OnTransferFailed() override;
    void OnTransferSucceeded() override;
    void OnTransferFinished(int32_t errorCode) override;
    void OnTransferPaused() override;
    void OnTransferResumed() override;
    void OnTransferCanceled() override;

    ITransferListener* OuterListener() const { return outer_; }

protected:
    // Steady clock times, unaffected by changes to the system time. Both are equal after
    // construction and at each transfer start; derived classes can measure from them.
    Clock::time_point startTime_;
    Clock::time_point lastTime_;

private:
    // Not owned and may be null, in which case events are dropped. A listener that is set must
    // outlive this handler, and there is no setter to replace it.
    ITransferListener* outer_;
};

// The four numbers are fixed at construction except the subcommand, which SetSubCmd can change. It
// isn't atomic, so set it before other threads use the processor.
class ICommandProcessor : public IProcessorHandler {
public:
    ICommandProcessor(int32_t cmd, int32_t subcmd, int32_t mimetype, int32_t version)
        : cmd_(cmd), subcmd_(subcmd), mimetype_(mimetype), version_(version) {}

    virtual int32_t GetCmd() const { return cmd_; }
    virtual int32_t GetSubCmd() const { return subcmd_; }
    virtual int32_t GetMimeType() const { return mimetype_; }
    virtual int32_t GetVersion() const { return version_; }
    // Forgets the callback, so that a processor being deleted no longer calls out.
    virtual void Detach() = 0;
    // Names the charset of the incoming text; a processor whose packets use another one overrides
    // this or the content version below.
    virtual std::string GetMetaCharset() const { return "ansi"; }
    virtual std::string GetContentCharset() const { return "ansi"; }

    void SetSubCmd(int32_t subcmd) { subcmd_ = subcmd; }

private:
    int32_t cmd_;
    int32_t subcmd_;
    int32_t mimetype_;
    int32_t version_;
};

class IResponseDecoder {
public:
    virtual ~IResponseDecoder() = default;
    virtual void Decode(const std::string& content) = 0;
};

}  // namespace kesto::connection
