#pragma once
// The process-wide owner of the phone link: one channel client per named channel, the overall link
// state, link events posted to the main window, packet routing, commands on channels, requests on
// private connections and large-file transfers.

// clang-format off
#include <utility>  // first: the asio headers use std::exchange without including it
// clang-format on
#include <atomic>
#include <boost/asio.hpp>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "connection/bus/window_messages.h"
#include "connection/socket/device_socket_client.h"
#include "connection/socket/link_settings.h"
#include "connection/socket/message_dispatcher.h"
#include "connection/socket/request_connection.h"
#include "connection/socket/task_runner.h"

namespace kesto::connection {

class SyncFileDownloadHandler;
class SyncFileUploadHandler;

inline constexpr const char* kDefaultChannel = "default";
inline constexpr const char* kDeviceMessagesChannel = "device_messages";

// The process-wide ordered list of channel names; the application context appends the ten data
// channels before the manager is first used, and the manager puts "device_messages" in front.
// Entries never move (a deque only grows at its ends), so references to them stay valid.
std::deque<std::string>& SocketChannelNames();
// The ten names the application context appends, in order.
const std::vector<std::string>& DataChannelNames();

enum LinkState : int32_t { LINK_IDLE = 0, LINK_CONNECTING = 1, LINK_CONNECTED = 2, LINK_DISCONNECTING = 3 };

class DeviceConnectionManager : public IStateListener, public IMessageHandler {
public:
    static DeviceConnectionManager& getInstance();

    // A manager over its own channel-name list (the process-wide one for getInstance); inserts
    // "device_messages" at the front of the list.
    explicit DeviceConnectionManager(std::deque<std::string>& channelNames,
                                     const LinkSettings& settings = {});
    // Release() when the owner has not called it.
    ~DeviceConnectionManager() override;
    DeviceConnectionManager(const DeviceConnectionManager&) = delete;
    DeviceConnectionManager& operator=(const DeviceConnectionManager&) = delete;

    void SetAddress(const std::string& host, int port);
    void ResetToDefaultAddress();
    std::string GetHost() const;
    int GetPort() const;
    void SetMessageHandler(IWindowsMessageHandler* handler);
    bool IsConnected() const { return state_.load() == LINK_CONNECTED; }
    int32_t GetState() const { return state_.load(); }
    const LinkSettings& Settings() const { return settings_; }

    void StartAllConnections();
    void DisconnectAll();
    void ReconnectAll();
    // Ends the link: every private request in flight (DoRequest, PushFile, PullFile) fails at once,
    // and so does every one started later, until StartAllConnections; then every channel goes.
    void Shutdown();
    // Stops for good: the reconnect thread and the closure tasks end, every channel is released
    // and the processors are dropped. Later calls do nothing; the object stays usable only for
    // calls that find nothing to do (the process-wide manager is released at program shutdown,
    // before the libraries it uses, and destroyed at exit).
    void Release();
    void DisconnectChannel(const std::string& name);
    void ReconnectChannel(const std::string& name);

    // Hands the command to the channel; false when the link is not connected (nothing is sent).
    bool ExecuteCommand(const CRequestCommand* command, const std::string& name);
    // The same, handing the command itself over (a large content is not copied).
    bool ExecuteCommand(CRequestCommand&& command, const std::string& name);
    void AddProcessor(ICommandProcessor* processor, const std::string& name);
    void RemoveProcessor(ICommandProcessor* processor, const std::string& name);

    // One request on a connection of its own; blocks until the handler finishes, is cancelled,
    // the phone stays silent too long or the connection fails. The outcome is the handler's code.
    void DoRequest(const CRequestCommand* command, IProcessorHandler* handler);
    // The same with the content written in pieces as the request goes out (the command gives the
    // rest of the frame): a long content is never held whole.
    void DoRequest(const CRequestCommand* command, IContentPieces& content, IProcessorHandler* handler);
    // Paths are wide text; the pulled file is written only to `pcPath`.
    void PullFile(const std::wstring& phonePath, const std::wstring& pcPath,
                  SyncFileDownloadHandler* handler);
    void PushFile(const std::wstring& phonePath, const std::wstring& pcPath, SyncFileUploadHandler* handler);

    // IStateListener
    void OnConnected(const std::string& name) override;
    void OnConnecting(const std::string& name, int code) override;
    void OnClosed(const std::string& name, int error) override;
    void OnReconnect(const std::string& name) override;
    void OnServerClosed(const std::string& name) override;
    void OnClientVersion(int versionCode) override;
    // IMessageHandler
    void OnMessage(const KestoTransportPacket& packet, const std::string& name) override;

    // For tests and diagnostics.
    std::vector<std::string> ConnectedChannels() const;
    bool HasChannel(const std::string& name) const;

private:
    void DoRequest(const CRequestCommand* command, IContentPieces* content, IProcessorHandler* handler);
    CDeviceSocketClient* CreateChannel(const std::string& name);
    CDeviceSocketClient* FindChannel(const std::string& name);
    CDeviceSocketClient* GetOrCreateChannel(const std::string& name);
    void ReleaseChannel(const std::string& name);
    void ReleaseAll();
    void RouteMessage(const KestoTransportPacket& packet, const std::string& name);
    std::shared_ptr<CMessageDispatcher> FindDispatcher(const std::string& name);
    std::shared_ptr<CMessageDispatcher> EnsureDispatcher(const std::string& name);
    void ClearDispatchers();
    void ScheduleReconnect(const std::string& name);
    void OnReconnectTimer(const boost::system::error_code& error);
    void Post(int32_t wParam, intptr_t lParam);
    // The long-lived string for a channel name (list entry, or an interned copy).
    const std::string& Intern(const std::string& name);
    static void LogConnectError(int code);

    std::deque<std::string>& channelNames_;
    const LinkSettings settings_;
    mutable std::recursive_mutex lock_;
    std::atomic<bool> stopping_{false};
    std::atomic<int32_t> state_{LINK_IDLE};
    std::map<std::string, std::unique_ptr<CDeviceSocketClient>> clients_;
    std::mutex dispatchersMutex_;
    std::map<std::string, std::shared_ptr<CMessageDispatcher>> dispatchers_;
    std::vector<std::string> closedChannels_;
    std::vector<std::string> connectedChannels_;
    std::atomic<IWindowsMessageHandler*> messageHandler_{nullptr};
    mutable std::mutex addressMutex_;
    std::string host_;
    int port_ = 0;
    std::mutex internMutex_;
    std::set<std::string> interned_;

    RequestRegistry requests_;
    TaskRunner tasks_;
    boost::asio::io_context reconnectService_;
    boost::asio::steady_timer reconnectTimer_;
    std::atomic<bool> reconnectStopped_{false};
    std::atomic<bool> released_{false};
    std::mutex queueMutex_;
    std::vector<const std::string*> reconnectQueue_;
    std::thread reconnectThread_;
};

}  // namespace kesto::connection
