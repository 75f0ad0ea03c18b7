// The main window's frame: the skin's tags, "windowinit", the hit test, maximising and closing.

#include "main_window_fixture.h"
#include "shell/app/closing_note.h"
#include "shell/controls/hot_layout.h"
#include "support/wait_until.h"

#include <glib.h>
#include <gmock/gmock.h>

#include <chrono>
#include <future>
#include <thread>

using namespace DuiLib;
using namespace kesto::test;
using kesto::shell::KestoPhoneHelperWnd;

namespace {

// Stands in for a page. Its interface name differs from the tag it is registered under, so a match
// proves that the control came from the registry.
class StubPage : public CContainerUI {
public:
    DUI_DECLARE_CONTROL(StubPage, CContainerUI, L"StubPageUI", L"StubPage")
};

// Page tags must match the registered name exactly: "MyPhone" gives the stub, "myphone" gives
// nothing. The menu tags are accepted in any case and need no registration here.
TEST_F(MainWindowTest, CreateControlTakesPagesFromTheRegistryAndMenusInAnyCase) {
    CControlFactory::Instance().Register<StubPage>(L"MyPhone");
    auto* window = new KestoPhoneHelperWnd(services_);
    struct Row {
        const wchar_t* tag;
        const wchar_t* interfaceName;  // null: nothing is made
    };
    const Row rows[] = {
        {L"MyPhone", L"StubPage"},    {L"myphone", nullptr},         {L"AppCenter", nullptr},
        {L"AntiVirsus", nullptr},     {L"Menu", L"Menu"},            {L"mEnU", L"Menu"},
        {L"MenuElement", L"MenuElement"}, {L"MENUELEMENT", L"MenuElement"}, {L"HotHorizontalLayout", L"HotHorizontalLayout"},
        {L"SoftwarePanel", nullptr},
    };
    for (const Row& row : rows) {
        // CreateControl hands over ownership, so the control is deleted at the end of its round,
        // before the window that made it.
        std::unique_ptr<CControlUI> control(window->CreateControl(row.tag));
        if (!row.interfaceName) {
            EXPECT_EQ(control, nullptr) << WideToUtf8(row.tag);
        } else {
            ASSERT_NE(control, nullptr) << WideToUtf8(row.tag);
            EXPECT_NE(control->GetInterface(row.interfaceName), nullptr) << WideToUtf8(row.tag);
        }
    }
    // The factory is shared by the whole process; a leftover entry would change what later tests
    // get for this tag.
    CControlFactory::Instance().Unregister(L"MyPhone");
    delete window;  // never had a window
    // With no native window there is no start-up work, so the list holds the object's own set-up
    // and clean-up and nothing such as InitDeviceManager.
    EXPECT_EQ(services_->Calls(), (std::vector<std::string>{"Register", "CreatePairingEndpoint", "Unregister",
                                                            "UnregisterDeviceNotifications", "DeletePairingEndpoint"}));
}

// Opens the window by hand because OpenWindow would clear the very calls that are checked here,
// from the constructor's "Register" onwards.
TEST_F(MainWindowTest, WindowInitShapesTheWindowAndStartsDetectionInOrder) {
    int commandLines = 0;
    hooks_.processCommandLine = [&] { ++commandLines; };
    window_ = new KestoPhoneHelperWnd(services_, hooks_);
    hwnd_ = window_->CreateMainWindow();
    ASSERT_NE(hwnd_, 0u);
    RunScript({});
    // The whole list is compared in order: the status handler and the connection state come before
    // device detection, and the pairing endpoint starts last.
    EXPECT_THAT(services_->Calls(),
                testing::ElementsAre("Register", "CreatePairingEndpoint", "AddDownloadStatusHandler", "SetSwitchingToUsb:0",
                                     "SetConnectionType:2",
                                     "RegisterDeviceNotifications", "InitDeviceManager", "StartUpdateCheck",
                                     "StartPairingEndpoint"));
    EXPECT_EQ(commandLines, 1);
    RECT rc;
    GetWindowRect(hwnd_, &rc);
    EXPECT_EQ(RectWidth(rc), KestoPhoneHelperWnd::kWidth);
    EXPECT_EQ(RectHeight(rc), KestoPhoneHelperWnd::kHeight);
    struct Point {
        POINT pt;
        // The points probe the cut strip at the top. At x = 200, y = 10 lies outside and y = 22
        // inside, while (46, 5) is inside although it is higher up.
        bool inside;
    } points[] = {{{46, 5}, true}, {{200, 10}, false}, {{2, 21}, false}, {{200, 22}, true}, {{961, 631}, true}};
    for (const Point& p : points)
        EXPECT_EQ(IsPointOutsideWindowShape(hwnd_, p.pt), !p.inside) << p.pt.x << "," << p.pt.y;
    EXPECT_EQ(Find(L"TextPhoneModel")->GetText(), L"请连接设备");
    EXPECT_EQ(Find(L"label_current_version")->GetText(), L"当前版本： V2.3.0.0");
}

TEST_F(MainWindowTest, HitTestClicksButtonsDragsLabelsAndSizesAtTheEdges) {
    OpenWindow();
    // The badge must be visible and laid out again before its rectangle is read, or the middle
    // computed below would not lie on it.
    Find(L"MenuUpgradeCnt")->SetVisible(true);  // a label in the caption band
    window_->GetPaintManager()->LayoutIfNeeded();
    const RECT closeButton = Find(L"closebtn")->GetPos();
    const RECT badge = Find(L"MenuUpgradeCnt")->GetPos();
    struct Row {
        POINT client;
        LRESULT expected;
    };
    // Edges win over what lies beneath them: (400, 1) gives HTTOP although (300, 10) in the same
    // strip gives HTCLIENT. Corners win over sides, so (1, 1) is HTTOPLEFT.
    const Row rows[] = {
        {{(closeButton.left + closeButton.right) / 2, (closeButton.top + closeButton.bottom) / 2}, HTCLIENT},
        {{(badge.left + badge.right) / 2, (badge.top + badge.bottom) / 2}, HTCAPTION},
        {{300, 10}, HTCLIENT},  // empty: no control in the cut strip
        {{600, 60}, HTCAPTION},  // the title band itself
        {{1, 300}, HTLEFT},      {{960, 300}, HTRIGHT},     {{400, 1}, HTTOP},        {{1, 1}, HTTOPLEFT},
        {{960, 1}, HTTOPRIGHT},  {{400, 630}, HTBOTTOM},    {{1, 630}, HTBOTTOMLEFT}, {{960, 630}, HTBOTTOMRIGHT},
        {{400, 400}, HTCLIENT},
    };
    for (const Row& row : rows) {
        POINT screen = row.client;
        // WM_NCHITTEST carries screen coordinates, so the client point is converted first.
        ClientToScreen(hwnd_, &screen);
        EXPECT_EQ(window_->SendMessage(WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y)), row.expected)
            << row.client.x << "," << row.client.y;
    }
    // A maximised window must not be sized by its borders, so the points that gave HTLEFT and
    // HTTOP above may no longer do so.
    window_->SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    for (POINT edge : {POINT{1, 300}, POINT{400, 1}}) {
        ClientToScreen(hwnd_, &edge);
        EXPECT_NE(window_->SendMessage(WM_NCHITTEST, 0, MAKELPARAM(edge.x, edge.y)), HTLEFT);
        EXPECT_NE(window_->SendMessage(WM_NCHITTEST, 0, MAKELPARAM(edge.x, edge.y)), HTTOP);
    }
}

