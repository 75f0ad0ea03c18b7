/*
 * Serves the phone's end of the link. Accepted sockets are queued for a pool of serving threads,
 * while Serve() runs the same path on its caller's thread. A connection is sent the session
 * packet, then FrameReader turns its bytes into packets, and the first packet makes it a named
 * channel or a private connection. Later packets are recorded, then answered by the request hook,
 * the phone model or the scripted faults. mutex_ guards the shared lists and settings and is
 * released before writing to a stream or calling a hook; each connection's writeMutex keeps whole
 * writes apart.
 */
#include "phonesim/link/link_server.h"

#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <stdexcept>

#include "connection/socket/kesto-transport-packet.pb.h"

namespace kesto::phonesim {

namespace {

using Packet = com::zorvik::kesto::proto::KestoTransportPacket;

// Used in both directions: with subcmd 2 for the session packet, with subcmd 5 for the PC's
// channel reply.
constexpr int kChannelControl = 0x10000;
// This limit also keeps a frame's length within the int that ParseFromArray takes.
constexpr uint64_t kMaxFrame = 256ull * 1024 * 1024;
constexpr auto kIdleThreadLife = std::chrono::seconds(1);

// Seven bits a byte, lowest first, with the high bit set while more follow: 300 becomes 0xAC 0x02
// (0x2C with the high bit, then 300 >> 7 = 2). Zero still takes one byte.
void AppendVarint(std::string& out, uint64_t v) {
    while (v >= 0x80) {
        out.push_back(static_cast<char>((v & 0x7F) | 0x80));
        v >>= 7;
    }
    out.push_back(static_cast<char>(v));
}

// Reads frames off a stream as the companion app does. A long content whose request has a content
// reader goes to it as it arrives, when the content is the frame's last field (as protocol buffers
// write it); otherwise the frame is held whole.
class FrameReader {
public:
    // End covers a closed stream and a failed read, including one in the middle of a frame; Bad is
    // a header that cannot be a frame's. Handle() leaves its loop on either.
    enum class Result { Packet, End, Bad };
    using FindReader = std::function<LinkServer::ContentReaderFactory(int cmd, int subcmd)>;

    FrameReader(LinkStream& stream, FindReader findReader)
        : stream_(stream), findReader_(std::move(findReader)) {}

    // Fills `out` (packet, content size and any reader that took the content).
    Result Next(ReceivedPacket& out) {
        // Set once the frame is known to need holding whole, so that its head is not parsed, nor
        // its factory asked, again after each read.
        bool headTried = false;
        for (;;) {
            // Each pass parses again from the start of the buffer, because the last read may have
            // cut the header anywhere.
            size_t pos = 0;
            uint64_t values[3] = {};
            bool complete = true;
            for (auto& value : values) {
                if (!Varint(pos, value)) {
                    complete = false;
                    break;
                }
            }
            if (complete) {
                if (values[0] != 3 || values[1] != 7 || values[2] > kMaxFrame) return Result::Bad;
                const size_t frameEnd = pos + static_cast<size_t>(values[2]);
                if (buffer_.size() >= frameEnd) {
                    Packet packet;
                    const bool ok = packet.ParseFromArray(buffer_.data() + pos, static_cast<int>(values[2]));
                    buffer_.erase(0, frameEnd);
                    // The unparsable frame is already out of the buffer, so reading goes on with
                    // the next frame and the caller never learns of it.
                    if (!ok) continue;
                    out.packet.cmd = packet.cmd();
                    out.packet.subcmd = packet.subcmd();
                    out.packet.mimetype = packet.mimetype();
                    out.packet.version = packet.version();
                    out.packet.meta = std::move(*packet.mutable_meta());
                    out.packet.content = std::move(*packet.mutable_content());
                    out.contentSize = out.packet.content.size();
                    // The caller reuses one ReceivedPacket for the whole connection; without this
                    // a short packet would carry the reader of an earlier long one.
                    out.streamed.reset();
                    return Result::Packet;
                }
                // The threshold is compared with the length of the whole packet, meta included, so
                // a content slightly below it can also be offered to a reader.
                if (!headTried && values[2] >= LinkServer::kStreamedContentBytes && findReader_) {
                    const HeadStatus head = ReadHead(pos, frameEnd, out);
                    if (head == HeadStatus::Streamed) return Result::Packet;
                    if (head == HeadStatus::Failed) return Result::End;
                    headTried = head == HeadStatus::HoldWhole;
                }
                if (headTried) buffer_.reserve(frameEnd);  // held whole: grown once, not by doubling
            } else if (buffer_.size() > 16) {
                // A header of 3, 7 and a permitted length fits in far fewer than 16 bytes, so
                // waiting for more would not complete it.
                return Result::Bad;
            }
            if (!ReadMore()) return Result::End;
        }
    }

private:
    // NeedMore: the head is still incomplete and nothing was consumed, so it is tried again after
    // a read. HoldWhole: Next() must gather the full frame. Streamed: the packet is finished.
    // Failed: the stream ended inside the content, part of which is already gone from the buffer.
    enum class HeadStatus { NeedMore, HoldWhole, Streamed, Failed };

