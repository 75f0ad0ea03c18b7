// End to end with Debian's adb server: the program's own adb tool copy runs a server on a private
// port, phonesim's adb daemon is registered with "connect", and the program's client works
// through that server. Every test stops its server with kill-server on its port.

#include "support/adb_peer.h"

#include <gtest/gtest.h>
#include <png.h>

#include <array>
#include <boost/asio.hpp>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>

#include "connection/adb/adb_client.h"
#include "connection/adb/adb_device.h"
#include "connection/adb/adb_server.h"
#include "connection/adb/adb_server_port.h"
#include "connection/adb/companion_app.h"
#include "connection/adb/framebuffer.h"
#include "connection/link_fixture.h"
#include "foundation/process/process_runner.h"
#include "phonesim/adb/adb_daemon.h"
#include "phonesim/demo/demo_phone.h"
#include "phonesim/link/link_server.h"
#include "platform/os/encoding.h"
#include "platform/os/folders.h"
#include "support/temp_dirs.h"
#include "support/wait_until.h"

namespace kesto::connection {
namespace {

using namespace std::chrono_literals;

// Drives the program's adb client through a running adb server to a simulated phone and checks
// both ends. The AdbPeer fixture starts the server and registers the phone's daemon; tests then
// change phone_ to shape the answers and read it afterwards for packages, pushes and shell
// commands. RecordingHost stands in for the caller of prepareAdbClient and keeps the events and
// final results it is given. The lifecycle test works without the fixture, because it needs a
// server that is not yet running. Screenshots are written as PNG files and read back with libpng
// to compare pixels.
struct RecordingHost : IAdbPreparationHost {
    // The preparation is never told to stop, so it runs until it succeeds or fails by itself.
    bool IsStopped() const override { return false; }
    void PostDeviceEvent(int32_t code, AdbDevicePtr) override { posted.push_back(code); }
    void OnConnectFinished(const AdbDevicePtr&, int32_t message, int32_t cause) override {
        finished.emplace_back(message, cause);
    }
    std::vector<int32_t> posted;
    std::vector<std::pair<int32_t, int32_t>> finished;
};

std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // Stream buffer iterators copy every byte, white space included. A file that cannot be opened
    // gives an empty string, so callers must check for that where it matters.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class AdbPeer : public ::testing::Test {
protected:
    // The port must be set before the client is used, and the server must be up before the daemon
    // can be registered with it. A failed ASSERT here makes gtest skip the test body.
    void SetUp() override {
        SetAdbServerPort(peer_.port());
        ASSERT_TRUE(peer_.Start()) << "the adb server did not come up";
        ASSERT_TRUE(peer_.Connect(daemon_.serial())) << "the adb server did not accept phonesim";
    }

    test::AdbPeerServer peer_;
    phonesim::AdbPhone phone_;
    // Declared after phone_ because it is built from it; members are destroyed in reverse order,
    // so the daemon is gone before the phone and the server.
    phonesim::AdbDaemon daemon_{phone_};
};

TEST_F(AdbPeer, ListsPhonesimAndReadsItsModelAndPackages) {
    // Without a serial the client asks the server itself, here for the device list; the second
    // client below is bound to the serial found there.
    CAdb host;
    int code = -1;
    std::vector<AdbDeviceEntry> list;
    host.GetDevices(code, list);
    EXPECT_EQ(code, kAdbOk);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0],
              (AdbDeviceEntry{platform::DecodeToWide(daemon_.serial(), platform::Charset::Utf8), false, 0}));
    // One registered phone gives 1; the lifecycle test at a server without phones expects 0.
    EXPECT_EQ(ProbeAdbDeviceState(), 1);

    CAdb adb(list[0].serial);
    EXPECT_EQ(adb.GetModel(code), L"Phonesim X1");
    EXPECT_EQ(code, kAdbOk);
    EXPECT_FALSE(adb.IsPackageInstalled(L"com.zorvik.kesto", code));
    EXPECT_EQ(code, kAdbOk);
    // This name begins with the companion's, so a check by prefix or substring would take it for
    // the companion.
    phone_.AddPackage("com.zorvik.kesto.plugin");
    EXPECT_FALSE(adb.IsPackageInstalled(L"com.zorvik.kesto", code));
    phone_.AddPackage("com.zorvik.kesto");
    EXPECT_TRUE(adb.IsPackageInstalled(L"com.zorvik.kesto", code));

    // A phone the server does not know.
    CAdb missing(L"127.0.0.1:1");
    missing.GetModel(code);
    EXPECT_EQ(code, kAdbDeviceNotFound);
}

