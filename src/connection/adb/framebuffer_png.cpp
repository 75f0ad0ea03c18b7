// Framebuffer pixels to a 24-bit RGB PNG: the phone's pixel layouts converted one row at a time
// straight into the band encoder, so a screenshot never needs a second copy of the frame, and a
// frame still arriving is encoded as its rows come in.

#include <array>
#include <bit>
#include <cstring>
#include <memory>

#if defined(__x86_64__)
#include <tmmintrin.h>
#endif

#include "connection/adb/framebuffer.h"
#include "connection/adb/png_band_writer.h"
#include "foundation/log.h"

namespace kesto::connection {

namespace {

uint64_t PixelBytes(int format) { return format == 1 ? 2 : 4; }

static_assert(std::endian::native == std::endian::little, "pixels are read as little-endian words");

// The four byte-wise differences a - b (modulo 256) at once.
uint32_t ByteDifferences(uint32_t a, uint32_t b) {
    constexpr uint32_t kHigh = 0x80808080u;
    return ((a | kHigh) - (b & ~kHigh)) ^ ((a ^ ~b) & kHigh);
}

// Where a 4-byte pixel keeps its red, green and blue (byte indexes), for formats 2, 3 and 5.
using RgbBytes = std::array<uint8_t, 3>;

uint32_t RgbWord(const unsigned char* pixel, RgbBytes at) {
    return uint32_t(pixel[at[0]]) | uint32_t(pixel[at[1]]) << 8 | uint32_t(pixel[at[2]]) << 16;
}

// Pixels [from, width) of the row, each 4-byte pixel as one word, its red, green and blue moved to
// the low three bytes (and with kSub, `left`, the pixel before `from` so moved, taken away),
// stored as four bytes: the fourth is overwritten by the next pixel (and falls one past the row
// at its end).
template <bool kSub>
void ConvertWords(const unsigned char* in, uint32_t from, uint32_t width, unsigned char* out, RgbBytes at,
                  uint32_t left) {
    in += std::size_t(from) * 4;
    out += std::size_t(from) * 3;
    for (uint32_t x = from; x < width; ++x, in += 4, out += 3) {
        const uint32_t v = RgbWord(in, at);
        const uint32_t stored = kSub ? ByteDifferences(v, left) : v;
        std::memcpy(out, &stored, 4);
        left = v;
    }
}

#if defined(__x86_64__)
// Four pixels at a time with SSSE3: the differences to the pixel on the left taken on whole
// pixels, then one shuffle keeps red, green and blue. Each 16-byte store overlaps the next by
// four bytes, so the vectors stop where a store would pass the row's spare byte, and the plain
// loop does the rest. Returns the pixels done.
template <bool kSub>
__attribute__((target("ssse3"))) uint32_t ConvertWordsSsse3(const unsigned char* in, uint32_t width,
                                                             unsigned char* out, RgbBytes at) {
    const auto pick = [at](int i) -> char { return static_cast<char>(i < 12 ? i / 3 * 4 + at[i % 3] : -1); };
    const __m128i shuffle = _mm_setr_epi8(pick(0), pick(1), pick(2), pick(3), pick(4), pick(5), pick(6), pick(7),
                                          pick(8), pick(9), pick(10), pick(11), -1, -1, -1, -1);
    __m128i previous = _mm_setzero_si128();
    uint32_t x = 0;
    for (; x + 5 <= width; x += 4) {
        const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + std::size_t(x) * 4));
        __m128i d = pixels;
        if constexpr (kSub) d = _mm_sub_epi8(pixels, _mm_alignr_epi8(pixels, previous, 12));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + std::size_t(x) * 3), _mm_shuffle_epi8(d, shuffle));
        previous = pixels;
    }
    return x;
}

bool HasSsse3() {
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}
#endif

// The row's 4-byte pixels in the layout whose red, green and blue are at `at`.
template <bool kSub>
void ConvertWordRow(const unsigned char* in, uint32_t width, unsigned char* out, RgbBytes at) {
    uint32_t done = 0;
#if defined(__x86_64__)
    if (HasSsse3()) done = ConvertWordsSsse3<kSub>(in, width, out, at);
#endif
    const uint32_t left = done == 0 ? 0 : RgbWord(in + (std::size_t(done) - 1) * 4, at);
    ConvertWords<kSub>(in, done, width, out, at, left);
}

template <bool kSub>
void ConvertRgb565(const unsigned char* in, uint32_t width, unsigned char* out) {
    unsigned char left[3] = {0, 0, 0};
    for (uint32_t x = 0; x < width; ++x, in += 2, out += 3) {
        const unsigned v = in[0] | (in[1] << 8);
        const unsigned char rgb[3] = {static_cast<unsigned char>((v >> 11) << 3),
                                      static_cast<unsigned char>(((v >> 5) & 63) << 2),
                                      static_cast<unsigned char>((v & 31) << 3)};
        for (int c = 0; c < 3; ++c) out[c] = static_cast<unsigned char>(rgb[c] - (kSub ? left[c] : 0));
        std::memcpy(left, rgb, 3);
    }
}