TEST_F(MainWindowTest, MaximiseSwapsTheCaptionButtonsOnce) {
    OpenWindow();
    CControlUI* maxButton = Find(L"maxbtn");
    CControlUI* restoreButton = Find(L"restorebtn");
    ASSERT_TRUE(maxButton->IsVisible());
    ASSERT_FALSE(restoreButton->IsVisible());
    window_->SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    EXPECT_TRUE(IsZoomed(hwnd_));
    EXPECT_FALSE(maxButton->IsVisible());
    EXPECT_TRUE(restoreButton->IsVisible());
    // Hidden by hand as a probe: if the second maximise ran the swap again, the button would come
    // back and the check below would fail.
    restoreButton->SetVisible(false);  // a second maximise while maximised changes nothing
    window_->SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    EXPECT_FALSE(restoreButton->IsVisible());
    window_->SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_FALSE(IsZoomed(hwnd_));
    EXPECT_TRUE(maxButton->IsVisible());
    EXPECT_FALSE(restoreButton->IsVisible());
}

// The pages hear the close (and stop their transfers' workers) before the link goes.
class ClosingEar : public INotifyUI {
public:
    explicit ClosingEar(std::vector<std::string>& order, RecordingServices& services) : order_(order), services_(services) {}
    void Notify(TNotifyUI& msg) override {
        if (msg.sType == kesto::shell::DUI_MSGTYPE_USER_CLOSING) order_.push_back("pages told:" + std::to_string(services_.Calls().size()));
    }

private:
    std::vector<std::string>& order_;
    RecordingServices& services_;
};

