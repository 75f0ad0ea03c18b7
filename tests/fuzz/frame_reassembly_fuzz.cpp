// The channel's frame reassembly. The first byte of the input chooses how the rest is cut into
// socket reads; the same bytes are then fed once as one read and once as those reads. Whatever
// the cuts, the channel must see the same packets in the same order, up to and including a frame
// refused as too large (the channel closes there).

#include <cstdint>
#include <string>
#include <vector>

#include "connection/socket/received_data_buffer.h"
#include "fuzz/fuzz_input.h"

namespace {

using kesto::connection::IReceivedDataOwner;
using kesto::connection::KestoTransportPacket;
using kesto::connection::PendingBytes;
using kesto::connection::ReceivedDataBuffer;

// Records what the channel would be told; stops at the first frame that is too large.
class RecordingOwner : public IReceivedDataOwner {
public:
    PendingBytes& Pending() override { return pending_; }
    void OnPacket(const KestoTransportPacket& packet) override {
        if (!closed_) events.push_back(packet.SerializeAsString());
    }
    void OnFrameTooLarge(uint64_t frameBytes) override {
        if (!closed_) events.push_back("too large: " + std::to_string(frameBytes));
        closed_ = true;
    }
    const std::string& ChannelName() const override { return name_; }
    bool Closed() const { return closed_; }

    std::vector<std::string> events;

private:
    PendingBytes pending_;
    std::string name_ = "fuzz";
    bool closed_ = false;
};

// A frame limit small enough for the fuzzer to reach, so the refusal is exercised too.
constexpr uint64_t kMaxFrameBytes = 64 * 1024;

std::vector<std::string> FeedInReads(const std::string& bytes, const std::vector<size_t>& readSizes) {
    RecordingOwner owner;
    ReceivedDataBuffer buffer(owner, kMaxFrameBytes);
    size_t at = 0;
    for (size_t i = 0; at < bytes.size() && !owner.Closed(); ++i) {
        const size_t n = readSizes.empty() ? bytes.size() : readSizes[i % readSizes.size()];
        owner.Pending().Append(std::string_view(bytes).substr(at, n));
        buffer.ReadProtobufPacket();
        at += n;
    }
    return owner.events;
}

// Read sizes from 1 to 8,192 bytes, spread so that block edges (4,096) and single bytes both occur.
std::vector<size_t> ReadSizes(uint8_t seed) {
    std::vector<size_t> sizes;
    uint32_t state = seed * 2654435761u + 1;
    for (int i = 0; i < 16; ++i) {
        state = state * 1664525u + 1013904223u;
        const uint32_t shift = (state >> 28) % 14;
        sizes.push_back(1 + ((state >> 8) & ((1u << shift) - 1)));
    }
    return sizes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kesto::fuzz::FuzzInput input(data, size);
    const uint8_t seed = input.TakeByte();
    const std::string bytes = input.TakeRest();
    if (FeedInReads(bytes, {}) != FeedInReads(bytes, ReadSizes(seed)))
        kesto::fuzz::Finding("the packets depend on how the bytes were cut into reads");
    return 0;
}
