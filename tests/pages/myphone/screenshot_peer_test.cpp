// Screenshots of the summary page taken from phonesim through Debian's adb server on a private
// port: the capture on connection, saving with the phone's frame, a failed capture, play mode with
// a capture in between, and a disconnection during play.

#include <gtest/gtest.h>

#include <filesystem>

#include "connection/adb/adb_device.h"
#include "connection/adb/adb_server_port.h"
#include "connection/bus/window_message_ids.h"
#include "myphone_test_support.h"
#include "pages/myphone/my_phone_sum_ui.h"
#include "pages/myphone/screenshot_rules.h"
#include "phonesim/adb/adb_daemon.h"
#include "platform/ui/ui_test_support.h"
#include "shell/app/post_helpers.h"
#include "support/adb_peer.h"
#include "support/gui_support.h"

using namespace DuiLib;

namespace kesto::test {
namespace {

// One flat colour with an alpha channel, at 32 bits a pixel; the captures made from it are
// expected to be written with 24.
phonesim::Framebuffer Screen(uint8_t red) {
    phonesim::Framebuffer fb;
    fb.format = phonesim::PixelFormat::Rgba8888;
    fb.width = 720;
    fb.height = 1280;
    fb.pixels = phonesim::SolidPixels(fb.format, fb.width, fb.height, red, 160, 60);
    return fb;
}

// The page is driven through its buttons while a simulated phone answers behind a real adb server.
// Captures run on worker threads, so a test either waits for a new path on the page or
// disconnects, which joins the workers, before it looks at the results.
class ScreenshotPeer : public MyPhoneTest {
protected:
    void SetUp() override {
        MyPhoneTest::SetUp();
        // Set before any test calls Connect(), since the connection starts the first capture and
        // that must already go to the private port.
        connection::SetAdbServerPort(peer_.port());
        ASSERT_TRUE(peer_.Start()) << "the adb server did not come up";
        ASSERT_TRUE(peer_.Connect(daemon_.serial())) << "the adb server did not accept phonesim";
        phone_.SetFramebuffer(Screen(200));
        // Captures need to know which phone to ask for, and the page gets the serial from the
        // services.
        services_.serial = daemon_.serial();
    }
    void TearDown() override {
        // Must come before the base TearDown: it is sent through the window, and the workers have
        // to end while the window, the services and the posters still exist.
        Disconnect();  // joins the workers
        MyPhoneTest::TearDown();
    }
    pages::MyPhoneSumUI& Page() { return *Find<pages::MyPhoneSumUI>(L"PhoneContentPanelHome"); }
    // Waits until the page shows a screenshot other than `before`.
    bool NextScreenshot(std::wstring before) {
        // The test for empty keeps a page without a picture from counting as a new one, whatever
        // `before` holds.
        return RunUntil([&] { return !Page().ScreenshotPath().empty() && Page().ScreenshotPath() != before; }, 15000);
    }
    bool NoticeShown() { return Find(L"screenshot_info")->IsVisible(); }
    void Save(const std::filesystem::path& to) {
        // The answer is queued before the click because the click opens the save dialog. When Save
        // returns the file may not be written yet, so callers wait for the notice or join the
        // worker.
        desktop_.saveAnswers.push_back(to.wstring());
        pm().SendNotify(Find(L"save_screen"), DUI_MSGTYPE_CLICK);
        Pump();
    }

