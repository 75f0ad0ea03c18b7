// The Wi-Fi pairing endpoint against slow senders, crowds from one address and large bodies.
// Loopback addresses 127.0.0.x are distinct peers, so 127.0.0.2 onwards play the other hosts.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "connection/wifi/kesto_http_server.h"
#include "phonesim/link/pairing_client.h"

using namespace kesto::connection;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

// A client socket from `source` connected to the endpoint at 127.0.0.1:`port`.
class RawClient {
public:
    // Binding before connecting makes `source` the address the server sees as its peer, and port 0
    // lets the system pick a free local port. A failure in any step, socket() included, shows only
    // as connected() being false.
    RawClient(const std::string& source, uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in from{AF_INET, 0, {}, {}};
        ::inet_pton(AF_INET, source.c_str(), &from.sin_addr);
        sockaddr_in to{AF_INET, htons(port), {}, {}};
        ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
        connected_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&from), sizeof from) == 0 &&
                     ::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
    }
    // The object owns the descriptor, and a copy would close it a second time.
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;
    ~RawClient() { ::close(fd_); }

    bool connected() const { return connected_; }
    // MSG_NOSIGNAL turns a write to a closed connection into a false result. Without it SIGPIPE
    // could end the whole test program.
    bool Send(const std::string& bytes) { return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size()); }

    // True when the server closed the connection (end of stream or reset) within `wait`.
    bool ClosedWithin(std::chrono::milliseconds wait) {
        // The end is fixed up front, so arriving data cannot stretch the wait. Such data is read
        // and dropped, and a later Answer() would not see it.
        const auto end = Clock::now() + wait;
        char buffer[512];
        for (auto now = Clock::now(); now < end; now = Clock::now()) {
            pollfd p{fd_, POLLIN, 0};
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - now);
            // The cast cuts off fractions of a millisecond. Adding one keeps the last stretch from
            // becoming poll calls with a timeout of 0 that spin until the end.
            if (::poll(&p, 1, static_cast<int>(left.count()) + 1) <= 0) continue;
            if (::recv(fd_, buffer, sizeof buffer, 0) <= 0) return true;
        }
        return false;
    }

    // The whole answer, read until the server closes.
    std::string Answer() {
        std::string all;
        char buffer[512];
        pollfd p{fd_, POLLIN, 0};
        // The five seconds apply to each wait for data, not to the whole answer. On a timeout the
        // text read so far is returned.
        while (::poll(&p, 1, 5000) > 0) {
            const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
            if (got <= 0) break;
            all.append(buffer, static_cast<size_t>(got));
        }
        return all;
    }

private:
    int fd_;
    bool connected_ = false;
};

class PairingLimits : public ::testing::Test {
protected:
    // Port 0 lets the system choose a free port, so the tests ask the server for it through
    // Port().
    void Open(const PairingServerLimits& limits = {}) {
        server = std::make_unique<KestoHttpServer>(0, "127.0.0.1", limits);
        ASSERT_TRUE(server->IsValid());
        server->Start();
    }
    std::string Source(int i) const { return "127.0.0." + std::to_string(2 + i); }

    std::unique_ptr<KestoHttpServer> server;
};

// It breaks off inside the request line, with no HTTP version and no blank line, so a server that
// has read it must still wait for more.
const std::string kStartOfRequest = "GET /wifi/server/location?h=127.0.0.1&p=4";

}  // namespace

TEST_F(PairingLimits, SixtyFourSlowSendersDoNotDelayAGoodRequest) {
    Open();
    std::vector<std::unique_ptr<RawClient>> slow;
    for (int i = 0; i < 64; ++i) {
        // i / 8 gives eight connections to each of eight addresses, so no single peer holds all
        // 64.
        slow.push_back(std::make_unique<RawClient>(Source(i / 8), server->Port()));
        ASSERT_TRUE(slow.back()->connected());
        ASSERT_TRUE(slow.back()->Send(kStartOfRequest));
    }
    std::this_thread::sleep_for(200ms);  // every slow connection has been taken up
    // Only the best of three times is held to the limit, so one pause on a busy machine does not
    // fail the test. Each of the three answers must still be ok.
    auto fastest = Clock::duration::max();
    for (int attempt = 0; attempt < 3; ++attempt) {
        const auto start = Clock::now();
        const auto answer = kesto::phonesim::PostPairing("127.0.0.1", server->Port(), "127.0.0.1", "4000");
        fastest = std::min(fastest, Clock::now() - start);
        EXPECT_EQ(answer.body, "ok");
    }
    EXPECT_LT(fastest, 100ms);
}