    // Appends whatever one read gives, which may be part of a frame or several frames. An end and
    // an error both return false.
    bool ReadMore() {
        char chunk[64 * 1024];
        const ssize_t n = stream_.Read(chunk, sizeof chunk);
        if (n <= 0) return false;
        buffer_.append(chunk, static_cast<size_t>(n));
        return true;
    }

    // The fields before the content, then the content handed to a reader as it arrives.
    HeadStatus ReadHead(size_t pos, size_t frameEnd, ReceivedPacket& out) {
        LinkPacket head;
        for (;;) {
            uint64_t tag = 0;
            uint64_t value = 0;
            if (!Varint(pos, tag) || !Varint(pos, value)) return HeadStatus::NeedMore;
            const uint64_t field = tag >> 3;
            if ((tag & 7) == 0) {
                if (field == 1)
                    head.cmd = static_cast<int>(value);
                else if (field == 2)
                    head.subcmd = static_cast<int>(value);
                else if (field == 3)
                    head.version = static_cast<int>(value);
                else if (field == 4)
                    head.mimetype = static_cast<int>(value);
                continue;
            }
            // Only varint and length-prefixed fields are understood here; any other wire type is
            // left to the full parser.
            if ((tag & 7) != 2) return HeadStatus::HoldWhole;
            if (field == 6) {
                if (pos + value != frameEnd) return HeadStatus::HoldWhole;  // not the last field
                break;
            }
            if (buffer_.size() < pos + value) return HeadStatus::NeedMore;
            if (field == 5) head.meta.assign(buffer_, pos, static_cast<size_t>(value));
            pos += static_cast<size_t>(value);
        }
        // Reached only with the head complete, so the factory sees cmd, subcmd and meta as sent,
        // provided they were written before the content.
        const LinkServer::ContentReaderFactory factory = findReader_(head.cmd, head.subcmd);
        const uint64_t contentBytes = frameEnd - pos;
        std::shared_ptr<ContentReader> reader = factory ? factory(head, contentBytes) : nullptr;
        if (!reader) return HeadStatus::HoldWhole;
        // What of the content has come, then the rest as it comes; bytes after the frame stay.
        uint64_t left = contentBytes;
        size_t at = pos;
        for (;;) {
            // With 300,000 content bytes of which 60,000 are buffered, the first turn hands over
            // 60,000 and leaves 240,000 for later reads. The minimum stops at the frame's end when
            // the next frame has already begun to arrive.
            const size_t take = static_cast<size_t>(std::min<uint64_t>(left, buffer_.size() - at));
            if (take > 0) reader->Take(std::string_view(buffer_).substr(at, take));
            left -= take;
            buffer_.erase(0, at + take);
            // The first erase took the head away with the content, so from now on the content
            // starts at the front of the buffer.
            at = 0;
            if (left == 0) break;
            // End() is not called on this path, so a reader can take End() as proof that the
            // content came in full.
            if (!ReadMore()) return HeadStatus::Failed;
        }
        reader->End();
        head.content.clear();
        out.packet = std::move(head);
        out.contentSize = static_cast<size_t>(contentBytes);
        out.streamed = std::move(reader);
        return HeadStatus::Streamed;
    }

