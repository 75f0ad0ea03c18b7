// Two one-key installs handed to the running program by later starts (as a store page's link
// starts them), both downloading slowly from a throttled fake server in the program's network
// namespace: the title band's progress bar shows one task at a time, taking turns, read from the
// screen by the width of its white text ("正在下载超级文件管 ..." is far wider than "正在下载聊天 ...").
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <thread>

#include "foundation/ini/url_encode.h"
#include "foundation/text/base64.h"
#include "program_walk.h"
#include "support/fake_http/fake_http_server.h"

namespace kesto::test {
namespace {

using namespace std::chrono_literals;

constexpr std::uint16_t kServerPort = 18480;  // the program's own loopback: a private port
constexpr std::int64_t kApkBytes = 3 << 20;
constexpr std::size_t kBytesPerSecond = 96 << 10;  // each download lasts half a minute
constexpr int kBandHeight = 70;                    // the title band, in window coordinates
constexpr uint32_t kBarBack = 0x6FA514, kBarFill = 0x5A8A0E;

// The link of a store page's one-key install: the name percent-encoded UTF-8, "cid" the server's
// content id.
std::string OneKeyArgument(const std::string& package, const std::string& name, const std::string& cid) {
    const std::string link = "store/app?package=" + package + "&name=" + UrlEncode(name) + "&cid=" + cid;
    std::string encoded;
    Base64Encode(link.data(), encoded, link.size());
    return "url=kestoinstall://" + encoded;
}

// The bar's place in the band and the extent of its white text; width 0 while no bar is shown.
struct BarReading {
    int barWidth = 0;
    int textWidth = 0;
};

bool Near(uint32_t a, uint32_t b, int tolerance) {
    for (int shift : {0, 8, 16}) {
        const int delta = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        if (delta > tolerance || delta < -tolerance) return false;
    }
    return true;
}

bool BarColour(uint32_t pixel) { return Near(pixel, kBarBack, 2) || Near(pixel, kBarFill, 2); }

// The bar: the longest run of the band's columns, and its rows, that are mostly the bar's two greens.
BarReading ReadBar(const ScreenPart& band) {
    int left = 0, right = -1, top = band.height, bottom = -1;
    for (int x = 0, runStart = 0; x < band.width; ++x) {  // the longest run of such columns
        int count = 0;
        for (int y = 0; y < band.height; ++y) count += BarColour(band.At(x, y));
        if (count < 3) runStart = x + 1;  // above and below the text at least
        else if (x - runStart > right - left) left = runStart, right = x;
    }
    for (int y = 0; y < band.height; ++y) {
        int count = 0;
        for (int x = std::max(left, 0); x <= right; ++x) count += BarColour(band.At(x, y));
        if (count >= 40) top = std::min(top, y), bottom = std::max(bottom, y);
    }
    BarReading reading;
    if (right - left < 100 || bottom < top) return reading;
    reading.barWidth = right - left + 1;
    int inkLeft = right, inkRight = left - 1;
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x)
            if (Near(band.At(x, y), 0xFFFFFF, 40)) inkLeft = std::min(inkLeft, x), inkRight = std::max(inkRight, x);
    reading.textWidth = std::max(0, inkRight - inkLeft + 1);
    return reading;
}

class DownloadBarWalk : public ::testing::Test {
protected:
    void TearDown() override {
        walk_.End("download_bar.log");
        if (server_) server_->stop();
    }

    // The assistant server of the program's settings: real download addresses for both contents,
    // the files throttled.
    void PointTheProgramAtTheServer() {
        std::ofstream(walk_.harness().programDir() / "services.ini")
            << "[Server]\nAssistantServer=http://127.0.0.1:" << kServerPort << "\n";
    }
    bool StartServer() {
        return walk_.harness().RunInNetworkNamespace([this] {
            server_ = std::make_unique<FakeHttpServer>(kServerPort);
            FakeHttpServer& server = *server_;
            server.route("/software/api/getdownloadurl", [&server](const RecordedRequest& request) {
                const std::string cid = request.query.find("cid=wide") != std::string::npos ? "wide" : "narrow";
                return FakeResponse{200, {}, server.url("/files/" + cid + ".apk")};
            });
            server.file("/files/wide.apk", kApkBytes, PatternContent);
            server.file("/files/narrow.apk", kApkBytes, PatternContent);
            server.setThrottle(kBytesPerSecond);
        });
    }

    ProgramWalk walk_;
    std::unique_ptr<FakeHttpServer> server_;
};

TEST_F(DownloadBarWalk, TwoThrottledDownloadsTakeTurnsInTheTitleBand) {
    PointTheProgramAtTheServer();
    ASSERT_TRUE(walk_.StartDemo({"KESTO_DEMO_SERVICES=off"})) << walk_.harness().Output();  // this test's server
    ASSERT_TRUE(StartServer());
    ASSERT_TRUE(walk_.WaitForLog("the device sockets have been connected!", 60s)) << walk_.harness().Output();
    EXPECT_EQ(ReadBar(walk_.Grab(0, 0, walk_.main().width, kBandHeight)).barWidth, 0);

    EXPECT_EQ(walk_.harness().RunAgain({OneKeyArgument("com.example.files", "超级文件管理大师", "wide"), "from=webstore"}, 30s), 0);
    EXPECT_EQ(walk_.harness().RunAgain({OneKeyArgument("com.example.chat", "聊天", "narrow"), "from=webstore"}, 30s), 0);
    ASSERT_TRUE(walk_.WaitForLog("Main UI: have 2 application downloading tasks!", 30s));

    // Every 250 ms for 12 s: the text's width; its turns between the two names are counted.
    std::vector<int> widths;
    const auto until = std::chrono::steady_clock::now() + 12s;
    while (std::chrono::steady_clock::now() < until) {
        const BarReading reading = ReadBar(walk_.Grab(0, 0, walk_.main().width, kBandHeight));
        ASSERT_GT(reading.barWidth, 0) << "the bar went away while both downloaded";
        widths.push_back(reading.textWidth);
        std::this_thread::sleep_for(250ms);
    }
    const auto [low, high] = std::minmax_element(widths.begin(), widths.end());
    ASSERT_GE(*high - *low, 20) << "one name all along";
    const int middle = (*low + *high) / 2;
    std::string turns;  // 'W' wide, 'N' narrow, a letter a turn
    for (int width : widths) {
        const char shown = width > middle ? 'W' : 'N';
        if (turns.empty() || turns.back() != shown) turns += shown;
    }
    EXPECT_GE(turns.size(), 3u) << turns << " in 12 s, a turn is 3 s";
    EXPECT_LE(turns.size(), 6u) << turns << " (the names flicker)";
    bool keptWide = false, keptNarrow = false;

    // A screen of each name, kept.
    WaitUntil(
        [&] {
            const bool wide = ReadBar(walk_.Grab(0, 0, walk_.main().width, kBandHeight)).textWidth > middle;
            bool& kept = wide ? keptWide : keptNarrow;
            if (!kept) walk_.Keep(wide ? "program_download_bar_wide.png" : "program_download_bar_narrow.png");
            kept = true;
            return keptWide && keptNarrow;
        },
        10s, 250ms);
    EXPECT_TRUE(keptWide && keptNarrow);
}

}  // namespace
}  // namespace kesto::test