TEST_F(AdbPeer, PreparesTheCompanionAppAndForwardsTheLink) {
    const auto apk = CompanionApkPath();
    const std::string apkBytes = ReadAll(apk);
    // An empty file would still have a valid hash and could be matched by the resolver below, so
    // it is ruled out first.
    ASSERT_FALSE(apkBytes.empty()) << apk;
    const std::string apkSha = phonesim::Sha256Hex(apkBytes);
    // The phone accepts a pushed file as the companion only when its hash equals that of the local
    // APK, so a single changed byte would leave the package missing.
    phone_.SetPackageResolver([apkSha](const std::string& bytes) -> std::optional<std::string> {
        if (phonesim::Sha256Hex(bytes) == apkSha) return "com.zorvik.kesto";
        return std::nullopt;
    });
    phonesim::PhoneModel model;
    phonesim::LinkServer link(model);
    // The phone's port 26187 leads to whichever port the link server was given, so the program can
    // use its fixed phone port.
    daemon_.MapTcpPort(26187, link.Listen());
    phone_.GateTcpPort(26187, "com.zorvik.kesto", "com.zorvik.kesto.receiver.START_SERVER");
    const test::ReservedPort forward;
    const int forwardPort = forward.port();
    // Local port first, phone port second. The channels further down connect to the local one and
    // reach the link server through adb.
    SetLinkForwardPorts(forwardPort, 26187);

    auto device = std::make_shared<CAdbDevice>();
    device->SetSerial(platform::DecodeToWide(daemon_.serial(), platform::Charset::Utf8));
    // The placeholder name makes the preparation ask for the model, which gives the name change
    // event and the getprop command expected below.
    device->SetName(kGenericDeviceName);
    device->SetStatus(DEVICE_DRIVER_READY);
    RecordingHost host;
    prepareAdbClient(device, host);

    EXPECT_EQ(host.posted, (std::vector<int32_t>{ADB_DEVICE_NAME_CHANGED, ADB_DEVICE_INSTALLING_CLIENT}));
    ASSERT_EQ(host.finished.size(), 1u);
    EXPECT_EQ(host.finished[0], (std::pair<int32_t, int32_t>{ADB_DEVICE_READY, 0}));
    EXPECT_EQ(device->GetStatus(), DEVICE_STATUS_READY);
    EXPECT_EQ(device->GetName(), L"Phonesim X1");
    EXPECT_TRUE(phone_.HasPackage("com.zorvik.kesto"));

    auto pushes = phone_.Pushes();
    ASSERT_EQ(pushes.size(), 1u);
    EXPECT_EQ(pushes[0].sha256, apkSha);
    EXPECT_EQ(pushes[0].path.rfind("/data/local/tmp/", 0), 0u);
    EXPECT_FALSE(phone_.File(pushes[0].path)) << "the temporary APK stays on the phone";

    const std::string remote = "'" + pushes[0].path + "'";
    // The order is part of the check: the package is looked up again after the install, and the
    // app is started before the broadcast that starts its server. Only one install form appears
    // because the first one succeeded.
    EXPECT_EQ(phone_.ShellCommands(), (std::vector<std::string>{
                                          "getprop ro.product.model",
                                          "pm list packages com.zorvik.kesto",
                                          "pm install -s -r " + remote,
                                          "rm -f " + remote,
                                          "pm list packages com.zorvik.kesto",
                                          "am start -n com.zorvik.kesto/.KestoHomeActivity",
                                          "am broadcast -a com.zorvik.kesto.receiver.START_SERVER -f 32",
                                      }));

    // The link's channels connect to the phone's link side through the forward.
    {
        // Declared before the manager so that it outlives it; the global poster is reset at the
        // end of the block, before the bus is destroyed.
        test::RecordingBus bus;
        SetMainWindowPoster(&bus);
        std::deque<std::string> names(DataChannelNames().begin(), DataChannelNames().end());
        DeviceConnectionManager manager(names, test::FastLinkSettings());
        manager.SetMessageHandler(&bus);
        manager.SetAddress("127.0.0.1", static_cast<uint16_t>(forwardPort));
        manager.StartAllConnections();
        // Connections are made in the background, so the event is awaited before the state is
        // read.
        EXPECT_TRUE(bus.WaitForMessage(WM_SOCKET_CONNECTION_EVENT, SOCKET_CONNECTED, 0));
        EXPECT_TRUE(manager.IsConnected());
        EXPECT_TRUE(link.WaitForChannels(names.size(), 10s));
        SetMainWindowPoster(nullptr);
    }

    // Prepared again: the app is there, nothing is installed a second time.
    RecordingHost again;
    // The same device object is used, now with its real name and an installed app, so neither the
    // name event nor the install event is due.
    prepareAdbClient(device, again);
    EXPECT_TRUE(again.posted.empty());
    EXPECT_EQ(again.finished, (std::vector<std::pair<int32_t, int32_t>>{{ADB_DEVICE_READY, 0}}));
    EXPECT_EQ(phone_.Pushes().size(), 1u);
}

