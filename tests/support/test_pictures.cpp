#include "support/test_pictures.h"

#include <cairo.h>
#include <zlib.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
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

void PutChunk(std::string& png, const char* type, const std::vector<unsigned char>& data) {
    std::vector<unsigned char> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    std::vector<unsigned char> chunk;
    PutBigEndian(chunk, static_cast<std::uint32_t>(data.size()));
    chunk.insert(chunk.end(), body.begin(), body.end());
    PutBigEndian(chunk, static_cast<std::uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
    png.append(chunk.begin(), chunk.end());
}

void PutLittleEndian(std::string& out, std::uint32_t v, int bytes = 4) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// A 95-byte BMP of 4 x 4 pixels of 8 bits whose info header announces a palette of 2^32 - 1
// colours: the BMP loader asks for 4 GiB to hold it before it has read a single colour.
std::string BmpOfHugePalette() {
    std::string bmp = "BM";
    for (std::uint32_t field : {95u, 0u, 70u, 40u, 4u, 4u}) PutLittleEndian(bmp, field);  // size .. height
    PutLittleEndian(bmp, 1, 2);  // planes
    PutLittleEndian(bmp, 8, 2);  // bits a pixel
    for (std::uint32_t field : {0u, 16u, 0u, 0u, 0xFFFFFFFFu, 0u}) PutLittleEndian(bmp, field);  // .. colours
    return bmp + std::string(95 - bmp.size(), '\0');  // 4 colours, 16 bytes of pixels, 25 more
}

}  // namespace

std::string OneBitPng(int width, int height, bool withPixels) {
    std::string png("\x89PNG\r\n\x1A\n", 8);
    std::vector<unsigned char> header;
    PutBigEndian(header, static_cast<std::uint32_t>(width));
    PutBigEndian(header, static_cast<std::uint32_t>(height));
    header.insert(header.end(), {1, 0, 0, 0, 0});  // 1 bit, grey, deflate, adaptive filters, no interlace
    PutChunk(png, "IHDR", header);
    if (withPixels) {
        // Deflated a row at a time: a 16000 x 16000 picture is 32 MB of rows and 31 KB deflated.
        const std::vector<unsigned char> row(1 + (static_cast<size_t>(width) + 7) / 8, 0);  // filter byte, bits
        z_stream stream{};
        deflateInit(&stream, 9);
        std::vector<unsigned char> packed, out(64 * 1024);
        for (int y = 0; y <= height; ++y) {
            stream.next_in = const_cast<unsigned char*>(row.data());
            stream.avail_in = y < height ? static_cast<uInt>(row.size()) : 0;
            do {
                stream.next_out = out.data();
                stream.avail_out = static_cast<uInt>(out.size());
                deflate(&stream, y < height ? Z_NO_FLUSH : Z_FINISH);
                packed.insert(packed.end(), out.data(), stream.next_out);
            } while (stream.avail_out == 0);
        }
        deflateEnd(&stream);
        PutChunk(png, "IDAT", packed);
    }
    PutChunk(png, "IEND", {});
    return png;
}

const std::vector<HostilePicture>& HostilePictures() {
    static const std::vector<HostilePicture> pictures = {
        {"a 1-bit PNG 16 pixels wide and 33,000 tall", "tall.png", OneBitPng(16, 33000)},
        {"a 1-bit PNG 40,000 pixels wide and 1 tall", "wide.png", OneBitPng(40000, 1)},
        {"a 1-bit PNG 1 pixel wide and 40,000 tall", "thin.png", OneBitPng(1, 40000)},
        {"an SVG named .png", "vector.png",
         "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"30000\" height=\"30000\">"
         "<rect width=\"30000\" height=\"30000\" fill=\"red\"/></svg>"},
        {"a PNG header declaring 16000 x 16000", "huge.png", OneBitPng(16000, 16000, false)},
        {"a 1-bit PNG of 16000 x 16000, every row in it (31 KB; 768 MB decoded)", "huge-whole.png",
         OneBitPng(16000, 16000)},
        {"a 95-byte BMP announcing a palette of 4 billion colours", "palette.bmp", BmpOfHugePalette()},
    };
    return pictures;
}

void WritePictureFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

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
