/*
 * Builds and reads the frames of the phone link. The writers put the two marks and the packet
 * length before the serialized packet, either whole or without the content bytes. On the reading
 * side the header is peeked first, which tells whether more bytes are needed, the frame is too
 * large or the position is wrong; a reader that lost its place can then look for the next
 * candidate, and a complete frame is parsed into a packet.
 */
#include "connection/socket/transport_frame.h"

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>

#include <algorithm>
#include <cstring>

namespace kesto::connection {

namespace {

// Seven bits go into each byte, lowest first, with the top bit set on all but the last: 300
// becomes AC 02.
void AppendVarint(std::string& out, uint64_t value) {
    while (value >= 0x80) {
        out.push_back(static_cast<char>((value & 0x7F) | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<char>(value));
}

constexpr size_t kMaxLengthBytes = kMaxFrameHeaderBytes - 2;

enum class LengthResult { Ok, Incomplete, Beyond32Bits };

// The packet length after the marks: a varint of at most five bytes, whose value fits in 32 bits.
LengthResult ReadFrameLength(std::string_view bytes, size_t& pos, uint64_t& value) {
    value = 0;
    for (size_t i = 0; i < kMaxLengthBytes; ++i) {
        if (pos >= bytes.size()) return LengthResult::Incomplete;
        const auto b = static_cast<uint8_t>(bytes[pos++]);
        // The fifth byte is shifted by 28, so five bytes can carry 35 bits; that is why the value
        // is collected in 64 bits and compared with the 32-bit limit afterwards.
        value |= static_cast<uint64_t>(b & 0x7F) << (7 * i);
        if ((b & 0x80) == 0) return value > 0xFFFFFFFFull ? LengthResult::Beyond32Bits : LengthResult::Ok;
    }
    value = std::max<uint64_t>(value, 1ull << 32);  // a sixth byte would follow
    return LengthResult::Beyond32Bits;
}

}  // namespace

std::string EncodeFrame(int32_t cmd, int32_t subcmd, int32_t mimetype, int32_t version, std::string_view meta,
                        std::string_view content) {
    KestoTransportPacket packet;
    packet.set_cmd(cmd);
    packet.set_subcmd(subcmd);
    packet.set_version(version);
    packet.set_mimetype(mimetype);
    packet.set_meta(meta.data(), meta.size());
    packet.set_content(content.data(), content.size());
    const size_t size = packet.ByteSizeLong();
    std::string frame;
    frame.reserve(size + 16);
    AppendVarint(frame, kFrameFirstMark);
    AppendVarint(frame, kFrameSecondMark);
    AppendVarint(frame, size);
    const size_t headerBytes = frame.size();
    frame.resize(headerBytes + size);
    // Uses the sizes cached by ByteSizeLong above, so the packet must not change between the two
    // calls.
    packet.SerializeWithCachedSizesToArray(reinterpret_cast<uint8_t*>(frame.data() + headerBytes));
    return frame;
}

std::string EncodeFrameHead(int32_t cmd, int32_t subcmd, int32_t mimetype, int32_t version,
                            std::string_view meta, size_t contentBytes) {
    // Fields 1 to 5 serialized by the message itself; content (field 6, the last in field order)
    // follows as tag 0x32, its length and its bytes, exactly where serialization puts it.
    KestoTransportPacket packet;
    packet.set_cmd(cmd);
    packet.set_subcmd(subcmd);
    packet.set_version(version);
    packet.set_mimetype(mimetype);
    packet.set_meta(meta.data(), meta.size());
    std::string fields = packet.SerializeAsString();
    fields.push_back(static_cast<char>(0x32));
    AppendVarint(fields, contentBytes);
    std::string head;
    head.reserve(fields.size() + 16);
    AppendVarint(head, kFrameFirstMark);
    AppendVarint(head, kFrameSecondMark);
    // The length covers content bytes that are not in the head: with 20 bytes of fields, tag and
    // content length, and 1000 of content, it says 1020. The caller must send exactly contentBytes
    // after the head.
    AppendVarint(head, fields.size() + contentBytes);
    head += fields;
    return head;
}

FrameHeader PeekFrameHeader(std::string_view bytes, uint64_t maxFrameBytes) {
    FrameHeader header;
    // Each mark is checked as soon as its byte is there, so one wrong byte is refused at once,
    // while empty input or a lone 03 stays Incomplete.
    if ((!bytes.empty() && bytes[0] != static_cast<char>(kFrameFirstMark)) ||
        (bytes.size() > 1 && bytes[1] != static_cast<char>(kFrameSecondMark))) {
        header.status = HeaderStatus::NotAHeader;
        return header;
    }
    size_t pos = 2;
    uint64_t length = 0;
    switch (bytes.size() < pos ? LengthResult::Incomplete : ReadFrameLength(bytes, pos, length)) {
        case LengthResult::Incomplete:
            return header;
        case LengthResult::Beyond32Bits:
            header.status = HeaderStatus::TooLarge;
            header.frameBytes = pos + length;
            return header;
        case LengthResult::Ok:
            break;
    }
    header.headerBytes = pos;
    header.frameBytes = pos + length;
    header.status = header.frameBytes > maxFrameBytes ? HeaderStatus::TooLarge : HeaderStatus::Found;
    return header;
}

size_t NextHeaderCandidate(std::string_view bytes) {
    for (size_t at = 1; at < bytes.size(); ++at) {
        const void* mark =
            std::memchr(bytes.data() + at, static_cast<int>(kFrameFirstMark), bytes.size() - at);
        if (!mark) break;
        // Jumps to the mark just found; if it does not qualify, the loop goes on one byte behind
        // it. For 05 03 03 07 the result is 2.
        at = static_cast<size_t>(static_cast<const char*>(mark) - bytes.data());
        if (at + 1 == bytes.size() || bytes[at + 1] == static_cast<char>(kFrameSecondMark)) return at;
    }
    return bytes.size();
}

bool ParseFramePacket(std::string_view frame, KestoTransportPacket& packet) {
    // With the frame's own size as the limit, a frame cut short of its announced length comes back
    // as TooLarge and is refused here.
    const FrameHeader header = PeekFrameHeader(frame, frame.size());
    if (header.status != HeaderStatus::Found) return false;
    const std::string_view body = frame.substr(header.headerBytes);
    google::protobuf::io::ArrayInputStream raw(body.data(), static_cast<int>(body.size()));
    google::protobuf::io::CodedInputStream input(&raw);
    packet.Clear();
    // The partial merge does not insist on required fields; the three that must be present are
    // checked by hand at the end.
    if (!packet.MergePartialFromCodedStream(&input)) return false;
    if (!input.ConsumedEntireMessage() || input.CurrentPosition() != static_cast<int>(body.size()))
        return false;
    return packet.has_cmd() && packet.has_subcmd() && packet.has_version();
}

std::unique_ptr<KestoTransportPacket> ParseFramePacket(std::string_view frame) {
    auto packet = std::make_unique<KestoTransportPacket>();
    if (!ParseFramePacket(frame, *packet)) return nullptr;
    return packet;
}

}  // namespace kesto::connection
