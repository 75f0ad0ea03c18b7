/*
 * Runs one TCP channel on an io_context served by a single network thread: a connect, then a chain
 * of reads whose bytes gather in pending_ until receiveBuffer_ hands whole packets back through
 * OnPacket. ServerStatesHandler takes the control packets and turns them into calls on the client,
 * while the rest go to the message handler. A channel becomes usable in two steps: localReady_
 * after the TCP connect, then session_ once the session packet arrives, which is answered with the
 * channel names. stop_ ends the deadline timer's loop and closed_ ends reading; ShutDown sets both
 * before it joins the thread.
 */
#include "connection/socket/device_socket_client.h"

#include <pthread.h>

#include <array>
#include <cctype>
#include <exception>

#include "connection/bus/window_messages.h"
#include "connection/socket/link_json.h"
#include "connection/socket/link_text.h"
#include "connection/socket/task_runner.h"
#include "connection/socket/transport_frame.h"
#include "foundation/log.h"
#include "platform/os/threads.h"

namespace kesto::connection {

namespace {
// Bounds a single read, not a frame: a longer frame gathers in pending_ over several reads, so one
// of 200 KiB takes at least four.
constexpr size_t kReadBufferBytes = 64 * 1024;

bool EqualsIgnoreCase(const std::string& a, const char* b) {
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    // Both texts must end together, so "1" does not match "12" although the loop finds no
    // difference.
    return i == a.size() && b[i] == 0;
}
}  // namespace

// --- channel-control packets -------------------------------------------------------------------

bool ServerStatesHandler::HandlePacket(const KestoTransportPacket& packet) {
    // All three fields must match. A false result, here or for an unknown subcmd, makes OnPacket
    // pass the packet on to the message handler.
    if (packet.cmd() != kCmdChannelControl || packet.mimetype() != kMimeText || packet.version() != 1)
        return false;
    switch (packet.subcmd()) {
        case kSubSession:
            OnSessionPacket(packet);
            return true;
        case kSubServerException:
            client_.OnServerException(static_cast<long>(ParseDecimal(packet.meta())));
            return true;
        case kSubServerClosed:
            client_.OnServerClosed(static_cast<long>(ParseDecimal(packet.meta())));
            return true;
        default:
            return false;
    }
}

int ServerStatesHandler::VersionCodeFromContent(const std::string& content) {
    if (content.empty() || EqualsIgnoreCase(content, "1")) return 1;
    try {
        const JsonObject info = JsonObject::Parse(content);
        (void)info.TextOrEmpty("versionName");
        return static_cast<int>(info.NumberOrZero("versionCode"));
    } catch (const JsonError& e) {
        // Caught here so that malformed content costs only the version: OnSessionPacket still
        // opens the session and then reports version 0.
        KLOG_ERROR("the companion application information is not a JSON object: %s", e.what());
        return 0;
    }
}

void ServerStatesHandler::OnSessionPacket(const KestoTransportPacket& packet) {
    const long sessionId = static_cast<long>(ParseDecimal(packet.meta()));
    KLOG_DEBUG("current device client application information: %s.", packet.content().c_str());
    const int versionCode = VersionCodeFromContent(packet.content());
    // The session comes first, so a listener gets OnConnected before OnClientVersion, and the
    // reply with the channel names is written between the two.
    client_.OnSession(sessionId);
    client_.OnClientVersion(versionCode);
}

// --- the client ----------------------------------------------------------------------------------

CDeviceSocketClient::CDeviceSocketClient(const std::string& name, const std::deque<std::string>& channelNames,
                                         const LinkSettings& settings, TaskRunner* closeRunner)
    : name_(name),
      channelNames_(channelNames),
      settings_(settings),
      closeRunner_(closeRunner),
      work_(boost::asio::make_work_guard(io_)),
      socket_(io_),
      connectTimer_(io_),
      readBuffer_(new char[kReadBufferBytes]),
      receiveBuffer_(*this, settings.maxFrameBytes),
      serverStates_(std::make_unique<ServerStatesHandler>(*this)) {}

// Handlers on io_ hold a bare this, so the network thread has to be dealt with before the members
// go.
CDeviceSocketClient::~CDeviceSocketClient() { ShutDown(); }

// True means only that the attempt has started; its outcome arrives later in HandleConnect on the
// network thread. False covers a host that does not resolve or a thread that cannot start.
bool CDeviceSocketClient::Connect(const std::string& host, int port) {
    KLOG_DEBUG("start to connect to host %s:%d by channel [%s]", host.c_str(), port, name_.c_str());
    try {
        boost::asio::ip::tcp::resolver resolver(io_);
        // Resolves synchronously, so the caller's thread waits here; a failure throws into the
        // catch below.
        const auto endpoints = resolver.resolve(host, std::to_string(port));
        connectTimer_.expires_after(settings_.connectDeadline);
        boost::asio::async_connect(
            socket_, endpoints,
            [this](const boost::system::error_code& ec, const auto&) { HandleConnect(ec); });
        // The connect and the timer are both queued before the thread exists, so none of their
        // handlers can run until io_.run() starts.
        WaitDeadline();
        // Counted: a client released on this thread lets it go (ShutDown).
        networkThread_ = std::thread(platform::CountedWork([this] {
            pthread_setname_np(pthread_self(), "io_service_thread");
            // work_ keeps run() from returning while no read or timer is pending, so posted
            // commands are still served; io_.stop() in ShutDown ends it.
            io_.run();
        }));
        return true;
    } catch (const std::exception& e) {
        KLOG_ERROR("failed to connect to the host %s:%d by channel [%s]", host.c_str(), port, name_.c_str());
        return false;
    }
}

void CDeviceSocketClient::WaitDeadline() {
    connectTimer_.async_wait([this](const boost::system::error_code& ec) { CheckConnectDeadline(ec); });
}

void CDeviceSocketClient::HandleConnect(const boost::system::error_code& error) {
    KLOG_DEBUG("the [%s] channel is connecting......", name_.c_str());
    // ShutDown sets both flags, and then the outcome of the connect is reported to nobody.
    if (stop_.load() && closed_.load()) return;
    if (!error) {
        // Requests wait for their replies one by one: a frame's tail must not wait for an ACK.
        boost::system::error_code ignored;
        socket_.set_option(boost::asio::ip::tcp::no_delay(true), ignored);
        // Must precede StartRead, since OnPacket drops packets while localReady_ is false.
        localReady_.store(true);
        KLOG_DEBUG("the [%s] channel's local connection is ready.", name_.c_str());
        StartRead();
        return;
    }
    // A failed connect neither closes the channel nor stops the timer, so the listener also gets
    // OnReconnect once the deadline passes.
    if (IStateListener* listener = stateListener_.load()) listener->OnConnecting(name_, error.value());
    const std::string text =
        "error value: " + std::to_string(error.value()) + " error message: " + error.message();
    ReportErrorToServer(106, text.c_str());
}

// One read is outstanding at a time because they share readBuffer_: HandleRead passes the bytes to
// pending_ before it starts the next. A read returns whatever has arrived, up to the buffer's
// size, so it may end inside a frame or span several.
void CDeviceSocketClient::StartRead() {
    socket_.async_read_some(boost::asio::buffer(readBuffer_.get(), kReadBufferBytes),
                            [this](const boost::system::error_code& ec, size_t n) { HandleRead(ec, n); });
}

void CDeviceSocketClient::HandleRead(const boost::system::error_code& error, size_t bytes) {
    if (closed_.load()) return;
    if (!error) {
        pending_.Append(std::string_view(readBuffer_.get(), bytes));
        receiveBuffer_.ReadProtobufPacket();
        // closed_ is tested again because parsing can itself close the channel, for instance
        // through OnFrameTooLarge.
        if (!closed_.load() && socket_.is_open()) StartRead();
        return;
    }
    // A cancelled read comes from this side giving up the socket, not from the peer, so it is not
    // reported as a closed channel.
    if (error == boost::asio::error::operation_aborted) return;
    if (error == boost::asio::error::eof) {
        // End of stream gets a value of its own because asio's number for it is not a system error
        // number and would be mistaken for one.
        Close(kErrorEndOfStream, "end of stream");
        return;
    }
    // Reset, aborted, not connected and every other read error end the channel alike.
    Close(error.value(), error.message());
}

// The deadline covers the wait for the session packet, not just the TCP connect: localReady_ does
// not end it, only stop_ does, which OnSession and ShutDown set.
void CDeviceSocketClient::CheckConnectDeadline(const boost::system::error_code& error) {
    if (stop_.load()) return;
    if (error == boost::asio::error::operation_aborted && stop_.load()) return;
    // The expiry is compared with the clock because a wait can also complete early when the timer
    // is changed; in that case the loop simply waits again.
    if (connectTimer_.expiry() <= boost::asio::steady_timer::clock_type::now()) {
        KLOG_DEBUG("the [%s] channel connect is timeout!", name_.c_str());
        if (IStateListener* listener = stateListener_.load()) listener->OnReconnect(name_);
        // Moves the expiry out of reach so that a missed deadline is reported once, while the loop
        // stays parked until the timer is cancelled.
        connectTimer_.expires_at(boost::asio::steady_timer::time_point::max());
    }
    if (!stop_.load()) WaitDeadline();
}

void CDeviceSocketClient::OnPacket(const KestoTransportPacket& packet) {
    IMessageHandler* handler = messageHandler_.load();
    // Without a message handler even control packets are dropped, the session packet included, so
    // the handler has to be set before the phone can send one.
    if (!handler || !localReady_.load()) return;
    try {
        if (serverStates_->HandlePacket(packet)) return;
        handler->OnMessage(packet, name_);
    } catch (const std::exception& e) {
        // Stopping the exception here keeps it from unwinding through io_.run() and ending the
        // network thread; the packet is lost but the next ones are still handled.
        KLOG_ERROR("the [%s] channel failed to handle a packet (cmd=%d, subcmd=%d): %s", name_.c_str(),
                   packet.cmd(), packet.subcmd(), e.what());
    }
}

void CDeviceSocketClient::OnFrameTooLarge(uint64_t frameBytes) {
    Close(EMSGSIZE, "frame of " + std::to_string(frameBytes) + " bytes is above the limit");
}

void CDeviceSocketClient::OnSession(long sessionId) {
    session_.store(true);
    // Set before the cancel, so that a timer handler already queued sees the flag and does not
    // wait again.
    stop_.store(true);
    connectTimer_.cancel();
    KLOG_DEBUG("the [%s] channel's session ID is %ld", name_.c_str(), sessionId);
    if (IStateListener* listener = stateListener_.load()) {
        listener->OnConnected(name_);
        KLOG_DEBUG("the [%s] channel socket connect successfully!", name_.c_str());
    }
    // Joins the names with commas: "a" and "b" give "a,b", and an empty list gives empty text.
    std::string meta;
    for (const auto& channel : channelNames_) {
        if (!meta.empty()) meta += ',';
        meta += channel;
    }
    // Written directly rather than posted, because packets are handled on the network thread
    // already.
    SendCommand(SessionChannelCommand(meta, name_));
}

// The exception is only logged: the session, the reads and the listener are left as they are.
void CDeviceSocketClient::OnServerException(long code) {
    KLOG_DEBUG("the [%s] channel's server reported an exception: %ld", name_.c_str(), code);
}

void CDeviceSocketClient::OnServerClosed(long) {
    KLOG_DEBUG("the [%s] channel's server is closed......", name_.c_str());
    // Only the session ends. Reading goes on and the connect deadline is not started again, so a
    // later session packet on the same connection can set session_ once more.
    session_.store(false);
    if (IStateListener* listener = stateListener_.load()) listener->OnServerClosed(name_);
}

void CDeviceSocketClient::OnClientVersion(int versionCode) {
    if (IStateListener* listener = stateListener_.load()) listener->OnClientVersion(versionCode);
}

void CDeviceSocketClient::Close(int errorValue, const std::string& message) {
    KLOG_DEBUG("the [%s] channel is closing - (%i), %s", name_.c_str(), errorValue, message.c_str());
    session_.store(false);
    // The exchange lets just one caller obtain the listener, so a second Close finds null and
    // OnClosed is not repeated.
    IStateListener* listener = stateListener_.exchange(nullptr);
    // Packets still waiting in the receive buffer are dropped by OnPacket from here on.
    messageHandler_.store(nullptr);
    // No more reads: the socket stays open until the owner deletes the client.
    closed_.store(true);
    if (listener) {
        const std::string& name = name_;
        // The task holds the listener and the owner's name string, not the client, so it can still
        // run after the client is deleted; those two must live until it has run.
        auto task = [listener, &name, errorValue] { listener->OnClosed(name, errorValue); };
        // Handed over instead of called in place, because Close usually runs on the network thread
        // and an owner that deletes the client there would have ShutDown meet its own thread.
        if (closeRunner_) {
            closeRunner_->Run(task);
        } else {
            platform::StartLooseThread(task);
        }
    }
}

// Blocks the calling thread until the whole frame is written or the write fails. False reports the
// failure, but the channel is not closed for it.
bool CDeviceSocketClient::SendFrame(const std::string& meta, const std::string& content, int32_t cmd,
                                    int32_t subcmd, int32_t mimetype, int32_t version) {
    KLOG_DEBUG("start to execute command: cmd=%d, subcmd=%d, version=%d, mimetype=%d on the channel [%s]",
               cmd, subcmd, version, mimetype, name_.c_str());
    const std::string frame = EncodeFrame(cmd, subcmd, mimetype, version, meta, content);
    boost::system::error_code ec;
    boost::asio::write(socket_, boost::asio::buffer(frame), ec);
    if (ec) {
        const std::string message = ec.message().empty() ? "message is empty" : ec.message();
        KLOG_ERROR("failed to send command data on the channel [%s]! (%d) - %s", name_.c_str(), ec.value(),
                   message.c_str());
        return false;
    }
    return true;
}

// A failed write is only logged, so the caller learns nothing of it; SendFrame is the variant that
// returns a result.
void CDeviceSocketClient::SendCommand(const CRequestCommand& request) {
    // The frame's head, then the content straight from the command: the same bytes as the whole
    // frame, without copying a large content twice into fresh memory for each command.
    const std::string& content = request.ContentBytes();
    KLOG_DEBUG("start to execute command: cmd=%d, subcmd=%d, version=%d, mimetype=%d on the channel [%s]",
               request.GetCmd(), request.GetSubCmd(), request.GetVersion(), request.GetMimeType(), name_.c_str());
    const std::string head = EncodeFrameHead(request.GetCmd(), request.GetSubCmd(), request.GetMimeType(),
                                             request.GetVersion(), request.GetMeta(), content.size());
    // These buffers only point at head and content. That holds because the write is synchronous
    // and both outlive it; an asynchronous write would need to own them.
    const std::array<boost::asio::const_buffer, 2> parts{boost::asio::buffer(head), boost::asio::buffer(content)};
    boost::system::error_code ec;
    boost::asio::write(socket_, parts, ec);
    if (ec) {
        const std::string message = ec.message().empty() ? "message is empty" : ec.message();
        KLOG_ERROR("failed to send command data on the channel [%s]! (%d) - %s", name_.c_str(), ec.value(),
                   message.c_str());
    }
}

void CDeviceSocketClient::PostCommand(const CRequestCommand& request) {
    // The copy is made on the caller's thread, so the request may be destroyed as soon as this
    // returns. Running SendCommand on the network thread keeps posted commands in order, one write
    // after another.
    boost::asio::post(io_, [this, copy = CRequestCommand(request)] { SendCommand(copy); });
}

void CDeviceSocketClient::PostCommand(CRequestCommand&& request) {
    // The request is left moved-from. Commands still queued when ShutDown stops io_ are dropped
    // without notice.
    boost::asio::post(io_, [this, command = std::move(request)] { SendCommand(command); });
}

// Ends the channel silently: unlike Close, it does not call OnClosed.
void CDeviceSocketClient::ShutDown() {
    stop_.store(true);
    closed_.store(true);
    try {
        work_.reset();
        // Makes run() return after the handler in progress, without working through the queue.
        if (!io_.stopped()) io_.stop();
        boost::system::error_code ignored;
        if (socket_.is_open()) {
            // Done before the join, because io_.stop() does not interrupt a blocking write on the
            // network thread, while shutting the connection down makes it fail and return.
            socket_.shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
            socket_.close(ignored);
        }
        if (networkThread_.joinable()) {
            // A thread cannot join itself, and destroying a std::thread that is still joinable
            // terminates the process, so this case detaches.
            if (networkThread_.get_id() == std::this_thread::get_id()) {
                KLOG_ERROR("the [%s] channel is released on its own thread!", name_.c_str());
                networkThread_.detach();
            } else {
                networkThread_.join();
            }
        }
    } catch (const std::exception&) {
        KLOG_ERROR("throw execption while closing socket client on channel [%s]", name_.c_str());
    }
    connectTimer_.cancel();
    KLOG_DEBUG("the [%s] channel has been closed!", name_.c_str());
    // Left until after the join, when the network thread can no longer be parsing from this
    // buffer.
    receiveBuffer_.Reset();
}

}  // namespace kesto::connection
