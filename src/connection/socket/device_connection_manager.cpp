/*
 * Opens, replaces and tears down one socket client per channel name, and derives a single link
 * state from their callbacks. StartAllConnections runs CreateChannel for each listed name; the
 * clients report back through the state callbacks, and the link counts as connected once every
 * listed channel has a session. Packets are routed by channel name, and ExecuteCommand refuses
 * commands until the link is connected. lock_ guards clients_ and the two channel lists; clients
 * being removed are taken out under it and destroyed after it is released.
 */
#include "connection/socket/device_connection_manager.h"

#include <algorithm>
#include <cerrno>

#include "connection/dev_conn_configuration.h"
#include "connection/socket/device_messages.h"
#include "connection/socket/link_text.h"
#include "foundation/log.h"
#include "platform/os/encoding.h"

namespace kesto::connection {

std::deque<std::string>& SocketChannelNames() {
    static std::deque<std::string> names;
    return names;
}

const std::vector<std::string>& DataChannelNames() {
    static const std::vector<std::string> names = {"default",
                                                   "apps_channel",
                                                   "contacts_channel",
                                                   "sms_channel",
                                                   "file_channel",
                                                   "file_transmission_channel",
                                                   "file_image_channel",
                                                   "file_audio_channel",
                                                   "file_video_channel",
                                                   "file_book_channel"};
    return names;
}

DeviceConnectionManager& DeviceConnectionManager::getInstance() {
    static DeviceConnectionManager instance(SocketChannelNames());
    return instance;
}

// Puts device_messages ahead of the names already listed, so StartAllConnections opens it first;
// with the ten data names that makes eleven channels.
DeviceConnectionManager::DeviceConnectionManager(std::deque<std::string>& channelNames,
                                                 const LinkSettings& settings)
    : channelNames_(channelNames), settings_(settings), reconnectTimer_(reconnectService_) {
    channelNames_.push_front(kDeviceMessagesChannel);
    dispatchers_[kDefaultChannel] = std::make_shared<CMessageDispatcher>();
    ResetToDefaultAddress();
    // A wait that never expires by itself keeps run() from returning for want of work.
    // ScheduleReconnect later moves the expiry, which cancels this wait and lets OnReconnectTimer
    // arm a new one.
    reconnectTimer_.expires_at(boost::asio::steady_timer::time_point::max());
    reconnectTimer_.async_wait([this](const boost::system::error_code& ec) { OnReconnectTimer(ec); });
    reconnectThread_ = std::thread([this] { reconnectService_.run(); });
}

DeviceConnectionManager::~DeviceConnectionManager() { Release(); }

// Runs once: exchange(true) turns a second call, such as the destructor's after an explicit
// Release, into a no-op. The reconnect thread is joined before the channels go, because it could
// otherwise create one after ReleaseAll.
void DeviceConnectionManager::Release() {
    if (released_.exchange(true)) return;
    reconnectStopped_.store(true);
    boost::asio::post(reconnectService_, [this] { reconnectTimer_.cancel(); });
    reconnectService_.stop();
    if (reconnectThread_.joinable()) reconnectThread_.join();
    Shutdown();
    tasks_.Drain();
    Shutdown();
    DeviceMessagesSubscriber::getInstance().RemoveAllListeners();
    state_.store(LINK_IDLE);
}

// Returns a reference that lives as long as the manager: the list entry, or else a copy in
// interned_, whose elements a std::set never moves. reconnectQueue_ depends on this because it
// stores pointers. The list is scanned without a lock, so it must not change while other threads
// call in.
const std::string& DeviceConnectionManager::Intern(const std::string& name) {
    for (const auto& entry : channelNames_)
        if (entry == name) return entry;
    std::lock_guard<std::mutex> guard(internMutex_);
    return *interned_.insert(name).first;
}

// --- address and sink ------------------------------------------------------------------------------

void DeviceConnectionManager::SetAddress(const std::string& host, int port) {
    std::lock_guard<std::mutex> guard(addressMutex_);
    host_ = host;
    port_ = port;
}

void DeviceConnectionManager::ResetToDefaultAddress() {
    const auto& config = DevConnConfiguration::getInstance();
    SetAddress(kesto::platform::EncodeFromWide(config.linkHost, kesto::platform::Charset::Gb18030),
               config.localForwardPort);
}

std::string DeviceConnectionManager::GetHost() const {
    std::lock_guard<std::mutex> guard(addressMutex_);
    return host_;
}

int DeviceConnectionManager::GetPort() const {
    std::lock_guard<std::mutex> guard(addressMutex_);
    return port_;
}

void DeviceConnectionManager::SetMessageHandler(IWindowsMessageHandler* handler) {
    messageHandler_.store(handler);
}

// Loads the handler once, so the null test and the call use the same pointer. Without a handler
// the event is dropped.
void DeviceConnectionManager::Post(int32_t wParam, intptr_t lParam) {
    if (IWindowsMessageHandler* handler = messageHandler_.load())
        handler->PostWindowMessage(WM_SOCKET_CONNECTION_EVENT, wParam, lParam);
}

// --- whole link ------------------------------------------------------------------------------------

void DeviceConnectionManager::StartAllConnections() {
    KLOG_DEBUG("will start all connections......");
    if (released_.load()) {
        KLOG_DEBUG("the connection manager has been released, no connection is started");
        return;
    }
    // Clears what an earlier Shutdown may have left set: stopping_ would end the loop below at its
    // first pass, and a closed registry would keep failing private requests.
    stopping_.store(false);
    requests_.Open();
    state_.store(LINK_CONNECTING);
    for (const std::string& name : channelNames_) {
        KLOG_DEBUG("the [%s] channel will start connection......", name.c_str());
        if (stopping_.load()) break;
        CreateChannel(name);
    }
}

void DeviceConnectionManager::DisconnectAll() {
    KLOG_DEBUG("start to disconnect sockets connections......");
    state_.store(LINK_DISCONNECTING);
    ReleaseAll();
    KLOG_DEBUG("disconnecting all sockets connections are end.\n");
}

void DeviceConnectionManager::ReconnectAll() {
    KLOG_DEBUG("will reconnect all connections......");
    DisconnectAll();
    StartAllConnections();
}

// Private requests are closed first so that they fail at once, and the dispatchers go only after
// the channels that feed them. DisconnectAll does neither, so processors survive ReconnectAll.
void DeviceConnectionManager::Shutdown() {
    requests_.Close();
    state_.store(LINK_DISCONNECTING);
    ReleaseAll();
    ClearDispatchers();
    // ReleaseAll returns early when there are no clients and then leaves LINK_DISCONNECTING, so
    // the idle state is set here.
    state_.store(LINK_IDLE);
}

void DeviceConnectionManager::DisconnectChannel(const std::string& name) {
    // One channel going down takes the whole link out of LINK_CONNECTED, so ExecuteCommand refuses
    // commands on the other channels too until OnConnected reaches the full count again.
    state_.store(LINK_DISCONNECTING);
    KLOG_DEBUG("the [%s] channel will disconnect......", name.c_str());
    ReleaseChannel(name);
}

// Replaces even a healthy channel, because the old client is released before CreateChannel looks
// for it.
void DeviceConnectionManager::ReconnectChannel(const std::string& name) {
    if (name.empty()) {
        KLOG_ERROR("The channel can't be null or empty when reconnect the socket channel!");
        return;
    }
    KLOG_DEBUG("the [%s] channel will reconnect......", name.c_str());
    if (stopping_.load()) {
        KLOG_DEBUG("all sockets have been closed when reconnect the channel %s, so will return.",
                   name.c_str());
        return;
    }
    DisconnectChannel(name);
    state_.store(LINK_CONNECTING);
    CreateChannel(name);
}

// --- channels --------------------------------------------------------------------------------------

CDeviceSocketClient* DeviceConnectionManager::FindChannel(const std::string& name) {
    // clients_ keeps ownership, so the pointer is good only while the client stays in the map.
    // Hold lock_ across lookup and use, as ExecuteCommand does; the recursive mutex allows it.
    std::lock_guard<std::recursive_mutex> guard(lock_);
    const auto it = clients_.find(name);
    return it == clients_.end() ? nullptr : it->second.get();
}

bool DeviceConnectionManager::HasChannel(const std::string& name) const {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return clients_.count(name) != 0;
}

std::vector<std::string> DeviceConnectionManager::ConnectedChannels() const {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return connectedChannels_;
}

void DeviceConnectionManager::LogConnectError(int code) {
    const char* text = "网络忙，请稍后再试!";
    switch (code) {
        case EWOULDBLOCK:
            text = "网络阻塞等待中...";
            break;
        case EADDRINUSE:
            text = "端口号已经被其程序使用，请使用另外一个!";
            break;
        case EADDRNOTAVAIL:
            text = "在本机上不允许使用这个端号口!";
            break;
        case ENETDOWN:
            text = "检测不到网络";
            break;
        default:
            break;
    }
    KLOG_ERROR("%s", text);
}

// Returns the existing client if it is ready and has a session; otherwise releases it and makes a
// new one. A failed Connect is logged and the client still returned, so a non-null result does not
// mean connected.
CDeviceSocketClient* DeviceConnectionManager::CreateChannel(const std::string& nameIn) {
    const std::string& name = Intern(nameIn);
    KLOG_DEBUG("start to create socket channel [%s]......", name.empty() ? "null" : name.c_str());
    if (CDeviceSocketClient* existing = FindChannel(name)) {
        KLOG_DEBUG("The socket channel [%s] has exists!", name.c_str());
        if (existing->IsLocalConnectionReady() && existing->HasSession()) {
            KLOG_DEBUG("The socket channel [%s] has exists, and is OK!", name.c_str());
            return existing;
        }
        KLOG_DEBUG("The socket channel [%s] has exists, and isn't OK!", name.c_str());
        state_.store(LINK_DISCONNECTING);
        KLOG_DEBUG("the [%s] channel will disconnect......", name.c_str());
        ReleaseChannel(name);
    }
    try {
        KLOG_DEBUG("The socket channel [%s] don't exists, continue create the socket channel.", name.c_str());
        auto client = std::make_unique<CDeviceSocketClient>(name, channelNames_, settings_, &tasks_);
        KLOG_DEBUG("The [%s] channel socket object has been created!", name.c_str());
        client->SetMessageHandler(this);
        client->SetStateListener(this);
        // Held until Connect returns: a callback on another thread waits and then finds the client
        // in clients_.
        std::lock_guard<std::recursive_mutex> guard(lock_);
        CDeviceSocketClient* raw = client.get();
        clients_[name] = std::move(client);
        // A new attempt makes the channel's old entries stale. With eleven channels connected,
        // replacing one drops connectedChannels_ to ten, and its OnConnected brings the count back
        // to eleven.
        auto drop = [&name](std::vector<std::string>& list) {
            const auto it = std::find(list.begin(), list.end(), name);
            if (it != list.end()) list.erase(it);
        };
        drop(closedChannels_);
        drop(connectedChannels_);
        KLOG_DEBUG("start to connect to the device by channel [%s]...", name.c_str());
        // Cleared so that LogConnectError does not report a value left by an earlier call.
        errno = 0;
        if (!raw->Connect(GetHost(), GetPort())) LogConnectError(errno);
        return raw;
    } catch (const std::exception& e) {
        KLOG_ERROR("failed to create the socket channel [%s]: %s", name.c_str(), e.what());
        return nullptr;
    }
}

CDeviceSocketClient* DeviceConnectionManager::GetOrCreateChannel(const std::string& name) {
    // One lock over lookup and creation stops two callers from both creating the channel. An
    // existing client is returned without the health check that CreateChannel makes.
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (CDeviceSocketClient* client = FindChannel(name)) return client;
    return CreateChannel(name);
}

// An unknown name is ignored. The client is destroyed after the lock is released, since joining
// its thread while that thread waits for lock_ in a callback would never end.
void DeviceConnectionManager::ReleaseChannel(const std::string& name) {
    KLOG_DEBUG("the [%s] channel will release the connection......", name.c_str());
    std::unique_ptr<CDeviceSocketClient> taken;
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        const auto it = clients_.find(name);
        if (it == clients_.end()) return;
        taken = std::move(it->second);
        clients_.erase(it);
        // Detached so that a deliberate release is not reported as a closed channel. A callback
        // already on its way finds no entry in clients_ and returns.
        taken->SetStateListener(nullptr);
        taken->SetMessageHandler(nullptr);
    }
    taken.reset();  // joins the channel's thread, outside the lock
}

