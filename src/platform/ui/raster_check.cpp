#include "platform/ui/raster_check.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <filesystem>
#include <fstream>
#include <string_view>

namespace DuiLib {

bool IsRasterPictureWithin(const std::string& utf8Path, long long maxPixels) {
    std::ifstream in(std::filesystem::path(utf8Path), std::ios::binary);
    char head[8] = {};
    in.read(head, sizeof head);
    const std::string_view bytes(head, static_cast<size_t>(in.gcount()));
    const bool raster = bytes.starts_with(std::string_view("\xFF\xD8\xFF", 3)) ||
                        bytes.starts_with(std::string_view("\x89PNG\r\n\x1A\n", 8)) || bytes.starts_with("BM") ||
                        bytes.starts_with("GIF87a") || bytes.starts_with("GIF89a");
    if (!raster) return false;
    int width = 0, height = 0;
    if (!gdk_pixbuf_get_file_info(utf8Path.c_str(), &width, &height)) return false;
    return width > 0 && height > 0 && static_cast<long long>(width) * height <= maxPixels;
}

}  // namespace DuiLib
