// Contact photo files: names from the clock, exclusive creation, the hand-written BMP.
#include "pages/contacts/bmp24.h"
#include "pages/contacts/cairo_surface_ptr.h"
#include "pages/contacts/photo_file.h"

#include "support/temp_dirs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>

namespace kesto::pages {
namespace {

// tm counts years from 1900 and months from 0, so June 2014 is stored as 114 and 5.
std::tm Local(int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    // A negative value leaves it to mktime whether daylight saving applies.
    t.tm_isdst = -1;
    return t;
}

std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(PhotoFileTest, NamesFromTheLocalTime) {
    struct Case {
        std::tm local;
        int ms;
        const wchar_t* name;
    } cases[] = {
        {Local(2014, 6, 5, 9, 3, 7), 45, L"t2014593745.bmp"},
        {Local(2014, 12, 31, 23, 59, 58), 999, L"t201431235958999.bmp"},
        {Local(2015, 1, 1, 0, 0, 0), 0, L"t201510000.bmp"},
    };
    // The parts are joined without padding: year, day, hour, minute, second, millisecond. The
    // first case gives 2014, 5, 9, 3, 7, 45; the month does not appear, as 31 December shows.
    for (const Case& c : cases) {
        EXPECT_EQ(PhotoFileName(c.local, c.ms), c.name);
        // mktime may rewrite the tm it is given, so it works on a copy.
        std::tm copy = c.local;
        const auto when = std::chrono::system_clock::from_time_t(std::mktime(&copy)) + std::chrono::milliseconds(c.ms);
        EXPECT_EQ(PhotoFileName(when), c.name);  // the clock's moment in local time
    }
}

TEST(PhotoFileTest, ATakenNameGetsASuffixAndNothingIsReplaced) {
    kesto::test::TempDir dir;
    const std::wstring folder = dir.path().wstring() + L"/";
    const std::vector<uint8_t> first{'1'}, second{'2'}, third{'3'};
    // The same name is asked for three times. The number goes before the extension and counts up
    // from _1 until a name is free.
    EXPECT_EQ(WriteNewPhotoFile(folder, L"t2014593745.bmp", first), folder + L"t2014593745.bmp");
    EXPECT_EQ(WriteNewPhotoFile(folder, L"t2014593745.bmp", second), folder + L"t2014593745_1.bmp");
    EXPECT_EQ(WriteNewPhotoFile(folder, L"t2014593745.bmp", third), folder + L"t2014593745_2.bmp");
    EXPECT_EQ(ReadAll(dir / "t2014593745.bmp"), "1");
    EXPECT_EQ(ReadAll(dir / "t2014593745_1.bmp"), "2");
    struct stat st {};
    ASSERT_EQ(::stat((dir / "t2014593745.bmp").c_str(), &st), 0);
    // The mask drops the file type bits; what remains is read and write for the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // A missing folder is not created; the failure comes back as an empty optional.
    EXPECT_FALSE(WriteNewPhotoFile(folder + L"missing/", L"t1.bmp", first).has_value());
}

TEST(Bmp24Test, HeaderAndBottomUpBgrRows) {
    CairoSurfacePtr image = NewRgbSurface(100, 100);
    // Cairo needs a flush before its pixels are touched directly and mark_dirty afterwards.
    cairo_surface_flush(image.get());
    auto* data = cairo_image_surface_get_data(image.get());
    const int stride = cairo_image_surface_get_stride(image.get());
    reinterpret_cast<uint32_t*>(data)[0] = 0x00112233;                   // top-left
    // The stride is in bytes and is added to the byte pointer; the index 99 then counts 32-bit
    // pixels.
    reinterpret_cast<uint32_t*>(data + 99 * stride)[99] = 0x00445566;    // bottom-right
    cairo_surface_mark_dirty(image.get());

    const std::vector<uint8_t> bmp = EncodeBmp24(image.get());
    // A row takes 100 * 3 = 300 bytes, already a multiple of four, so 54 + 100 * 300 = 30054.
    ASSERT_EQ(bmp.size(), 30054u);
    const std::vector<uint8_t> header{
        'B', 'M', 0x66, 0x75, 0, 0,  0, 0, 0, 0, 54, 0, 0, 0,           // file header: size 30054, offset 54
        40,  0,   0,    0,    100, 0, 0, 0, 100, 0, 0, 0, 1, 0, 24, 0,  // 40 bytes, 100 x 100, 1 plane, 24 bits
        0,   0,   0,    0,    0,   0, 0, 0, 0,   0, 0, 0, 0, 0, 0,  0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(bmp.begin(), bmp.begin() + 54), header);
    // The first row written is the bottom one; its last pixel is the bottom-right, blue first.
    EXPECT_EQ(std::vector<uint8_t>(bmp.begin() + 54 + 297, bmp.begin() + 54 + 300), (std::vector<uint8_t>{0x66, 0x55, 0x44}));
    // The top row is written last, after 99 others, at 54 + 29700 = 29754.
    const size_t topRow = 54 + 99 * 300;
    EXPECT_EQ(std::vector<uint8_t>(bmp.begin() + topRow, bmp.begin() + topRow + 3), (std::vector<uint8_t>{0x33, 0x22, 0x11}));
}

}  // namespace
}  // namespace kesto::pages
