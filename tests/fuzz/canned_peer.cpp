/*
 * Plays one side of a TCP conversation on the loopback interface. A CannedPeer listens on a free
 * port; Serve starts a thread that sends the given bytes to one connection, and Finish waits for
 * that thread. ExchangeWith is the client side: it sends its bytes and returns the whole reply.
 */
#include "fuzz/canned_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>

#include "fuzz/fuzz_input.h"

namespace kesto::fuzz {

namespace {

sockaddr_in Loopback(uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

void SendAll(int fd, const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        // Without MSG_NOSIGNAL, writing to a connection the reader has closed would raise SIGPIPE
        // and could end the process.
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // the reader gave up early; what it read is what counts
        sent += static_cast<size_t>(n);
    }
}

// A safety net only: every harness makes its reader connect once and close.
void BoundWaits(int fd) {
    const timeval limit{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
}

std::string ReceiveAll(int fd) {
    std::string received;
    char chunk[4096];
    for (;;) {
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return received;
        received.append(chunk, static_cast<size_t>(n));
    }
}

}  // namespace

CannedPeer::CannedPeer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Port 0 lets the system pick a free port, which getsockname then reports.
    sockaddr_in address = Loopback(0);
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 4) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        Finding("the loopback peer cannot listen");
    port_ = ntohs(address.sin_port);
    // The limit also covers accept, so Finish returns even when no reader connects.
    BoundWaits(listener_);
}

CannedPeer::~CannedPeer() {
    // The thread uses the listener and must end before it is closed.
    Finish();
    ::close(listener_);
}

void CannedPeer::Serve(std::string bytes) {
    // Assigning to a std::thread that is still joinable would terminate the program.
    Finish();
    server_ = std::thread([this, bytes = std::move(bytes)] { ServeOne(bytes); });
}

void CannedPeer::Finish() {
    if (server_.joinable()) server_.join();
}

void CannedPeer::ServeOne(const std::string& bytes) {
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    BoundWaits(fd);
    SendAll(fd, bytes);
    ::shutdown(fd, SHUT_WR);
    // Reads until the reader closes; closing with unread data could reset the connection and lose
    // bytes still on their way.
    ReceiveAll(fd);
    ::close(fd);
}

std::string ExchangeWith(uint16_t port, const std::string& bytes) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = Loopback(port);
    if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (fd >= 0) ::close(fd);
        // A failed connection looks the same as an empty reply.
        return {};
    }
    SendAll(fd, bytes);
    ::shutdown(fd, SHUT_WR);
    std::string reply = ReceiveAll(fd);
    ::close(fd);
    return reply;
}

}  // namespace kesto::fuzz
