/*
 * Builds picture files byte by byte or through cairo, gdk-pixbuf and zlib, so that a test gets
 * exact dimensions, an exact file size or a header that promises more than the data hold. The
 * small Put helpers append numbers, PNG chunks and JPEG segments in the byte order of their
 * format, and the builders string these together. The picture lists are built from those builders
 * on first use and then shared by later callers.
 */
#include "support/test_pictures.h"

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace kesto::test {

namespace {

// PNG stores its numbers with the highest byte first: 16000 becomes 00 00 3E 80.
void PutBigEndian(std::vector<unsigned char>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>(v >> shift));
}

// A tEXt chunk of exactly `total` bytes (length, type, data, CRC).
std::vector<unsigned char> CommentChunk(size_t total) {
    // The chunk type comes first in this buffer, followed by the keyword and the zero byte that
    // ends it, 12 bytes together.
    std::vector<unsigned char> data = {'t', 'E', 'X', 't', 'C', 'o', 'm', 'm', 'e', 'n', 't', 0};
    // The 8 bytes left out are the length field and the CRC. For a total of 50, data grows to 42
    // bytes and the length field says 38, since it does not count the type.
    data.resize(total - 8, 'x');
    std::vector<unsigned char> chunk;
    PutBigEndian(chunk, static_cast<std::uint32_t>(data.size() - 4));
    chunk.insert(chunk.end(), data.begin(), data.end());
    // The CRC covers the type and the data but not the length field.
    PutBigEndian(chunk, static_cast<std::uint32_t>(crc32(0, data.data(), static_cast<uInt>(data.size()))));
    return chunk;
}

void PadPng(const std::filesystem::path& path, size_t bytes) {
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    // 20 bytes is the smallest comment chunk: length 4, type 4, keyword with its zero 8, CRC 4. A
    // smaller gap would make the resize in CommentChunk cut into the keyword.
    if (bytes < png.size() + 20) throw std::invalid_argument("padding target below the picture's size");
    const size_t iend = png.size() - 12;  // the IEND chunk closes the file
    std::vector<unsigned char> chunk = CommentChunk(bytes - png.size());
    // IEND has to stay the last chunk, so the comment goes right before it. The file grows by the
    // difference and ends up at the size asked for.
    png.insert(png.begin() + static_cast<long>(iend), chunk.begin(), chunk.end());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), static_cast<long>(png.size()));
}

void PutChunk(std::string& png, const char* type, const std::vector<unsigned char>& data) {
    // Type and data are gathered in one buffer because the CRC runs over both, while the length
    // written before them counts the data alone.
    std::vector<unsigned char> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    std::vector<unsigned char> chunk;
    PutBigEndian(chunk, static_cast<std::uint32_t>(data.size()));
    chunk.insert(chunk.end(), body.begin(), body.end());
    PutBigEndian(chunk, static_cast<std::uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
    png.append(chunk.begin(), chunk.end());
}

// BMP numbers have the lowest byte first. With two bytes, the value 8 becomes 08 00.
void PutLittleEndian(std::string& out, std::uint32_t v, int bytes = 4) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// A 95-byte BMP of 4 x 4 pixels of 8 bits whose info header announces a palette of 2^32 - 1
// colours: the BMP loader asks for 4 GiB to hold it before it has read a single colour.
std::string BmpOfHugePalette() {
    std::string bmp = "BM";
    // The pixel offset of 70 is the 14-byte file header, the 40-byte info header and room for four
    // palette colours of 4 bytes.
    for (std::uint32_t field : {95u, 0u, 70u, 40u, 4u, 4u}) PutLittleEndian(bmp, field);  // size .. height
    PutLittleEndian(bmp, 1, 2);  // planes
    PutLittleEndian(bmp, 8, 2);  // bits a pixel
    for (std::uint32_t field : {0u, 16u, 0u, 0u, 0xFFFFFFFFu, 0u}) PutLittleEndian(bmp, field);  // .. colours
    return bmp + std::string(95 - bmp.size(), '\0');  // 4 colours, 16 bytes of pixels, 25 more
}

void PutJpegSegment(std::string& jpeg, unsigned char marker, const std::string& body) {
    jpeg += '\xFF';
    jpeg += static_cast<char>(marker);
    // A segment's length counts its own two bytes but not the marker: a body of 65 bytes is
    // announced as 67, or 00 43.
    jpeg += static_cast<char>((body.size() + 2) >> 8);
    jpeg += static_cast<char>((body.size() + 2) & 0xFF);
    jpeg += body;
}

}  // namespace

