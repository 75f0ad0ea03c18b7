#include "platform/ui/raster_check.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>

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

bool IsRasterPictureWithin(const std::string& utf8Path, long long maxPixels) {
    std::error_code error;
    const std::uintmax_t fileSize = std::filesystem::file_size(std::filesystem::path(utf8Path), error);
    if (error) return false;
    std::ifstream in(std::filesystem::path(utf8Path), std::ios::binary);
    char head[18] = {};
    in.read(head, sizeof head);
    const std::string_view bytes(head, static_cast<size_t>(in.gcount()));
    const bool raster = bytes.starts_with(std::string_view("\xFF\xD8\xFF", 3)) ||
                        bytes.starts_with(std::string_view("\x89PNG\r\n\x1A\n", 8)) || bytes.starts_with("BM") ||
                        bytes.starts_with("GIF87a") || bytes.starts_with("GIF89a");
    if (!raster || (bytes.starts_with("BM") && !BmpHeadersWithinFile(bytes, fileSize))) return false;
    int width = 0, height = 0;
    if (!gdk_pixbuf_get_file_info(utf8Path.c_str(), &width, &height)) return false;
    return width > 0 && height > 0 && static_cast<long long>(width) * height <= maxPixels;
}

}  // namespace DuiLib
