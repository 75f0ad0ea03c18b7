/*
 * Talks to an adb server on loopback in its host protocol, and uses that to keep one phone in the
 * server's device list. A background thread asks for the list, sends a connect request if the
 * serial is missing, then pauses for half a second. Each request opens its own Socket, which
 * closes itself on return. To end, the destructor sets the stop flag under the mutex, wakes the
 * thread and joins it.
 */
#include "phonesim/adb/server_registrar.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace kesto::phonesim {
namespace {

constexpr auto kPollPeriod = std::chrono::milliseconds(500);
constexpr size_t kMaxReply = 1 << 16;

class Socket {
public:
    explicit Socket(uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        if (fd_ < 0) return;
        // Two seconds for each blocking send or receive, so a server that accepts but stays silent
        // cannot hold up the thread, and the join in the destructor, forever.
        timeval timeout{2, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) Close();
    }
    ~Socket() { Close(); }
    bool Open() const { return fd_ >= 0; }
    bool SendAll(const std::string& data) {
        size_t sent = 0;
        while (sent < data.size()) {
            const ssize_t n = ::send(fd_, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return false;
            sent += static_cast<size_t>(n);
        }
        return true;
    }
    bool ReadExactly(size_t count, std::string& out) {
        out.assign(count, '\0');
        size_t got = 0;
        while (got < count) {
            const ssize_t n = ::recv(fd_, out.data() + got, count - got, 0);
            if (n <= 0) return false;
            got += static_cast<size_t>(n);
        }
        return true;
    }

private:
    void Close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    int fd_;
};

}  // namespace

bool AdbHostRequest(uint16_t serverPort, const std::string& request, std::string& reply, bool withPayload) {
    Socket socket(serverPort);
    char length[8];
    // The request's length goes first as four hex digits: "host:devices" has 12 characters, so
    // "000chost:devices" is sent. Four digits reach up to 65535 bytes.
    std::snprintf(length, sizeof length, "%04zx", request.size());
    std::string status;
    if (!socket.Open() || !socket.SendAll(length + request) || !socket.ReadExactly(4, status) || status != "OKAY")
        return false;
    reply.clear();
    if (!withPayload) return true;
    std::string size;
    if (!socket.ReadExactly(4, size)) return false;
    const size_t bytes = std::strtoul(size.c_str(), nullptr, 16);
    return bytes <= kMaxReply && socket.ReadExactly(bytes, reply);
}

// thread_ is the last member declared, so the flag, mutex and condition variable exist before Run
// uses them.
AdbServerRegistrar::AdbServerRegistrar(uint16_t serverPort, std::string serial)
    : serverPort_(serverPort), serial_(std::move(serial)), thread_([this] { Run(); }) {}

AdbServerRegistrar::~AdbServerRegistrar() {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void AdbServerRegistrar::Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
        // Unlocked during the network exchange, so the destructor can set the flag without waiting
        // for a reply.
        lock.unlock();
        CheckOnce();
        lock.lock();
        wake_.wait_for(lock, kPollPeriod, [this] { return stopping_; });
    }
}

void AdbServerRegistrar::CheckOnce() {
    std::string devices;
    if (!AdbHostRequest(serverPort_, "host:devices", devices, true)) return;  // no server (yet)
    // The tab ends the serial in the list, so port 5555 is not found inside an entry for 55550.
    if (devices.find(serial_ + "\t") != std::string::npos) return;
    std::string answer;
    if (AdbHostRequest(serverPort_, "host:connect:" + serial_, answer, true)) ++registrations_;
}

}  // namespace kesto::phonesim
