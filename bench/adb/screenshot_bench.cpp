// A 1080 x 2400 RGBA screenshot through Debian's adb server and phonesim's "framebuffer:"
// service, alternated in the same run with:
//  - whole processes: a fresh process of ours reading the framebuffer into a file, and one taking
//    the screenshot (framebuffer read, conversion, PNG file), each against "adb pull" of a file of
//    the same size from the same phone into a file;
//  - the PNG encoding alone, in this process: ours against libpng at compression level 1 with its
//    default filters, both from the same RGB pixels to a file.
// The whole processes of ours are kesto_screenshot_driver (bench/adb/screenshot_driver.cpp).
// Every run is verified: the PNG decodes to the phone's pixels, the pulled file equals them.
// phonesim's CPU time per pull is reported too: the figure is about the adb server, not phonesim.

#include <png.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "connection/adb/framebuffer.h"
#include "harness/compare.h"
#include "harness/process_run.h"
#include "phonesim/adb/adb_daemon.h"
#include "support/adb_peer.h"
#include "support/png_pixels.h"
#include "support/temp_dirs.h"

namespace bench = kesto::bench;
using kesto::connection::FramebufferImage;

namespace {

constexpr uint32_t kWidth = 1080, kHeight = 2400;
// Whole processes of 20 to 40 ms on a shared machine vary by a third from run to run: more pairs.
constexpr int kProcessPairs = 15;

// A screen-like picture: flat areas, gradients and some noise, in RGBA.
kesto::phonesim::Framebuffer Screen() {
    kesto::phonesim::Framebuffer fb;
    fb.version = 2;
    fb.format = kesto::phonesim::PixelFormat::Rgba8888;
    fb.width = kWidth;
    fb.height = kHeight;
    fb.pixels.resize(std::size_t(kWidth) * kHeight * 4);
    for (uint32_t y = 0; y < kHeight; ++y) {
        for (uint32_t x = 0; x < kWidth; ++x) {
            char* p = fb.pixels.data() + (std::size_t(y) * kWidth + x) * 4;
            const bool text = (y / 40) % 3 == 1 && ((x * 7 + y * 13) % 11) < 3;
            p[0] = static_cast<char>(text ? 30 : 240 - y / 20);
            p[1] = static_cast<char>(text ? 30 : 240 - x / 10);
            p[2] = static_cast<char>(text ? 30 : 250);
            p[3] = '\xFF';
        }
    }
    return fb;
}

std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// libpng's writer at compression level 1 with its default (adaptive) filters.
bool ReferencePng(const std::string& path, const std::string& rgb) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!file || !info || setjmp(png_jmpbuf(png))) {
        if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
        if (file) std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (uint32_t y = 0; y < kHeight; ++y)
        png_write_row(png, reinterpret_cast<png_const_bytep>(rgb.data() + std::size_t(y) * kWidth * 3));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0;
}

struct Setup {
    kesto::test::AdbPeerServer& peer;
    kesto::phonesim::AdbDaemon& daemon;
    const kesto::test::TempDir& dir;
    std::string pixels;  // as the phone holds them
    std::string rgb;     // what the PNG must decode to
};

// The driver, built into bench/drivers/ beside this program.
std::string DriverPath() {
    return (std::filesystem::path(bench::SelfPath()).parent_path() / "drivers" / "kesto_screenshot_driver").string();
}