TEST_F(AdbPeer, FailedForwardFailsThePreparation) {
    // With the app already present no install is needed, so the failure below can only come from a
    // later step.
    phone_.AddPackage("com.zorvik.kesto");
    // The local port is taken: the server cannot bind it.
    boost::asio::io_context io;
    // Port 0 lets the system pick a free port. The acceptor must stay open until the preparation
    // has returned, or the port could be bound after all.
    boost::asio::ip::tcp::acceptor taken(io, {boost::asio::ip::address_v4::loopback(), 0});
    SetLinkForwardPorts(taken.local_endpoint().port(), 26187);
    auto device = std::make_shared<CAdbDevice>();
    device->SetSerial(platform::DecodeToWide(daemon_.serial(), platform::Charset::Utf8));
    device->SetName(L"Phonesim X1");
    RecordingHost host;
    prepareAdbClient(device, host);
    // The result arrives once, as the error message with cause 3.
    EXPECT_EQ(host.finished, (std::vector<std::pair<int32_t, int32_t>>{{ADB_DEVICE_ERROR, 3}}));
}

TEST_F(AdbPeer, InstallsAndUninstallsThroughTheServer) {
    test::TempDir dir;
    const auto apk = dir / "app.apk";
    std::ofstream(apk, std::ios::binary) << std::string(200000, 'z');
    // Any content counts as this package, since only the transfer and the install result matter
    // here.
    phone_.SetPackageResolver(
        [](const std::string&) { return std::optional<std::string>("com.example.app"); });
    CAdb adb(platform::DecodeToWide(daemon_.serial(), platform::Charset::Utf8));
    int code = -1;
    EXPECT_TRUE(InstallApkWithAdb(apk.wstring(), code, adb));
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(phone_.HasPackage("com.example.app"));
    EXPECT_EQ(phone_.Pushes().back().size, 200000u);
    EXPECT_TRUE(UninstallPackageWithAdb(L"com.example.app", adb));
    EXPECT_FALSE(phone_.HasPackage("com.example.app"));
    // A second uninstall finds no package and must report failure.
    EXPECT_FALSE(UninstallPackageWithAdb(L"com.example.app", adb));

    // Two answers are queued because a failed install is tried again in its second form; with one,
    // the retry could still succeed.
    phone_.QueueInstallAnswer("Failure [INSTALL_FAILED_INSUFFICIENT_STORAGE]");
    phone_.QueueInstallAnswer("Failure [INSTALL_FAILED_INSUFFICIENT_STORAGE]");
    EXPECT_FALSE(InstallApkWithAdb(apk.wstring(), code, adb));
    EXPECT_EQ(code, 5);

    phone_.SetSystemRunning(false);
    EXPECT_FALSE(adb.IsPackageInstalled(L"com.example.app", code));
    // A phone whose system is not up gives its own code, so the false result is not mistaken for a
    // missing package.
    EXPECT_EQ(code, kAdbSystemNotRunning);
}