    // Advances `pos` past the bytes it reads. False means either that the buffer ran out or that
    // ten bytes all had the high bit set; the caller cannot tell the two apart.
    bool Varint(size_t& pos, uint64_t& value) {
        value = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            if (pos >= buffer_.size()) return false;
            const auto b = static_cast<uint8_t>(buffer_[pos++]);
            value |= static_cast<uint64_t>(b & 0x7F) << shift;
            if (!(b & 0x80)) return true;
        }
        return false;
    }

    LinkStream& stream_;
    FindReader findReader_;
    // Starts at a frame boundary whenever Next() is entered. Bytes read beyond one frame wait here
    // for the next call, so one FrameReader must serve the connection for its whole life.
    std::string buffer_;
};

// Text that is not a JSON object gives an empty object, from which Text() reads "" and Number()
// reads 0, so callers need no error path of their own.
Poco::JSON::Object::Ptr ParseMeta(const std::string& meta) {
    try {
        Poco::JSON::Parser parser;
        return parser.parse(meta).extract<Poco::JSON::Object::Ptr>();
    } catch (...) {
        return new Poco::JSON::Object();
    }
}

std::string Text(const Poco::JSON::Object::Ptr& o, const char* key) {
    return o->has(key) ? o->get(key).toString() : std::string();
}

// A missing key and a value that does not convert, such as a negative number or a word, both count
// as 0.
uint64_t Number(const Poco::JSON::Object::Ptr& o, const char* key) {
    try {
        return o->has(key) ? o->get(key).convert<uint64_t>() : 0;
    } catch (...) {
        return 0;
    }
}

// An errorCode of 0 adds status "ok" and any other value "failed"; nullopt leaves both keys out,
// as push acknowledgements do. Keys are written in the order they are set here.
std::string TransferMeta(const std::string& rfile, const std::string& lfile, uint64_t position,
                         uint64_t length, uint64_t total, std::optional<int> errorCode) {
    Poco::JSON::Object meta(Poco::JSON_PRESERVE_KEY_ORDER);
    meta.set("rfile", rfile);
    meta.set("lfile", lfile);
    meta.set("position", position);
    meta.set("length", length);
    meta.set("total", total);
    if (errorCode) {
        meta.set("errorCode", *errorCode);
        meta.set("status", *errorCode == 0 ? "ok" : "failed");
    }
    std::ostringstream out;
    meta.stringify(out);
    return out.str();
}

}  // namespace

// Example: cmd 1, subcmd 0x20, mimetype 1, version 1, meta "phone_info" and 100 content bytes. The
// body is 4 * 2 bytes of numbers, 2 + 10 of meta and 2 for the content's tag and size, 22 in all.
// The header is then 3, 7, 122, making a head of 25 bytes and a frame of 125.
std::string EncodeLinkFrameHead(const LinkPacket& p, size_t contentBytes) {
    // The packet written field by field (as protocol buffers lay it out); the content, the last
    // field, follows the head where it lies.
    std::string body;
    body.reserve(p.meta.size() + 48);
    auto number = [&](int field, int value) {
        AppendVarint(body, static_cast<uint64_t>(field) << 3);
        // Widened with its sign first, so that a negative int takes ten bytes, as protocol buffers
        // encode an int32.
        AppendVarint(body, static_cast<uint64_t>(static_cast<int64_t>(value)));
    };
    auto bytes = [&](int field, size_t size) {
        AppendVarint(body, (static_cast<uint64_t>(field) << 3) | 2);
        AppendVarint(body, size);
    };
    number(1, p.cmd);
    number(2, p.subcmd);
    // Version is field 3 and mimetype field 4, the reverse of their order in LinkPacket; its brace
    // initialisers put mimetype first.
    number(3, p.version);
    number(4, p.mimetype);
    bytes(5, p.meta.size());
    body += p.meta;
    // The content must stay the last field: FrameReader streams it only then, and callers append
    // its bytes directly behind this head.
    bytes(6, contentBytes);
    std::string head;
    head.reserve(body.size() + 16);
    AppendVarint(head, 3);
    AppendVarint(head, 7);
    // The length counts the content too, so a caller must append exactly `contentBytes` bytes or
    // the receiver loses the frame boundaries.
    AppendVarint(head, body.size() + contentBytes);
    head += body;
    return head;
}

