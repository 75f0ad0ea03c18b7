// The framebuffer screenshot: pixel conversion, the service exchange against the fake server,
// the PNG file and the composition into the phone frame.

#include "connection/adb/framebuffer.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <atomic>
#include <boost/thread/thread.hpp>
#include <cstring>
#include <span>
#include <fstream>

#include "connection/adb/adb_device.h"
#include "connection/adb/adb_server_port.h"
#include "connection/bus/window_messages.h"
#include "foundation/folders/app_folders.h"
#include "platform/os/encoding.h"
#include "support/adb_peer.h"
#include "support/fake_adb_server.h"
#include "support/png_pixels.h"
#include "support/recording_bus.h"
#include "support/sanitizer_build.h"
#include "support/temp_dirs.h"
#include "support/wait_until.h"

namespace kesto::connection {
namespace {

using test::FakeAdbServer;

std::string Le32(uint32_t v) {
    std::string b(4, '\0');
    for (int i = 0; i < 4; ++i) b[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return b;
}

// Header bytes after "OKAY": version 1 or 2.
std::string HeaderBytes(uint32_t version, uint32_t bpp, uint32_t size, uint32_t w, uint32_t h,
                        std::initializer_list<uint32_t> offsets) {
    std::string bytes = Le32(version) + Le32(bpp);
    if (version == 2) bytes += Le32(0);
    bytes += Le32(size) + Le32(w) + Le32(h);
    for (uint32_t v : offsets) bytes += Le32(v);
    return bytes;
}

const std::initializer_list<uint32_t> kRgba = {0, 8, 16, 8, 8, 8, 24, 8};
const std::initializer_list<uint32_t> kBgra = {16, 8, 0, 8, 8, 8, 24, 8};
const std::initializer_list<uint32_t> kArgb = {8, 8, 24, 8, 16, 8, 0, 8};
const std::initializer_list<uint32_t> kAbgr = {24, 8, 8, 8, 16, 8, 0, 8};
const std::initializer_list<uint32_t> kRgb565 = {11, 5, 0, 5, 5, 6, 0, 0};

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};

// The pixel at (x, y) of a PNG file, or {-1, -1, -1}.
Rgb PngPixel(const std::string& path, uint32_t x, uint32_t y, uint32_t* width = nullptr,
             uint32_t* height = nullptr) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {-1, -1, -1};
    image.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {-1, -1, -1};
    if (width) *width = image.width;
    if (height) *height = image.height;
    const unsigned char* p = pixels.data() + (uint64_t(y) * image.width + x) * 3;
    return {p[0], p[1], p[2]};
}

TEST(Framebuffer, ConvertsEachPixelFormat) {
    struct Case {
        std::string name;
        uint32_t bpp;
        std::initializer_list<uint32_t> offsets;
        std::string pixel;
        int format;
        bool converts;
        Rgb rgb;
    };
    const Case cases[] = {
        {"16-bit white", 16, kRgb565, "\xFF\xFF", 1, true, {248, 252, 248}},
        {"16-bit pure red", 16, kRgb565, std::string("\x00\xF8", 2), 1, true, {248, 0, 0}},
        {"RGBA keeps the order", 32, kRgba, "\x10\x20\x30\x40", 3, true, {0x10, 0x20, 0x30}},
        {"BGRA swaps red and blue", 32, kBgra, "\x10\x20\x30\x40", 5, true, {0x30, 0x20, 0x10}},
        {"ARGB", 32, kArgb, "\x40\x10\x20\x30", 2, true, {0x10, 0x20, 0x30}},
        {"ABGR is not supported", 32, kAbgr, "\x40\x10\x20\x30", 4, false, {}},
        {"unknown layout", 32, {8, 8, 16, 8, 24, 8, 4, 4}, "\x40\x10\x20\x30", 0, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FramebufferImage image;
        auto offsets = c.offsets.begin();
        image.header.version = 1;
        image.header.bpp = c.bpp;
        image.header.width = 2;
        image.header.height = 1;
        image.header.red_offset = offsets[0];
        image.header.blue_offset = offsets[2];
        image.header.green_offset = offsets[4];
        image.header.alpha_offset = offsets[6];
        image.pixels = c.pixel + c.pixel;
        image.header.size = static_cast<uint32_t>(image.pixels.size());
        EXPECT_EQ(FramebufferFormat(image.header), c.format);
        std::string rgb;
        ASSERT_EQ(ConvertToRgb(image, rgb), c.converts);
        if (!c.converts) continue;
        ASSERT_EQ(rgb.size(), 6u);
        EXPECT_EQ((Rgb{uint8_t(rgb[3]), uint8_t(rgb[4]), uint8_t(rgb[5])}), c.rgb);
        image.pixels.pop_back();  // one byte short: no conversion
        EXPECT_FALSE(ConvertToRgb(image, rgb));
    }
    EXPECT_EQ(AddAdbLengthPrefix("framebuffer:"), "000Cframebuffer:");
}

class FramebufferService : public ::testing::Test {
protected:
    void SetUp() override {
        SetAdbServerPort(server_.port());
        SetMainWindowPoster(&bus_);
        AdbDeviceList::getInstance().createCurrentDevice(L"FB1", L"Phone");
        folder_ = platform::FsPath(GetDeviceScreenshotFolder(std::wstring_view(L"FB1")));
        std::filesystem::create_directories(folder_);
        std::ofstream(folder_ / "old.png") << "previous screenshot";
    }
    void TearDown() override {
        SetMainWindowPoster(nullptr);
        AdbDeviceList::getInstance().deleteCurrentDevice();
    }
    std::string Shot() const { return (folder_ / "shot.png").string(); }

    test::TempHome home_;
    FakeAdbServer server_;
    test::RecordingBus bus_;
    std::filesystem::path folder_;
};

TEST_F(FramebufferService, WritesThePngThenClearsTheOldOnes) {
    struct Case {
        std::string name;
        std::string header;
        std::string pixels;
        Rgb first;
    };
    const std::string white565(2 * 3 * 2, '\xFF');
    const std::string rgba = std::string("\x01\x02\x03\xFF", 4) + std::string(5 * 4, '\x80');
    const Case cases[] = {
        {"RGB565 version 1", HeaderBytes(1, 16, 12, 3, 2, kRgb565), white565, {248, 252, 248}},
        {"RGBA version 2", HeaderBytes(2, 32, 24, 3, 2, kRgba), rgba, {1, 2, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(folder_ / "old.png") << "previous screenshot";
        server_.On("framebuffer:", "OKAY" + c.header + c.pixels);
        ASSERT_TRUE(CaptureFramebuffer("FB1", Shot()));
        uint32_t w = 0, h = 0;
        EXPECT_EQ(PngPixel(Shot(), 0, 0, &w, &h), c.first);
        EXPECT_EQ(w, 3u);
        EXPECT_EQ(h, 2u);
        EXPECT_FALSE(std::filesystem::exists(folder_ / "old.png"));
        EXPECT_FALSE(std::filesystem::exists(Shot() + ".part"));
    }
    EXPECT_EQ(server_.Requests()[0], "host:transport:FB1");
    EXPECT_EQ(server_.Requests()[1], "framebuffer:");
}

TEST_F(FramebufferService, FailuresLeaveThePreviousScreenshot) {
    struct Case {
        std::string name;
        std::string transport;
        std::string reply;
    };
    const Case cases[] = {
        {"transport refused", FakeAdbServer::Fail("device 'FB1' not found"), ""},
        {"service refused", "OKAY", FakeAdbServer::Fail("closed")},
        {"short header", "OKAY", "OKAY" + Le32(1) + Le32(16)},
        {"unknown header version", "OKAY",
         "OKAY" + HeaderBytes(1, 16, 4, 1, 2, kRgb565).replace(0, 4, Le32(3)) + "abcd"},
        {"size smaller than the frame", "OKAY", "OKAY" + HeaderBytes(1, 32, 4, 2, 2, kRgba) + "abcd"},
        {"size larger than the frame", "OKAY",
         "OKAY" + HeaderBytes(1, 32, 32, 2, 2, kRgba) + std::string(32, '\x40')},
        {"size beyond the limit", "OKAY", "OKAY" + HeaderBytes(1, 32, 0x7FFFFFFF, 16384, 16384, kRgba)},
        {"no width", "OKAY", "OKAY" + HeaderBytes(1, 16, 0, 0, 2, kRgb565)},
        {"width beyond 16384", "OKAY",
         "OKAY" + HeaderBytes(1, 16, 16385 * 2, 16385, 1, kRgb565) + std::string(16385 * 2, '\x40')},
        {"height beyond 16384", "OKAY",
         "OKAY" + HeaderBytes(1, 16, 16385 * 2, 1, 16385, kRgb565) + std::string(16385 * 2, '\x40')},
        {"one column of 2^27 rows", "OKAY", "OKAY" + HeaderBytes(1, 16, 1u << 28, 1, 1u << 27, kRgb565)},
        {"pixels cut short", "OKAY", "OKAY" + HeaderBytes(1, 16, 8, 2, 2, kRgb565) + "abc"},
        {"unsupported layout", "OKAY", "OKAY" + HeaderBytes(1, 32, 16, 2, 2, kAbgr) + std::string(16, 'x')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server_.SetTransportReply(c.transport);
        server_.On("framebuffer:", c.reply);
        EXPECT_FALSE(CaptureFramebuffer("FB1", Shot()));
        EXPECT_TRUE(std::filesystem::exists(folder_ / "old.png"));
        EXPECT_FALSE(std::filesystem::exists(Shot()));
    }
    EXPECT_TRUE(bus_.Messages(ASYNC_UM_SHOW_CONNECT_WIZARD).empty());
}

// A capture the phone keeps waiting ends soon after its thread is interrupted, as the summary
// page's workers are when the phone goes or the main window closes (the adb server goes only after
// they are joined); the previous screenshot stays.
TEST_F(FramebufferService, AnInterruptedCaptureEndsWhileThePhoneIsSilent) {
    using namespace std::chrono_literals;
    server_.SetReplyDelay(6s);
    server_.On("framebuffer:", "OKAY" + HeaderBytes(1, 16, 12, 3, 2, kRgb565) + std::string(12, '\xFF'));
    std::atomic<bool> captured{true}, ended{false};
    boost::thread capture([&] {
        captured = CaptureFramebuffer("FB1", Shot());
        ended = true;
    });
    ASSERT_TRUE(test::WaitUntil([&] { return server_.Requests().size() == 2; }, 5s, 10ms));
    std::this_thread::sleep_for(200ms);  // the capture waits for the phone
    capture.interrupt();
    EXPECT_TRUE(test::WaitUntil([&] { return ended.load(); }, 2s, 10ms)) << "the capture did not end";
    capture.join();  // without the stop, once the server gives up
    EXPECT_FALSE(captured);
    EXPECT_TRUE(std::filesystem::exists(folder_ / "old.png"));
    EXPECT_FALSE(std::filesystem::exists(Shot()));
    EXPECT_FALSE(std::filesystem::exists(Shot() + ".part"));
}

TEST_F(FramebufferService, NoServerOpensTheConnectionWizard) {
    SetAdbServerPort(test::AdbPeerServer::FreePort());  // nothing listens there
    EXPECT_FALSE(CaptureFramebuffer("FB1", Shot()));
    EXPECT_EQ(bus_.Messages(ASYNC_UM_SHOW_CONNECT_WIZARD),
              (std::vector<test::PostedMessage>{{ASYNC_UM_SHOW_CONNECT_WIZARD, 0, 0}}));
}

long StatusKiB(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0) return std::stol(line.substr(std::strlen(key)));
    return -1;
}

// A frame of noise and flat runs, so that every band holds both literal and repeated bytes; 32-bit
// frames in the layout given (red, blue, green and alpha offsets at 0, 2, 4 and 6).
FramebufferImage NoisyFrame(uint32_t bpp, uint32_t width, uint32_t height,
                            std::initializer_list<uint32_t> layout = kRgba) {
    FramebufferImage image;
    image.header.version = 1;
    image.header.bpp = bpp;
    image.header.width = width;
    image.header.height = height;
    image.header.size = width * height * (bpp / 8);
    if (bpp == 32) {
        image.header.red_offset = layout.begin()[0];
        image.header.blue_offset = layout.begin()[2];
        image.header.green_offset = layout.begin()[4];
        image.header.alpha_offset = layout.begin()[6];
    }
    image.pixels.resize(image.header.size);
    uint32_t seed = 12345;
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
        seed = seed * 1103515245 + 12345;
        image.pixels[i] = static_cast<char>((i / 4096) % 3 == 0 ? 0x5A : seed >> 24);
    }
    return image;
}

// Rows of distinct pixels, wide enough that the several-pixels-at-once path and the pixel-by-pixel
// end of each row both run: every pixel keeps its own red, green and blue, in every 32-bit layout.
TEST(Framebuffer, ConvertsWholeRowsInEachLayout) {
    struct Case {
        std::string name;
        std::initializer_list<uint32_t> layout;
        int red, green, blue;  // byte of the pixel holding each
    };
    const Case cases[] = {{"RGBA", kRgba, 0, 1, 2}, {"BGRA", kBgra, 2, 1, 0}, {"ARGB", kArgb, 1, 2, 3}};
    for (const Case& c : cases) {
        for (const uint32_t width : {4u, 5u, 13u, 1080u}) {
            SCOPED_TRACE(c.name + " width " + std::to_string(width));
            FramebufferImage image = NoisyFrame(32, width, 3, c.layout);
            for (std::size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = static_cast<char>(i * 37 + i / 251);
            std::string rgb;
            ASSERT_TRUE(ConvertToRgb(image, rgb));
            ASSERT_EQ(rgb.size(), std::size_t(width) * 3 * 3);
            std::string expected;
            for (std::size_t p = 0; p < image.pixels.size(); p += 4)
                expected += {image.pixels[p + c.red], image.pixels[p + c.green], image.pixels[p + c.blue]};
            EXPECT_TRUE(rgb == expected);
        }
    }
}

// Hands the stream the frame's bytes [0, upTo) in reads of at most `step` bytes, as the socket
// would; false when the stream gives no room.
bool Feed(FramebufferPngStream& stream, const FramebufferImage& image, std::size_t step, std::size_t upTo) {
    for (std::size_t got = 0; got < upTo;) {
        const std::span<char> room = stream.Room(image.pixels.size() - got);
        if (room.empty()) return false;
        const std::size_t n = std::min({step, room.size(), upTo - got});
        std::memcpy(room.data(), image.pixels.data() + got, n);
        stream.Arrived(n);
        got += n;
    }
    return true;
}

// The conversion streams rows into the encoder: writing the PNG of a 16 MiB frame grows the
// process's peak memory by far less than the 24 MiB an RGB copy of the frame would take, and a
// frame arriving passes through a ring of a few bands, never a block of the frame's size.
TEST(FramebufferPng, WritingTakesNoCopyOfTheFrame) {
#ifdef KESTO_SANITIZER_BUILD
    GTEST_SKIP() << "the sanitizer's own memory counts in the process's peak";
#endif
    test::TempDir dir;
    FramebufferImage image;
    image.header.version = 1;
    image.header.bpp = 16;
    image.header.width = 2048;
    image.header.height = 4096;
    image.header.size = 2048 * 4096 * 2;
    image.pixels.assign(image.header.size, '\0');
    for (std::size_t i = 0; i < image.pixels.size(); i += 7) image.pixels[i] = static_cast<char>(i >> 9);
    ASSERT_TRUE(FramebufferHeaderAcceptable(image.header));
    for (const bool arriving : {false, true}) {
        SCOPED_TRACE(arriving ? "arriving" : "in memory");
        const std::string path = (dir / (arriving ? "arriving.png" : "big.png")).string();
        ASSERT_TRUE(std::ofstream("/proc/self/clear_refs") << "5");  // the peak starts again from here
        const long before = StatusKiB("VmRSS:");
        if (arriving) {
            FramebufferPngStream stream(path);
            ASSERT_TRUE(stream.Begin(image.header));
            ASSERT_TRUE(Feed(stream, image, 1 << 20, image.pixels.size()));
            ASSERT_EQ(stream.Finish(), 0);
        } else {
            ASSERT_EQ(WriteFramebufferPng(image, path), 0);
        }
        const long growthKiB = StatusKiB("VmHWM:") - before;
        EXPECT_LT(growthKiB, 4 * 1024) << "peak memory grew by " << growthKiB << " KiB";
        uint32_t w = 0, h = 0;
        EXPECT_EQ(PngPixel(path, 0, 0, &w, &h), (Rgb{0, 0, 0}));
        EXPECT_EQ(w, 2048u);
        EXPECT_EQ(h, 4096u);
    }
}

// The bands are deflated apart and joined into one zlib stream: libpng reads back exactly the
// converted pixels, for one band, many bands, odd widths, 16 and 32 bits in every layout taken,
// whole or arriving. A frame of more bands than the ring holds streams through it with reads
// straddling band ends.
TEST(FramebufferPng, DecodesToTheConvertedPixels) {
    struct Case {
        uint32_t bpp, width, height;
        std::size_t arrivalStep;  // bytes per read when streamed; 0 writes the whole frame
        std::initializer_list<uint32_t> layout = kRgba;
    };
    const Case cases[] = {{32, 1, 1, 0},          {16, 1, 1, 1},         {32, 1001, 300, 0},
                          {16, 1001, 300, 0},     {32, 777, 513, 65537}, {16, 4099, 61, 4097},
                          {32, 3, 20000 / 3, 0},  {16, 16384, 2, 1000},  {32, 1080, 2400, 100003},
                          {16, 100, 20000, 4099}, {32, 1001, 300, 0, kBgra}, {32, 777, 513, 65537, kBgra},
                          {32, 1001, 300, 0, kArgb}, {32, 777, 513, 65537, kArgb}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bpp) + " bits " + std::to_string(c.width) + "x" + std::to_string(c.height));
        test::TempDir dir;
        const std::string path = (dir / "shot.png").string();
        const FramebufferImage image = NoisyFrame(c.bpp, c.width, c.height, c.layout);
        std::string expected;
        ASSERT_TRUE(ConvertToRgb(image, expected));
        if (c.arrivalStep == 0) {
            ASSERT_EQ(WriteFramebufferPng(image, path), 0);
        } else {
            FramebufferPngStream stream(path);
            ASSERT_TRUE(stream.Begin(image.header));
            ASSERT_TRUE(Feed(stream, image, c.arrivalStep, image.pixels.size()));
            ASSERT_EQ(stream.Finish(), 0);
        }
        EXPECT_TRUE(test::PngRgbPixels(path) == expected);
    }
}

// A read that breaks off stops the encoder without waiting for rows that never come.
TEST(FramebufferPng, AbandonedStreamStops) {
    test::TempDir dir;
    const FramebufferImage image = NoisyFrame(32, 1080, 2400);
    FramebufferPngStream stream((dir / "cut.png").string());
    ASSERT_TRUE(stream.Begin(image.header));
    ASSERT_TRUE(Feed(stream, image, 65536, image.pixels.size() / 3));
    stream.Abandon();
    EXPECT_TRUE(test::PngRgbPixels((dir / "cut.png").string()).empty());
}

// The screenshot keeps its size: the frame is scaled so that its screen area is the screenshot's.
TEST(FramebufferCompose, ScalesTheFrameToTheScreenshot) {
    test::TempDir dir;
    // A 20 x 40 grey frame with its screen at (2, 4)-(18, 36) and a 160 x 320 screenshot: top half
    // red, bottom half blue. Ten times the screen area: a 200 x 400 picture, the screen at (20, 40).
    std::string frame(20 * 40 * 3, '\x40');
    std::string shot;
    for (int y = 0; y < 320; ++y)
        for (int x = 0; x < 160; ++x)
            shot += y < 160 ? std::string("\xFF\x00\x00", 3) : std::string("\x00\x00\xFF", 3);
    const std::string framePath = (dir / "frame.png").string(), shotPath = (dir / "shot.png").string();
    const std::string out = (dir / "out.png").string();
    ASSERT_EQ(WriteRgbPng(framePath, reinterpret_cast<const unsigned char*>(frame.data()), 20, 40), 0);
    ASSERT_EQ(WriteRgbPng(shotPath, reinterpret_cast<const unsigned char*>(shot.data()), 160, 320), 0);
    ASSERT_EQ(ComposeScreenshotWithShell(framePath, shotPath, out, 2, 4), 0);
    uint32_t w = 0, h = 0;
    EXPECT_EQ(PngPixel(out, 0, 0, &w, &h), (Rgb{0x40, 0x40, 0x40}));  // frame outside the screen
    EXPECT_EQ(w, 200u);
    EXPECT_EQ(h, 400u);
    EXPECT_EQ(PngPixel(out, 20, 40), (Rgb{255, 0, 0}));    // the screenshot's first pixel
    EXPECT_EQ(PngPixel(out, 20, 199), (Rgb{255, 0, 0}));   // its row 159, the last red one
    EXPECT_EQ(PngPixel(out, 20, 200), (Rgb{0, 0, 255}));   // its row 160, the first blue one
    EXPECT_EQ(PngPixel(out, 179, 359), (Rgb{0, 0, 255}));  // and its last pixel
    EXPECT_EQ(PngPixel(out, 180, 360), (Rgb{0x40, 0x40, 0x40}));
    EXPECT_EQ(PngPixel(out, 19, 40), (Rgb{0x40, 0x40, 0x40}));
    // A frame without a screen area composes nothing.
    EXPECT_EQ(ComposeScreenshotWithShell(framePath, shotPath, out, 10, 4), -1);
    EXPECT_EQ(ComposeScreenshotWithShell((dir / "missing.png").string(), shotPath, out, 2, 4), -1);
    EXPECT_EQ(WriteRgbPng((dir / "no" / "such" / "x.png").string(),
                          reinterpret_cast<const unsigned char*>(shot.data()), 1, 1),
              -1);
}

}  // namespace
}  // namespace kesto::connection
