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

// A JPEG's end is found by its markers: segments passed by their lengths (an end marker inside one
// is data), a scan's coded bytes up to a marker that is not a stuffed 0xFF or a restart.
TEST(JpegEnd, IsFoundOnlyWhereTheMarkersLead) {
    using namespace std::string_literals;
    const std::string head = "\xFF\xD8"s + "\xFF\xE1\x00\x06\xFF\xD9\x01\x02"s  // a segment holding FF D9
                             + "\xFF\xDA\x00\x03\x01"s;                         // a scan's header
    const std::string coded = "ab\xFF\x00\xD9" "cd\xFF\xD3" "ef"s;              // stuffing, a restart
    const struct {
        const char* what;
        std::string bytes;
        bool ended;
    } cases[] = {
        {"whole", head + coded + "\xFF\xD9"s, true},
        {"whole, after fill bytes", head + coded + "\xFF\xFF\xD9"s, true},
        {"whole, something after its end", head + coded + "\xFF\xD9"s + "video"s, true},
        {"a later scan before its end", head + coded + "\xFF\xDA\x00\x03\x01"s + "gh\xFF\xD9"s, true},
        {"cut in a segment after its FF D9", "\xFF\xD8\xFF\xE1\x00\x06\xFF\xD9"s, false},
        {"cut after the scan's header", head, false},
        {"cut in the coded bytes", head + coded, false},
        {"cut after a stuffed FF D9", head + "\xFF\x00\xD9"s, false},
        {"a segment of length 1", "\xFF\xD8\xFF\xE1\x00\x01\xFF\xD9"s, false},
    };
    for (const auto& c : cases) {
        DuiLib::JpegEndFinder whole;
        whole.Feed(c.bytes);
        EXPECT_EQ(whole.Ended(), c.ended) << c.what;
        DuiLib::JpegEndFinder piecemeal;
        for (char byte : c.bytes) piecemeal.Feed(std::string(1, byte));
        EXPECT_EQ(piecemeal.Ended(), c.ended) << c.what << ", a byte at a time";
    }
}

}  // namespace
