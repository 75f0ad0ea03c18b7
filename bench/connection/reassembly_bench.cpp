// Channel reassembly throughput: the receive buffer fed in socket-sized reads, against one pass
// over the same stream that cuts and parses frames in place (the floor for this work), alternated;
// both must deliver every frame with its whole content.

#include <chrono>
#include <cstdio>
#include <string>

#include "connection/socket/received_data_buffer.h"
#include "connection/socket/transport_frame.h"
#include "harness/compare.h"

using namespace kesto::connection;
using Clock = std::chrono::steady_clock;

namespace {

// Times two ways of cutting one in-memory stream of identical frames into packets.
// ViaReceiveBuffer appends each read to this owner's pending bytes and then has ReceivedDataBuffer
// drain them, which reports packets back through OnPacket; OnePass walks the whole stream
// directly. Both return a Result, and Run accepts its time only if the packet and byte totals
// match what it encoded.
class CountingOwner : public IReceivedDataOwner {
public:
    PendingBytes& Pending() override { return pending; }
    void OnPacket(const KestoTransportPacket& packet) override {
        bytes += packet.content().size(), ++packets;
    }
    // Needs no action here: a frame dropped as too large leaves the totals short, and Run then
    // rejects the time.
    void OnFrameTooLarge(uint64_t) override {}
    const std::string& ChannelName() const override { return name; }
    PendingBytes pending;
    uint64_t packets = 0, bytes = 0;
    std::string name = "bench";
};

struct Result {
    double seconds;
    uint64_t packets;
    uint64_t bytes;
};

Result ViaReceiveBuffer(const std::string& stream, size_t readSize) {
    CountingOwner owner;
    ReceivedDataBuffer buffer(owner, 1ull << 30);
    const auto start = Clock::now();
    for (size_t at = 0; at < stream.size(); at += readSize) {
        // substr clamps at the end of the stream, so the last read may be shorter than readSize.
        owner.pending.Append(std::string_view(stream).substr(at, readSize));
        buffer.ReadProtobufPacket();
    }
    return {std::chrono::duration<double>(Clock::now() - start).count(), owner.packets, owner.bytes};
}

Result OnePass(const std::string& stream) {
    uint64_t packets = 0, bytes = 0;
    const auto start = Clock::now();
    std::string_view rest(stream);
    while (!rest.empty()) {
        const FrameHeader h = PeekFrameHeader(rest, 1ull << 30);
        // Stopping early on an incomplete or bad header leaves the counts low, which Run turns
        // into -1.
        if (h.status != HeaderStatus::Found) break;
        auto packet = ParseFramePacket(rest.substr(0, h.frameBytes));
        bytes += packet ? packet->content().size() : 0;
        packets += packet ? 1 : 0;
        // Only the view moves forward; the stream's bytes are neither copied nor erased.
        rest.remove_prefix(h.frameBytes);
    }
    return {std::chrono::duration<double>(Clock::now() - start).count(), packets, bytes};
}

bool Run(const char* name, size_t contentBytes, size_t frames) {
    const std::string frame = EncodeFrame(0x20, 1, 1, 1, "", std::string(contentBytes, 'x'));
    std::string stream;
    stream.reserve(frame.size() * frames);
    // Frames lie back to back, so reads cut across them: a 512 KiB content plus its header spans
    // at least nine reads of 64 KiB.
    for (size_t i = 0; i < frames; ++i) stream += frame;
    // Each side must deliver every frame with its whole content.
    auto verified = [&](const Result& r) { return r.packets == frames && r.bytes == frames * contentBytes ? r.seconds : -1; };
    const auto c = kesto::bench::Alternate([&] { return verified(ViaReceiveBuffer(stream, 64 * 1024)); },
                                           [&] { return verified(OnePass(stream)); });
    return kesto::bench::Report(name, c, kesto::bench::Reference::Floor);
}

}  // namespace

int main() {
    const bool small = Run("channel reassembly, 1M frames of 100 B (64 KiB reads) vs one pass", 100, 1000000);
    const bool large = Run("channel reassembly, 400 frames of 512 KiB (64 KiB reads) vs one pass", 512 * 1024, 400);
    // Both sizes have already run by here, so a failure in the first still leaves the second
    // reported.
    return small && large ? 0 : 1;
}
