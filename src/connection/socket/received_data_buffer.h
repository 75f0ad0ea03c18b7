#pragma once
// Reassembly of one channel's byte stream into packets. The channel client appends every completed
// socket read to its PendingBytes and then runs ReadProtobufPacket on its network thread.

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "connection/socket/transport_frame.h"

namespace kesto::connection {

// Bytes received and not yet taken by the receive buffer. Used on one thread.
class PendingBytes {
public:
    void Append(std::string_view bytes);
    size_t Size() const { return data_.size() - head_; }
    bool Empty() const { return Size() == 0; }
    // Up to `max` bytes from the front, without consuming them.
    std::string_view Peek(size_t max) const;
    // Moves up to `max` bytes from the front to the end of `out`; returns how many.
    size_t ConsumeInto(std::string& out, size_t max);
    size_t Drop(size_t max);
    void Clear();

private:
    void Compact();
    std::vector<char> data_;
    size_t head_ = 0;
};

// What the receive buffer needs of its channel client.
class IReceivedDataOwner {
public:
    virtual ~IReceivedDataOwner() = default;
    virtual PendingBytes& Pending() = 0;
    // A whole, well-formed packet; called with the buffer's lock held.
    virtual void OnPacket(const KestoTransportPacket& packet) = 0;
    // A header announced a frame above the limit; the pending bytes have been dropped.
    virtual void OnFrameTooLarge(uint64_t frameBytes) = 0;
    virtual const std::string& ChannelName() const = 0;
};

class ReceivedDataBuffer {
public:
    enum class Check { Found, Incomplete, NoHeader, TooLarge };
    static constexpr size_t kReadBlockBytes = 4096;

    explicit ReceivedDataBuffer(IReceivedDataOwner& owner, uint64_t maxFrameBytes = kDefaultMaxFrameBytes);
    ~ReceivedDataBuffer();
    ReceivedDataBuffer(const ReceivedDataBuffer&) = delete;
    ReceivedDataBuffer& operator=(const ReceivedDataBuffer&) = delete;

    // One run per completed socket read: consumes every whole frame that is pending.
    void ReadProtobufPacket();

    Check CheckHeader();
    void DiscardPending();
    void ReadBody();
    static std::unique_ptr<KestoTransportPacket> ParsePacket(std::string_view frame);
    void DispatchPacket();

    int State() const { return state_; }
    uint64_t Received() const { return frame_.size(); }
    uint64_t Expected() const { return expected_; }
    // Frames handed on (parsed or dropped) since construction; for tests and statistics.
    uint64_t FramesCompleted() const { return framesCompleted_; }
    void Reset();

private:
    IReceivedDataOwner& owner_;
    const uint64_t maxFrameBytes_;
    std::mutex lock_;
    std::string frame_;  // the frame in progress, header included
    int state_ = 0;      // 0 waiting for a header, 1 a frame is in progress
    uint64_t expected_ = 0;
    uint64_t framesCompleted_ = 0;
};

}  // namespace kesto::connection
