#include "support/test_pictures.h"

#include <cairo.h>
#include <zlib.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace kesto::test {

namespace {

void PutBigEndian(std::vector<unsigned char>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>(v >> shift));
}

// A tEXt chunk of exactly `total` bytes (length, type, data, CRC).
std::vector<unsigned char> CommentChunk(size_t total) {
    std::vector<unsigned char> data = {'t', 'E', 'X', 't', 'C', 'o', 'm', 'm', 'e', 'n', 't', 0};
    data.resize(total - 8, 'x');
    std::vector<unsigned char> chunk;
    PutBigEndian(chunk, static_cast<std::uint32_t>(data.size() - 4));
    chunk.insert(chunk.end(), data.begin(), data.end());
    PutBigEndian(chunk, static_cast<std::uint32_t>(crc32(0, data.data(), static_cast<uInt>(data.size()))));
    return chunk;
}

void PadPng(const std::filesystem::path& path, size_t bytes) {
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    if (bytes < png.size() + 20) throw std::invalid_argument("padding target below the picture's size");
    const size_t iend = png.size() - 12;  // the IEND chunk closes the file
    std::vector<unsigned char> chunk = CommentChunk(bytes - png.size());
    png.insert(png.begin() + static_cast<long>(iend), chunk.begin(), chunk.end());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), static_cast<long>(png.size()));
}

}  // namespace

void WriteSolidPng(const std::filesystem::path& path, int width, int height, std::uint32_t rgb, size_t bytes) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_write_to_png(s, path.c_str());
    cairo_surface_destroy(s);
    if (bytes != 0) PadPng(path, bytes);
}

}  // namespace kesto::test
