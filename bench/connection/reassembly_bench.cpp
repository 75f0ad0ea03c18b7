// Channel reassembly throughput: the receive buffer fed in socket-sized reads, against one pass
// over the same stream that cuts and parses frames in place (the floor for this work).

#include <chrono>
#include <cstdio>
#include <string>

#include "connection/socket/received_data_buffer.h"
#include "connection/socket/transport_frame.h"

using namespace kesto::connection;
using Clock = std::chrono::steady_clock;

namespace {

class CountingOwner : public IReceivedDataOwner {
public:
    PendingBytes& Pending() override { return pending; }
    void OnPacket(const KestoTransportPacket& packet) override {
        bytes += packet.content().size(), ++packets;
    }
    void OnFrameTooLarge(uint64_t) override {}
    const std::string& ChannelName() const override { return name; }
    PendingBytes pending;
    uint64_t packets = 0, bytes = 0;
    std::string name = "bench";
};

struct Result {
    double seconds;
    uint64_t packets;
};

Result ViaReceiveBuffer(const std::string& stream, size_t readSize) {
    CountingOwner owner;
    ReceivedDataBuffer buffer(owner, 1ull << 30);
    const auto start = Clock::now();
    for (size_t at = 0; at < stream.size(); at += readSize) {
        owner.pending.Append(std::string_view(stream).substr(at, readSize));
        buffer.ReadProtobufPacket();
    }
    return {std::chrono::duration<double>(Clock::now() - start).count(), owner.packets};
}

Result OnePass(const std::string& stream) {
    uint64_t packets = 0, bytes = 0;
    const auto start = Clock::now();
    std::string_view rest(stream);
    while (!rest.empty()) {
        const FrameHeader h = PeekFrameHeader(rest, 1ull << 30);
        if (h.status != HeaderStatus::Found) break;
        auto packet = ParseFramePacket(rest.substr(0, h.frameBytes));
        bytes += packet ? packet->content().size() : 0;
        packets += packet ? 1 : 0;
        rest.remove_prefix(h.frameBytes);
    }
    (void)bytes;
    return {std::chrono::duration<double>(Clock::now() - start).count(), packets};
}

void Run(const char* name, size_t contentBytes, size_t frames, bool perFrame) {
    const std::string frame = EncodeFrame(0x20, 1, 1, 1, "", std::string(contentBytes, 'x'));
    std::string stream;
    stream.reserve(frame.size() * frames);
    for (size_t i = 0; i < frames; ++i) stream += frame;
    Result best{1e9, 0}, ref{1e9, 0};
    for (int round = 0; round < 5; ++round) {
        const Result r = ViaReceiveBuffer(stream, 64 * 1024);
        if (r.seconds < best.seconds) best = r;
        const Result o = OnePass(stream);
        if (o.seconds < ref.seconds) ref = o;
    }
    const double mb = stream.size() / 1e6;
    if (perFrame) {
        std::printf("%-28s receive buffer %10.0f frames/s   one pass %10.0f frames/s   ratio %.2f\n", name,
                    best.packets / best.seconds, ref.packets / ref.seconds, ref.seconds / best.seconds);
    } else {
        std::printf("%-28s receive buffer %8.0f MB/s   one pass %8.0f MB/s   ratio %.2f\n", name,
                    mb / best.seconds, mb / ref.seconds, ref.seconds / best.seconds);
    }
}

}  // namespace

int main() {
    Run("100-byte frames (1M)", 100, 1000000, true);
    Run("512 KiB frames (400)", 512 * 1024, 400, false);
    return 0;
}