std::string EncodeLinkFrame(const LinkPacket& p) {
    std::string frame = EncodeLinkFrameHead(p, p.content.size());
    frame += p.content;
    return frame;
}

// Shared between connections_, its serving thread and senders that found it by channel name, so it
// outlives its removal from the list while one of them still holds it.
struct LinkServer::Connection {
    std::shared_ptr<LinkStream> stream;
    // Held for a whole Write(), because replies routed from another channel and pushes from other
    // threads can reach the same stream at once.
    std::mutex writeMutex;
    std::string channel;  // set by the channel reply
    bool isPrivate = false;
    uint64_t acceptIndex = 0;
    // Both counts run over the connection's life, not per request: two pulls of two pieces each
    // reach a closeAfterPullPieces of 4.
    int pullPieces = 0;
    int pushChunks = 0;
};

const std::vector<std::string>& LinkServer::ExpectedChannelNames() {
    // The order matters: OnChannelReply() joins the names with commas and compares the result with
    // the reply's meta as one string.
    static const std::vector<std::string> names = {"device_messages",
                                                   "default",
                                                   "apps_channel",
                                                   "contacts_channel",
                                                   "sms_channel",
                                                   "file_channel",
                                                   "file_transmission_channel",
                                                   "file_image_channel",
                                                   "file_audio_channel",
                                                   "file_video_channel",
                                                   "file_book_channel"};
    return names;
}

LinkServer::LinkServer(PhoneModel& model, LinkScript script) : model_(model), script_(std::move(script)) {}

LinkServer::~LinkServer() { Stop(); }

// A throw after the socket was created leaves it in listenFd_, where Stop(), also run by the
// destructor, closes it.
uint16_t LinkServer::Listen(const std::string& address, uint16_t port) {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0) throw std::runtime_error("phonesim: cannot create a socket");
    const int one = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    if (::inet_pton(AF_INET, address.c_str(), &addr.sin_addr) != 1)
        throw std::runtime_error("phonesim: not an IPv4 address: " + address);
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listenFd_, 64) != 0)
        throw std::runtime_error("phonesim: cannot listen on " + address);
    // Asks the system for the bound port, which is the only way to learn it when `port` was 0.
    socklen_t len = sizeof addr;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    acceptThread_ = std::thread([this, fd = listenFd_] { AcceptLoop(fd); });
    return port_;
}

void LinkServer::AcceptLoop(int listenFd) {
    while (!stopping_.load()) {
        const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (stopping_.load()) return;
            // An interrupted call or a client that gave up early is passed over; any other error
            // ends accepting for good.
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return;
        }
        auto stream = MakeSocketStream(fd);
        std::lock_guard<std::mutex> guard(mutex_);
        // Stop() may have begun while accept4 was returning; such a stream is closed instead of
        // being queued.
        if (stopping_.load()) {
            stream->Close();
            return;
        }
        // Numbered here, in accept order, before its thread starts.
        auto connection = std::make_shared<Connection>();
        connection->stream = stream;
        connection->acceptIndex = accepted_++;
        connections_.push_back(connection);
        queued_.push_back(connection);
        // Every idle thread takes one queued connection when it wakes.
        if (queued_.size() > idleThreads_)
            threads_.emplace_back([this] { ServeQueued(); });
        else
            queuedChanged_.notify_one();
    }
}

void LinkServer::ServeQueued() {
    std::unique_lock<std::mutex> guard(mutex_);
    for (;;) {
        ++idleThreads_;
        // A thread left idle this long ends, so that a quiet phone holds no serving threads.
        queuedChanged_.wait_for(guard, kIdleThreadLife,
                                [this] { return stopping_.load() || !queued_.empty(); });
        --idleThreads_;
        // The queue is tested rather than the wait's result, so a connection that arrives just as
        // the time runs out, or is still queued at a stop, is taken.
        if (queued_.empty()) return;  // stopping, or idle too long
        std::shared_ptr<Connection> connection = std::move(queued_.front());
        queued_.pop_front();
        // Serving locks mutex_ itself and can last as long as the connection, so the lock must not
        // be held across it.
        guard.unlock();
        ServeConnection(connection);
        // Dropped before locking again, so that if this was the last reference the stream is
        // destroyed outside mutex_.
        connection.reset();
        guard.lock();
    }
}

