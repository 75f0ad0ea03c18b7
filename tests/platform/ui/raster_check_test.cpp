// The kit's check of a BMP from outside before it decodes one: taken only when its headers lie
// within the file, since its loader sizes buffers by them before it has the bytes.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/ui/raster_check.h"

namespace {

// Writes a little-endian field of `bytes` long.
void PutLittle(std::string& bmp, size_t at, std::uint32_t value, int bytes = 4) {
    for (int i = 0; i < bytes; ++i) bmp[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A 2 x 2 BMP of 70 bytes: a 40-byte info header, pixels from byte 54.
std::string SmallBmp() {
    std::string bmp = std::string("BM") + std::string(68, '\0');
    PutLittle(bmp, 2, 70);      // file size
    PutLittle(bmp, 10, 54);     // where the pixels start
    PutLittle(bmp, 14, 40);     // info header length
    PutLittle(bmp, 18, 2);      // width
    PutLittle(bmp, 22, 2);      // height
    PutLittle(bmp, 26, 1, 2);   // planes
    PutLittle(bmp, 28, 24, 2);  // bits per pixel
    PutLittle(bmp, 34, 16);     // pixel bytes: two rows of 6 bytes padded to 8
    return bmp;
}

struct BmpCase {
    const char* what;
    size_t field;          // byte offset of the 32-bit field changed; 0 for none
    std::uint32_t value;
    bool taken;
    std::uint32_t bits = 24;  // bits a pixel
};

class BmpHeaders : public ::testing::TestWithParam<BmpCase> {};

TEST_P(BmpHeaders, AreTakenOnlyWithinTheFile) {
    const BmpCase& c = GetParam();
    std::string bmp = SmallBmp();
    PutLittle(bmp, 28, c.bits, 2);
    if (c.field != 0) PutLittle(bmp, c.field, c.value);
    EXPECT_EQ(DuiLib::BmpHeadersWithinFile(bmp, bmp.size()), c.taken) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, BmpHeaders,
                         ::testing::Values(BmpCase{"a sound 2 x 2 picture", 0, 0, true},
                                           BmpCase{"pixels 2 GiB past a 70-byte file", 10, 0x80000036u, false},
                                           BmpCase{"pixels one byte past the file's end", 10, 71, false},
                                           BmpCase{"pixels inside the info header", 10, 53, false},
                                           BmpCase{"an info header of 2 GiB", 14, 0x7FFFFF00u, false},
                                           BmpCase{"8 bits a pixel, a palette of 256 colours", 46, 256, true, 8},
                                           BmpCase{"8 bits a pixel, a palette of 257 colours", 46, 257, false, 8},
                                           BmpCase{"8 bits a pixel, a palette of 4 billion colours (4 GiB asked)",
                                                   46, 0xFFFFFFFFu, false, 8},
                                           BmpCase{"1 bit a pixel, a palette of 3 colours", 46, 3, false, 1}));

}  // namespace
