#pragma once
// One running instance per name and user. The first process to start for a name holds an
// exclusive flock on "<hash>.lock" in the user's lock folder (the same for every start of the
// user, UserLockFolder) and listens on the Unix socket "<hash>.sock" in its start's runtime folder,
// whose path it writes into the lock file; a later start for the same name finds the lock taken
// and hands a short message to the first over the socket. The first instance accepts only peers of its own user id.
// The lock dies with its process, so a crashed first instance never blocks a new one.
// A first instance that cannot listen says so with a lock of its own on "<hash>.unreachable"
// (that lock dies with it too): later starts learn at once that nothing can be handed over.
// A later start may also reach a listening first instance without touching the lock
// (InstanceLink), for instance to learn whether one is up before deciding what to do.
//
// A message is taken when the first has sent its one-byte receipt and the later start has it: the
// first acts on a message only once that send succeeded, and a later start that stops waiting
// first shuts its reading side, after which the send fails. So a message is either acted on and
// reported taken, or neither, never one of the two. A message the first does not take (not one it
// understands, or it is closing) gets no receipt: the connection is closed without one.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/os/spawn.h"

namespace kesto::platform {

// The file names' stem for `name`: 16 hexadecimal digits of a 64-bit FNV-1a hash.
std::string InstanceKey(std::string_view name);

// How a hand-over ended, as the later start sees it.
enum class Delivery {
    Taken,     // the first sent its receipt: it acts on the message
    Refused,   // the first closed the connection without a receipt: it does not act on the message
    TimedOut,  // no receipt within the patience; the first cannot send one any more and does not act on it
};

class SingleInstance {
public:
    // The first instance's answer to one message: sending it is the commit point (see above).
    class Receipt {
    public:
        explicit Receipt(int socket) : socket_(socket) {}
        // Sends the receipt; true when the later start still waited for it (it has it now). Act on
        // the message only then. Once per message; later calls answer false.
        bool Send();

    private:
        int socket_;
    };
    // Called on the listener's thread with each message; the handler sends the receipt when it
    // takes the message (a message it leaves without one is refused).
    using MessageHandler = std::function<void(const std::string& message, Receipt& receipt)>;

    // Takes the lock for `name`. When no private runtime folder can be had, or no lock file in it
    // (the reason is logged, and Problem tells it), the instance is unavailable: whether another
    // instance runs cannot be known, and this process is not the first.
    explicit SingleInstance(std::string_view name);
    ~SingleInstance();  // stops listening; the lock goes with the file
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // True when this process holds the lock: it is the first instance for the name.
    bool IsFirst() const { return first_; }
    // False when neither this process nor another could be seen to hold the lock (see above).
    bool Available() const { return available_; }
    // Why the instance is unavailable, in a few words for the user; empty when it is available.
    const std::string& Problem() const { return problem_; }
    // Another instance holds the lock and could not listen (see above): nothing can be handed over.
    bool FirstIsUnreachable() const;

    // First instance: listens on a thread of its own and calls `onMessage` there with each
    // message of a peer of the same user (at most kMaxMessageBytes), one peer at a time in the
    // order they connected. False when it cannot listen: the reason is logged, and later starts
    // are told so (FirstIsUnreachable).
    bool Listen(MessageHandler onMessage);
    // Stops listening: joins the listener's thread (a handler running ends first) and removes the
    // socket, so later starts find no first to hand over to and wait for the lock instead. Peers
    // connected and not yet answered are closed without a receipt.
    void StopListening();

    static constexpr std::size_t kMaxMessageBytes = 64 * 1024;

private:
    class Listener;
    void MarkUnreachable();

    std::filesystem::path socketPath_;
    std::filesystem::path unreachablePath_;
    spawn::Fd lock_;
    spawn::Fd unreachable_;
    std::string problem_;
    bool first_ = false;
    bool available_ = false;
    std::unique_ptr<Listener> listener_;
};

// A connection to the listening first instance for `name`, made without touching the lock.
class InstanceLink {
public:
    // Connects when a first instance of this user listens for `name`; null otherwise.
    static std::unique_ptr<InstanceLink> Open(std::string_view name);

    // Hands `message` (at most SingleInstance::kMaxMessageBytes) to the first instance, waiting
    // for its receipt for at most `patience`. One message per link: a second is Refused.
    Delivery Send(const std::string& message, std::chrono::milliseconds patience = std::chrono::milliseconds(3000));

    explicit InstanceLink(spawn::Fd socket) : socket_(std::move(socket)) {}

private:
    spawn::Fd socket_;
};

// How ClaimInstance ended.
enum class Claim {
    First,        // this process holds the lock
    HandedOver,   // another instance holds it, and a hand-over to it was settled (see below)
    Unavailable,  // no lock can be had; the instance's Problem tells why
    Unreachable,  // the instance holding the lock cannot listen: nothing can be handed over
    OutOfTime,    // the instance holding it neither took a hand-over nor ended within the patience
};

// A start that wants to run as the first for `name`: takes the lock into `instance`. While another
// process holds it, each time that one listens `handOver` is called with a link to it and the time
// left; it answers true when the hand-over is settled (taken, or failed for good), false when the
// holder refused it (it is closing: this start waits for the lock again). Looks again every 50 ms,
// for at most `patience`.
using HandOverStep = std::function<bool(InstanceLink& link, std::chrono::milliseconds left)>;
Claim ClaimInstance(std::string_view name, std::unique_ptr<SingleInstance>& instance,
                    std::chrono::milliseconds patience, const HandOverStep& handOver);

}  // namespace kesto::platform