// The order matters: shutdown wakes the blocked accept4, and the descriptor is closed only after
// that thread has ended, so its number cannot be reused under it. With accepting over, no new
// connection can be queued behind the closing pass. A second call finds nothing left to do, which
// the destructor relies on.
void LinkServer::Stop() {
    stopping_.store(true);
    if (listenFd_ >= 0) ::shutdown(listenFd_, SHUT_RDWR);
    if (acceptThread_.joinable()) acceptThread_.join();
    if (listenFd_ >= 0) {
        ::close(listenFd_);
        listenFd_ = -1;
    }
    std::list<std::thread> threads;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        for (auto& c : connections_) c->stream->Close();
        // Taken out under the lock but joined after it, since the ending threads need mutex_ to
        // leave their connections and the pool.
        threads.swap(threads_);
    }
    queuedChanged_.notify_all();
    for (auto& t : threads) t.join();
}

void LinkServer::SetScript(const LinkScript& script) {
    std::lock_guard<std::mutex> guard(mutex_);
    script_ = script;
}

// Returns a copy, so a handler keeps one consistent script while a test sets another.
LinkScript LinkServer::Script() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return script_;
}

void LinkServer::SetRequestHook(RequestHook hook) {
    std::lock_guard<std::mutex> guard(mutex_);
    hook_ = std::move(hook);
}

void LinkServer::SetContentReader(int cmd, int subcmd, ContentReaderFactory factory) {
    std::lock_guard<std::mutex> guard(mutex_);
    contentReaders_[{cmd, subcmd}] = std::move(factory);
}

// An empty function means that no reader is set and the content is held whole. The copy lets the
// factory run without mutex_.
LinkServer::ContentReaderFactory LinkServer::FindContentReader(int cmd, int subcmd) const {
    std::lock_guard<std::mutex> guard(mutex_);
    const auto it = contentReaders_.find({cmd, subcmd});
    return it == contentReaders_.end() ? nullptr : it->second;
}

