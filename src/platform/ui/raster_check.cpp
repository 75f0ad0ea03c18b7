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
    return infoSize >= 12 && infoSize <= 124 && pixelsAt >= 14 + infoSize && pixelsAt <= fileSize;
}

}  // namespace DuiLib