// Raises stopping_ during the teardown, which makes StartAllConnections leave its loop and
// ReconnectChannel return. The clients move to a local list so that their threads are joined
// without holding lock_.
void DeviceConnectionManager::ReleaseAll() {
    state_.store(LINK_DISCONNECTING);
    stopping_.store(true);
    std::vector<std::unique_ptr<CDeviceSocketClient>> kept;
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        if (clients_.empty()) return;
        for (auto& [name, client] : clients_) {
            client->SetStateListener(nullptr);
            client->SetMessageHandler(nullptr);
            if (!client->IsLocalConnectionReady()) {
                KLOG_DEBUG("start to delete the [%s] channel socket client object!", name.c_str());
            }
            kept.push_back(std::move(client));
        }
        clients_.clear();
        closedChannels_.clear();
        connectedChannels_.clear();
    }
    for (auto& client : kept) {
        KLOG_DEBUG("start to release the [%s] channel socket client object!", client->Name().c_str());
        client.reset();
    }
    stopping_.store(false);
    state_.store(LINK_IDLE);
}

// --- state callbacks -------------------------------------------------------------------------------

void DeviceConnectionManager::OnConnected(const std::string& name) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    KLOG_DEBUG("the [%s] channel has been connected......", name.c_str());
    const auto it = clients_.find(name);
    if (it == clients_.end()) return;
    Post(SOCKET_CONNECTED, reinterpret_cast<intptr_t>(&name));
    if (it->second->IsLocalConnectionReady() && it->second->HasSession()) {
        // Repeated reports must not raise the count. With eleven names, ten connected channels
        // leave the state as it is; the eleventh sets LINK_CONNECTED and posts a second event,
        // whose 0 in place of a name address stands for the whole link.
        if (std::find(connectedChannels_.begin(), connectedChannels_.end(), name) == connectedChannels_.end())
            connectedChannels_.push_back(name);
        if (connectedChannels_.size() == channelNames_.size()) {
            KLOG_DEBUG("all sockets have been connected!");
            state_.store(LINK_CONNECTED);
            Post(SOCKET_CONNECTED, 0);
        }
    }
}

