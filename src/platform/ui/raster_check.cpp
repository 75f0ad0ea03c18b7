#include "platform/ui/raster_check.h"

#include <string_view>

namespace DuiLib {

namespace {

std::uint32_t Little32(std::string_view bytes, size_t at) {
    std::uint32_t value = 0;
    for (size_t i = 4; i-- > 0;) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

}  // namespace

bool BmpHeadersWithinFile(std::string_view head, std::uintmax_t fileSize) {
    if (head.size() < 18) return false;
    const std::uint32_t pixelsAt = Little32(head, 10), infoSize = Little32(head, 14);
    if (infoSize < 12 || infoSize > 124 || pixelsAt < 14 + infoSize || pixelsAt > fileSize) return false;
    if (head.size() < 14 + infoSize) return false;
    if (infoSize < 40) return true;  // the oldest header: its palette is 2^bits colours
    const unsigned bits = static_cast<unsigned char>(head[28]) | static_cast<unsigned char>(head[29]) << 8;
    const std::uint32_t colours = Little32(head, 46);
    return bits > 8 || colours <= (1u << bits);
}

}  // namespace DuiLib