// Callers must not hold mutex_, which Script() locks. With writePieceBytes 4, ten bytes leave as
// 4, 4 and 2 with a pause after each, so the receiver has to join partial reads.
bool LinkServer::Write(Connection& connection, const std::string& bytes) {
    const size_t piece = Script().writePieceBytes;
    std::lock_guard<std::mutex> guard(connection.writeMutex);
    if (piece == 0) return connection.stream->WriteAll(bytes.data(), bytes.size());
    for (size_t at = 0; at < bytes.size(); at += piece) {
        if (!connection.stream->WriteAll(bytes.data() + at, std::min(piece, bytes.size() - at))) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// ServePull() calls this for each piece, so replyDelay applies per piece: three pieces at 100 ms
// take at least 300 ms. SendPackets() waits once for a whole set of replies.
bool LinkServer::SendFrame(Connection& connection, const std::string& frame) {
    const LinkScript script = Script();
    if (script.replyDelay.count() > 0) std::this_thread::sleep_for(script.replyDelay);
    return Write(connection, frame);
}

bool LinkServer::SendPackets(Connection& connection, const std::vector<LinkPacket>& packets) {
    const LinkScript script = Script();
    if (script.replyDelay.count() > 0) std::this_thread::sleep_for(script.replyDelay);
    if (script.coalesceReplies) {
        // Joined before writing, so the PC may find several frames in one read; writePieceBytes
        // still cuts the joined bytes.
        std::string all;
        for (const auto& p : packets) all += EncodeLinkFrame(p);
        return Write(connection, all);
    }
    for (const auto& p : packets)
        if (!Write(connection, EncodeLinkFrame(p))) return false;
    return true;
}

void LinkServer::Record(const std::string& channel, const LinkPacket& packet, size_t contentSize) {
    constexpr size_t kKeptContent = 64 * 1024;
    // The copy is built without its content, and a large one is dropped so that long transfers do
    // not pile up in received_. The content reader is not recorded either.
    ReceivedPacket record{
        channel, LinkPacket{packet.cmd, packet.subcmd, packet.mimetype, packet.version, packet.meta, {}},
        contentSize};
    if (packet.content.size() <= kKeptContent) record.packet.content = packet.content;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        received_.push_back(std::move(record));
    }
    changed_.notify_all();
}

// Takes its number from the same counter as accepted sockets. Stop() closes the stream but does
// not wait for this caller, so Serve() must have returned before the server is destroyed.
void LinkServer::Serve(std::shared_ptr<LinkStream> stream) {
    auto connection = std::make_shared<Connection>();
    connection->stream = std::move(stream);
    {
        std::lock_guard<std::mutex> guard(mutex_);
        connection->acceptIndex = accepted_++;
        connections_.push_back(connection);
    }
    ServeConnection(connection);
}

void LinkServer::ServeConnection(const std::shared_ptr<Connection>& connection) {
    Handle(connection);
    // Closed before leaving the list, so a sender that found this connection a moment ago holds an
    // object that still exists.
    connection->stream->Close();
    std::lock_guard<std::mutex> guard(mutex_);
    connections_.remove(connection);
}

void LinkServer::Handle(const std::shared_ptr<Connection>& connection) {
    const LinkScript script = Script();
    std::string opening = script.rawBeforeSession;
    if (script.sendSession) {
        LinkPacket session{kChannelControl,
                           2,
                           1,
                           1,
                           std::to_string(script.sessionId),
                           script.sessionContent.value_or(model_.SessionContent())};
        // Added behind any raw bytes so that both go out in one Write(), ahead of the first read.
        opening += EncodeLinkFrame(session);
    }
    if (!opening.empty() && !Write(*connection, opening)) return;

    FrameReader reader(*connection->stream,
                       [this](int cmd, int subcmd) { return FindContentReader(cmd, subcmd); });
    ReceivedPacket received;
    const LinkPacket& packet = received.packet;
    bool first = true;
    while (reader.Next(received) == FrameReader::Result::Packet) {
        // Only the first packet decides the kind. A channel reply is consumed here and not
        // recorded; any other packet marks the connection private and goes on below as its first
        // request.
        if (first) {
            first = false;
            if (packet.cmd == kChannelControl && packet.subcmd == 5) {
                OnChannelReply(*connection, packet);
                continue;
            }
            connection->isPrivate = true;
            std::lock_guard<std::mutex> guard(mutex_);
            ++privateConnections_;
        }
        // Recorded before it is answered, so a test that has seen the reply will find the request
        // in Received().
        Record(connection->channel, packet, received.contentSize);
        received.channel = connection->isPrivate ? std::string() : connection->channel;
        if (connection->isPrivate) {
            if (!OnPrivateRequest(*connection, received)) return;
        } else {
            OnChannelRequest(*connection, received);
        }
    }
}

void LinkServer::OnChannelReply(Connection& connection, const LinkPacket& packet) {
    const auto& names = ExpectedChannelNames();
    std::string joined;
    for (const auto& n : names) joined += (joined.empty() ? "" : ",") + n;
    // A reply with the wrong list, name, mimetype or version adds one error, however many of these
    // differ, and the channel still opens under the name it gave.
    const bool known = std::find(names.begin(), names.end(), packet.content) != names.end();
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (packet.meta != joined || !known || packet.mimetype != 0x100 || packet.version != 1)
            ++channelReplyErrors_;
        // Set under mutex_ because FindChannel() compares it from other threads.
        connection.channel = packet.content;
        openedChannels_.push_back(packet.content);
        channelsByAccept_[connection.acceptIndex] = packet.content;
    }
    changed_.notify_all();
}

std::vector<LinkPacket> LinkServer::PhoneInfoReplies() const {
    return {LinkPacket{1, 0x20, 1, 1, "phone_info", model_.PhoneInfoReply()},
            LinkPacket{1, 0x20, 1, 1, "", model_.StorageReply()}};
}

