/*
 * Decodes a PNG with libpng's simplified API, one png_image carrying the state between both calls.
 */
#include "support/png_pixels.h"

#include <png.h>

#include <cstring>

namespace kesto::test {

std::string PngRgbPixels(const std::string& path) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    // Set before the size is computed: at three bytes a pixel, 4x2 needs 24.
    image.format = PNG_FORMAT_RGB;
    std::string pixels(PNG_IMAGE_SIZE(image), '\0');
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
    return pixels;
}

}  // namespace kesto::test
