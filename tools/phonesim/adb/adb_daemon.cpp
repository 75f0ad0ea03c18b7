#include "phonesim/adb/adb_daemon.h"

#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <boost/asio/connect.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <string_view>
#include <utility>

namespace kesto::phonesim {

using boost::asio::ip::tcp;

namespace {

constexpr uint32_t A_CNXN = 0x4e584e43;
constexpr uint32_t A_OPEN = 0x4e45504f;
constexpr uint32_t A_OKAY = 0x59414b4f;
constexpr uint32_t A_CLSE = 0x45534c43;
constexpr uint32_t A_WRTE = 0x45545257;
constexpr uint32_t kVersion = 0x01000001;  // checksums are not required from here on
constexpr uint32_t kMaxPayload = 1024 * 1024;
constexpr uint32_t kMaxIncoming = 1024 * 1024;
constexpr std::size_t kSyncChunk = 64 * 1024;

uint32_t Le32(const char* p) {
    return uint32_t(uint8_t(p[0])) | uint32_t(uint8_t(p[1])) << 8 | uint32_t(uint8_t(p[2])) << 16 |
           uint32_t(uint8_t(p[3])) << 24;
}

void PutLe32(char* out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::string Le32Bytes(uint32_t value) {
    std::string bytes(4, '\0');
    PutLe32(bytes.data(), value);
    return bytes;
}

// Asks for huge pages for the whole pages of a large block not yet written.
void AdviseHugePages(char* data, std::size_t size) {
    constexpr std::size_t kLarge = 4u << 20;
    if (size < kLarge) return;
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + page - 1) & ~(page - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(page - 1);
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

bool IsDirectory(const std::string& path) {
    static const char* const kDirs[] = {"/",       "/data",    "/data/local",        "/data/local/tmp",
                                        "/sdcard", "/storage", "/storage/emulated/0"};
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    for (const char* dir : kDirs)
        if (trimmed == dir) return true;
    return false;
}

// Payload buffers a connection's reader fills again once every piece of them was used: memory a
// buffer once had stays mapped, where a fresh buffer costs a page fault for every page it fills.
// Holds at most kMaxSpare bytes; a buffer keeps its length, so refilling it writes no zeros.
class PayloadPool : public std::enable_shared_from_this<PayloadPool> {
public:
    static constexpr std::size_t kMaxSpare = 64u << 20;

    // A spare buffer (of any length), or an empty one.
    std::string Take() {
        std::lock_guard lock(mutex_);
        if (spare_.empty()) return {};
        std::string buffer = std::move(spare_.back());
        spare_.pop_back();
        bytes_ -= buffer.capacity();
        return buffer;
    }

    // The payload, shared by the pieces taken from it; given back here with the last of them.
    std::shared_ptr<const std::string> Share(std::string payload) {
        return std::shared_ptr<const std::string>(new std::string(std::move(payload)),
                                                  [pool = shared_from_this()](const std::string* buffer) {
                                                      pool->GiveBack(std::unique_ptr<const std::string>(buffer));
                                                  });
    }

private:
    void GiveBack(std::unique_ptr<const std::string> buffer) {
        std::lock_guard lock(mutex_);
        if (bytes_ + buffer->capacity() > kMaxSpare) return;
        bytes_ += buffer->capacity();
        spare_.push_back(std::move(const_cast<std::string&>(*buffer)));
    }

    std::mutex mutex_;
    std::vector<std::string> spare_;
    std::size_t bytes_ = 0;
};

}  // namespace

// One transport connection from the adb server.
class AdbDaemon::Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(AdbDaemon& daemon, tcp::socket socket) : daemon_(daemon), socket_(std::move(socket)) {}

    void Start() {
        reader_ = std::thread([self = shared_from_this()] { self->ReadLoop(); });
    }

    void Shutdown() {
        {
            std::lock_guard lock(streamsMutex_);
            shuttingDown_ = true;
            for (auto& [id, stream] : streams_) MarkClosed(*stream);
        }
        // Shut down to end the reader's and the workers' reads and writes; the descriptor is closed
        // only once none of them can use it any more (a close under a read raced with it, and the
        // number could be reused by another socket meanwhile).
        boost::system::error_code ignored;
        socket_.shutdown(tcp::socket::shutdown_both, ignored);
        if (reader_.joinable()) reader_.join();
        std::vector<std::thread> workers;
        {
            std::lock_guard lock(streamsMutex_);
            workers.swap(workers_);
        }
        for (auto& worker : workers) worker.join();
        socket_.close(ignored);
    }

private:
    // The socket toward the phone's link side, with the context it was made on: a socket must not
    // outlive its context, and the stream (and a closer's copy) may hold it after ServeTcp returns.
    struct Bridge {
        boost::asio::io_context io;
        tcp::socket socket{io};
    };

    struct Stream {
        uint32_t local = 0;
        uint32_t remote = 0;
        std::mutex mutex;
        std::condition_variable changed;
        bool acked = true;
        bool closed = false;  // by either side
        bool closeSent = false;
        // What the host wrote and the service has not taken yet: each message's payload as it
        // arrived, never copied into one buffer; readPos is the offset into the first one.
        std::deque<std::shared_ptr<const std::string>> incoming;
        std::size_t readPos = 0;
        std::size_t unread = 0;  // bytes in `incoming` from readPos on
        std::shared_ptr<Bridge> bridge;
        // What the service does once the stream is closed (a shell command's late effects).
        std::function<void()> afterClose;
    };

    void MarkClosed(Stream& stream) {
        std::shared_ptr<Bridge> bridge;
        {
            std::lock_guard lock(stream.mutex);
            stream.closed = true;
            bridge = stream.bridge;
        }
        stream.changed.notify_all();
        if (bridge) {
            boost::system::error_code ignored;
            bridge->socket.shutdown(tcp::socket::shutdown_both, ignored);
        }
    }

    bool Send(uint32_t command, uint32_t arg0, uint32_t arg1, std::string_view payload = {}) {
        char header[24];
        PutLe32(header, command);
        PutLe32(header + 4, arg0);
        PutLe32(header + 8, arg1);
        PutLe32(header + 12, static_cast<uint32_t>(payload.size()));
        PutLe32(header + 16, 0);  // the checksum: not used at this protocol version
        PutLe32(header + 20, command ^ 0xFFFFFFFFu);
        std::lock_guard lock(writeMutex_);
        boost::system::error_code error;
        std::array<boost::asio::const_buffer, 2> buffers = {
            boost::asio::buffer(header, 24), boost::asio::buffer(payload.data(), payload.size())};
        boost::asio::write(socket_, buffers, error);
        return !error;
    }

    void ReadLoop() {
        std::string payload;  // the message's payload (a stream's data moves on with it)
        for (;;) {
            char header[24];
            boost::system::error_code error;
            if (boost::asio::read(socket_, boost::asio::buffer(header, 24), error) != 24) break;
            uint32_t command = Le32(header), arg0 = Le32(header + 4), arg1 = Le32(header + 8);
            uint32_t length = Le32(header + 12), magic = Le32(header + 20);
            if (magic != (command ^ 0xFFFFFFFFu) || length > kMaxIncoming) break;  // not a peer we talk to
            if (payload.capacity() < length) payload = payloads_->Take();
            payload.resize(length);
            if (length > 0 && boost::asio::read(socket_, boost::asio::buffer(payload), error) != length)
                break;
            Handle(command, arg0, arg1, payload);
        }
        std::lock_guard lock(streamsMutex_);
        for (auto& [id, stream] : streams_) MarkClosed(*stream);
    }

    std::shared_ptr<Stream> Find(uint32_t local) {
        std::lock_guard lock(streamsMutex_);
        auto it = streams_.find(local);
        return it == streams_.end() ? nullptr : it->second;
    }

    void Handle(uint32_t command, uint32_t arg0, uint32_t arg1, std::string& payload) {
        switch (command) {
            case A_CNXN:
                maxPayload_ = std::min(kMaxPayload, arg1 == 0 ? kMaxPayload : arg1);
                Send(A_CNXN, kVersion, kMaxPayload, daemon_.Banner());
                break;
            case A_OPEN:
                Open(arg0, std::string(payload));
                break;
            case A_OKAY:
                if (auto stream = Find(arg1)) {
                    {
                        std::lock_guard lock(stream->mutex);
                        stream->remote = arg0;
                        stream->acked = true;
                    }
                    stream->changed.notify_all();
                }
                break;
            case A_WRTE:
                if (auto stream = Find(arg1)) {
                    {
                        std::lock_guard lock(stream->mutex);
                        stream->unread += payload.size();
                        if (!payload.empty())
                            stream->incoming.push_back(payloads_->Share(std::move(payload)));
                    }
                    stream->changed.notify_all();
                    Send(A_OKAY, stream->local, arg0);
                }
                break;
            case A_CLSE:
                if (auto stream = Find(arg1)) MarkClosed(*stream);
                break;
            default:
                break;  // AUTH and the rest: this phone never asks for them
        }
    }

    void Open(uint32_t remote, std::string service) {
        while (!service.empty() && service.back() == '\0') service.pop_back();
        {
            std::lock_guard lock(daemon_.mutex_);
            daemon_.opened_.push_back(service);
        }
        std::function<void(Stream&)> serve;
        if (service.rfind("shell:", 0) == 0 && service.size() > 6) {
            std::string command = service.substr(6);
            serve = [this, command](Stream& s) {
                WriteToHost(s, daemon_.phone_.RunShell(command, &s.afterClose));
            };
        } else if (service == "sync:") {
            serve = [this](Stream& s) { ServeSync(s); };
        } else if (service == "framebuffer:") {
            serve = [this](Stream& s) { ServeFramebuffer(s); };
        } else if (service.rfind("tcp:", 0) == 0) {
            int port = std::atoi(service.c_str() + 4);
            serve = [this, port](Stream& s) { ServeTcp(s, port); };
        } else {
            Send(A_CLSE, 0, remote);
            return;
        }
        auto stream = std::make_shared<Stream>();
        stream->remote = remote;
        {
            std::lock_guard lock(streamsMutex_);
            if (shuttingDown_) return;
            stream->local = nextLocal_++;
            streams_[stream->local] = stream;
        }
        Send(A_OKAY, stream->local, remote);
        std::lock_guard lock(streamsMutex_);
        workers_.emplace_back([self = shared_from_this(), stream, serve] {
            serve(*stream);
            self->CloseStream(*stream);
            if (stream->afterClose) stream->afterClose();
        });
    }

    // Sends the bytes as WRTE messages, waiting for the host's OKAY after each one.
    bool WriteToHost(Stream& stream, std::string_view data) {
        while (!data.empty()) {
            std::size_t n = std::min<std::size_t>(data.size(), maxPayload_);
            {
                std::unique_lock lock(stream.mutex);
                stream.changed.wait(lock, [&] { return stream.acked || stream.closed; });
                if (stream.closed) return false;
                stream.acked = false;
            }
            if (!Send(A_WRTE, stream.local, stream.remote, data.substr(0, n))) return false;
            data.remove_prefix(n);
        }
        std::unique_lock lock(stream.mutex);
        stream.changed.wait(lock, [&] { return stream.acked || stream.closed; });
        return !stream.closed;
    }

    // A run of bytes inside one payload from the host.
    struct Piece {
        std::shared_ptr<const std::string> payload;
        std::size_t offset = 0;
        std::size_t size = 0;
    };

    // Waits for n bytes from the host and takes them off the stream, handing them to `take` as
    // the pieces of the payloads they lie in; false (after taking what there was) when the
    // stream closed first.
    template <typename Take>
    bool TakeFromHost(Stream& stream, std::size_t n, Take&& take) {
        std::unique_lock lock(stream.mutex);
        stream.changed.wait(lock, [&] { return stream.unread >= n || stream.closed; });
        const bool whole = stream.unread >= n;
        n = std::min(n, stream.unread);
        stream.unread -= n;
        while (n > 0) {
            const auto& front = stream.incoming.front();
            const std::size_t k = std::min(n, front->size() - stream.readPos);
            take(Piece{front, stream.readPos, k});
            stream.readPos += k;
            n -= k;
            if (stream.readPos == front->size()) {
                stream.incoming.pop_front();
                stream.readPos = 0;
            }
        }
        return whole;
    }

    // Waits for n bytes from the host; fewer when the stream closed first.
    std::string ReadFromHost(Stream& stream, std::size_t n) {
        std::string bytes;
        TakeFromHost(stream, n, [&](const Piece& p) { bytes.append(*p.payload, p.offset, p.size); });
        return bytes;
    }

    void CloseStream(Stream& stream) {
        bool send = false;
        {
            std::lock_guard lock(stream.mutex);
            send = !stream.closeSent;
            stream.closeSent = true;
        }
        if (send) Send(A_CLSE, stream.local, stream.remote);
        MarkClosed(stream);
        std::lock_guard lock(streamsMutex_);
        streams_.erase(stream.local);
    }

    void ServeSync(Stream& stream) {
        for (;;) {
            std::string header = ReadFromHost(stream, 8);
            if (header.size() != 8) return;
            std::string id = header.substr(0, 4);
            uint32_t length = Le32(header.data() + 4);
            if (id == "QUIT") return;
            if (length > 4096) return;
            std::string path = ReadFromHost(stream, length);
            if (path.size() != length) return;
            if (id == "SEND") {
                if (!ReceiveFile(stream, path.substr(0, path.rfind(',')))) return;
            } else if (id == "RECV") {
                SendFile(stream, path);
            } else if (id == "STAT") {
                std::string reply = "STAT";
                auto file = daemon_.phone_.File(path);
                if (IsDirectory(path)) {
                    reply += Le32Bytes(040771) + Le32Bytes(4096) + Le32Bytes(1600000000);
                } else if (file) {
                    reply += Le32Bytes(0100644) + Le32Bytes(static_cast<uint32_t>(file->size())) +
                             Le32Bytes(1600000000);
                } else {
                    reply += std::string(12, '\0');
                }
                WriteToHost(stream, reply);
            } else if (id == "LIST") {
                WriteToHost(stream, "DONE" + std::string(16, '\0'));
            } else {
                WriteToHost(stream, "FAIL" + Le32Bytes(15) + "unknown request");
                return;
            }
        }
    }

    // The file's data stays in the payloads it came in until its end, then is copied once into
    // the phone's file of its exact size. The file's pages are asked for as huge pages: each
    // fresh page costs a fault, most of what storing a large file costs.
    bool ReceiveFile(Stream& stream, const std::string& path) {
        std::vector<Piece> pieces;
        std::size_t total = 0;
        for (;;) {
            std::string header = ReadFromHost(stream, 8);
            if (header.size() != 8) return false;
            uint32_t length = Le32(header.data() + 4);
            if (header.compare(0, 4, "DATA") == 0) {
                if (length > kMaxIncoming ||
                    !TakeFromHost(stream, length, [&](Piece p) { pieces.push_back(std::move(p)); }))
                    return false;
                total += length;
            } else if (header.compare(0, 4, "DONE") == 0) {
                std::string bytes;
                bytes.reserve(total);
                AdviseHugePages(bytes.data(), total);
                for (const Piece& p : pieces) bytes.append(p.payload->data() + p.offset, p.size);
                pieces.clear();
                daemon_.phone_.PutFile(path, std::move(bytes));
                return WriteToHost(stream, "OKAY" + std::string(4, '\0'));
            } else {
                WriteToHost(stream, "FAIL" + Le32Bytes(12) + "bad transfer");
                return false;
            }
        }
    }

    void SendFile(Stream& stream, const std::string& path) {
        const auto file = daemon_.phone_.SharedFile(path);
        if (!file) {
            std::string message = "No such file or directory";
            WriteToHost(stream, "FAIL" + Le32Bytes(static_cast<uint32_t>(message.size())) + message);
            return;
        }
        // The sync messages form one byte stream cut into packets of the largest payload, as a
        // phone's daemon sends them: the end message rides with the last data.
        std::string out;
        auto flush = [&](bool all) {
            while (out.size() >= maxPayload_ || (all && !out.empty())) {
                const std::size_t n = std::min<std::size_t>(out.size(), maxPayload_);
                if (!WriteToHost(stream, std::string_view(out).substr(0, n))) return false;
                out.erase(0, n);
            }
            return true;
        };
        std::string_view rest(*file);
        while (!rest.empty()) {
            std::size_t n = std::min(rest.size(), kSyncChunk);
            out += "DATA" + Le32Bytes(static_cast<uint32_t>(n));
            out.append(rest.substr(0, n));
            if (!flush(false)) return;
            rest.remove_prefix(n);
        }
        out += "DONE" + Le32Bytes(0);
        flush(true);
    }

    void ServeFramebuffer(Stream& stream) {
        static const Framebuffer kNone;
        const auto shared = daemon_.phone_.SharedFramebuffer();
        const Framebuffer& fb = shared ? *shared : kNone;
        if (!WriteToHost(stream, FramebufferHeader(fb))) return;
        WriteToHost(stream, fb.pixels);  // in packets of the largest payload
    }

    void ServeTcp(Stream& stream, int port) {
        uint16_t local = 0;
        {
            std::lock_guard lock(daemon_.mutex_);
            auto it = daemon_.tcpMap_.find(port);
            if (it != daemon_.tcpMap_.end()) local = it->second;
        }
        if (local == 0 || !daemon_.phone_.TcpPortOpen(port)) return;  // connection refused
        auto bridge = std::make_shared<Bridge>();
        boost::system::error_code error;
        bridge->socket.connect(tcp::endpoint(boost::asio::ip::address_v4::loopback(), local), error);
        if (error) return;
        {
            std::lock_guard lock(stream.mutex);
            if (stream.closed) return;
            stream.bridge = bridge;
        }
        std::thread toHost([this, &stream, bridge] {
            std::vector<char> buffer(64 * 1024);
            for (;;) {
                boost::system::error_code readError;
                std::size_t n = bridge->socket.read_some(boost::asio::buffer(buffer), readError);
                if (readError || n == 0) break;
                if (!WriteToHost(stream, std::string_view(buffer.data(), n))) break;
            }
            CloseStream(stream);
        });
        for (;;) {
            std::deque<std::shared_ptr<const std::string>> payloads;
            std::size_t offset = 0;
            {
                std::unique_lock lock(stream.mutex);
                stream.changed.wait(lock, [&] { return stream.unread > 0 || stream.closed; });
                if (stream.unread == 0 && stream.closed) break;
                payloads.swap(stream.incoming);
                offset = std::exchange(stream.readPos, 0);
                stream.unread = 0;
            }
            boost::system::error_code writeError;
            for (const auto& payload : payloads) {
                boost::asio::write(bridge->socket, boost::asio::buffer(payload->data() + offset, payload->size() - offset),
                                   writeError);
                offset = 0;
                if (writeError) break;
            }
            if (writeError) break;
        }
        bridge->socket.shutdown(tcp::socket::shutdown_both, error);
        toHost.join();
    }

    AdbDaemon& daemon_;
    tcp::socket socket_;
    std::shared_ptr<PayloadPool> payloads_ = std::make_shared<PayloadPool>();
    std::thread reader_;
    std::mutex writeMutex_;
    std::mutex streamsMutex_;
    std::map<uint32_t, std::shared_ptr<Stream>> streams_;
    std::vector<std::thread> workers_;
    uint32_t nextLocal_ = 1;
    std::size_t maxPayload_ = kMaxPayload;
    bool shuttingDown_ = false;
};

AdbDaemon::AdbDaemon(AdbPhone& phone, uint16_t port)
    : phone_(phone), acceptor_(io_, tcp::endpoint(boost::asio::ip::address_v4::loopback(), port)) {
    port_ = acceptor_.local_endpoint().port();
    acceptThread_ = std::thread([this] { AcceptLoop(); });
}

AdbDaemon::~AdbDaemon() { Stop(); }

void AdbDaemon::MapTcpPort(int remotePort, uint16_t localPort) {
    std::lock_guard lock(mutex_);
    tcpMap_[remotePort] = localPort;
}

std::string AdbDaemon::Banner() const {
    // No features: "shell:" stays a raw stream and the sync service speaks its first version.
    return "device::ro.product.name=" + phone_.productName + ";ro.product.model=" + phone_.model +
           ";ro.product.device=" + phone_.device + ";features=";
}

std::vector<std::string> AdbDaemon::OpenedServices() const {
    std::lock_guard lock(mutex_);
    return opened_;
}

void AdbDaemon::AcceptLoop() {
    for (;;) {
        tcp::socket socket(io_);
        boost::system::error_code error;
        acceptor_.accept(socket, error);
        if (stopping_) return;
        if (error) continue;
        socket.set_option(tcp::no_delay(true), error);
        auto connection = std::make_shared<Connection>(*this, std::move(socket));
        {
            std::lock_guard lock(mutex_);
            connections_.push_back(connection);
        }
        connection->Start();
    }
}

void AdbDaemon::Stop() {
    if (stopping_.exchange(true)) return;
    boost::system::error_code ignored;
    {
        tcp::socket poke(io_);
        poke.connect(tcp::endpoint(boost::asio::ip::address_v4::loopback(), port_), ignored);
    }
    acceptThread_.join();
    acceptor_.close(ignored);
    std::vector<std::shared_ptr<Connection>> connections;
    {
        std::lock_guard lock(mutex_);
        connections.swap(connections_);
    }
    for (auto& connection : connections) connection->Shutdown();
}

}  // namespace kesto::phonesim
