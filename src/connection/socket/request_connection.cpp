/*
 * Runs requests to the phone over a non-blocking TCP socket: connect, write the request as one
 * frame, then read reply frames and pass them to a handler. Every wait for the socket goes through
 * WaitFor, which also notices thread interruption, cancelling and a link shutdown. The registry
 * lets another thread fail all live connections at once. Connecting and sending report failure by
 * exception, while reading reports it through the handler's error code. Bytes received beyond the
 * current reply stay in the connection for the next read.
 */
#include "connection/socket/request_connection.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <boost/thread/thread.hpp>
#include <cerrno>
#include <cstring>

#include "connection/socket/link_text.h"
#include "connection/socket/transport_frame.h"
#include "foundation/log.h"

namespace kesto::connection {

namespace {
// Longest time a wait goes without looking at the shutdown and cancel flags.
constexpr auto kSlice = std::chrono::milliseconds(50);
constexpr size_t kReadBytes = 256 * 1024;

void Interruption() { boost::this_thread::interruption_point(); }
}  // namespace

// Holding the mutex over the loop keeps the connections alive: a destructor must first get through
// Remove, which waits for the same mutex.
void RequestRegistry::Close() {
    std::lock_guard<std::mutex> guard(mutex_);
    closed_ = true;
    for (RequestConnection* connection : live_) connection->FailForShutdown();
}

void RequestRegistry::Open() {
    std::lock_guard<std::mutex> guard(mutex_);
    closed_ = false;
}

bool RequestRegistry::Add(RequestConnection* connection) {
    std::lock_guard<std::mutex> guard(mutex_);
    // A connection made after Close is refused, so it cannot slip past the shutdown; Open lifts
    // the refusal.
    if (closed_) return false;
    live_.insert(connection);
    return true;
}

void RequestRegistry::Remove(RequestConnection* connection) {
    std::lock_guard<std::mutex> guard(mutex_);
    live_.erase(connection);
}

RequestConnection::RequestConnection(const LinkSettings& settings, IProcessorStateHandler* cancelSource,
                                     RequestRegistry* registry)
    : settings_(settings), cancelSource_(cancelSource), registry_(registry) {
    if (registry_ && !registry_->Add(this)) {
        // A refused connection was never inserted, so the destructor has nothing to remove. The
        // flag makes ConnectSocket throw before it opens a socket.
        registry_ = nullptr;
        linkShut_.store(true);
    }
}

RequestConnection::~RequestConnection() {
    // Leaves the registry before anything is torn down, so Close cannot reach a half-destroyed
    // connection. The registry mutex is released again before fdMutex_ is taken; Close takes the
    // two in the order registry, then fdMutex_.
    if (registry_) registry_->Remove(this);
    std::lock_guard<std::mutex> guard(fdMutex_);
    if (fd_ >= 0) {
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
    }
}

// May be called from another thread. It shuts the socket but leaves the descriptor open, so the
// thread using it wakes from poll and its descriptor number cannot be reused under it.
void RequestConnection::ShutDown() {
    std::lock_guard<std::mutex> guard(fdMutex_);
    if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

void RequestConnection::FailForShutdown() {
    // The flag goes first: the thread woken by the shutdown must find it set, or it would report a
    // connection closed by the phone.
    linkShut_.store(true);
    ShutDown();
}

void RequestConnection::ThrowIfLinkShut() const {
    if (linkShut_.load()) throw RequestConnectionError("the link is shut down", ESHUTDOWN);
}

bool RequestConnection::CancelRequested() const { return cancelSource_ && cancelSource_->IsCanceled(); }

// Polls in short slices until the socket is ready, the limit passes or a flag is set. A limit of
// 120 ms gives slices of 50, 50 and about 20 ms. A shutdown is reported ahead of a cancel, and
// both ahead of a timeout; a limit of zero times out without polling.
RequestConnection::Wait RequestConnection::WaitFor(short events, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        Interruption();
        if (linkShut_.load()) return Wait::LinkShut;
        if (CancelRequested()) return Wait::Cancelled;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return Wait::TimedOut;
        // The extra millisecond makes up for rounding down: with 0.4 ms left the cast gives 0, and
        // poll would spin instead of sleeping.
        const auto slice = std::min<std::chrono::milliseconds>(
            kSlice, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now) +
                        std::chrono::milliseconds(1));
        pollfd p{fd_, events, 0};
        const int n = ::poll(&p, 1, static_cast<int>(slice.count()));
        // Poll also returns for errors and hang-ups, so Ready means only that the next socket call
        // will tell; callers still check its result.
        if (n > 0) return Wait::Ready;
        if (n < 0 && errno != EINTR) return Wait::Failed;
    }
}

