#pragma once
// One running instance per name and user. The first process to start for a name holds an
// exclusive flock on "<hash>.lock" in the per-user runtime folder and listens on the Unix socket
// "<hash>.sock" beside it; a later start for the same name finds the lock taken and hands a short
// message to the first over the socket. The first instance accepts only peers of its own user id.
// The lock dies with its process, so a crashed first instance never blocks a new one.
// A later start may also reach a listening first instance without touching the lock
// (InstanceLink), for instance to learn whether one is up before deciding what to do.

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

class SingleInstance {
public:
    using MessageHandler = std::function<void(const std::string& message)>;

    // Takes the lock for `name`. When the runtime folder or the lock file cannot be had at all,
    // the process runs as the first instance (unguarded).
    explicit SingleInstance(std::string_view name);
    ~SingleInstance();  // stops listening and removes the socket; the lock goes with the file
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // True when this process is the first instance for the name (or runs unguarded).
    bool IsFirst() const { return first_; }

    // First instance: listens on a thread of its own and calls `onMessage` there with each
    // message of a peer of the same user (at most kMaxMessageBytes), one peer at a time in the
    // order they connected; a peer that closed its end without waiting for the receipt is not
    // served. False when it cannot listen.
    bool Listen(MessageHandler onMessage);

    // Another instance: hands `message` to the first, retrying while the first is still getting
    // ready, for at most `patience`. True when the first has taken it.
    bool HandOver(const std::string& message,
                  std::chrono::milliseconds patience = std::chrono::milliseconds(3000)) const;

    static constexpr std::size_t kMaxMessageBytes = 64 * 1024;

private:
    class Listener;

    std::filesystem::path socketPath_;
    spawn::Fd lock_;
    bool first_ = true;
    std::unique_ptr<Listener> listener_;
};

// A connection to the listening first instance for `name`, made without touching the lock.
class InstanceLink {
public:
    // Connects when a first instance of this user listens for `name`; null otherwise.
    static std::unique_ptr<InstanceLink> Open(std::string_view name);

    // Hands `message` (at most SingleInstance::kMaxMessageBytes) to the first instance; true
    // when it has taken it. One message per link.
    bool Send(const std::string& message, std::chrono::milliseconds patience = std::chrono::milliseconds(3000));

    explicit InstanceLink(spawn::Fd socket) : socket_(std::move(socket)) {}

private:
    spawn::Fd socket_;
};

}  // namespace kesto::platform
