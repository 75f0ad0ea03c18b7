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
// Longest header: the two marks in one byte each and a length of at most five bytes.
inline constexpr size_t kMaxFrameHeaderBytes = 7;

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
    size_t headerBytes = 0;   // bytes taken by the three varints (Found)
    uint64_t frameBytes = 0;  // header bytes + packet length (Found and TooLarge)
};

// Reads the frame header at the start of `bytes`. A header is the bytes 03 and 07 (the marks in
// their one-byte forms, nothing else) and the packet length, a varint of at most five bytes that
// fits in 32 bits. The first kMaxFrameHeaderBytes bytes always decide it:
// Incomplete: `bytes` end before the header does.
// NotAHeader: the first two bytes are not 03 07.
// TooLarge: the length does not fit in 32 bits (frameBytes is then at least 2^32), or the whole
// frame would exceed `maxFrameBytes`.
FrameHeader PeekFrameHeader(std::string_view bytes, uint64_t maxFrameBytes = kDefaultMaxFrameBytes);

// Where the next frame header may begin in `bytes`, looking from offset 1 on: the offset of the
// first 03 07, or of a 03 that ends `bytes`; bytes.size() when there is none. What lies before it
// cannot start a frame, however the rest arrives.
size_t NextHeaderCandidate(std::string_view bytes);

// Parses one whole frame (header included). Returns null when the header is not one, the message
// does not parse, lacks cmd, subcmd or version, or leaves bytes over.
std::unique_ptr<KestoTransportPacket> ParseFramePacket(std::string_view frame);
// The same into `packet`, cleared first; false where the other gives null. The packet keeps its
// buffers, so a reader that reuses one packet does not allocate for every frame.
bool ParseFramePacket(std::string_view frame, KestoTransportPacket& packet);

}  // namespace kesto::connection
