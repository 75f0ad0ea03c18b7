// Framebuffer pixels to a 24-bit RGB PNG: the phone's pixel layouts converted one row at a time
// straight into the encoder, so a screenshot never needs a second copy of the frame.

#include <png.h>

#include <cstdio>
#include <functional>
#include <vector>

#include "connection/adb/framebuffer.h"
#include "foundation/log.h"

namespace kesto::connection {

namespace {

// Screenshots are written often and read once: the fastest deflate level with one cheap filter
// encodes several times faster than the default and the file stays a plain PNG.
constexpr int kPngLevel = 1;
constexpr int kPngFilter = PNG_FILTER_SUB;
constexpr std::size_t kPngBufferBytes = 256 * 1024;

struct PngFile {
    FILE* file = nullptr;
    ~PngFile() {
        if (file) std::fclose(file);
    }
};

void IgnorePngWarning(png_structp, png_const_charp) {}
void PngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }

void WriteToFile(png_structp png, png_bytep data, png_size_t length) {
    FILE* file = static_cast<FILE*>(png_get_io_ptr(png));
    while (length > 0) {
        std::size_t written = std::fwrite(data, 1, length, file);
        if (written == 0) png_longjmp(png, 1);  // a write that fails fails the file
        data += written;
        length -= written;
    }
}

void FlushNothing(png_structp) {}

uint64_t PixelBytes(int format) { return format == 1 ? 2 : 4; }

// The row of `width` pixels at `in`, in the layout `format`, as packed RGB at `out`.
void ConvertRow(int format, const unsigned char* in, uint32_t width, unsigned char* out) {
    switch (format) {
        case 1:
            for (uint32_t x = 0; x < width; ++x, in += 2, out += 3) {
                const unsigned v = in[0] | (in[1] << 8);
                out[0] = static_cast<unsigned char>((v >> 11) << 3);
                out[1] = static_cast<unsigned char>(((v >> 5) & 63) << 2);
                out[2] = static_cast<unsigned char>((v & 31) << 3);
            }
            break;
        case 2:
            for (uint32_t x = 0; x < width; ++x, in += 4, out += 3) out[0] = in[1], out[1] = in[2], out[2] = in[3];
            break;
        case 3:
            for (uint32_t x = 0; x < width; ++x, in += 4, out += 3) out[0] = in[0], out[1] = in[1], out[2] = in[2];
            break;
        case 5:
            for (uint32_t x = 0; x < width; ++x, in += 4, out += 3) out[0] = in[2], out[1] = in[1], out[2] = in[0];
            break;
    }
}

// The layout of a frame whose pixels can be converted, or 0 (unsupported layout, too few bytes).
int ConvertibleFormat(const FramebufferImage& image) {
    const FramebufferHeader& h = image.header;
    const int format = FramebufferFormat(h);
    if (format == 0 || format == 4) {
        KLOG_DEBUG("Unsupport framebuffer type");
        return 0;
    }
    const uint64_t count = uint64_t(h.width) * h.height;
    if (count == 0 || image.pixels.size() < count * PixelBytes(format)) return 0;
    return format;
}

// Row y of the picture, valid until the next call.
using RowSource = std::function<const unsigned char*(uint32_t y)>;

// Encodes the rows one after the other into the PNG file; 0, or -1 when the file cannot be made.
int WritePngRows(const std::string& path, uint32_t width, uint32_t height, const RowSource& rowAt) {
    PngFile file;
    file.file = std::fopen(path.c_str(), "wb");
    if (!file.file) return -1;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, IgnorePngWarning);
    if (!png) return -1;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return -1;
    }
    png_set_write_fn(png, file.file, WriteToFile, FlushNothing);
    png_set_compression_level(png, kPngLevel);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, kPngFilter);
    png_set_compression_buffer_size(png, kPngBufferBytes);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color_16 background{0, 255, 255, 255, 255};
    png_set_bKGD(png, info, &background);
    png_write_info(png, info);
    for (uint32_t y = 0; y < height; ++y) png_write_row(png, rowAt(y));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    if (std::fflush(file.file) != 0) return -1;
    return 0;
}

}  // namespace

int FramebufferFormat(const FramebufferHeader& h) {
    if (h.bpp == 16) return 1;
    if (h.alpha_offset == 0 && h.red_offset == 8) return 2;
    if (h.alpha_offset == 0 && h.blue_offset == 8) return 4;
    if (h.red_offset == 0) return 3;
    if (h.blue_offset == 0) return 5;
    return 0;
}

bool ConvertToRgb(const FramebufferImage& image, std::string& rgb) {
    const int format = ConvertibleFormat(image);
    if (format == 0) return false;
    const FramebufferHeader& h = image.header;
    rgb.resize(uint64_t(h.width) * h.height * 3);
    const auto* in = reinterpret_cast<const unsigned char*>(image.pixels.data());
    auto* out = reinterpret_cast<unsigned char*>(rgb.data());
    for (uint32_t y = 0; y < h.height; ++y)
        ConvertRow(format, in + uint64_t(y) * h.width * PixelBytes(format), h.width,
                   out + uint64_t(y) * h.width * 3);
    return true;
}

int WriteRgbPng(const std::string& path, const unsigned char* rgb, uint32_t width, uint32_t height) {
    return WritePngRows(path, width, height, [&](uint32_t y) { return rgb + uint64_t(y) * width * 3; });
}

int WriteFramebufferPng(const FramebufferImage& image, const std::string& pngPath) {
    const int format = ConvertibleFormat(image);
    if (format == 0) return -2;
    const FramebufferHeader& h = image.header;
    const auto* in = reinterpret_cast<const unsigned char*>(image.pixels.data());
    std::vector<unsigned char> row(uint64_t(h.width) * 3);
    return WritePngRows(pngPath, h.width, h.height, [&](uint32_t y) {
        ConvertRow(format, in + uint64_t(y) * h.width * PixelBytes(format), h.width, row.data());
        return row.data();
    });
}

int ConvertFramebufferPixels(const FramebufferImage& image, const std::string& pngPath) {
    if (WriteFramebufferPng(image, pngPath) == -1) KLOG_DEBUG("failed to write the screenshot file");
    return 0;
}

}  // namespace kesto::connection
