// A 1080 x 2400 screenshot through Debian's adb server and phonesim's "framebuffer:" service,
// split into transfer, conversion to RGB, PNG write and composition into a phone frame; the
// transfer is compared with "adb pull" of a file of the same size from the same phone.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "connection/adb/adb_server_port.h"
#include "connection/adb/framebuffer.h"
#include "phonesim/adb/adb_daemon.h"
#include "support/adb_peer.h"
#include "support/temp_dirs.h"

using Clock = std::chrono::steady_clock;

namespace {

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

}  // namespace

int main() {
    constexpr uint32_t kWidth = 1080, kHeight = 2400;
    constexpr int kRuns = 5;
    kesto::test::AdbPeerServer peer;
    kesto::connection::SetAdbServerPort(peer.port());
    if (!peer.Start()) return 1;
    kesto::phonesim::AdbPhone phone;
    kesto::phonesim::AdbDaemon daemon(phone);
    if (!peer.Connect(daemon.serial())) return 1;

    kesto::phonesim::Framebuffer fb;
    fb.version = 2;
    fb.format = kesto::phonesim::PixelFormat::Rgba8888;
    fb.width = kWidth;
    fb.height = kHeight;
    fb.pixels.resize(std::size_t(kWidth) * kHeight * 4);
    for (std::size_t i = 0; i < fb.pixels.size(); ++i) fb.pixels[i] = static_cast<char>((i * 31) ^ (i >> 12));
    phone.SetFramebuffer(fb);
    phone.PutFile("/sdcard/same_size.bin", fb.pixels);

    kesto::test::TempDir dir;
    const std::string png = (dir / "shot.png").string();
    const std::string framePath = (dir / "frame.png").string();
    const std::string composed = (dir / "composed.png").string();
    {
        std::string frame(std::size_t(400) * 800 * 3, '\x30');
        kesto::connection::WriteRgbPng(framePath, reinterpret_cast<const unsigned char*>(frame.data()), 400,
                                       800);
    }

    double transfer = 1e9, convert = 1e9, write = 1e9, compose = 1e9, pull = 1e9;
    for (int run = 0; run < kRuns; ++run) {
        kesto::connection::FramebufferImage image;
        auto start = Clock::now();
        if (!kesto::connection::ReadFramebuffer(daemon.serial(), image)) return 1;
        transfer = std::min(transfer, Since(start));

        std::string rgb;
        start = Clock::now();
        if (!kesto::connection::ConvertToRgb(image, rgb)) return 1;
        convert = std::min(convert, Since(start));

        start = Clock::now();
        if (kesto::connection::WriteRgbPng(png, reinterpret_cast<const unsigned char*>(rgb.data()), kWidth,
                                           kHeight) != 0)
            return 1;
        write = std::min(write, Since(start));

        start = Clock::now();
        if (kesto::connection::ComposeScreenshotWithShell(framePath, png, composed, 7, 19) != 0) return 1;
        compose = std::min(compose, Since(start));

        start = Clock::now();
        int exitCode = -1;
        peer.Run({"-s", daemon.serial(), "pull", "/sdcard/same_size.bin", (dir / "pulled.bin").string()},
                 &exitCode);
        if (exitCode != 0) return 1;
        pull = std::min(pull, Since(start));
    }
    const double mb = fb.pixels.size() / (1024.0 * 1024.0);
    std::printf("1080 x 2400 RGBA screenshot, %.1f MB of pixels (best of %d)\n", mb, kRuns);
    std::printf("  transfer    : %7.1f ms  %.1f MB/s\n", transfer * 1e3, mb / transfer);
    std::printf("  conversion  : %7.1f ms\n", convert * 1e3);
    std::printf("  PNG write   : %7.1f ms\n", write * 1e3);
    std::printf("  composition : %7.1f ms (into a 400 x 800 frame)\n", compose * 1e3);
    std::printf("  adb pull of the same size: %.1f ms  %.1f MB/s\n", pull * 1e3, mb / pull);
    std::printf("  ratio (adb pull time / our transfer, >= 1 means no slower): %.2f\n", pull / transfer);
    return 0;
}
