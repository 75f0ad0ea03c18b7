#pragma once
// The simulated phone's link side: the companion app's socket server. Every connection gets the
// session packet first; the PC's first packet tells a named channel (the channel reply) from a
// private connection (a request). It answers phone information, takes pushed files chunk by chunk,
// serves pulls in pieces, pushes device messages on "device_messages", and can play the faults a
// test scripts.
//
// Use: LinkServer server(model); uint16_t port = server.Listen(); ... point the PC at port.
// The adb side hands a bridged "tcp:<port>" stream to Serve() instead.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "phonesim/link/link_stream.h"
#include "phonesim/model/phone_model.h"

namespace kesto::phonesim {

struct LinkScript {
    bool sendSession = true;
    long sessionId = 1;
    std::optional<std::string> sessionContent;  // overrides the model's ("1", "", JSON, rubbish)
    std::string rawBeforeSession;               // bytes written before the session packet
    size_t writePieceBytes = 0;                 // > 0: every write is cut into pieces this long
    bool coalesceReplies = false;               // the replies to one request leave in one write
    std::chrono::milliseconds replyDelay{0};    // wait before answering a request
    uint32_t pullPieceBytes = 512 * 1024;
    std::optional<std::string> pullEchoLfile;  // "lfile" echoed in pull replies instead of the PC's
    int closeAfterPullPieces = -1;             // >= 0: close the connection after that many pieces
    int closeAfterPushChunks = -1;             // >= 0: close after acknowledging that many chunks
    bool answerPushes = true;
    bool closeOnRequest = false;   // a private request gets no answer: the phone closes
    bool closeAfterReply = false;  // close a private connection after answering it
    std::string rawPrivateReply;   // written as it is in answer to a private request                   //
                                   // false: take chunks silently (a phone that hangs)
    // Replies to a request received on a channel go to this channel when the table names one for
    // the request's (cmd, subcmd); otherwise back on the channel of the request.
    std::map<std::pair<int, int>, std::string> replyChannel;
};

struct LinkPacket {
    int cmd = 0;
    int subcmd = 0;
    int mimetype = 0;
    int version = 1;
    std::string meta;
    std::string content;
};

// Takes the content of a long request piece by piece as it arrives, instead of its being held
// whole (see LinkServer::SetContentReader).
class ContentReader {
public:
    virtual ~ContentReader() = default;
    virtual void Take(std::string_view piece) = 0;  // the next bytes of the content
    virtual void End() = 0;                         // every byte was taken
};

struct ReceivedPacket {
    std::string channel;  // empty on a private connection
    LinkPacket packet;    // a content above 64 KiB is not kept (see contentSize)
    size_t contentSize = 0;
    // Set when the content went to a content reader as it arrived (packet.content is then empty).
    std::shared_ptr<ContentReader> streamed = nullptr;
};

// One frame as the companion app writes it.
std::string EncodeLinkFrame(const LinkPacket& packet);
// The same frame up to its content, for a content of `contentBytes` that follows it (the packet's
// own content is not used): head + content == EncodeLinkFrame.
std::string EncodeLinkFrameHead(const LinkPacket& packet, size_t contentBytes);

class LinkServer {
public:
    // Replies for a packet the server does not answer itself (nullopt: not handled here).
    using RequestHook = std::function<std::optional<std::vector<LinkPacket>>(const ReceivedPacket&)>;
    // A reader for a request (given without its content) whose content of `contentBytes` follows;
    // nullptr: the content is held whole as usual.
    using ContentReaderFactory =
        std::function<std::shared_ptr<ContentReader>(const LinkPacket& head, uint64_t contentBytes)>;
    // Requests of at least this much content go to the reader set for their (cmd, subcmd).
    static constexpr uint64_t kStreamedContentBytes = 256 * 1024;

    explicit LinkServer(PhoneModel& model, LinkScript script = {});
    ~LinkServer();
    LinkServer(const LinkServer&) = delete;
    LinkServer& operator=(const LinkServer&) = delete;