void DeviceConnectionManager::OnConnecting(const std::string& name, int code) {
    KLOG_DEBUG("the [%s] channel is connecting - %d", name.c_str(), code);
}

// Treats a close in one of two ways: ENOTCONN queues the channel for another attempt, and any
// other error records it as closed. The link is down when the closed names match the listed ones
// in number, such as eleven of eleven.
void DeviceConnectionManager::OnClosed(const std::string& name, int error) {
    KLOG_DEBUG("The connection manager begin response to the socket closed message......");
    // Declared outside the locked block so that the client is destroyed after the guard, on the
    // early return too.
    std::unique_ptr<CDeviceSocketClient> taken;
    bool allClosed = false;
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        const auto it = clients_.find(name);
        if (it == clients_.end()) return;
        taken = std::move(it->second);
        clients_.erase(it);
        if (error != ENOTCONN) {
            if (std::find(closedChannels_.begin(), closedChannels_.end(), name) != closedChannels_.end())
                return;
            closedChannels_.push_back(name);
            allClosed = closedChannels_.size() == channelNames_.size();
        }
    }
    taken.reset();
    if (error == ENOTCONN) {
        ScheduleReconnect(name);
        return;
    }
    if (allClosed) {
        KLOG_DEBUG("DeviceConnectionManager: all sockets have been closed!");
        ReleaseAll();
        state_.store(LINK_IDLE);
        Post(SOCKET_ALL_CLOSED, 0);
    }
}

