#include "platform/os/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include "platform/os/files.h"
#include "platform/os/log.h"
#include "platform/os/runtime_folder.h"

namespace kesto::platform {
namespace {

using spawn::Fd;
using Clock = std::chrono::steady_clock;

constexpr int kPeerTimeoutMs = 2000;
// How long a connect waits while the first instance's queue of connections is full (it may be
// stopped or busy): a blocking connect to a Unix socket would wait without end.
constexpr int kConnectTimeoutMs = 5000;
// Connections the first instance queues before a connect waits: room for many starts at once.
constexpr int kListenBacklog = 64;

bool SocketAddress(const std::filesystem::path& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    const std::string& text = path.native();
    if (text.empty() || text.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, text.data(), text.size());
    return true;
}

Fd NewSocket() { return Fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)); }

constexpr char kReceipt = '1';

// Waits for `events` on fd until the deadline; false on the deadline or an error, and once `stop`
// is readable when one is given.
bool WaitFor(int fd, short events, Clock::time_point deadline, int stop = -1) {
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd p[2] = {{fd, events, 0}, {stop, POLLIN, 0}};
        int ready = poll(p, stop >= 0 ? 2 : 1, static_cast<int>(left));
        if (ready > 0) return p[1].revents == 0;
        if (ready < 0 && errno != EINTR) return false;
    }
}

enum class Sent { All, Late, Failed };

Sent SendAll(int fd, const std::string& bytes, Clock::time_point deadline) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        if (!WaitFor(fd, POLLOUT, deadline)) return Sent::Late;
        ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) done += static_cast<std::size_t>(n);
        else if (n < 0 && errno != EINTR && errno != EAGAIN) return Sent::Failed;
    }
    return Sent::All;
}

// Reads until the peer shuts its side; nullopt past the deadline, over the size limit, or once
// `stop` is readable.
std::optional<std::string> ReceiveAll(int fd, Clock::time_point deadline, int stop) {
    std::string bytes;
    char buffer[4096];
    for (;;) {
        if (!WaitFor(fd, POLLIN, deadline, stop)) return std::nullopt;
        ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n == 0) return bytes;
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return std::nullopt;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
        if (bytes.size() > SingleInstance::kMaxMessageBytes) return std::nullopt;
    }
}

bool PeerIsThisUser(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == geteuid();
}

// A connection to the first instance's socket, kept only when the listener is of this user.
Fd ConnectToFirst(const sockaddr_un& address) {
    Fd fd = NewSocket();
    if (!fd.valid()) return Fd();
    const timeval patience{kConnectTimeoutMs / 1000, (kConnectTimeoutMs % 1000) * 1000};
    setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &patience, sizeof patience);
    if (connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return Fd();
    if (!PeerIsThisUser(fd.get())) return Fd();
    return fd;
}

// Stops waiting: with the reading side shut, the first's receipt can no longer be sent (a Unix
// stream socket refuses a send to a peer that shut its reading side), so a receipt is either
// already here or never comes.
Delivery GiveUp(int fd) {
    shutdown(fd, SHUT_RD);
    char receipt = 0;
    return recv(fd, &receipt, 1, MSG_DONTWAIT) == 1 && receipt == kReceipt ? Delivery::Taken : Delivery::TimedOut;
}

// The message, then one byte back as receipt.
Delivery Deliver(int fd, const std::string& message, Clock::time_point deadline) {
    switch (SendAll(fd, message, deadline)) {
        case Sent::All: break;
        case Sent::Late: return GiveUp(fd);
        case Sent::Failed: return Delivery::Refused;
    }
    if (shutdown(fd, SHUT_WR) != 0) return Delivery::Refused;
    for (;;) {
        if (!WaitFor(fd, POLLIN, deadline)) return GiveUp(fd);
        char receipt = 0;
        const ssize_t n = recv(fd, &receipt, 1, MSG_DONTWAIT);
        if (n == 1) return receipt == kReceipt ? Delivery::Taken : Delivery::Refused;
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        return Delivery::Refused;  // closed (or reset) without a receipt
    }
}

// "<folder>/kesto-<key>" without an extension; empty without a folder.
std::filesystem::path Stem(const std::filesystem::path& folder, std::string_view name) {
    if (folder.empty()) return {};
    return folder / ("kesto-" + InstanceKey(name));
}

// The socket's stem in this start's runtime folder, and the lock's in the user's lock folder (the
// same for every start of the user).
std::filesystem::path SocketStem(std::string_view name) { return Stem(UserRuntimeFolder(), name); }
std::filesystem::path LockStem(std::string_view name) { return Stem(UserLockFolder(), name); }

// Whether the open file is a regular file of this user. A lock or mark another user made in this
// user's folder (a start under sudo that kept the home) is never taken as this user's own.
bool IsOwnRegularFile(int fd, uid_t& owner) {
    struct stat info {};
    if (fstat(fd, &info) != 0) return false;
    owner = info.st_uid;
    return S_ISREG(info.st_mode) && info.st_uid == geteuid();
}