// Tries the resolved addresses in order and keeps the first that connects. The connect timeout
// applies to each address, so three silent addresses take up to three times the limit. On failure
// the error of the last attempt is thrown.
void RequestConnection::ConnectSocket(const std::string& host, int port) {
    ThrowIfLinkShut();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    const std::string service = std::to_string(port);
    if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &list) != 0 || !list)
        throw RequestConnectionError("host not found: " + host, EHOSTUNREACH);
    int lastError = ECONNREFUSED;
    for (addrinfo* ai = list; ai; ai = ai->ai_next) {
        Interruption();
        if (linkShut_.load()) {
            lastError = ESHUTDOWN;
            break;
        }
        {
            // The descriptor changes only under fdMutex_, so a ShutDown from another thread never
            // acts on a number that was just closed.
            std::lock_guard<std::mutex> guard(fdMutex_);
            if (fd_ >= 0) ::close(fd_);
            fd_ = ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, ai->ai_protocol);
        }
        if (fd_ < 0) {
            lastError = errno;
            continue;
        }
        const int one = 1;  // every frame leaves in one write: no need to hold small tails back
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        if (::connect(fd_, ai->ai_addr, ai->ai_addrlen) == 0) break;
        // EINPROGRESS is the normal answer of a non-blocking connect; other errors end this
        // attempt at once.
        if (errno != EINPROGRESS) {
            lastError = errno;
            CloseSocket();
            continue;
        }
        // Becoming writable shows only that the attempt has ended; SO_ERROR tells whether it
        // succeeded.
        const Wait w = WaitFor(POLLOUT, settings_.requestConnectTimeout);
        int soError = 0;
        socklen_t len = sizeof soError;
        if (w == Wait::Ready && ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &soError, &len) == 0 && soError == 0)
            break;
        lastError = w == Wait::Ready      ? soError
                    : w == Wait::TimedOut ? ETIMEDOUT
                    : w == Wait::LinkShut ? ESHUTDOWN
                                          : ECANCELED;
        CloseSocket();
        // A timeout or refusal moves on to the next address, but a cancel or shutdown ends the
        // whole search.
        if (w == Wait::Cancelled || w == Wait::LinkShut) break;
    }
    ::freeaddrinfo(list);
    // A shutdown may have come while there was no socket to shut, or before it was connected. Only
    // this second look at the flag catches that.
    if (fd_ >= 0 && linkShut_.load()) {
        CloseSocket();
        lastError = ESHUTDOWN;
    }
    if (fd_ < 0) throw RequestConnectionError(std::strerror(lastError), lastError);
}