    // Starts accepting on address:port (0 = an ephemeral port); returns the port.
    uint16_t Listen(const std::string& address = "127.0.0.1", uint16_t port = 0);
    uint16_t Port() const { return port_; }
    // Stops accepting, ends every connection and waits for their threads.
    void Stop();
    // Serves one connected stream until it ends (blocks the calling thread).
    void Serve(std::shared_ptr<LinkStream> stream);

    void SetScript(const LinkScript& script);
    LinkScript Script() const;
    void SetRequestHook(RequestHook hook);
    // The content of a long request of (cmd, subcmd) is handed to a reader from `factory` as it
    // arrives, and the request hook gets the reader in ReceivedPacket::streamed.
    void SetContentReader(int cmd, int subcmd, ContentReaderFactory factory);

    // The eleven channel names the PC must list in its channel reply.
    static const std::vector<std::string>& ExpectedChannelNames();

    // Channel names in the order their channel replies arrived.
    std::vector<std::string> OpenedChannels() const;
    // Channel names in the order their connections were accepted.
    std::vector<std::string> ChannelsInConnectOrder() const;
    bool WaitForChannels(size_t count, std::chrono::milliseconds timeout) const;
    size_t ChannelReplyErrors() const;
    size_t PrivateConnections() const;  // connections whose first packet was a request
    uint64_t AcceptedConnections() const;
    std::vector<ReceivedPacket> Received() const;
    bool WaitForReceived(const std::function<bool(const std::vector<ReceivedPacket>&)>& done,
                         std::chrono::milliseconds timeout) const;

    bool SendOnChannel(const std::string& channel, const LinkPacket& packet);
    bool SendRawOnChannel(const std::string& channel, const std::string& bytes);
    // A push on "device_messages" (cmd 0x10000 is not used for pushes: type is in the JSON).
    bool PushDeviceMessage(const std::string& jsonContent, const std::string& meta = "push");
    // Ends every named channel's connection (private ones stay).
    void CloseChannels();

private:
    struct Connection;
    void AcceptLoop(int listenFd);
    void ServeQueued();
    void ServeConnection(const std::shared_ptr<Connection>& connection);
    void Handle(const std::shared_ptr<Connection>& connection);
    bool Write(Connection& connection, const std::string& bytes);
    bool SendPackets(Connection& connection, const std::vector<LinkPacket>& packets);
    // One encoded frame, after the scripted reply delay.
    bool SendFrame(Connection& connection, const std::string& frame);
    void OnChannelReply(Connection& connection, const LinkPacket& packet);
    void OnChannelRequest(Connection& connection, const ReceivedPacket& received);
    bool OnPrivateRequest(Connection& connection, const ReceivedPacket& received);
    bool ServePull(Connection& connection, const LinkPacket& packet);
    bool TakePushChunk(Connection& connection, const LinkPacket& packet);
    std::vector<LinkPacket> PhoneInfoReplies() const;
    std::shared_ptr<Connection> FindChannel(const std::string& name) const;
    void Record(const std::string& channel, const LinkPacket& packet, size_t contentSize);
    ContentReaderFactory FindContentReader(int cmd, int subcmd) const;

    PhoneModel& model_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    LinkScript script_;
    RequestHook hook_;
    std::map<std::pair<int, int>, ContentReaderFactory> contentReaders_;
    std::list<std::shared_ptr<Connection>> connections_;
    std::vector<std::string> openedChannels_;
    std::map<uint64_t, std::string> channelsByAccept_;
    uint64_t accepted_ = 0;
    std::vector<ReceivedPacket> received_;
    size_t channelReplyErrors_ = 0;
    size_t privateConnections_ = 0;
    int listenFd_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread acceptThread_;
    // Accepted connections wait here for a serving thread. A thread that has served its
    // connection waits a while for the next one rather than ending, so that a run of short private
    // connections (one per transferred file) reuses threads instead of creating one each.
    std::deque<std::shared_ptr<Connection>> queued_;
    std::condition_variable queuedChanged_;
    size_t idleThreads_ = 0;
    std::list<std::thread> threads_;
};

}  // namespace kesto::phonesim