// The row of `width` pixels at `in`, in the layout `format`, as packed RGB at `out` (which has
// room for one byte more); with kSub put through the PNG "sub" filter on the way.
template <bool kSub>
void ConvertRow(int format, const unsigned char* in, uint32_t width, unsigned char* out) {
    switch (format) {
        case 1:
            ConvertRgb565<kSub>(in, width, out);
            break;
        case 2:
            ConvertWordRow<kSub>(in, width, out, {1, 2, 3});
            break;
        case 3:
            ConvertWordRow<kSub>(in, width, out, {0, 1, 2});
            break;
        case 5:
            ConvertWordRow<kSub>(in, width, out, {2, 1, 0});
            break;
    }
}

// The layout of a frame whose pixels can be converted, or 0.
int ConvertibleFormat(const FramebufferHeader& h) {
    const int format = FramebufferFormat(h);
    if (format == 0 || format == 4) {
        KLOG_DEBUG("Unsupport framebuffer type");
        return 0;
    }
    return uint64_t(h.width) * h.height == 0 ? 0 : format;
}

// The layout of a frame in memory whose pixels can be converted, or 0 (also for too few bytes).
int ConvertibleFormat(const FramebufferImage& image) {
    const FramebufferHeader& h = image.header;
    const int format = ConvertibleFormat(h);
    return format != 0 && image.pixels.size() >= uint64_t(h.width) * h.height * PixelBytes(format) ? format : 0;
}

// A frame arriving through the adb server comes in several times more slowly than one thread
// converts and deflates it; more threads would each cost a stack, buffers faulted in and wake-ups,
// and compete with the read and the adb server for processors. The ring holds a band filling, the
// one being encoded and two spare, so the read seldom waits for a band to be written out.
constexpr unsigned kStreamThreads = 1;
constexpr uint64_t kRingBands = 4;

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
    rgb.resize(uint64_t(h.width) * h.height * 3 + 1);  // the last pixel's spare byte
    const auto* in = reinterpret_cast<const unsigned char*>(image.pixels.data());
    auto* out = reinterpret_cast<unsigned char*>(rgb.data());
    for (uint32_t y = 0; y < h.height; ++y)
        ConvertRow<false>(format, in + uint64_t(y) * h.width * PixelBytes(format), h.width,
                   out + uint64_t(y) * h.width * 3);
    rgb.pop_back();
    return true;
}

int WriteRgbPng(const std::string& path, const unsigned char* rgb, uint32_t width, uint32_t height) {
    PngBandWriter writer(path, width, height, [rgb, width](uint32_t y, unsigned char* out) {
        PngBandWriter::SubFilter(rgb + uint64_t(y) * width * 3, std::size_t(width) * 3, out);
    });
    writer.Available(height);
    return writer.Finish();
}

int WriteFramebufferPng(const FramebufferImage& image, const std::string& pngPath) {
    const int format = ConvertibleFormat(image);
    if (format == 0) return -2;
    const FramebufferHeader& h = image.header;
    const auto* in = reinterpret_cast<const unsigned char*>(image.pixels.data());
    const uint64_t row = h.width * PixelBytes(format);
    PngBandWriter writer(pngPath, h.width, h.height, [in, format, row, width = h.width](uint32_t y, unsigned char* out) {
        ConvertRow<true>(format, in + y * row, width, out);
    });
    writer.Available(h.height);
    return writer.Finish();
}

FramebufferPngStream::FramebufferPngStream(std::string path) : path_(std::move(path)) {}

FramebufferPngStream::~FramebufferPngStream() = default;

bool FramebufferPngStream::Begin(const FramebufferHeader& h) {
    format_ = ConvertibleFormat(h);
    if (format_ == 0) return false;
    rowBytes_ = uint64_t(h.width) * PixelBytes(format_);
    const uint32_t bandRows = PngBandWriter::RowsPerBand(h.width, h.height);
    bandBytes_ = bandRows * rowBytes_;
    ring_.reset(new char[std::min<uint64_t>(kRingBands * bandBytes_, h.height * rowBytes_)]);  // written before read
    const auto* ring = reinterpret_cast<const unsigned char*>(ring_.get());
    writer_ = std::make_unique<PngBandWriter>(
        path_, h.width, h.height,
        [ring, bandRows, format = format_, band = bandBytes_, row = rowBytes_, width = h.width](uint32_t y, unsigned char* out) {
            ConvertRow<true>(format, ring + (y / bandRows % kRingBands) * band + (y % bandRows) * row, width, out);
        },
        kStreamThreads);
    return true;
}

std::span<char> FramebufferPngStream::Room(std::size_t left) {
    if (!writer_) return {};
    const uint64_t band = got_ / bandBytes_, offset = got_ % bandBytes_;
    if (offset == 0 && band >= kRingBands && !writer_->WaitWritten(static_cast<uint32_t>(band - kRingBands + 1)))
        return {};
    return {ring_.get() + (band % kRingBands) * bandBytes_ + offset, std::min<uint64_t>(bandBytes_ - offset, left)};
}

void FramebufferPngStream::Arrived(std::size_t bytes) {
    got_ += bytes;
    writer_->Available(static_cast<uint32_t>(got_ / rowBytes_));
}

int FramebufferPngStream::Finish() {
    if (format_ == 0) return -2;
    return writer_->Finish();
}

void FramebufferPngStream::Abandon() {
    if (writer_) writer_->Abandon();
}

int ConvertFramebufferPixels(const FramebufferImage& image, const std::string& pngPath) {
    if (WriteFramebufferPng(image, pngPath) == -1) KLOG_DEBUG("failed to write the screenshot file");
    return 0;
}

}  // namespace kesto::connection