// The hook is asked first, even for phone information. An empty list from it counts as no answer
// here, so phone information is then sent as usual; on a private connection an empty list is an
// answer and nothing is sent.
void LinkServer::OnChannelRequest(Connection& connection, const ReceivedPacket& received) {
    const LinkPacket& packet = received.packet;
    std::vector<LinkPacket> replies;
    RequestHook hook;
    LinkScript script;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        hook = hook_;
        script = script_;
    }
    if (hook) {
        if (auto scripted = hook(received)) replies = std::move(*scripted);
    }
    if (replies.empty() && packet.cmd == 1 && packet.subcmd == 0x20) replies = PhoneInfoReplies();
    if (replies.empty()) return;
    const auto route = script.replyChannel.find({packet.cmd, packet.subcmd});
    std::shared_ptr<Connection> target;
    // When the routed channel is not open, the replies go back on the channel of the request.
    if (route != script.replyChannel.end()) target = FindChannel(route->second);
    if (target) {
        SendPackets(*target, replies);
    } else {
        SendPackets(connection, replies);
    }
}

// Returning false makes Handle() end the connection. The checks go from the strongest fault to the
// ordinary answers: close, raw bytes, hook, then the built-in requests. closeAfterReply affects
// only hook and phone information replies. An unknown request is left unanswered and the
// connection stays open.
bool LinkServer::OnPrivateRequest(Connection& connection, const ReceivedPacket& received) {
    const LinkPacket& packet = received.packet;
    RequestHook hook;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        hook = hook_;
    }
    const LinkScript script = Script();
    if (script.closeOnRequest) return false;
    if (!script.rawPrivateReply.empty()) return Write(connection, script.rawPrivateReply);
    if (hook) {
        if (auto scripted = hook(received))
            return SendPackets(connection, *scripted) && !script.closeAfterReply;
    }
    if (packet.cmd == 1 && packet.subcmd == 0x20)
        return SendPackets(connection, PhoneInfoReplies()) && !script.closeAfterReply;
    if (packet.cmd == 0x50 && packet.subcmd == 0x170) return ServePull(connection, packet);
    if (packet.cmd == 0x50 && packet.subcmd == 0x180) return TakePushChunk(connection, packet);
    return true;
}

bool LinkServer::ServePull(Connection& connection, const LinkPacket& packet) {
    const auto meta = ParseMeta(packet.meta);
    const std::string rfile = Text(meta, "rfile");
    const LinkScript script = Script();
    const std::string lfile = script.pullEchoLfile.value_or(Text(meta, "lfile"));
    const auto size = model_.FileSize(rfile);
    if (!size) {
        SendPackets(connection,
                    {LinkPacket{0x50, 0x170, 0x1000, 1, TransferMeta(rfile, lfile, 0, 0, 0, 1), ""}});
        return false;  // then the phone ends the connection
    }
    // A piece size of 0 would never advance `position`, so at least one byte is sent at a time.
    const uint64_t piece = std::max<uint32_t>(script.pullPieceBytes, 1);
    uint64_t position = 0;
    std::string frame;  // one buffer for every piece: the piece is generated right behind its head
    // The body runs once even for an empty file, which is answered by a single piece of length 0
    // and total 0. A file of 1,200,000 bytes in pieces of 524,288 goes out as 524,288, 524,288 and
    // 151,424.
    do {
        // Tested before each piece, so 0 closes the connection without sending one.
        if (script.closeAfterPullPieces >= 0 && connection.pullPieces >= script.closeAfterPullPieces)
            return false;
        const uint64_t length = std::min(piece, *size - position);
        const LinkPacket head{0x50, 0x170, 0x1000, 1, TransferMeta(rfile, lfile, position, length, *size, 0), {}};
        frame = EncodeLinkFrameHead(head, length);
        if (!model_.AppendFile(rfile, position, length, frame)) return false;
        if (!SendFrame(connection, frame)) return false;
        ++connection.pullPieces;
        position += length;
    } while (position < *size);
    return true;
}

