#pragma once
// The frame around every packet of the phone link: varint 3, varint 7, varint length L, then the
// L bytes of a serialized KestoTransportPacket. Both directions, channels and private requests.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "connection/socket/kesto-transport-packet.pb.h"

namespace kesto::connection {

using KestoTransportPacket = com::zorvik::kesto::proto::KestoTransportPacket;

inline constexpr uint32_t kFrameFirstMark = 3;
inline constexpr uint32_t kFrameSecondMark = 7;
// Largest frame (header included) a reader accepts unless told otherwise: 64 MiB.
inline constexpr uint64_t kDefaultMaxFrameBytes = 64ull * 1024 * 1024;

// Serializes the six values (all present on the wire, meta and content also when empty) and wraps
// them in one frame.
std::string EncodeFrame(int32_t cmd, int32_t subcmd, int32_t mimetype, int32_t version, std::string_view meta,
                        std::string_view content);

// The same frame as EncodeFrame, in two parts: everything up to the content, and the content
// itself, so that a large content is written from where it lies. head + content == EncodeFrame(...).
std::string EncodeFrameHead(int32_t cmd, int32_t subcmd, int32_t mimetype, int32_t version,
                            std::string_view meta, size_t contentBytes);

enum class HeaderStatus { Found, Incomplete, NotAHeader, TooLarge };

struct FrameHeader {
    HeaderStatus status = HeaderStatus::Incomplete;
    size_t headerBytes = 0;   // bytes taken by the three varints
    uint64_t frameBytes = 0;  // header bytes + packet length (Found and TooLarge)
};

// Reads the three header varints from the start of `bytes` (at most `maxScan` bytes examined).
// NotAHeader: the first two complete varints are not 3 and 7, or a varint is malformed.
// TooLarge: the whole frame would exceed `maxFrameBytes`.
FrameHeader PeekFrameHeader(std::string_view bytes, uint64_t maxFrameBytes = kDefaultMaxFrameBytes,
                            size_t maxScan = 512);

// Parses one whole frame (header included; the header is skipped, not checked). Returns null when
// the message does not parse, lacks cmd, subcmd or version, or leaves bytes over.
std::unique_ptr<KestoTransportPacket> ParseFramePacket(std::string_view frame);

}  // namespace kesto::connection