void RequestConnection::CloseSocket() {
    std::lock_guard<std::mutex> guard(fdMutex_);
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void RequestConnection::SendTo(const CRequestCommand& command) {
    SendFrame(command.GetCmd(), command.GetSubCmd(), command.GetMimeType(), command.GetVersion(),
              command.GetMeta(), command.ContentBytes());
}

void RequestConnection::SendFrame(int32_t cmd, int32_t subcmd, int32_t mimetype, int32_t version,
                                  std::string_view meta, std::string_view content) {
    Interruption();
    // The head carries the content length, so the content can follow it as plain bytes without
    // being copied into a frame buffer.
    const std::string head = EncodeFrameHead(cmd, subcmd, mimetype, version, meta, content.size());
    Interruption();
    // One frame: the head and the content in one gathered write.
    WriteAll(head, content);
}

// Writes a frame whose content is made piece by piece. The head has already announced the size, so
// the pieces must add up to exactly that; otherwise the receiver would misjudge where the frame
// ends.
void RequestConnection::SendFrame(const CRequestCommand& command, IContentPieces& content) {
    Interruption();
    const uint64_t size = content.Size();
    const std::string head = EncodeFrameHead(command.GetCmd(), command.GetSubCmd(), command.GetMimeType(),
                                             command.GetVersion(), command.GetMeta(), size);
    // The head leaves with the first piece; each piece is written before the next is made.
    std::string piece;
    uint64_t written = 0;
    bool headSent = false;
    while (content.Next(piece)) {
        Interruption();
        written += piece.size();
        // Checked before the surplus piece is written. With 10 bytes announced and pieces of 4,
        // the third brings the sum to 12 and throws after 8 content bytes have left.
        if (written > size) throw RequestConnectionError("request content longer than announced", EPROTO);
        WriteAll(headSent ? std::string_view() : std::string_view(head), piece);
        headSent = true;
    }
    if (written != size) throw RequestConnectionError("request content shorter than announced", EPROTO);
    // Empty content yields no piece, so the head still has to go out by itself.
    if (!headSent) WriteAll(head, {});
}

// Sends both parts as one run of bytes, resuming after partial writes. With parts of 20 and 100
// bytes and 50 accepted, the next round omits the first part and starts the second at byte 30,
// with 70 left.
void RequestConnection::WriteAll(std::string_view first, std::string_view second) {
    ThrowIfLinkShut();
    const size_t total = first.size() + second.size();
    size_t sent = 0;
    while (sent < total) {
        iovec parts[2];
        int count = 0;
        if (sent < first.size())
            parts[count++] = {const_cast<char*>(first.data()) + sent, first.size() - sent};
        const size_t secondSent = sent > first.size() ? sent - first.size() : 0;
        if (secondSent < second.size())
            parts[count++] = {const_cast<char*>(second.data()) + secondSent, second.size() - secondSent};
        msghdr message{};
        message.msg_iov = parts;
        message.msg_iovlen = static_cast<size_t>(count);
        // Without MSG_NOSIGNAL, writing to a connection closed by the other side would raise
        // SIGPIPE, which ends the process by default.
        const ssize_t n = ::sendmsg(fd_, &message, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            // The idle limit starts anew at each wait, so it bounds a stall and not the whole
            // transfer.
            const Wait w = WaitFor(POLLOUT, settings_.requestIdleTimeout);
            if (w == Wait::Ready) continue;
            ThrowIfLinkShut();
            throw RequestConnectionError(
                w == Wait::Cancelled ? "request cancelled while sending" : "send timed out",
                w == Wait::Cancelled ? ECANCELED : ETIMEDOUT);
        }
        // A local shutdown also makes sendmsg fail; checking the flag first reports it as
        // ESHUTDOWN and not as a broken pipe.
        ThrowIfLinkShut();
        throw RequestConnectionError(std::strerror(errno), errno);
    }
}

void RequestConnection::DeliverReply(const KestoTransportPacket& packet, IProcessorHandler& handler) {
    const std::string meta = Utf8ToAnsi(packet.meta());
    // Raw content is passed on byte for byte, since a text conversion would damage it; the meta is
    // text in either case.
    if (packet.mimetype() == kMimeRawBytes) {
        handler.Process(packet.cmd(), packet.subcmd(), packet.mimetype(), packet.version(), meta,
                        packet.content());
    } else {
        handler.Process(packet.cmd(), packet.subcmd(), packet.mimetype(), packet.version(), meta,
                        Utf8ToAnsi(packet.content()));
    }
}

// Alternates between delivering the whole frames in the buffer and reading more bytes, until the
// handler is finished or an error is set. With stopAfterOne it returns after one delivered frame
// and leaves later ones buffered for the next call.
void RequestConnection::ReadResponse(IProcessorHandler& handler, bool skipFirst, bool stopAfterOne) {
    int lastError = 0;
    std::string lastMessage;
    for (;;) {
        // Take every whole frame that is buffered.
        while (buffer_.size() > head_) {
            Interruption();
            const std::string_view pending(buffer_.data() + head_, buffer_.size() - head_);
            // A nonzero expected_ means the header was already read in an earlier pass and only
            // the body is awaited.
            if (expected_ == 0) {
                const FrameHeader header = PeekFrameHeader(pending, settings_.maxFrameBytes);
                if (header.status == HeaderStatus::Incomplete) break;
                if (header.status == HeaderStatus::NotAHeader || header.status == HeaderStatus::TooLarge) {
                    KLOG_ERROR(header.status == HeaderStatus::TooLarge ? "The socket frame is too large!"
                                                                       : "The socket data is not valid!");
                    handler.SetErrorCode(ERR_CONNECTION);
                    return;
                }
                expected_ = header.frameBytes;
            }
            if (pending.size() < expected_) break;
            if (!reply_) reply_ = std::make_unique<KestoTransportPacket>();
            const bool parsed = ParseFramePacket(pending.substr(0, expected_), *reply_);
            // The frame is consumed before it is delivered, so a return from here, or an exception
            // out of the handler, cannot bring it up again.
            head_ += expected_;
            expected_ = 0;
            // Counts the connection's frames across calls, parsed or not, so a first frame that
            // fails to parse also uses up skipFirst.
            const bool first = framesTaken_++ == 0;
            if (head_ == buffer_.size()) {
                buffer_.clear();
                head_ = 0;
            }
            if (!parsed || (skipFirst && first)) continue;
            DeliverReply(*reply_, handler);
            if (handler.IsFinished() || stopAfterOne) return;
        }
        // Moves the rest to the front only when at least half is consumed: at 300 of 500 KiB, 200
        // KiB move; at 100 of 500 KiB, nothing does.
        if (head_ > 0 && head_ * 2 >= buffer_.size()) {
            buffer_.erase(0, head_);
            head_ = 0;
        }
        // Nothing is read during a pause, so once the socket buffers fill, TCP flow control holds
        // the phone back. The cancel check comes afterwards to catch a cancel made during the
        // pause.
        if (handler.IsPaused()) {
            handler.OnTransferPaused();
            handler.WaitWhilePaused();
            handler.OnTransferResumed();
        }
        if (handler.IsCanceled()) {
            handler.SetErrorCode(ERR_CANCELED);
            return;
        }
        const Wait w = WaitFor(POLLIN, settings_.requestIdleTimeout);
        if (w == Wait::Cancelled) {
            ShutDown();
            handler.SetErrorCode(ERR_CANCELED);
            return;
        }
        if (w != Wait::Ready) {
            // For a failed wait errno still holds poll's error, as WaitFor returns straight after
            // it.
            lastError = w == Wait::TimedOut ? ETIMEDOUT : w == Wait::LinkShut ? ESHUTDOWN : errno;
            lastMessage = w == Wait::TimedOut   ? "the phone did not answer in time"
                          : w == Wait::LinkShut ? "the link was shut down"
                                                : std::strerror(lastError);
            break;
        }
        // Allocated at the first read and kept for later ones.
        if (!chunk_) chunk_ = std::make_unique<char[]>(kReadBytes);
        const ssize_t n = ::recv(fd_, chunk_.get(), kReadBytes, 0);
        if (n > 0) {
            buffer_.append(chunk_.get(), static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        // After a local shutdown recv returns 0, just as when the phone closes, so the flag
        // decides which of the two is reported.
        if (linkShut_.load()) {
            lastError = ESHUTDOWN;
            lastMessage = "the link was shut down";
            break;
        }
        // An end of stream sets no errno, so a code is chosen for it. It counts as a failure
        // because a finished handler would have returned earlier.
        lastError = n == 0 ? ECONNRESET : errno;
        lastMessage = n == 0 ? "the connection was closed by the phone" : std::strerror(lastError);
        break;
    }
    handler.SetErrorCode(ERR_CONNECTION);
    KLOG_ERROR("DeviceConnectionManager - DoRequest() error(%d) - %s", lastError, lastMessage.c_str());
}

}  // namespace kesto::connection
