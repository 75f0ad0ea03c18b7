/*
 * Turns a connected TCP socket into a blocking LinkStream that retries interrupted calls and keeps
 * its descriptor open until the last shared_ptr to it goes.
 */
#include "phonesim/link/link_stream.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace kesto::phonesim {

namespace {

class SocketStream : public LinkStream {
public:
    explicit SocketStream(int fd) : fd_(fd) {
        const int one = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    ~SocketStream() override { ::close(fd_); }
    ssize_t Read(char* buffer, size_t size) override {
        for (;;) {
            const ssize_t n = ::recv(fd_, buffer, size, 0);
            if (n < 0 && errno == EINTR) continue;
            return n;
        }
    }
    bool WriteAll(const char* data, size_t size) override {
        while (size > 0) {
            // MSG_NOSIGNAL makes a vanished peer show up here as an error and a false return, not
            // as a SIGPIPE that would end the process.
            const ssize_t n = ::send(fd_, data, size, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            data += n;
            size -= static_cast<size_t>(n);
        }
        return true;
    }
    void Close() override {
        // Shutdown, unlike close, keeps the descriptor number taken, so a thread still in recv or
        // send cannot end up on an unrelated new socket.
        if (!closed_.exchange(true)) ::shutdown(fd_, SHUT_RDWR);
    }

private:
    int fd_;
    std::atomic<bool> closed_{false};
};

}  // namespace

std::shared_ptr<LinkStream> MakeSocketStream(int fd) { return std::make_shared<SocketStream>(fd); }

}  // namespace kesto::phonesim
