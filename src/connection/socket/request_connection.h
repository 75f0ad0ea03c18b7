#pragma once
// A private connection to the phone for one request or one file transfer: blocking connect,
// frame writes and the reply reader, all on the caller's thread. Every wait is sliced so that a
// cancel flag or a thread interruption is seen promptly; the phone's silence is bounded.

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>

#include "connection/socket/command_processor.h"
#include "connection/socket/link_settings.h"
#include "connection/socket/request_command.h"

namespace kesto::connection {

class RequestConnectionError : public std::runtime_error {
public:
    RequestConnectionError(const std::string& what, int code) : std::runtime_error(what), code_(code) {}
    int code() const { return code_; }

private:
    int code_;
};

class RequestConnection;

// The private connections in flight on one link. Close fails every one of them at once (its socket
// shut down, its waits ended) and every connection made after it, until Open.
class RequestRegistry {
public:
    void Close();
    void Open();

private:
    friend class RequestConnection;
    bool Add(RequestConnection* connection);  // false when closed
    void Remove(RequestConnection* connection);

    std::mutex mutex_;
    std::set<RequestConnection*> live_;
    bool closed_ = false;
};

class RequestConnection {
public:
    // `registry`, when given, can fail the connection from another thread while it is in flight.
    RequestConnection(const LinkSettings& settings, IProcessorStateHandler* cancelSource,
                      RequestRegistry* registry = nullptr);
    ~RequestConnection();
    RequestConnection(const RequestConnection&) = delete;
    RequestConnection& operator=(const RequestConnection&) = delete;

    // Tries the resolved endpoints in order; throws RequestConnectionError when none connects.
    void ConnectSocket(const std::string& host, int port);
    // Writes one frame built from the command's getters; throws on failure.
    void SendTo(const CRequestCommand& command);
    // Writes one frame whose content is written from where it lies; throws on failure.
    void SendFrame(int32_t cmd, int32_t subcmd, int32_t mimetype, int32_t version, std::string_view meta,
                   std::string_view content);
    // Writes one frame whose content is written piece by piece as it is produced (the command's
    // own content is not sent); throws on failure or when the pieces do not make Size() bytes.
    void SendFrame(const CRequestCommand& command, IContentPieces& content);
    // Reads reply frames and hands them to the handler (see the request's documentation).
    void ReadResponse(IProcessorHandler& handler, bool skipFirst, bool stopAfterOne);
    // Shuts the socket down (also from another thread) so that a blocked wait ends.
    void ShutDown();
    uint64_t FramesTaken() const { return framesTaken_; }

private:
    friend class RequestRegistry;
    enum class Wait { Ready, Cancelled, TimedOut, Failed, LinkShut };
    // The link was shut down (the registry, another thread): every wait ends, nothing more is sent.
    void FailForShutdown();
    void ThrowIfLinkShut() const;
    void CloseSocket();
    Wait WaitFor(short events, std::chrono::milliseconds limit);
    bool CancelRequested() const;
    // Writes `first` then `second` in gathered writes, continued while the socket is full.
    void WriteAll(std::string_view first, std::string_view second);
    static void DeliverReply(const KestoTransportPacket& packet, IProcessorHandler& handler);

    const LinkSettings settings_;
    IProcessorStateHandler* cancelSource_;
    RequestRegistry* registry_;
    std::atomic<bool> linkShut_{false};
    // Guards fd_'s changes on the request's thread against a shutdown from the registry's.
    std::mutex fdMutex_;
    int fd_ = -1;
    std::string buffer_;
    std::unique_ptr<char[]> chunk_;
    std::unique_ptr<KestoTransportPacket> reply_;  // reused: one reply's buffers serve the next
    size_t head_ = 0;
    uint64_t expected_ = 0;
    uint64_t framesTaken_ = 0;
};

}  // namespace kesto::connection