std::string ProgressiveJpegAnnouncing(int width, int height) {
    std::string jpeg("\xFF\xD8", 2);
    PutJpegSegment(jpeg, 0xDB, std::string(1, '\0') + std::string(64, '\x01'));  // one table of 1s
    // Height comes before width in a JPEG frame header, both with the high byte first, so 8000 is
    // written as 1F 40. The leading 8 is the bits per sample and the closing 3 the number of
    // components.
    std::string frame{8, static_cast<char>(height >> 8), static_cast<char>(height & 0xFF), static_cast<char>(width >> 8),
                      static_cast<char>(width & 0xFF), 3};
    for (char component : {1, 2, 3}) frame += std::string{component, 0x11, 0};  // no subsampling, table 0
    PutJpegSegment(jpeg, 0xC2, frame);  // progressive
    // The first byte selects DC table 0. The 16 bytes after it count the codes of each length from
    // 1 to 16 bits, and the last byte is the value of the single code.
    std::string codes(1, '\0');  // a DC table: one code of 1 bit, for a difference of 0
    codes += '\x01';
    codes += std::string(15, '\0');
    codes += '\0';
    PutJpegSegment(jpeg, 0xC4, codes);
    // Three pairs name a component and its tables, then the last three zeros limit the scan to
    // coefficient 0 at full precision.
    PutJpegSegment(jpeg, 0xDA, std::string{3, 1, 0, 2, 0, 3, 0, 0, 0, 0});  // the DC scan of all three
    // The zeros fill the file up to 527 bytes less the end marker, whatever size is announced,
    // because width and height take two bytes each in the header.
    jpeg += std::string(527 - jpeg.size() - 2, '\0');  // its first blocks, each difference 0
    return jpeg + std::string("\xFF\xD9", 2);
}

std::string ColourfulJpeg(int width, int height) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
    guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            guchar* pixel = pixels + y * stride + x * 3;
            // The ramp runs from 0 at the left edge to 255 at the right: at a width of 64, x = 63
            // gives 255 * 63 / 63. The max keeps a picture one pixel wide from dividing by zero.
            pixel[0] = static_cast<guchar>(255 * x / std::max(1, width - 1));
            pixel[1] = static_cast<guchar>(255 * y / std::max(1, height - 1));
            pixel[2] = 0x40;
        }
    gchar* buffer = nullptr;
    gsize size = 0;
    std::string bytes;
    // When the encoder fails, the returned string stays empty.
    if (gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "jpeg", nullptr, "quality", "90", nullptr)) bytes.assign(buffer, size);
    g_free(buffer);
    g_object_unref(pixbuf);
    return bytes;
}

std::string JpegShortOfScanData(int width, int height, size_t scanBytes) {
    const std::string whole = ColourfulJpeg(width, height);
    const size_t scan = whole.find("\xFF\xDA");
    if (scan == std::string::npos) throw std::runtime_error("no scan in the JPEG");
    // The two bytes after the marker give the length of the scan header, themselves included. With
    // three components it is 12, so the coded data begin 14 bytes after the marker's start.
    const size_t coded = scan + 2 + (static_cast<unsigned char>(whole[scan + 2]) << 8 | static_cast<unsigned char>(whole[scan + 3]));
    std::string cut = whole.substr(0, coded + scanBytes);
    if (cut.back() == '\xFF') cut.pop_back();  // not half of a stuffed byte
    return cut + std::string("\xFF\xD9", 2);
}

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
        // One round more than there are rows: the last one brings no input and asks deflate to
        // finish the stream.
        for (int y = 0; y <= height; ++y) {
            stream.next_in = const_cast<unsigned char*>(row.data());
            stream.avail_in = y < height ? static_cast<uInt>(row.size()) : 0;
            // A full output buffer may mean that more is waiting, so deflate is called again until
            // it leaves room.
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
        {"a JPEG of 64 x 48 whose scan data end 16 bytes in, its end marker after them", "short-scan.jpg",
         JpegShortOfScanData(64, 48, 16)},
    };
    return pictures;
}

const std::vector<HostilePicture>& OversidePictures() {
    static const std::vector<HostilePicture> pictures = {
        {"a 527-byte progressive JPEG announcing 8000 x 8000 (594 MB decoded)", "announced.jpg",
         ProgressiveJpegAnnouncing(8000, 8000)},
        {"a 1-bit PNG of 8000 x 8000, every row in it (8 KB; 192 MB decoded)", "large-whole.png", OneBitPng(8000, 8000)},
    };
    return pictures;
}

const std::vector<HostilePicture>& HostileAndOversidePictures() {
    // The two lists are copied once, hostile pictures first, and the result is kept for later
    // calls.
    static const std::vector<HostilePicture> pictures = [] {
        std::vector<HostilePicture> both = HostilePictures();
        both.insert(both.end(), OversidePictures().begin(), OversidePictures().end());
        return both;
    }();
    return pictures;
}

void WritePictureFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void WriteSolidPng(const std::filesystem::path& path, int width, int height, std::uint32_t rgb, size_t bytes) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(s);
    // Cairo takes channels from 0 to 1: 0x336699 becomes 0.2, 0.4 and 0.6.
    cairo_set_source_rgb(cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_write_to_png(s, path.c_str());
    cairo_surface_destroy(s);
    // Padding works on the finished file, so it has to follow the write; 0 leaves the file as
    // cairo wrote it.
    if (bytes != 0) PadPng(path, bytes);
}

}  // namespace kesto::test