// phonesim's daemon moves sync data in large blocks: a 20 MiB push and pull through Debian's adb
// server arrive byte for byte.
TEST_F(AdbPeer, TwentyMebibytePushAndPullAreByteIdentical) {
    test::TempDir dir;
    std::string bytes(20u << 20, '\0');
    // Takes bits 13 to 20 of the product: index 0 gives 0, 1 gives 187, 2 gives 119. The sequence
    // repeats only every 2 MiB, so blocks swapped over a shorter distance are noticed.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
    std::ofstream(dir / "up.bin", std::ios::binary) << bytes;
    int exitCode = -1;
    // Push and pull run through the adb tool itself, not the program's client, so this checks the
    // server and the daemon.
    peer_.Run({"-s", daemon_.serial(), "push", (dir / "up.bin").string(), "/sdcard/up.bin"}, &exitCode);
    ASSERT_EQ(exitCode, 0);
    const auto pushed = phone_.SharedFile("/sdcard/up.bin");
    ASSERT_TRUE(pushed);
    // A plain comparison, because EXPECT_EQ would print both 20 MiB strings on a failure.
    EXPECT_TRUE(*pushed == bytes);

    peer_.Run({"-s", daemon_.serial(), "pull", "/sdcard/up.bin", (dir / "down.bin").string()}, &exitCode);
    ASSERT_EQ(exitCode, 0);
    EXPECT_TRUE(ReadAll(dir / "down.bin") == bytes);
}

TEST(AdbServerLifecycle, OwnToolStartsAndStopsTheServerAndTheDeviceQueryRestartsIt) {
    test::AdbPeerServer peer;  // private port, staged tool, kill-server at the end
    SetAdbServerPort(peer.port());
    EXPECT_FALSE(IsAdbServerListening());

    // No server: the device query restarts it and waits for it before asking again.
    CAdb adb;
    int code = -1;
    std::vector<AdbDeviceEntry> list;
    adb.GetDevices(code, list);
    // The server was started by the query, but no phone has been registered with it, so the list
    // is empty.
    EXPECT_EQ(code, kAdbEmptyDeviceList);
    EXPECT_TRUE(IsAdbServerListening());

    KillAdbServer();
    // The port may stay open for a moment after the kill, so it is polled before the check below.
    test::WaitUntil([] { return !IsAdbServerListening(); }, 10s, 50ms);
    EXPECT_FALSE(IsAdbServerListening());

    EnsureAdbServerStarted();
    // Starting does not wait for the server to listen, so the probe may only follow this wait.
    EXPECT_TRUE(WaitForAdbServerListening(10s));
    EXPECT_EQ(ProbeAdbDeviceState(), 0);
}

// Decodes to tightly packed RGB, three bytes a pixel, whatever format the file has. On failure the
// result is empty and width and height keep their old values, which is why callers set them to 0
// first.
std::vector<unsigned char> PngRgb(const std::string& path, uint32_t& width, uint32_t& height) {
    png_image image;
    // libpng's simplified reader requires a cleared structure with its version set before reading
    // begins.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    // Must be set between the two read calls: the buffer size and the conversion both depend on
    // it.
    image.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
    width = image.width;
    height = image.height;
    return pixels;
}