// Where the first instance listens, as it wrote it into its lock file; empty when it wrote none
// (not listening yet, or stopped) or the file is not this user's.
std::filesystem::path SocketNamedByLock(const std::filesystem::path& lockStem) {
    if (lockStem.empty()) return {};
    const Fd lock(OpenRegularFile(lockStem.native() + ".lock", LinkAtName::kRefuse));
    uid_t owner = 0;
    if (!lock.valid() || !IsOwnRegularFile(lock.get(), owner)) return {};
    char text[sizeof(sockaddr_un::sun_path) + 1];
    const ssize_t got = pread(lock.get(), text, sizeof text, 0);
    if (got <= 0 || static_cast<std::size_t>(got) >= sizeof text || text[0] != '/') return {};
    return std::filesystem::path(std::string(text, static_cast<std::size_t>(got)));
}

}  // namespace

std::string InstanceKey(std::string_view name) {
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : name) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    static const char kDigits[] = "0123456789abcdef";
    std::string key(16, '0');
    for (int i = 15; i >= 0; --i, hash >>= 4) key[static_cast<std::size_t>(i)] = kDigits[hash & 0xF];
    return key;
}

bool SingleInstance::Receipt::Send() {
    if (socket_ < 0) return false;
    const bool sent = send(socket_, &kReceipt, 1, MSG_NOSIGNAL | MSG_DONTWAIT) == 1;
    socket_ = -1;
    return sent;
}

// Accepts connections on its own thread until destroyed.
class SingleInstance::Listener {
public:
    Listener(Fd socket, MessageHandler onMessage) : socket_(std::move(socket)), onMessage_(std::move(onMessage)) {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) == 0) {
            wakeRead_ = Fd(ends[0]);
            wakeWrite_ = Fd(ends[1]);
        }
        thread_ = std::thread([this] { Run(); });
    }
    ~Listener() {
        stop_ = true;
        if (wakeWrite_.valid()) (void)!write(wakeWrite_.get(), "x", 1);
        thread_.join();
    }

private:
    void Run() {
        while (!stop_) {
            pollfd fds[2] = {{socket_.get(), POLLIN, 0}, {wakeRead_.get(), POLLIN, 0}};
            if (poll(fds, 2, -1) < 0 && errno != EINTR) return;
            if (stop_ || fds[1].revents != 0) return;
            if (fds[0].revents != 0) Serve(Fd(accept4(socket_.get(), nullptr, nullptr, SOCK_CLOEXEC)));
        }
    }

    // A peer that gets no receipt finds the connection closed when this returns.
    void Serve(Fd peer) {
        if (!peer.valid()) return;
        if (!PeerIsThisUser(peer.get())) {
            KLOG_ERROR("SingleInstance: refused a peer of another user");
            return;
        }
        const auto message =
            ReceiveAll(peer.get(), Clock::now() + std::chrono::milliseconds(kPeerTimeoutMs), wakeRead_.get());
        if (!message) return;
        Receipt receipt(peer.get());
        onMessage_(*message, receipt);
    }

    Fd socket_;
    MessageHandler onMessage_;
    Fd wakeRead_, wakeWrite_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

