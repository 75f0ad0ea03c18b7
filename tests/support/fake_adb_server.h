#pragma once
// A fake adb server speaking the host protocol on a free loopback port, for the replies the real
// server cannot be made to give: FAIL texts, short or odd statuses, long outputs, odd device
// lists, sync answered with FAIL. It records every request and keeps pushed files.

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kesto::test {

class FakeAdbServer {
public:
    FakeAdbServer();
    ~FakeAdbServer();
    FakeAdbServer(const FakeAdbServer&) = delete;
    FakeAdbServer& operator=(const FakeAdbServer&) = delete;

    int port() const { return port_; }

    // Reply builders.
    static std::string Okay() { return "OKAY"; }
    static std::string Fail(const std::string& text);
    static std::string OkayWithLength(const std::string& text);  // OKAY + 4 hex digits + text

    // The raw bytes sent for a request (exact text first, then the longest matching prefix), after
    // which the connection is closed. Without a match: FAIL "unknown request".
    void On(const std::string& request, const std::string& rawReply);
    void OnPrefix(const std::string& prefix, const std::string& rawReply);
    // Answer to "host:transport:<serial>" (default OKAY; anything else closes after it).
    void SetTransportReply(const std::string& rawReply);
    // Answer to the eight bytes after "DONE" of a push (default "OKAY" + four zero bytes).
    void SetSyncDoneReply(const std::string& rawReply);
    // A server that keeps the client waiting: every reply but the transport's leaves `delay` after
    // its request, and a connection is held open and silent for `hold` (or until the client
    // closes it) before the server closes it.
    void SetReplyDelay(std::chrono::milliseconds delay);
    void SetHoldBeforeClose(std::chrono::milliseconds hold);

    struct Push {
        std::string path;              // as sent in SEND, mode included ("…,420")
        std::string bytes;             // file content
        std::vector<uint32_t> chunks;  // lengths of the DATA packets
        uint32_t mtime = 0;
    };
    std::vector<std::string> Requests() const;
    std::vector<Push> Pushes() const;
    void ClearRecords();

private:
    void Serve(boost::asio::ip::tcp::socket socket);
    void ServeRequests(boost::asio::ip::tcp::socket& socket);
    void Pause(boost::asio::ip::tcp::socket& socket, std::chrono::milliseconds limit) const;
    std::string ReplyFor(const std::string& request) const;
    void ServeSync(boost::asio::ip::tcp::socket& socket);

    boost::asio::io_context io_;
    boost::asio::ip::tcp::acceptor acceptor_;
    int port_ = 0;
    std::thread acceptThread_;
    mutable std::mutex mutex_;
    std::vector<std::thread> sessions_;
    std::map<std::string, std::string> exact_;
    std::map<std::string, std::string> prefixes_;
    std::string transportReply_ = "OKAY";
    std::string syncDoneReply_ = std::string("OKAY\0\0\0\0", 8);
    std::chrono::milliseconds replyDelay_{0};
    std::chrono::milliseconds holdBeforeClose_{0};
    std::vector<std::string> requests_;
    std::vector<Push> pushes_;
    bool stopping_ = false;
};

}  // namespace kesto::test