    AdbPeerServer peer_;
    phonesim::AdbPhone phone_;
    // The daemon is built on phone_, so phone_ is declared before it and destroyed after it.
    phonesim::AdbDaemon daemon_{phone_};
    TempDir saves_;
};

TEST_F(ScreenshotPeer, TheFirstCaptureAfterConnectingIsShown) {
    Connect();
    ASSERT_TRUE(NextScreenshot(L""));
    const std::filesystem::path shown = Page().ScreenshotPath();
    EXPECT_TRUE(std::filesystem::exists(shown));
    EXPECT_EQ(shown.parent_path().filename(), "screenshot");
    EXPECT_EQ(std::wstring(Find(L"screenshot")->GetBkImage()), shown.wstring());
    int width = 0, height = 0;
    // Three channels of 8 bits make 24 bits a pixel; at 720 x 1280 the play interval for that is
    // 1000, not the 1200 of a picture with alpha.
    EXPECT_EQ(pages::PngBitsPerPixel(shown.string(), width, height), 24);
    EXPECT_EQ(width, 720);
    EXPECT_EQ(height, 1280);
    EXPECT_EQ(pages::PlayIntervalFor(shown.string()), 1000);
}

TEST_F(ScreenshotPeer, SavingWithTheFrameWritesTheFramedFileAndKeepsShowingThePlainCapture) {
    Connect();
    ASSERT_TRUE(NextScreenshot(L""));
    // The frame's description arrives as a message. It is posted before the option is chosen, and
    // the one pump below delivers it before Save asks for the framed picture.
    shell::PostToMainWindow(WM_DEVICE_SHELL, 0, std::make_unique<connection::DeviceShellInfo>(connection::DefaultDeviceShellInfo()));
    Find<COptionUI>(L"include_shell")->Selected(true);
    Pump();
    // Read before saving, so that the wait below ends only with the capture the save itself made.
    const std::wstring before = Page().ScreenshotPath();
    const std::filesystem::path framed = saves_ / "framed.PNG";
    Save(framed);
    ASSERT_TRUE(NextScreenshot(before));
    ASSERT_TRUE(RunUntil([&] { return NoticeShown(); }));
    EXPECT_EQ(std::wstring(Find(L"screenshot_info")->GetText()), L"截屏成功");
    int width = 0, height = 0;
    EXPECT_GT(pages::PngBitsPerPixel(framed.string(), width, height), 0);
    // The 720 x 1280 capture whole, in its frame scaled to it.
    EXPECT_GT(width, 720);
    EXPECT_GT(height, 1280);
    // The framed picture goes to the chosen file alone. The page shows another file, still 720
    // wide and 24 bits a pixel, so the frame has not been drawn into it.
    EXPECT_NE(std::filesystem::path(Page().ScreenshotPath()), framed);
    EXPECT_EQ(pages::PngBitsPerPixel(WideToUtf8(Page().ScreenshotPath()), width, height), 24);
    EXPECT_EQ(width, 720);
}

TEST_F(ScreenshotPeer, AFailedCaptureShowsNoNoticeAndSavesNothing) {
    Connect();
    ASSERT_TRUE(NextScreenshot(L""));
    // An empty framebuffer makes the captures from here on fail. The first good capture was
    // awaited above, so that it is not the one that fails.
    phone_.SetFramebuffer(phonesim::Framebuffer{});
    for (bool withFrame : {true, false}) {
        SCOPED_TRACE(withFrame ? "with the frame" : "without the frame");
        Find<COptionUI>(L"include_shell")->Selected(withFrame);
        Pump();
        const std::filesystem::path target = saves_ / (withFrame ? "framed.PNG" : "plain.PNG");
        Save(target);
        // Once the worker is joined, a missing file and notice mean that nothing was written, not
        // that the capture is still running.
        Disconnect();  // joins the capture worker
        EXPECT_FALSE(NoticeShown());
        EXPECT_FALSE(std::filesystem::exists(target));
        // The next pass needs a connected phone again, as this one ended by disconnecting.
        Connect();
    }
}

TEST_F(ScreenshotPeer, ACaptureDuringPlayIsShownAndPlayGoesOn) {
    Connect();
    ASSERT_TRUE(NextScreenshot(L""));
    pm().SendNotify(Find(L"play_screen"), DUI_MSGTYPE_CLICK);
    Pump();
    EXPECT_TRUE(Page().IsPlaying());
    EXPECT_EQ(std::wstring(Find(L"play_screen")->GetText()), L"停止");
    EXPECT_EQ(std::wstring(Find(L"play_screen")->GetBkImage()), L"btn_screen_stop.png");
    ASSERT_TRUE(NextScreenshot(Page().ScreenshotPath()));  // a play frame

    const std::filesystem::path plain = saves_ / "plain.PNG";
    Save(plain);
    // The notice belongs to the saved capture, since play frames also change the path and so could
    // not tell that the save is done.
    ASSERT_TRUE(RunUntil([&] { return NoticeShown(); }, 15000));
    EXPECT_TRUE(std::filesystem::exists(plain));
    // The path is read after the notice, so a different one after that can only come from a
    // further frame.
    ASSERT_TRUE(NextScreenshot(Page().ScreenshotPath())) << "play did not go on after the capture";
    EXPECT_TRUE(Page().IsPlaying());
}

TEST_F(ScreenshotPeer, DisconnectingDuringPlayStopsTheWorkersAndResetsTheButton) {
    Connect();
    pm().SendNotify(Find(L"play_screen"), DUI_MSGTYPE_CLICK);
    Pump();
    ASSERT_TRUE(NextScreenshot(L""));
    // The workers are joined in here, so the checks below need no waiting: the button is back to
    // its play state and the picture is the default one, although a capture had been shown.
    Disconnect();
    EXPECT_FALSE(Page().IsPlaying());
    EXPECT_EQ(std::wstring(Find(L"play_screen")->GetText()), L"播放");
    EXPECT_EQ(std::wstring(Find(L"play_screen")->GetBkImage()), L"btn_screen_play.png");
    EXPECT_EQ(std::wstring(Find(L"screenshot")->GetBkImage()), L"default_screen.png");
}

}  // namespace
}  // namespace kesto::test