bool CompareWholeProcess(const Setup& s) {
    const std::string driver = DriverPath(), port = std::to_string(s.peer.port());
    const std::string shot = (s.dir / "shot.png").string(), raw = (s.dir / "raw.bin").string();
    const std::string pulled = (s.dir / "pulled.bin").string();
    double phonesimCpu = 0;
    bench::ProcessRun lastShot, lastPull;
    auto pull = [&] {
        const double cpu = bench::OwnCpuSeconds();
        lastPull = bench::RunProcess(
            {s.peer.toolPath(), "-P", port, "-s", s.daemon.serial(), "pull", "/sdcard/same_size.bin", pulled});
        phonesimCpu = bench::OwnCpuSeconds() - cpu;
        return bench::SecondsIfOk(lastPull) >= 0 && FileBytes(pulled) == s.pixels ? lastPull.seconds : -1;
    };
    const auto read = bench::Alternate(
        [&] {
            const auto run = bench::RunProcess({driver, "--read", port, s.daemon.serial(), raw});
            return bench::SecondsIfOk(run) >= 0 && FileBytes(raw) == s.pixels ? run.seconds : -1;
        },
        pull, kProcessPairs);
    const auto whole = bench::Alternate(
        [&] {
            lastShot = bench::RunProcess({driver, "--shot", port, s.daemon.serial(), shot});
            return bench::SecondsIfOk(lastShot) >= 0 && kesto::test::PngRgbPixels(shot) == s.rgb ? lastShot.seconds : -1;
        },
        pull, kProcessPairs);
    const bool ok = bench::Report("framebuffer read 1080x2400 to a file, fresh process vs adb pull of 10 MB", read) &&
                    bench::Report("screenshot 1080x2400 (read + PNG), fresh process vs adb pull of 10 MB", whole);
    char cpu[64];
    std::snprintf(cpu, sizeof cpu, "%.3f s per 100 MB", phonesimCpu * 100e6 / s.pixels.size());
    bench::ReportFigure("phonesim CPU during adb pull", cpu, "aim < 0.15 s per 100 MB");
    char child[2][64];
    std::snprintf(child[0], sizeof child[0], "%.1f ms CPU, %ld faults", lastShot.cpuSeconds * 1e3, lastShot.minorFaults);
    std::snprintf(child[1], sizeof child[1], "%.1f ms CPU, %ld faults", lastPull.cpuSeconds * 1e3, lastPull.minorFaults);
    bench::ReportFigure("screenshot child vs adb pull child (last run)", child[0], child[1]);
    return ok;
}

bool CompareEncoding(const Setup& s) {
    const std::string ours = (s.dir / "ours.png").string(), reference = (s.dir / "reference.png").string();
    const auto* rgb = reinterpret_cast<const unsigned char*>(s.rgb.data());
    const auto c = bench::Alternate(
        [&] {
            const double t = bench::Timed([&] { return kesto::connection::WriteRgbPng(ours, rgb, kWidth, kHeight) == 0; });
            return t >= 0 && kesto::test::PngRgbPixels(ours) == s.rgb ? t : -1;
        },
        [&] {
            const double t = bench::Timed([&] { return ReferencePng(reference, s.rgb); });
            return t >= 0 && kesto::test::PngRgbPixels(reference) == s.rgb ? t : -1;
        });
    const bool ok = bench::Report("PNG encoding 1080x2400 RGB vs libpng level 1", c);
    bench::ReportFigure("PNG file size", std::to_string(std::filesystem::file_size(ours)) + " B",
                        std::to_string(std::filesystem::file_size(reference)) + " B");
    return ok;
}

int Compare() {
    kesto::test::AdbPeerServer peer;
    if (!peer.Start()) return 1;
    kesto::phonesim::AdbPhone phone;
    kesto::phonesim::AdbDaemon daemon(phone);
    if (!peer.Connect(daemon.serial())) return 1;
    kesto::test::TempDir dir;
    auto fb = Screen();
    Setup setup{peer, daemon, dir, fb.pixels, {}};
    FramebufferImage image;
    image.header.bpp = 32;
    image.header.width = kWidth;
    image.header.height = kHeight;
    image.header.blue_offset = 16;
    image.header.green_offset = 8;
    image.header.alpha_offset = 24;
    image.pixels = fb.pixels;
    if (!kesto::connection::ConvertToRgb(image, setup.rgb)) return 1;
    phone.PutFile("/sdcard/same_size.bin", fb.pixels);
    phone.SetFramebuffer(std::move(fb));
    const bool whole = CompareWholeProcess(setup);
    const bool encoding = CompareEncoding(setup);
    return whole && encoding ? 0 : 1;
}

}  // namespace

int main() { return Compare(); }
