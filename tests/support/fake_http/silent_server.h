#pragma once
// A loopback server that takes connections and never answers them: a service gone silent.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

namespace kesto::test {

class SilentServer {
public:
    SilentServer() {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(listener_, reinterpret_cast<sockaddr*>(&address), length) == 0 && listen(listener_, 4) == 0 &&
            getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port_ = ntohs(address.sin_port);
    }
    ~SilentServer() {
        HangUp();
        if (listener_ >= 0) close(listener_);
    }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // Waits (bounded) for a connection and keeps it open, unanswered.
    bool Take(std::chrono::milliseconds limit) {
        pollfd wanted{listener_, POLLIN, 0};
        if (port_ == 0 || poll(&wanted, 1, static_cast<int>(limit.count())) != 1) return false;
        const int taken = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (taken >= 0) taken_.push_back(taken);
        return taken >= 0;
    }
    // Ends the connections taken: their client sees the end at once.
    void HangUp() {
        for (int taken : taken_) close(taken);
        taken_.clear();
    }

private:
    int listener_ = -1;
    int port_ = 0;
    std::vector<int> taken_;
};

}  // namespace kesto::test