TEST_F(MainWindowTest, ClosingArmsTheWatchdogShutsTheLinkUnregistersAndJoinsTheReconnect) {
    std::vector<std::string> order;
    // Set before OpenWindow, since the window receives its hooks when it is constructed.
    hooks_.armShutdownWatchdog = [&] { order.push_back("watchdog:" + std::to_string(services_->Calls().size())); };
    OpenWindow();
    ClosingEar page(order, *services_);
    window_->GetPaintManager()->AddNotifier(&page);
    services_->firstDevice = MakeDevice(L"SER1");
    services_->allConnected = true;  // no connecting dialog
    // Keeps the reconnect thread busy for 300 ms, so that the window is closed while the thread is
    // still at work.
    services_->onHandleUsbIn = [] { std::this_thread::sleep_for(std::chrono::milliseconds(300)); };
    Post(kesto::WM_RECONNECT_PHONE, 0);  // starts the kept reconnect thread
    RunScript({});
    // Waits until the thread has made this call; clearing the list sooner would let it turn up
    // among the calls of the close.
    ASSERT_TRUE(WaitUntil([&] { return services_->Called("SetConnectionType:1"); }, std::chrono::seconds(5),
                          std::chrono::milliseconds(2)));
    services_->connectionType = kesto::connection::kConnectionTypeWifi;
    services_->ClearCalls();

    // SendMessage returns after the close has been handled, so the checks below need no further
    // loop.
    window_->SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_FALSE(IsWindow(hwnd_));
    // The calls were cleared just before, so a count of 0 means that no service had been touched
    // yet.
    EXPECT_EQ(order, (std::vector<std::string>{"watchdog:0", "pages told:0"}));  // both before "ShutdownLink"
    // "HandleUsbIn:SER1" comes from the reconnect thread. Its place before the last two calls
    // shows that the clean-up waited for the thread before it let the device notifications and the
    // pairing endpoint go.
    EXPECT_EQ(services_->Calls(),
              (std::vector<std::string>{"ShutdownLink", "StopPairingEndpoint", "DeleteCurrentDevice", "ClearCurrentDevice",
                                        "RemoveDownloadStatusHandler", "Unregister", "HandleUsbIn:SER1", "UnregisterDeviceNotifications",
                                        "DeletePairingEndpoint"}));
    // The window posted the quit that ends the program's message loop (a stand-in ends it otherwise).
    std::promise<void> ended;
    // Keeps a failure from hanging the test: if no quit arrives within five seconds, the loop ends
    // with 99 and the check for 0 fails.
    std::thread fallback([done = ended.get_future()] {
        if (done.wait_for(std::chrono::seconds(5)) == std::future_status::timeout) PostQuitMessage(99);
    });
    // Does nothing but wake the loop every 10 ms.
    const guint tick = g_timeout_add(10, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    EXPECT_EQ(RunMessageLoop(), 0);
    g_source_remove(tick);
    // Must come before the join: it releases the waiting thread at once, which would otherwise sit
    // out its five seconds and post a quit of its own.
    ended.set_value();
    fallback.join();
}

}  // namespace