TEST_F(PairingLimits, OneAddressGetsOnlyItsShareOfConnections) {
    PairingServerLimits limits;
    limits.requestDeadline = 120s;  // the connections taken up stay open for the whole test
    Open(limits);
    // One connection more than an address may have. The server's workers take them up in no set
    // order, so whichever comes last is the one closed.
    std::vector<std::unique_ptr<RawClient>> clients;
    for (unsigned i = 0; i <= limits.connectionsPerPeer; ++i) {
        clients.push_back(std::make_unique<RawClient>(Source(0), server->Port()));
        ASSERT_TRUE(clients.back()->connected());
        // The result is not checked, because the surplus connection may already be closed by now.
        clients.back()->Send(kStartOfRequest);
    }
    std::vector<bool> closed(clients.size(), false);
    // Remembers which connections were seen closed, so a repeated call probes only those still
    // open, for about a millisecond each.
    const auto count = [&] {
        for (size_t i = 0; i < clients.size(); ++i)
            if (!closed[i] && clients[i]->ClosedWithin(1ms)) closed[i] = true;
        return std::count(closed.begin(), closed.end(), true);
    };
    for (const auto end = Clock::now() + 30s; count() == 0 && Clock::now() < end;) std::this_thread::sleep_for(10ms);
    RawClient other(Source(1), server->Port());
    EXPECT_FALSE(other.ClosedWithin(300ms));
    // Counting again after the 300 ms above gives a wrongly closed second connection time to show.
    EXPECT_EQ(count(), 1);
}

TEST_F(PairingLimits, AWholeRequestHasOneDeadline) {
    PairingServerLimits limits;
    limits.requestDeadline = 1s;
    Open(limits);
    RawClient dribbler(Source(0), server->Port());
    const auto start = Clock::now();
    bool closed = false;
    // One byte goes out about every 100 ms, so the connection is never idle for the full second
    // and only a limit on the whole request can end it. Unhindered, the 41 + 100 bytes would take
    // some 14 seconds, far beyond the 2.5 allowed below.
    for (char c : kStartOfRequest + std::string(100, '0')) {
        if (!dribbler.Send(std::string(1, c)) || (closed = dribbler.ClosedWithin(100ms))) break;
    }
    EXPECT_TRUE(closed);
    EXPECT_LT(Clock::now() - start, 2500ms);
}

TEST_F(PairingLimits, BodiesAreCappedHoweverFramed) {
    Open();
    // Sends the body in chunks without a Content-Length, so the server can learn its size only by
    // counting as it reads.
    auto post = [this](const std::string& body) {
        RawClient client("127.0.0.1", server->Port());
        std::string request =
            "POST /wifi/server/location HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
            "Transfer-Encoding: chunked\r\n\r\n";
        for (size_t at = 0; at < body.size(); at += 1000) {
            const std::string chunk = body.substr(at, 1000);
            char size[16];
            // Each chunk starts with its length in hex. A full one of 1000 bytes begins with 3e8.
            std::snprintf(size, sizeof size, "%zx\r\n", chunk.size());
            request += size + chunk + "\r\n";
        }
        client.Send(request + "0\r\n\r\n");
        const std::string answer = client.Answer();
        return answer.substr(answer.find("\r\n\r\n") + 4);
    };
    const std::string form = "h=127.0.0.1&p=4000";
    EXPECT_EQ(post(form), "ok");
    // The body is 18 + 3 + 8000 = 8021 bytes, sent as nine chunks. Its h and p are the ones
    // accepted just before, so the size is what gets it refused.
    EXPECT_EQ(post(form + "&x=" + std::string(8000, 'x')), "bad");
}
