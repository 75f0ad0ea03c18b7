#include "connection/socket/transport_frame.h"

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>

namespace kesto::connection {

namespace {

void AppendVarint(std::string& out, uint64_t value) {
    while (value >= 0x80) {
        out.push_back(static_cast<char>((value & 0x7F) | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<char>(value));
}

enum class VarintResult { Ok, Incomplete, Malformed };

// A 32-bit varint as protocol buffers write it (at most 5 bytes are meaningful; up to 10 accepted
// as the coded stream does, higher bits dropped).
VarintResult ReadVarint(std::string_view bytes, size_t& pos, uint64_t& value) {
    value = 0;
    for (int shift = 0, i = 0; i < 10; ++i, shift += 7) {
        if (pos >= bytes.size()) return VarintResult::Incomplete;
        const auto b = static_cast<uint8_t>(bytes[pos++]);
        if (shift < 64) value |= static_cast<uint64_t>(b & 0x7F) << shift;
        if ((b & 0x80) == 0) {
            value &= 0xFFFFFFFFull;
            return VarintResult::Ok;
        }
    }
    return VarintResult::Malformed;
}

// Reads one number of a frame header; false, with the header's status set, when the header cannot be
// read further.
bool ReadHeaderVarint(std::string_view window, size_t& pos, uint64_t& value, FrameHeader& header) {
    switch (ReadVarint(window, pos, value)) {
        case VarintResult::Incomplete:
            header.status = HeaderStatus::Incomplete;
            return false;
        case VarintResult::Malformed:
            header.status = HeaderStatus::NotAHeader;
            return false;
        case VarintResult::Ok:
            break;
    }
    return true;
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
    AppendVarint(head, fields.size() + contentBytes);
    head += fields;
    return head;
}

FrameHeader PeekFrameHeader(std::string_view bytes, uint64_t maxFrameBytes, size_t maxScan) {
    FrameHeader header;
    const std::string_view window = bytes.substr(0, maxScan);
    size_t pos = 0;
    uint64_t marks[2] = {0, 0};
    for (auto& mark : marks) {
        if (!ReadHeaderVarint(window, pos, mark, header)) return header;
    }
    if (marks[0] != kFrameFirstMark || marks[1] != kFrameSecondMark) {
        header.status = HeaderStatus::NotAHeader;
        return header;
    }
    uint64_t length = 0;
    if (!ReadHeaderVarint(window, pos, length, header)) return header;
    header.headerBytes = pos;
    header.frameBytes = pos + length;
    header.status = header.frameBytes > maxFrameBytes ? HeaderStatus::TooLarge : HeaderStatus::Found;
    return header;
}

std::unique_ptr<KestoTransportPacket> ParseFramePacket(std::string_view frame) {
    size_t pos = 0;
    uint64_t ignored = 0;
    for (int i = 0; i < 3; ++i) {
        if (ReadVarint(frame, pos, ignored) != VarintResult::Ok) return nullptr;
    }
    const std::string_view body = frame.substr(pos);
    google::protobuf::io::ArrayInputStream raw(body.data(), static_cast<int>(body.size()));
    google::protobuf::io::CodedInputStream input(&raw);
    auto packet = std::make_unique<KestoTransportPacket>();
    if (!packet->MergePartialFromCodedStream(&input)) return nullptr;
    if (!input.ConsumedEntireMessage() || input.CurrentPosition() != static_cast<int>(body.size()))
        return nullptr;
    if (!packet->has_cmd() || !packet->has_subcmd() || !packet->has_version()) return nullptr;
    return packet;
}

}  // namespace kesto::connection