void DeviceConnectionManager::OnReconnect(const std::string& name) {
    KLOG_DEBUG("the [%s] channel will be reconnect......", name.c_str());
    state_.store(LINK_DISCONNECTING);
    KLOG_DEBUG("the [%s] channel will disconnect......", name.c_str());
    // Runs on the channel's own thread: take the client out now, delete it on another thread.
    std::shared_ptr<CDeviceSocketClient> taken;
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        const auto it = clients_.find(name);
        if (it != clients_.end()) {
            it->second->SetStateListener(nullptr);
            it->second->SetMessageHandler(nullptr);
            taken = std::shared_ptr<CDeviceSocketClient>(std::move(it->second));
            clients_.erase(it);
        }
    }
    // The last reference travels with the task: the client is deleted (and its thread joined)
    // on the task's thread, never here.
    if (taken) tasks_.Run([client = std::move(taken)]() mutable { client.reset(); });
    Post(SOCKET_CHANNEL_RECONNECT, reinterpret_cast<intptr_t>(&name));
}

void DeviceConnectionManager::OnServerClosed(const std::string&) {
    // Looks at every client, not just the one reported. With none left in the map, any_of gives
    // false and the event is posted as well.
    std::lock_guard<std::recursive_mutex> guard(lock_);
    const bool anySession = std::any_of(clients_.begin(), clients_.end(),
                                        [](const auto& entry) { return entry.second->HasSession(); });
    if (!anySession) {
        KLOG_DEBUG("The socket connection manager: all sockets have been closed!");
        Post(SOCKET_NO_SESSION, 0);
    }
}

void DeviceConnectionManager::OnClientVersion(int versionCode) { Post(SOCKET_CLIENT_VERSION, versionCode); }

// --- packets and processors ----------------------------------------------------------------------

