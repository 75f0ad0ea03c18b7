#pragma once
// One named channel of the phone link: a TCP connection with a network thread of its own that
// reassembles packets, answers the phone's session packet and writes posted requests.

// clang-format off
#include <utility>  // first: the asio headers use std::exchange without including it
// clang-format on
#include <atomic>
#include <boost/asio.hpp>
#include <deque>
#include <memory>
#include <string>
#include <thread>

#include "connection/socket/link_settings.h"
#include "connection/socket/received_data_buffer.h"
#include "connection/socket/request_command.h"

namespace kesto::connection {

class TaskRunner;

// Callbacks of the owner about a channel's state (all carry the channel's name).
class IStateListener {
public:
    virtual ~IStateListener() = default;
    virtual void OnConnected(const std::string& name) = 0;
    virtual void OnConnecting(const std::string& name, int error) = 0;
    virtual void OnClosed(const std::string& name, int error) = 0;
    virtual void OnReconnect(const std::string& name) = 0;
    virtual void OnServerClosed(const std::string& name) = 0;
    virtual void OnClientVersion(int versionCode) = 0;
};

// Receives every packet that the channel does not take itself.
class IMessageHandler {
public:
    virtual ~IMessageHandler() = default;
    virtual void OnMessage(const KestoTransportPacket& packet, const std::string& name) = 0;
    virtual void OnMessageAux() {}
};

// The phone's channel-control packets.
class IServerStateHandler {
public:
    virtual ~IServerStateHandler() = default;
    virtual void OnServerStateUnused() {}
    virtual void OnSession(long sessionId) = 0;
    virtual void OnServerException(long code) = 0;
    virtual void OnServerClosed(long code) = 0;
    virtual void OnClientVersion(int versionCode) = 0;
};

class CDeviceSocketClient;

class ServerStatesHandler {
public:
    explicit ServerStatesHandler(CDeviceSocketClient& client) : client_(client) {}
    // Takes cmd 0x10000 / mimetype 1 / version 1 packets with subcmd 2, 3 or 4.
    bool HandlePacket(const KestoTransportPacket& packet);
    void OnSessionPacket(const KestoTransportPacket& packet);
    // Version code of the companion app from a session packet's content: 1 for "1" or empty, else
    // member "versionCode" of a JSON object (0 when missing, of another type, or not JSON).
    static int VersionCodeFromContent(const std::string& content);

private:
    CDeviceSocketClient& client_;
};

// Error values handed to OnClosed / OnConnecting are the system's error numbers; end of stream is
// reported as kErrorEndOfStream.
inline constexpr int kErrorEndOfStream = -1;

class CDeviceSocketClient : public IServerStateHandler, private IReceivedDataOwner {
public:
    // `channelNames` is the process-wide list joined into the session reply; it must outlive the
    // client, as must `name`.
    CDeviceSocketClient(const std::string& name, const std::deque<std::string>& channelNames,
                        const LinkSettings& settings = {}, TaskRunner* closeRunner = nullptr);
    ~CDeviceSocketClient() override;
    CDeviceSocketClient(const CDeviceSocketClient&) = delete;
    CDeviceSocketClient& operator=(const CDeviceSocketClient&) = delete;

    void SetMessageHandler(IMessageHandler* handler) { messageHandler_.store(handler); }
    void SetStateListener(IStateListener* listener) { stateListener_.store(listener); }

    bool Connect(const std::string& host, int port);
    bool SendFrame(const std::string& meta, const std::string& content, int32_t cmd, int32_t subcmd,
                   int32_t mimetype, int32_t version);
    void SendCommand(const CRequestCommand& request);
    void PostCommand(const CRequestCommand& request);
    // The command itself goes to the channel's thread: its content is not copied.
    void PostCommand(CRequestCommand&& request);

    bool IsLocalConnectionReady() const { return localReady_.load(); }
    bool HasSession() const { return session_.load(); }
    const std::string& Name() const { return name_; }

    void OnSession(long sessionId) override;
    void OnServerException(long code) override;
    void OnServerClosed(long code) override;
    void OnClientVersion(int versionCode) override;

    virtual void HandleConnect(const boost::system::error_code& error);
    virtual void HandleRead(const boost::system::error_code& error, size_t bytes);
    virtual void Close(int errorValue, const std::string& message);

private:
    friend class ServerStatesHandler;
    void CheckConnectDeadline(const boost::system::error_code& error);
    void StartRead();
    void ShutDown();
    void WaitDeadline();

    // IReceivedDataOwner
    PendingBytes& Pending() override { return pending_; }
    void OnPacket(const KestoTransportPacket& packet) override;
    void OnFrameTooLarge(uint64_t frameBytes) override;
    const std::string& ChannelName() const override { return name_; }

    const std::string& name_;
    const std::deque<std::string>& channelNames_;
    const LinkSettings settings_;
    TaskRunner* closeRunner_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> closed_{false};
    std::atomic<bool> localReady_{false};
    std::atomic<bool> session_{false};
    std::atomic<IMessageHandler*> messageHandler_{nullptr};
    std::atomic<IStateListener*> stateListener_{nullptr};
    boost::asio::io_context io_;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
    boost::asio::ip::tcp::socket socket_;
    boost::asio::steady_timer connectTimer_;
    std::unique_ptr<char[]> readBuffer_;
    PendingBytes pending_;
    ReceivedDataBuffer receiveBuffer_;
    std::unique_ptr<ServerStatesHandler> serverStates_;
    std::thread networkThread_;
};

}  // namespace kesto::connection
