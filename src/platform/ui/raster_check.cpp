/*
 * Checks raw picture bytes without decoding a pixel: a BMP by fixed header fields, a JPEG by
 * walking its markers with a state machine. Feed keeps its whole position in members, so pieces
 * may be cut anywhere, even inside a marker or a length, but must come in file order. The ended
 * and broken states are final, and later bytes are ignored.
 */
#include "platform/ui/raster_check.h"

#include <algorithm>
#include <string_view>

namespace DuiLib {

namespace {

// Goes from the highest byte down: 36 00 00 00 gives 54. The caller must have checked that four
// bytes lie at `at`.
std::uint32_t Little32(std::string_view bytes, size_t at) {
    std::uint32_t value = 0;
    for (size_t i = 4; i-- > 0;) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

}  // namespace

bool BmpHeadersWithinFile(std::string_view head, std::uintmax_t fileSize) {
    if (head.size() < 18) return false;
    const std::uint32_t pixelsAt = Little32(head, 10), infoSize = Little32(head, 14);
    // Bounding infoSize first keeps 14 + infoSize from wrapping. An info header of 40 bytes needs
    // its pixels at 54 or later.
    if (infoSize < 12 || infoSize > 124 || pixelsAt < 14 + infoSize || pixelsAt > fileSize) return false;
    if (head.size() < 14 + infoSize) return false;
    if (infoSize < 40) return true;  // the oldest header: its palette is 2^bits colours
    const unsigned bits = static_cast<unsigned char>(head[28]) | static_cast<unsigned char>(head[29]) << 8;
    const std::uint32_t colours = Little32(head, 46);
    // A 4-bit picture may announce up to 16 colours. Testing bits > 8 first also keeps the shift
    // in range.
    return bits > 8 || colours <= (1u << bits);
}

void JpegEndFinder::Feed(std::string_view bytes) {
    for (size_t i = 0; i < bytes.size() && state_ != State::kEnded && state_ != State::kBroken; ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        switch (state_) {
        case State::kPrefix:  // between segments; the decoder passes stray bytes, and so does this
            if (byte == 0xFF) state_ = State::kCode;
            break;
        case State::kScan:
            if (byte == 0xFF) state_ = State::kScanPrefix;
            break;
        case State::kScanPrefix:  // a stuffed 0xFF or a restart stays in the scan
            if (byte == 0x00 || (byte >= 0xD0 && byte <= 0xD7)) {
                state_ = State::kScan;
            } else if (byte != 0xFF) {  // a marker ends the scan: read again as one
                state_ = State::kCode;
                // At i == 0 this wraps, and the loop's ++i brings it back to 0, so the same byte
                // is read again.
                --i;
            }
            break;
        case State::kCode:  // a marker: the start, a restart and TEM have no length, the others one
            if (byte == 0xD9) state_ = State::kEnded;
            else if (byte == 0xFF) break;  // fill
            else if (byte == 0xD8 || byte == 0x01 || (byte >= 0xD0 && byte <= 0xD7)) state_ = State::kPrefix;
            else if (byte == 0x00) state_ = State::kBroken;
            else {
                scanFollows_ = byte == 0xDA;
                state_ = State::kLengthHigh;
            }
            break;
        case State::kLengthHigh:
            left_ = static_cast<std::uint32_t>(byte) << 8;
            state_ = State::kLengthLow;
            break;
        case State::kLengthLow:
            left_ |= byte;
            // The length counts its own two bytes, so 2 means an empty segment.
            if (left_ < 2) {
                state_ = State::kBroken;
                break;
            }
            left_ -= 2;
            state_ = left_ > 0 ? State::kSegment : (scanFollows_ ? State::kScan : State::kPrefix);
            break;
        case State::kSegment: {
            const auto passed = static_cast<std::uint32_t>(std::min<size_t>(left_, bytes.size() - i));
            left_ -= passed;
            // One less, as the loop's ++i adds the last. With left_ 10 and 4 bytes here, 6 remain
            // for the next Feed.
            i += passed - 1;
            if (left_ == 0) state_ = scanFollows_ ? State::kScan : State::kPrefix;
            break;
        }
        case State::kEnded:
        case State::kBroken:
            break;
        }
    }
}

}  // namespace DuiLib
