/*
 * Reads the size and depth of a picture from its PNG header alone, without decoding it, and picks
 * a play interval from the amount of pixel data. Separately, it builds numbered file names from
 * the date and a running count.
 */
#include "pages/myphone/screenshot_rules.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <optional>
#include <string>

#include "foundation/log.h"
#include "platform/os/encoding.h"
#include "platform/os/files.h"

namespace kesto::pages {

namespace {

constexpr std::array<unsigned char, 8> kPngSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr int kUnknownPictureInterval = 1000;

// PNG stores numbers with the highest byte first. Widening before the shift keeps a top byte of
// 0x80 or more out of the sign bit of an int.
uint32_t BigEndian32(const unsigned char* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

int ChannelsOf(int colourType) {
    switch (colourType) {
        case 0: return 1;  // grey
        case 2: return 3;  // RGB
        case 3: return 1;  // palette
        case 4: return 2;  // grey and alpha
        case 6: return 4;  // RGBA
        // An undefined colour type makes the bit product 0, which PngBitsPerPixel rejects.
        default: return 0;
    }
}

}  // namespace

int PngBitsPerPixel(const std::string& path, int& width, int& height) {
    // Signature, IHDR length and type, width, height, bit depth, colour type.
    std::array<unsigned char, 26> header{};
    const std::optional<std::string> head =
        platform::ReadRegularFileHead(platform::FsPath(path), header.size());
    if (!head || head->size() != header.size()) return 0;
    std::copy(head->begin(), head->end(), header.begin());
    if (!std::equal(kPngSignature.begin(), kPngSignature.end(), header.begin())) return 0;
    if (std::memcmp(header.data() + 12, "IHDR", 4) != 0) return 0;
    const uint32_t w = BigEndian32(header.data() + 16), h = BigEndian32(header.data() + 20);
    const int bits = header[24] * ChannelsOf(header[25]);
    // The upper bound makes the casts to int below lossless. Both outputs stay untouched on every
    // path that returns 0.
    if (w == 0 || h == 0 || w > 0x7FFFFFFF || h > 0x7FFFFFFF || bits == 0) return 0;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return bits;
}

int PlayIntervalFor(const std::string& shownPng) {
    int width = 0, height = 0;
    const int bpp = PngBitsPerPixel(shownPng, width, height);
    if (bpp == 0) return kUnknownPictureInterval;
    KLOG_DEBUG("width = %d\n height = %d\n bpp = %d\n", width, height, bpp);
    // Starting from double keeps the product from overflowing int. At 32 bits, 1080 x 1920 gives
    // 66355200 and so 1200 ms, 480 x 800 gives exactly 12288000 and so 1000 ms.
    const double pixelBits = static_cast<double>(width) * height * bpp;
    if (pixelBits >= 25165824) return 1200;
    if (pixelBits >= 12288000) return 1000;
    return 800;
}

std::wstring NextScreenshotSaveName(std::time_t now) {
    static std::atomic<int> dialogs{0};
    std::tm local{};
    localtime_r(&now, &local);
    wchar_t name[96];
    // tm_year counts from 1900 and tm_mon from 0. The third dialog on 5 March 2024 ends in
    // 20240305003; the count does not restart with a new day and grows to four digits from 1000.
    std::swprintf(name, std::size(name), L"Kesto手机助手截图%04d%02d%02d%03d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, ++dialogs);
    return name;
}

}  // namespace kesto::pages
