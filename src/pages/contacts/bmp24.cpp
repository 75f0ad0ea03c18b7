// Writing a 24-bit BMP by hand.
#include "pages/contacts/bmp24.h"

#include <cstddef>

namespace kesto::pages {

namespace {

constexpr uint32_t kFileHeaderSize = 14;
constexpr uint32_t kInfoHeaderSize = 40;

// Appends the low `bytes` bytes of the value, least significant first, whatever the machine's byte
// order: 54 in four bytes becomes 36 00 00 00 in hex.
void PutLe(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace

std::vector<uint8_t> EncodeBmp24(cairo_surface_t* image) {
    // Finishes pending cairo drawing, so the pixel memory read below holds the final image.
    cairo_surface_flush(image);
    const int width = cairo_image_surface_get_width(image);
    const int height = cairo_image_surface_get_height(image);
    const int stride = cairo_image_surface_get_stride(image);
    const unsigned char* data = cairo_image_surface_get_data(image);
    // Rounds the row up to a multiple of four: width 5 gives 15 + 3 = 18, masked to 16, so one
    // padding byte follows.
    const uint32_t rowBytes = (static_cast<uint32_t>(width) * 3 + 3) & ~3u;
    const uint32_t pixelBytes = rowBytes * static_cast<uint32_t>(height);
    const uint32_t offset = kFileHeaderSize + kInfoHeaderSize;

    std::vector<uint8_t> out;
    out.reserve(offset + pixelBytes);
    out.push_back('B');
    out.push_back('M');
    PutLe(out, offset + pixelBytes, 4);
    PutLe(out, 0, 4);  // reserved
    PutLe(out, offset, 4);
    PutLe(out, kInfoHeaderSize, 4);
    PutLe(out, static_cast<uint32_t>(width), 4);
    PutLe(out, static_cast<uint32_t>(height), 4);  // positive: rows bottom-up
    PutLe(out, 1, 2);                               // planes
    PutLe(out, 24, 2);                              // bits per pixel
    // These 24 bytes complete the 40 announced: 16 are already written, counting the size field
    // itself.
    for (int i = 0; i < 6; ++i) PutLe(out, 0, 4);   // no compression, size, resolutions, colours
    for (int y = height - 1; y >= 0; --y) {
        // Steps by cairo's stride, which may differ from the BMP's row length.
        const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
        for (int x = 0; x < width; ++x) {
            const uint32_t px = row[x];  // native-endian 0xAARRGGBB
            // Low byte first gives blue, green, red; the top byte is left out.
            out.push_back(static_cast<uint8_t>(px));
            out.push_back(static_cast<uint8_t>(px >> 8));
            out.push_back(static_cast<uint8_t>(px >> 16));
        }
        for (uint32_t pad = static_cast<uint32_t>(width) * 3; pad < rowBytes; ++pad) out.push_back(0);
    }
    return out;
}

}  // namespace kesto::pages