// The model gets the chunk before the acknowledgement is sent, so the PC hears of a chunk only
// after the model has been given it.
bool LinkServer::TakePushChunk(Connection& connection, const LinkPacket& packet) {
    const auto meta = ParseMeta(packet.meta);
    PhoneModel::Chunk chunk{Number(meta, "position"), Number(meta, "length"), Number(meta, "total")};
    const std::string rfile = Text(meta, "rfile");
    model_.AcceptPushedChunk(rfile, chunk, packet.content);
    const LinkScript script = Script();
    ++connection.pushChunks;
    // A silent phone also skips the closing rule below, though the chunk has been counted.
    if (!script.answerPushes) return true;
    if (!SendPackets(connection, {LinkPacket{0x50, 0x180, 0x1000, 1,
                                             TransferMeta(rfile, Text(meta, "lfile"), chunk.position,
                                                          chunk.length, chunk.total, std::nullopt),
                                             ""}}))
        return false;
    // The count already includes this chunk: 3 closes after the third acknowledgement, and 0 acts
    // like 1. A negative value turns the rule off.
    return !(script.closeAfterPushChunks >= 0 && connection.pushChunks >= script.closeAfterPushChunks);
}

std::shared_ptr<LinkServer::Connection> LinkServer::FindChannel(const std::string& name) const {
    std::lock_guard<std::mutex> guard(mutex_);
    // The newest connection of that name (an older one may still be ending).
    for (auto it = connections_.rbegin(); it != connections_.rend(); ++it)
        if (!(*it)->isPrivate && (*it)->channel == name) return *it;
    return nullptr;
}

// Ordered by accept number. If connection 0 names itself "default" after connection 1 has named
// itself "sms_channel", this gives default, sms_channel while OpenedChannels() gives the reverse.
// Closed channels stay in both.
std::vector<std::string> LinkServer::ChannelsInConnectOrder() const {
    std::lock_guard<std::mutex> guard(mutex_);
    std::vector<std::string> out;
    for (const auto& [index, name] : channelsByAccept_) out.push_back(name);
    return out;
}

std::vector<std::string> LinkServer::OpenedChannels() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return openedChannels_;
}

bool LinkServer::WaitForChannels(size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> guard(mutex_);
    // Counts every channel reply so far, including those of channels closed since, so a test that
    // reconnects must wait for the higher total.
    return changed_.wait_for(guard, timeout, [&] { return openedChannels_.size() >= count; });
}

size_t LinkServer::ChannelReplyErrors() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return channelReplyErrors_;
}

uint64_t LinkServer::AcceptedConnections() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return accepted_;
}

size_t LinkServer::PrivateConnections() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return privateConnections_;
}

std::vector<ReceivedPacket> LinkServer::Received() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return received_;
}

bool LinkServer::WaitForReceived(const std::function<bool(const std::vector<ReceivedPacket>&)>& done,
                                 std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> guard(mutex_);
    // `done` runs with mutex_ held, so it must judge by the list it is given and not call back
    // into the server.
    return changed_.wait_for(guard, timeout, [&] { return done(received_); });
}

// False when no open channel has that name or the write fails. The scripted reply delay does not
// apply, as this answers no request.
bool LinkServer::SendOnChannel(const std::string& channel, const LinkPacket& packet) {
    auto connection = FindChannel(channel);
    return connection && Write(*connection, EncodeLinkFrame(packet));
}

// The bytes go out without framing, so a test can send a broken or partial frame.
bool LinkServer::SendRawOnChannel(const std::string& channel, const std::string& bytes) {
    auto connection = FindChannel(channel);
    return connection && Write(*connection, bytes);
}

bool LinkServer::PushDeviceMessage(const std::string& jsonContent, const std::string& meta) {
    return SendOnChannel("device_messages", LinkPacket{0x40, 1, 1, 1, meta, jsonContent});
}

// Connections that have not sent their first packet are not yet private and are closed too. Each
// leaves connections_ later, when its own serving thread ends it.
void LinkServer::CloseChannels() {
    std::lock_guard<std::mutex> guard(mutex_);
    for (auto& c : connections_)
        if (!c->isPrivate) c->stream->Close();
}

}  // namespace kesto::phonesim