SingleInstance::SingleInstance(std::string_view name) {
    const std::filesystem::path stem = LockStem(name);
    const std::filesystem::path socketStem = SocketStem(name);
    if (stem.empty() || socketStem.empty()) {
        problem_ = "no private runtime folder of this user for the single-instance lock";
        KLOG_ERROR("SingleInstance: no private runtime folder for the lock; whether another instance runs is unknown");
        return;
    }
    socketPath_ = std::filesystem::path(socketStem.native() + ".sock");
    unreachablePath_ = std::filesystem::path(stem.native() + ".unreachable");
    const std::string lockPath = stem.native() + ".lock";
    Fd lock(open(lockPath.c_str(), O_RDWR | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!lock.valid()) {
        problem_ = "the single-instance lock file " + lockPath + " cannot be made: " + std::strerror(errno);
        KLOG_ERROR("SingleInstance: cannot open the lock file %s: %s", lockPath.c_str(), std::strerror(errno));
        return;
    }
    uid_t owner = 0;
    if (!IsOwnRegularFile(lock.get(), owner)) {
        problem_ = "the single-instance lock file " + lockPath + " is not this user's (it is user id " +
                   std::to_string(owner) + "'s, or not a plain file); remove it";
        KLOG_ERROR("SingleInstance: the lock file %s is not a file of this user (owner %u); not used",
                   lockPath.c_str(), static_cast<unsigned>(owner));
        return;
    }
    while (flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        available_ = errno == EWOULDBLOCK;
        if (!available_) {
            problem_ = "the single-instance lock file " + lockPath + " cannot be locked: " + std::strerror(errno);
            KLOG_ERROR("SingleInstance: cannot lock %s: %s", lockPath.c_str(), std::strerror(errno));
        }
        return;
    }
    lock_ = std::move(lock);
    first_ = available_ = true;
}

SingleInstance::~SingleInstance() { StopListening(); }

void SingleInstance::StopListening() {
    if (!listener_) return;
    // Gone first: a later start connecting now finds no socket rather than a closing one.
    unlink(socketPath_.c_str());
    (void)!ftruncate(lock_.get(), 0);
    listener_.reset();
}

bool SingleInstance::Listen(MessageHandler onMessage) {
    if (!first_ || listener_) return false;
    const auto fail = [this](const char* what) {
        KLOG_ERROR("SingleInstance: cannot listen on %s (%s); later starts are told that nothing can be handed over",
                   socketPath_.c_str(), what);
        MarkUnreachable();
        return false;
    };
    sockaddr_un address;
    if (!SocketAddress(socketPath_, address)) return fail("the path is too long for a socket");
    unlink(socketPath_.c_str());  // left by an instance that ended without cleaning up
    Fd fd = NewSocket();
    if (!fd.valid()) return fail(std::strerror(errno));
    if (bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || listen(fd.get(), kListenBacklog) != 0)
        return fail(std::strerror(errno));
    chmod(socketPath_.c_str(), 0600);
    listener_ = std::make_unique<Listener>(std::move(fd), std::move(onMessage));
    // Later starts whose environment names another runtime folder find the socket through the lock.
    const std::string& named = socketPath_.native();
    if (ftruncate(lock_.get(), 0) != 0 ||
        pwrite(lock_.get(), named.data(), named.size(), 0) != static_cast<ssize_t>(named.size()))
        KLOG_ERROR("SingleInstance: cannot name the socket in the lock file: %s", std::strerror(errno));
    return true;
}

// A write lock on the mark file, held for the life of the process (an open file description's
// lock: no lock of this process's other descriptions of it shares it).
void SingleInstance::MarkUnreachable() {
    if (unreachable_.valid()) return;
    Fd mark(open(unreachablePath_.c_str(), O_RDWR | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW, 0600));
    uid_t owner = 0;
    if (mark.valid() && !IsOwnRegularFile(mark.get(), owner)) {
        KLOG_ERROR("SingleInstance: %s is not a file of this user (owner %u); not used",
                   unreachablePath_.c_str(), static_cast<unsigned>(owner));
        return;
    }
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    if (!mark.valid() || fcntl(mark.get(), F_OFD_SETLK, &whole) != 0) {
        KLOG_ERROR("SingleInstance: cannot mark %s: %s", unreachablePath_.c_str(), std::strerror(errno));
        return;
    }
    unreachable_ = std::move(mark);
}

bool SingleInstance::FirstIsUnreachable() const {
    if (first_ || !available_) return false;
    const Fd mark(OpenRegularFile(unreachablePath_, LinkAtName::kRefuse));
    if (!mark.valid()) return false;
    uid_t owner = 0;
    if (!IsOwnRegularFile(mark.get(), owner)) {
        KLOG_ERROR("SingleInstance: %s is not a file of this user (owner %u); not taken as the first's mark",
                   unreachablePath_.c_str(), static_cast<unsigned>(owner));
        return false;
    }
    struct flock whole {};
    whole.l_type = F_RDLCK;
    whole.l_whence = SEEK_SET;
    return fcntl(mark.get(), F_OFD_GETLK, &whole) == 0 && whole.l_type != F_UNLCK;
}

Claim ClaimInstance(std::string_view name, std::unique_ptr<SingleInstance>& instance, std::chrono::milliseconds patience,
                    const HandOverStep& handOver) {
    const auto deadline = Clock::now() + patience;
    for (;;) {
        instance = std::make_unique<SingleInstance>(name);
        if (!instance->Available()) return Claim::Unavailable;
        if (instance->IsFirst()) return Claim::First;
        if (auto link = InstanceLink::Open(name)) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (handOver(*link, std::max(left, std::chrono::milliseconds(1)))) return Claim::HandedOver;
        } else if (instance->FirstIsUnreachable()) {
            return Claim::Unreachable;
        }
        if (Clock::now() >= deadline) return Claim::OutOfTime;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

std::unique_ptr<InstanceLink> InstanceLink::Open(std::string_view name) {
    std::filesystem::path socket = SocketNamedByLock(LockStem(name));
    if (socket.empty()) {
        const std::filesystem::path stem = SocketStem(name);
        if (stem.empty()) return nullptr;
        socket = stem.native() + ".sock";
    }
    sockaddr_un address;
    if (!SocketAddress(socket, address)) return nullptr;
    Fd fd = ConnectToFirst(address);
    if (!fd.valid()) return nullptr;
    return std::make_unique<InstanceLink>(std::move(fd));
}

Delivery InstanceLink::Send(const std::string& message, std::chrono::milliseconds patience) {
    if (!socket_.valid()) return Delivery::Refused;
    const Delivery delivery = Deliver(socket_.get(), message, Clock::now() + patience);
    socket_.reset();
    return delivery;
}

}  // namespace kesto::platform
