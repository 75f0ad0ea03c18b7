// The summary page's phone information: storage lines, the phone's name and the syncs it starts,
// the battery icon, the details window and its texts.

#include <gtest/gtest.h>

#include <memory>

#include "connection/bus/window_message_ids.h"
#include "connection/socket/device_messages.h"
#include "myphone_test_support.h"
#include "pages/myphone/my_phone_sum_ui.h"
#include "pages/myphone/phone_info_texts.h"
#include "platform/ui/ui_test_support.h"
#include "shell/app/post_helpers.h"

using namespace DuiLib;

namespace kesto::test {
namespace {

constexpr int kMegabyte = 1048576;

// With blocks of one megabyte the block counts read directly as megabytes. The order is total,
// block size, free.
connection::StorageFigures Storage(int totalMb, int freeMb) { return {totalMb, kMegabyte, freeMb}; }

class PhoneInfo : public MyPhoneTest {
protected:
    pages::MyPhoneSumUI& Page() { return *Find<pages::MyPhoneSumUI>(L"PhoneContentPanelHome"); }
    std::wstring Text(const wchar_t* name) { return Find(name)->GetText(); }
    // The level travels as text in the message's header. The message is posted, so the pump is
    // needed before the icon can be checked.
    void Battery(const char* header) {
        shell::PostToMainWindow(ASYNC_UM_BATTERY_INFO, 0, std::make_unique<connection::DeviceMessage>(connection::DeviceMessage{1, header, ""}));
        Pump();
    }
};

TEST_F(PhoneInfo, StorageLinesShowUsedAndTotalAndHideWithoutBlocks) {
    Connect();
    connection::PhoneInfoResponse reply;
    reply.externalStorage = Storage(3072, 2072);
    reply.sdStorage = Storage(0, 0);
    Page().UpdateStorageInfo(reply);  // as the link's thread does: posted, shown on the UI thread
    Pump();
    // 3072 - 2072 = 1000 MB used, which stays in M, while 3072 / 1024 gives 3.0G. The share is
    // 1000 / 3072 = 32.55 percent, and the bar expects it cut to 32, not rounded to 33.
    EXPECT_EQ(Text(L"SDCardStorageText"), L"手机内存: 1000.0M/3.0G");
    EXPECT_EQ(Find<CProgressUI>(L"SDCardStorageProgress")->GetValue(), 32);
    EXPECT_TRUE(Find(L"SDCardStorage")->IsVisible());
    EXPECT_FALSE(Find(L"ExternalSDCardStorage")->IsVisible());

    // The same reply is sent again with only the card changed, so the line hidden by zero blocks
    // has to come back: 512 - 384 = 128 MB used, and 128 / 512 is 25 percent.
    reply.sdStorage = Storage(512, 384);
    Page().UpdateStorageInfo(reply);
    Pump();
    EXPECT_TRUE(Find(L"ExternalSDCardStorage")->IsVisible());
    EXPECT_EQ(Text(L"ExternalSDCardStorageText"), L"SD卡: 128.0M/512.0M");
    EXPECT_EQ(Find<CProgressUI>(L"ExternalSDCardStorageProgress")->GetValue(), 25);
}

TEST(StorageUsage, ATotalOfZeroShowsNoShare) {
    // A hundred blocks of size zero make a total of zero bytes. Unlike a storage with no blocks,
    // whose line is hidden, this one still yields a description, and its share must be 0 instead
    // of a division by zero.
    const std::optional<pages::StorageUsage> usage = pages::DescribeStorage({100, 0, 0});
    ASSERT_TRUE(usage);
    EXPECT_EQ(usage->percent, 0);
    EXPECT_EQ(usage->total, L"0.0M");
}

// The phone is registered and the syncs start only when there is no current device yet; the name,
// the report and the about link follow in both cases.
TEST_F(PhoneInfo, TheFirstInformationRegistersThePhoneAndStartsTheSyncsInOrder) {
    struct Case {
        bool hasDevice;
        std::vector<std::string> syncs;
    };
    for (const Case& c : {Case{false, {"contacts", "sms", "applications"}}, Case{true, {}}}) {
        SCOPED_TRACE(c.hasDevice ? "a current device" : "no current device");
        // The services live through both passes, and creating a device sets hasDevice, so the flag
        // is set afresh and the two lists are emptied each time.
        services_.hasDevice = c.hasDevice;
        services_.syncs.clear();
        services_.created.clear();
        connection::PhoneInfoResponse reply;
        reply.properties.phoneModel = "Kesto X1";
        reply.properties.serialNo = "SIM0001";
        Page().UpdatePhoneInfo(reply);
        Pump();
        EXPECT_EQ(services_.syncs, c.syncs);
        EXPECT_EQ(services_.created.size(), c.hasDevice ? 0u : 1u);
        EXPECT_EQ(Text(L"PhoneSumName"), L"Kesto X1");
        EXPECT_EQ(Text(L"TextPhoneModel"), L"Kesto X1");
        EXPECT_TRUE(Find(L"PhoneSumAbout")->IsEnabled());
    }
    // This list is not emptied between the passes: one report from each, also from the pass that
    // already had a device.
    EXPECT_EQ(services_.reported, (std::vector<std::string>{"Kesto X1", "Kesto X1"}));
}

TEST_F(PhoneInfo, AnEmptyModelLeavesTheNameAndTheReports) {
    Page().UpdatePhoneInfo(connection::PhoneInfoResponse{});
    Pump();
    // The caption shown before any information arrived stays; an empty model must not blank it.
    EXPECT_EQ(Text(L"PhoneSumName"), L"手机信息");
    EXPECT_TRUE(services_.reported.empty());
}

TEST_F(PhoneInfo, TheBatteryIconFollowsTheLevel) {
    struct Case {
        const char* header;
        const wchar_t* icon;
    };
    // The order matters. 19 and 20 sit on either side of the step from the first icon to the
    // second. The last two levels are out of range and must leave the icon set by 100, so they
    // have to follow it; a -3 taken as a low level would show the first icon instead.
    const Case cases[] = {{"0", L"ico_dianliang1.png"},  {"19", L"ico_dianliang1.png"}, {"20", L"ico_dianliang2.png"},
                          {"85", L"ico_dianliang3.png"}, {"90", L"ico_dianliang4.png"}, {"100", L"ico_dianliang4.png"},
                          {"101", L"ico_dianliang4.png"}, {"-3", L"ico_dianliang4.png"}};  // out of range: no change
    Connect();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        Battery(c.header);
        EXPECT_TRUE(Find(L"CtlCharge")->IsVisible());
        EXPECT_EQ(std::wstring(Find(L"CtlCharge")->GetBkImage()), c.icon);
    }
    // The icon is shown after each level above, so hiding it here is the work of the
    // disconnection.
    Disconnect();
    EXPECT_FALSE(Find(L"CtlCharge")->IsVisible());
}

TEST(PhoneDetails, TheNineLabelsReadTheProperties) {
    connection::PhoneProperties p;
    p.phoneModel = "Kesto X1";
    p.cpu = "arm64";
    // The RAM figure is in kilobytes: 1048576 / 1024 gives the 1024MB expected below.
    p.ram = 1048576;
    p.resolutionX = 720;
    p.resolutionY = 1280;
    p.osVersion = "4.4";
    p.kernelVersion = "4.4.2";
    p.networkOperator = "Kesto Mobile";
    p.networkType = "LTE";
    p.imei = "860000000000001";
    std::vector<std::wstring> texts;
    // Label and text are joined into one string, so a single comparison checks the texts, the
    // control each one goes to and their order.
    for (const pages::DetailText& line : pages::PhoneDetailTexts(p)) texts.push_back(std::wstring(line.label) + L"=" + line.text);
    EXPECT_EQ(texts, (std::vector<std::wstring>{
                         L"PIFW_Phone_Model=手机型号: Kesto X1", L"PIFW_CPU=处理器: arm64", L"PIFW_RAM=RAM: 1024MB",
                         L"PIFW_Resolution=屏幕分辨率: 720 x 1280", L"PIFW_Os_Version=系统版本: 4.4",
                         L"PIFW_Kernel_Version=内核版本: Android 4.4.2", L"PIFW_Network_Operator=运营商: Kesto Mobile",
                         L"PIFW_Network_Type=网络类型: LTE", L"PIFW_IMEI=IMEI: 860000000000001"}));
    // Index 2 is the RAM line in the order checked above. A negative size reads as unknown and is
    // not printed as a number.
    p.ram = -1;
    EXPECT_EQ(pages::PhoneDetailTexts(p)[2].text, L"Unknown");
}

TEST_F(PhoneInfo, AQuickPassOverTheAboutLinkOpensAndClosesOneDetailsWindow) {
    Connect();
    CControlUI* about = Find(L"PhoneSumAbout");
    // The notification is handled before SendNotify returns, so the window can be looked up
    // without pumping.
    pm().SendNotify(about, DUI_MSGTYPE_MOUSEENTER);
    const HWND first = FindWindow(L"FloatWnd", nullptr);
    ASSERT_NE(first, 0u);
    pm().SendNotify(about, DUI_MSGTYPE_MOUSELEAVE);
    // With no pump since the leave, the first window's closing is still pending when the second
    // enter arrives. That enter must open a window of its own, and the pending close must take
    // only the first one with it.
    pm().SendNotify(about, DUI_MSGTYPE_MOUSEENTER);  // before the first window has gone
    Pump();
    EXPECT_FALSE(IsWindow(first));
    const HWND second = FindWindow(L"FloatWnd", nullptr);
    ASSERT_NE(second, 0u);
    EXPECT_NE(second, first);
    pm().SendNotify(about, DUI_MSGTYPE_MOUSELEAVE);
    Pump();
    EXPECT_FALSE(IsWindow(second));
}

}  // namespace
}  // namespace kesto::test
