// The summary page in a real window on a private Xvfb: without a phone, connected to phonesim
// (frame, screenshot, storage bars, battery), the phone-details window, and the copied screenshot
// read back from the desktop's clipboard. Screens are kept in build/test-artifacts:
// myphone_summary_no_phone.png, myphone_summary_connected.png, myphone_phone_details.png.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "connection/adb/adb_device.h"
#include "connection/adb/adb_server_port.h"
#include "connection/bus/window_message_ids.h"
#include "connection/socket/device_messages.h"
#include "foundation/text/text_convert.h"
#include "myphone_test_support.h"
#include "pages/myphone/my_phone_sum_ui.h"
#include "phonesim/adb/adb_daemon.h"
#include "shell/app/post_helpers.h"
#include "support/adb_peer.h"
#include "support/gui_support.h"
#include "support/xvfb_environment.h"

using namespace DuiLib;

namespace kesto::test {
namespace {

const auto* g_env = ::testing::AddGlobalTestEnvironment(new XvfbUiEnvironment());

constexpr int kMegabyte = 1048576;

class SummaryGui : public MyPhoneTest {
protected:
    pages::MyPhoneSumUI& Page() { return *Find<pages::MyPhoneSumUI>(L"PhoneContentPanelHome"); }
    void Settle() { RunUntil([] { return false; }, 400); }

    // The phone's reports as the link and the main window deliver them.
    void ReportPhone() {
        connection::PhoneInfoResponse reply;
        reply.properties.phoneModel = "Kesto X1";
        reply.properties.serialNo = daemon_.serial();
        reply.properties.cpu = UnicodeToAnsi(L"Kesto K8 八核");  // the link keeps texts in the ANSI code page
        reply.properties.ram = 2097152;
        reply.properties.resolutionX = 720;
        reply.properties.resolutionY = 1280;
        reply.properties.osVersion = "4.4.2";
        reply.properties.kernelVersion = "4.4.2";
        reply.properties.networkOperator = UnicodeToAnsi(L"凯斯托通信");
        reply.properties.networkType = "LTE";
        reply.properties.imei = "860000000000001";
        reply.externalStorage = {3072, kMegabyte, 2072};
        reply.sdStorage = {15360, kMegabyte, 10240};
        Page().UpdatePhoneInfo(reply);
        Page().UpdateStorageInfo(reply);
        shell::PostToMainWindow(ASYNC_UM_BATTERY_INFO, 0, std::make_unique<connection::DeviceMessage>(connection::DeviceMessage{1, "85", ""}));
        shell::PostToMainWindow(WM_DEVICE_SHELL, 0, std::make_unique<connection::DeviceShellInfo>(connection::DefaultDeviceShellInfo()));
    }

    AdbPeerServer peer_;
    phonesim::AdbPhone phone_;
    phonesim::AdbDaemon daemon_{phone_};
};

phonesim::Framebuffer HomeScreen() {
    phonesim::Framebuffer fb;
    fb.format = phonesim::PixelFormat::Rgba8888;
    fb.width = 360;
    fb.height = 640;
    fb.pixels = phonesim::SolidPixels(fb.format, fb.width, fb.height, 40, 110, 170);
    // A light band across the top third, so the picture is plainly the phone's.
    for (uint32_t y = 0; y < fb.height / 3; ++y)
        for (uint32_t x = 0; x < fb.width; ++x) {
            char* p = fb.pixels.data() + (y * fb.width + x) * 4;
            p[0] = static_cast<char>(230), p[1] = static_cast<char>(240), p[2] = static_cast<char>(220);
        }
    return fb;
}

TEST_F(SummaryGui, WithoutAndWithAPhoneTheDetailsAndTheClipboard) {
    Settle();
    SaveScreenshot("myphone_summary_no_phone.png");

    connection::SetAdbServerPort(peer_.port());
    ASSERT_TRUE(peer_.Start());
    ASSERT_TRUE(peer_.Connect(daemon_.serial()));
    phone_.SetFramebuffer(HomeScreen());
    services_.serial = daemon_.serial();
    Connect();
    ReportPhone();
    ASSERT_TRUE(RunUntil([&] { return !Page().ScreenshotPath().empty(); }, 15000));
    Settle();
    SaveScreenshot("myphone_summary_connected.png");

    pm().SendNotify(Find(L"PhoneSumAbout"), DUI_MSGTYPE_MOUSEENTER);
    Settle();
    SaveScreenshot("myphone_phone_details.png");
    pm().SendNotify(Find(L"PhoneSumAbout"), DUI_MSGTYPE_MOUSELEAVE);

    pm().SendNotify(Find(L"hbtnSaveScreen"), DUI_MSGTYPE_CLICK);
    Settle();
    GdkPixbuf* copied = gtk_clipboard_wait_for_image(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(gdk_pixbuf_get_width(copied), 360);
    EXPECT_EQ(gdk_pixbuf_get_height(copied), 640);
    g_object_unref(copied);
    EXPECT_EQ(std::wstring(Find(L"screenshot_info")->GetText()), L"已保存至剪贴板");
    Disconnect();
}

}  // namespace
}  // namespace kesto::test