TEST_F(AdbPeer, ScreenshotsBecomePngsAndAreComposedIntoTheFrame) {
    struct Case {
        std::string name;
        uint32_t version;
        phonesim::PixelFormat format;
        uint8_t r, g, b;
        std::array<int, 3> expected;
    };
    // RGB565 keeps 5, 6 and 5 bits, and the missing low bits become zero: 31 * 8 = 248 and 63 * 4
    // = 252, not 255. The other colours have three different channels, so swapped red and blue
    // would show.
    const Case cases[] = {
        {"RGB565, version 1, white", 1, phonesim::PixelFormat::Rgb565, 255, 255, 255, {248, 252, 248}},
        {"RGBA, version 2", 2, phonesim::PixelFormat::Rgba8888, 10, 120, 230, {10, 120, 230}},
        {"BGRA, version 1", 1, phonesim::PixelFormat::Bgra8888, 10, 120, 230, {10, 120, 230}},
        {"RGBX, version 2", 2, phonesim::PixelFormat::Rgbx8888, 200, 100, 50, {200, 100, 50}},
    };
    test::TempDir dir;
    const std::string shot = (dir / "shot.png").string();
    // A 40 x 60 frame picture, dark grey.
    const std::string framePath = (dir / "frame.png").string();
    std::string frame(40 * 60 * 3, '\x20');
    ASSERT_EQ(WriteRgbPng(framePath, reinterpret_cast<const unsigned char*>(frame.data()), 40, 60), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        phonesim::Framebuffer fb;
        fb.version = c.version;
        fb.format = c.format;
        fb.width = 360;
        fb.height = 800;
        fb.pixels = phonesim::SolidPixels(c.format, fb.width, fb.height, c.r, c.g, c.b);
        // One marked pixel at (5, 7): black.
        const std::size_t bytes = c.format == phonesim::PixelFormat::Rgb565 ? 2 : 4;
        // Pixel (5, 7) is number 7 * 360 + 5 = 2525, at byte 5050 or 10100. In the four-byte
        // formats only the three colour bytes are cleared and the fourth is left alone.
        std::fill_n(fb.pixels.begin() + (7 * 360 + 5) * bytes,
                    c.format == phonesim::PixelFormat::Rgb565 ? 2 : 3, '\0');
        phone_.SetFramebuffer(fb);

        ASSERT_TRUE(CaptureFramebuffer(daemon_.serial(), shot));
        uint32_t w = 0, h = 0;
        auto rgb = PngRgb(shot, w, h);
        ASSERT_EQ(w, 360u);
        ASSERT_EQ(h, 800u);
        auto at = [&](uint32_t x, uint32_t y) {
            const unsigned char* p = rgb.data() + (uint64_t(y) * w + x) * 3;
            return std::array<int, 3>{p[0], p[1], p[2]};
        };
        // The first and the last pixel show that no row is shifted or cut off; the black pixel at
        // (5, 7) would be elsewhere if x and y were swapped.
        EXPECT_EQ(at(0, 0), c.expected);
        EXPECT_EQ(at(359, 799), c.expected);
        EXPECT_EQ(at(5, 7), (std::array<int, 3>{0, 0, 0}));

        const std::string composed = (dir / "composed.png").string();
        // 7 and 19 are the frame's side and top borders, leaving 40 - 14 = 26 by 60 - 38 = 22 for
        // the screen. Scaled up, 7 * 360 / 26 rounds to 97 and 19 * 800 / 22 to 691.
        ASSERT_EQ(ComposeScreenshotWithShell(framePath, shot, composed, 7, 19), 0);
        auto out = PngRgb(composed, w, h);
        // The frame's 26 x 22 screen area scaled to the 360 x 800 capture: borders of 97 and 691.
        ASSERT_EQ(w, 360u + 2 * 97);
        ASSERT_EQ(h, 800u + 2 * 691);
        EXPECT_EQ(out[0], 0x20);
        // The centre of the capture, (180, 400), moved by the borders; it lies well away from the
        // black pixel.
        const unsigned char* inside = out.data() + (uint64_t(691 + 400) * w + 97 + 180) * 3;
        EXPECT_EQ((std::array<int, 3>{inside[0], inside[1], inside[2]}), c.expected);
    }
}

// The demo phone's screen is a home screen of a phone's size, not a blank: the program's capture
// reads it whole, with the wallpaper's gradient, the clock and the app tiles in their places.
TEST_F(AdbPeer, TheDemoPhonesScreenIsADrawnHomeScreen) {
    // The screen alone: the phone's name is read by the daemon's connections, set before it starts.
    phone_.SetFramebuffer(phonesim::DemoHomeScreen());
    test::TempDir dir;
    const std::string shot = (dir / "home.png").string();
    ASSERT_TRUE(CaptureFramebuffer(daemon_.serial(), shot));
    uint32_t w = 0, h = 0;
    const auto rgb = PngRgb(shot, w, h);
    ASSERT_EQ(w, phonesim::kDemoScreenWidth);
    ASSERT_EQ(h, phonesim::kDemoScreenHeight);
    auto at = [&](uint32_t x, uint32_t y) {
        const unsigned char* p = rgb.data() + (uint64_t(y) * w + x) * 3;
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    // Both points share one column, so only the height can account for the difference in colour.
    const auto top = at(360, 360), bottom = at(360, 1070);
    EXPECT_LT(top[0] + 40, bottom[0]) << "the wallpaper darkens from violet at the bottom to blue at the top";
    EXPECT_EQ(at(300, 145), (std::array<int, 3>{255, 255, 255})) << "the clock";
    // The first tile has the first demo app's colour (shaded), unlike the wallpaper around it.
    const auto tile = at(120, 460), beside = at(200, 460);
    EXPECT_NE(tile, beside);
    EXPECT_GT(tile[2], 200);
    std::set<std::array<int, 3>> colours;
    // A coarse grid is enough: a flat screen with a few tiles would not give more than 100
    // colours, a gradient does.
    for (uint32_t y = 0; y < h; y += 37)
        for (uint32_t x = 0; x < w; x += 29) colours.insert(at(x, y));
    EXPECT_GT(colours.size(), 100u);
}

}  // namespace
}  // namespace kesto::connection