void DeviceConnectionManager::OnMessage(const KestoTransportPacket& packet, const std::string& name) {
    RouteMessage(packet, name);
}

// A packet for a channel without a dispatcher is dropped. The local shared_ptr keeps the
// dispatcher alive through Dispatch even if ClearDispatchers runs meanwhile.
void DeviceConnectionManager::RouteMessage(const KestoTransportPacket& packet, const std::string& name) {
    if (name == kDeviceMessagesChannel) {
        DeviceMessagesSubscriber::getInstance().OnPacket(packet);
        return;
    }
    if (auto dispatcher = FindDispatcher(name)) dispatcher->Dispatch(packet);
}

std::shared_ptr<CMessageDispatcher> DeviceConnectionManager::FindDispatcher(const std::string& name) {
    std::lock_guard<std::mutex> guard(dispatchersMutex_);
    const auto it = dispatchers_.find(name);
    return it == dispatchers_.end() ? nullptr : it->second;
}

std::shared_ptr<CMessageDispatcher> DeviceConnectionManager::EnsureDispatcher(const std::string& name) {
    std::lock_guard<std::mutex> guard(dispatchersMutex_);
    // For a new name operator[] adds an empty slot, filled below, so processors can be registered
    // before their channel exists.
    auto& slot = dispatchers_[name];
    if (!slot) slot = std::make_shared<CMessageDispatcher>();
    return slot;
}

void DeviceConnectionManager::ClearDispatchers() {
    std::map<std::string, std::shared_ptr<CMessageDispatcher>> taken;
    {
        std::lock_guard<std::mutex> guard(dispatchersMutex_);
        taken.swap(dispatchers_);
    }
}

void DeviceConnectionManager::AddProcessor(ICommandProcessor* processor, const std::string& name) {
    if (!processor) return;
    EnsureDispatcher(name)->AddProcessor(processor);
}

void DeviceConnectionManager::RemoveProcessor(ICommandProcessor* processor, const std::string& name) {
    if (auto dispatcher = FindDispatcher(name)) dispatcher->RemoveProcessor(processor);
}

bool DeviceConnectionManager::ExecuteCommand(const CRequestCommand* command, const std::string& name) {
    return command && ExecuteCommand(CRequestCommand(*command), name);
}

bool DeviceConnectionManager::ExecuteCommand(CRequestCommand&& command, const std::string& name) {
    if (state_.load() != LINK_CONNECTED) {
        KLOG_DEBUG("can't execute a command when not connected!");
        return false;
    }
    // Held from lookup to PostCommand so that another thread cannot remove and destroy the client
    // in between. A true result says the command was handed to the client, not that the phone
    // answered.
    std::lock_guard<std::recursive_mutex> guard(lock_);
    CDeviceSocketClient* client = GetOrCreateChannel(name);
    if (!client) return false;
    client->PostCommand(std::move(command));
    return true;
}

// --- reconnection after "not connected" --------------------------------------------------------------

void DeviceConnectionManager::ScheduleReconnect(const std::string& name) {
    // Each call restarts the delay, so closes near each other share one round: with a delay of 3
    // s, closes at 0 s and 2 s are both retried at 5 s. The change is posted so that it happens on
    // the reconnect thread, where OnReconnectTimer also uses the timer.
    std::lock_guard<std::mutex> guard(queueMutex_);
    reconnectQueue_.push_back(&Intern(name));
    boost::asio::post(reconnectService_, [this] {
        std::lock_guard<std::mutex> g(queueMutex_);
        if (!reconnectStopped_.load()) reconnectTimer_.expires_after(settings_.reconnectDelay);
    });
}

// Runs both when the wait ends and when a new expiry cancels it. The expiry time tells the two
// apart, so the error code is not needed: if it is still ahead, the timer is just waited on again.
void DeviceConnectionManager::OnReconnectTimer(const boost::system::error_code&) {
    if (reconnectStopped_.load()) return;
    if (reconnectTimer_.expiry() <= boost::asio::steady_timer::clock_type::now()) {
        std::lock_guard<std::mutex> guard(queueMutex_);
        for (const std::string* name : reconnectQueue_) CreateChannel(*name);
        reconnectQueue_.clear();
        // Parks the timer until the next ScheduleReconnect; with the past expiry left in place,
        // the new wait would end at once, over and over.
        reconnectTimer_.expires_at(boost::asio::steady_timer::time_point::max());
    }
    reconnectTimer_.async_wait([this](const boost::system::error_code& ec) { OnReconnectTimer(ec); });
}

}  // namespace kesto::connection
