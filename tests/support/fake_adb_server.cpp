/*
 * Accepts loopback connections on one thread and, until it is stopped, hands them to session
 * threads that run Serve. A session reads length-prefixed requests, records them and writes the
 * bytes set for them; an accepted transport request keeps the connection open for a further
 * request, and an accepted sync request passes it to the push loop. Settings, records and the stop
 * flag are shared under one mutex, which is not held during socket reads, writes or waits. The
 * destructor ends the accept thread first and joins the sessions after it.
 */
#include "support/fake_adb_server.h"

#include <poll.h>

#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <cstdio>
#include <cstring>

namespace kesto::test {

using boost::asio::ip::tcp;

namespace {

// The mask keeps the field at four digits. A 15-byte text gives "000f", so the default refusal
// goes out as "FAIL000funknown request".
std::string Hex4(std::size_t n) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%04zx", n & 0xFFFF);
    return digits;
}

// Each byte passes through uint8_t first, since a negative char would otherwise spread its sign
// over the higher bytes. The bytes 00 01 00 00 give 256.
uint32_t Le32(const char* p) {
    return uint32_t(uint8_t(p[0])) | uint32_t(uint8_t(p[1])) << 8 | uint32_t(uint8_t(p[2])) << 16 |
           uint32_t(uint8_t(p[3])) << 24;
}

// False when the client closes or the connection fails before n bytes have come; the sessions take
// that as their end.
bool ReadExact(tcp::socket& socket, void* buffer, std::size_t n) {
    boost::system::error_code error;
    return boost::asio::read(socket, boost::asio::buffer(buffer, n), error) == n;
}

// Write errors are dropped, so a client that hangs up early does not throw out of a session
// thread.
void WriteAll(tcp::socket& socket, const std::string& bytes) {
    boost::system::error_code error;
    boost::asio::write(socket, boost::asio::buffer(bytes), error);
}

}  // namespace

std::string FakeAdbServer::Fail(const std::string& text) { return "FAIL" + Hex4(text.size()) + text; }
std::string FakeAdbServer::OkayWithLength(const std::string& text) {
    return "OKAY" + Hex4(text.size()) + text;
}

FakeAdbServer::FakeAdbServer() : acceptor_(io_, tcp::endpoint(boost::asio::ip::address_v4::loopback(), 0)) {
    port_ = acceptor_.local_endpoint().port();
    acceptThread_ = std::thread([this] {
        for (;;) {
            boost::system::error_code error;
            tcp::socket socket(io_);
            acceptor_.accept(socket, error);
            // Taken before looking at stopping_, so once the destructor has set the flag no
            // further session is added.
            std::lock_guard lock(mutex_);
            // Tested before the error, so the destructor's own wake-up connection ends the loop
            // and is not served.
            if (stopping_) return;
            if (error) continue;
            sessions_.emplace_back([this, s = std::move(socket)]() mutable { Serve(std::move(s)); });
        }
    });
}

FakeAdbServer::~FakeAdbServer() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    // Wake the blocking accept with a connection of our own.
    boost::system::error_code ignored;
    tcp::socket poke(io_);
    poke.connect(tcp::endpoint(boost::asio::ip::address_v4::loopback(), port_), ignored);
    acceptThread_.join();
    acceptor_.close(ignored);
    // The accept thread is gone by now, so the list no longer changes. A join lasts until that
    // session's client has closed its side, because Serve reads to the end of the stream.
    for (auto& session : sessions_) session.join();
}

void FakeAdbServer::On(const std::string& request, const std::string& rawReply) {
    std::lock_guard lock(mutex_);
    exact_[request] = rawReply;
}

void FakeAdbServer::OnPrefix(const std::string& prefix, const std::string& rawReply) {
    std::lock_guard lock(mutex_);
    prefixes_[prefix] = rawReply;
}

void FakeAdbServer::SetTransportReply(const std::string& rawReply) {
    std::lock_guard lock(mutex_);
    transportReply_ = rawReply;
}

void FakeAdbServer::SetSyncDoneReply(const std::string& rawReply) {
    std::lock_guard lock(mutex_);
    syncDoneReply_ = rawReply;
}

void FakeAdbServer::SetReplyDelay(std::chrono::milliseconds delay) {
    std::lock_guard lock(mutex_);
    replyDelay_ = delay;
}

void FakeAdbServer::SetHoldBeforeClose(std::chrono::milliseconds hold) {
    std::lock_guard lock(mutex_);
    holdBeforeClose_ = hold;
}

// Waits up to `limit`, less when the client closes its side (or sends more) meanwhile.
void FakeAdbServer::Pause(tcp::socket& socket, std::chrono::milliseconds limit) const {
    // Also keeps a negative limit from poll, which would take it as no time limit.
    if (limit.count() <= 0) return;
    pollfd p{socket.native_handle(), POLLIN, 0};
    ::poll(&p, 1, static_cast<int>(limit.count()));
}

std::vector<std::string> FakeAdbServer::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<FakeAdbServer::Push> FakeAdbServer::Pushes() const {
    std::lock_guard lock(mutex_);
    return pushes_;
}

void FakeAdbServer::ClearRecords() {
    std::lock_guard lock(mutex_);
    requests_.clear();
    pushes_.clear();
}

// Returns a copy made under the lock, so a test may replace replies while sessions run.
std::string FakeAdbServer::ReplyFor(const std::string& request) const {
    std::lock_guard lock(mutex_);
    if (auto it = exact_.find(request); it != exact_.end()) return it->second;
    const std::string* best = nullptr;
    std::size_t bestLength = 0;
    for (const auto& [prefix, reply] : prefixes_) {
        // The prefix must stand at the very start. With "shell:" and "shell:ls" set, "shell:ls -l"
        // takes the second; the >= lets an empty prefix, of length 0, serve as a catch-all.
        if (request.rfind(prefix, 0) == 0 && prefix.size() >= bestLength) {
            best = &reply;
            bestLength = prefix.size();
        }
    }
    return best ? *best : Fail("unknown request");
}

void FakeAdbServer::Serve(tcp::socket socket) {
    ServeRequests(socket);
    std::chrono::milliseconds hold;
    {
        std::lock_guard lock(mutex_);
        hold = holdBeforeClose_;
    }
    Pause(socket, hold);
    // Closing the connection ends the reply; what the client still sends is read and dropped
    // first, so the reply is not lost to a reset.
    boost::system::error_code error;
    // Ends only the sending side, so the client sees the end of the reply while its own bytes can
    // still be read.
    socket.shutdown(tcp::socket::shutdown_send, error);
    char sink[256];
    while (!error) socket.read_some(boost::asio::buffer(sink), error);
}

void FakeAdbServer::ServeRequests(tcp::socket& socket) {
    for (;;) {
        // The fifth byte stays zero and ends the text for strtoul: "000c" gives 12, the length of
        // "host:version".
        char length[5] = {};
        if (!ReadExact(socket, length, 4)) return;
        std::size_t n = std::strtoul(length, nullptr, 16);
        std::string request(n, '\0');
        if (n > 0 && !ReadExact(socket, request.data(), n)) return;
        std::chrono::milliseconds delay;
        {
            std::lock_guard lock(mutex_);
            if (stopping_) return;
            // Recorded before the reply is written, so a test that has its answer finds the
            // request in Requests().
            requests_.push_back(request);
            delay = replyDelay_;
        }
        if (request.rfind("host:transport:", 0) == 0) {
            std::string reply;
            {
                std::lock_guard lock(mutex_);
                reply = transportReply_;
            }
            WriteAll(socket, reply);
            // A transport reply other than the exact "OKAY" ends the session; after "OKAY" the
            // loop reads the request meant for the device.
            if (reply != "OKAY") return;
            continue;
        }
        Pause(socket, delay);
        std::string reply = ReplyFor(request);
        WriteAll(socket, reply);
        // Only a bare "OKAY" opens the push loop. A reply with more bytes is sent as it is and the
        // connection then closes.
        if (request == "sync:" && reply == "OKAY") ServeSync(socket);
        return;
    }
}

void FakeAdbServer::ServeSync(tcp::socket& socket) {
    Push push;
    for (;;) {
        // A packet starts with a four-letter id and a little-endian number: the length of what
        // follows for SEND and DATA, the modification time for DONE.
        char header[8];
        if (!ReadExact(socket, header, 8)) return;
        std::string id(header, 4);
        uint32_t value = Le32(header + 4);
        if (id == "SEND") {
            // Starts from an empty record, so a second file on the same connection does not
            // inherit bytes or chunk lengths.
            push = Push{};
            push.path.resize(value);
            if (value > 0 && !ReadExact(socket, push.path.data(), value)) return;
        } else if (id == "DATA") {
            std::string chunk(value, '\0');
            if (value > 0 && !ReadExact(socket, chunk.data(), value)) return;
            push.bytes += chunk;
            push.chunks.push_back(value);
        } else if (id == "DONE") {
            push.mtime = value;
            std::string reply;
            {
                std::lock_guard lock(mutex_);
                // Stored before the answer is written, so the push is in Pushes() once the client
                // has its reply. A push broken off before DONE is not kept.
                pushes_.push_back(push);
                reply = syncDoneReply_;
            }
            WriteAll(socket, reply);
        } else {
            return;  // QUIT or anything else
        }
    }
}

}  // namespace kesto::test
