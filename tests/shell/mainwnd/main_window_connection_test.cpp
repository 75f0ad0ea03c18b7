// The connection display: scripted device-state and link events played into the main window over
// recording services, as the title band, the connecting dialog and the pages see them.

#include "main_window_fixture.h"
#include "shell/dialogs/wizard_connect_usb_dialog.h"
#include "shell/mainwnd/connection_workers.h"
#include "support/log_capture.h"

#include <gmock/gmock.h>

#include <thread>

using namespace DuiLib;
using namespace kesto;
using namespace kesto::test;
using testing::ElementsAre;

namespace {

// After a removal the label and the USB button's text both read this, so one constant serves both
// checks.
constexpr const wchar_t* kReconnect = L"重新连接";

class ConnectionTest : public MainWindowTest {
protected:
    // The device is in place before the window opens. OpenWindow then clears the recorded messages
    // and calls, so a test's lists begin with its own first event.
    void SetUp() override {
        MainWindowTest::SetUp();
        services_->firstDevice = MakeDevice(L"SER1");
        OpenWindow();
    }
    // Steps are built before the script runs, so the arguments are captured by value. An lParam
    // that holds an address copies just the address: its target must still be alive when the
    // posted message is handled.
    std::function<void()> PostStep(UINT message, WPARAM wParam, LPARAM lParam = 0) {
        return [=, this] { Post(message, wParam, lParam); };
    }
    // The shared pointer's holder is allocated when the step runs, and its ownership goes to
    // PostMessageOwned along with the message. The step keeps its own reference to the device
    // until then.
    std::function<void()> PostDeviceStep(WPARAM code, connection::AdbDevicePtr device) {
        return [=, this] { PostMessageOwned(hwnd_, WM_ADB_DEVICE_EVENT, code, std::make_unique<connection::AdbDevicePtr>(device)); };
    }
    // RunScript starts a step once the queue is empty, so the look shows the band after the
    // preceding event was handled, even while that event's dialog is still open. The target is
    // held by reference and must outlive the script.
    std::function<void()> LookStep(ConnectionLook& into) {
        return [&into, this] { into = Look(); };
    }
    // A script whose events leave the connecting dialog open has to end with this step; otherwise
    // RunScript waits out its time limit and fails the test.
    std::function<void()> CloseDialogStep() { return PostStep(ASYNC_UM_CONNECTING_DIALOG, CONNECTING_DIALOG_CLOSE); }
    // Both badges are shown beforehand, so a handler that hides them can be told from one that
    // leaves them alone.
    void ShowBadgesAndError(bool error) {
        Find(L"MenuUpgradeCnt")->SetVisible(true);
        Find(L"UnreadSmsImg")->SetVisible(true);
        Find(L"notification_error")->SetVisible(error);
    }
};

// Its address travels as an lParam through the queue, hence a constant with static lifetime and
// not a temporary.
const std::string kChannel = "contacts";

// Takes one link through its whole life. SOCKET_CONNECTED is posted twice: the first names a
// channel while allConnected is still false and must change nothing, the second comes after a step
// has set allConnected and must finish the connection.
TEST_F(ConnectionTest, AttachReadyConnectedRemovedWalksTheTitleBand) {
    ConnectionLook attached, ready, oneChannel, connected;
    RunScript({
        PostStep(WM_ADB_DEVICE_EVENT, connection::ADB_DEVICE_ATTACHED), LookStep(attached),
        PostDeviceStep(connection::ADB_DEVICE_READY, services_->firstDevice), LookStep(ready),
        PostStep(WM_SOCKET_CONNECTION_EVENT, SOCKET_CONNECTED, reinterpret_cast<LPARAM>(&kChannel)), LookStep(oneChannel),
        [this] { services_->allConnected = true; }, PostStep(WM_SOCKET_CONNECTION_EVENT, SOCKET_CONNECTED), LookStep(connected),
        [this] { services_->allConnected = false; }, PostStep(WM_ADB_DEVICE_EVENT, connection::ADB_DEVICE_REMOVED),
    });
    // Needs no LookStep: when the script has run through, the queue is empty and the removal has
    // been handled.
    const ConnectionLook removed = Look();

    EXPECT_EQ(attached.label, L"发现设备");
    EXPECT_TRUE(attached.connectingDialogOpen);
    EXPECT_EQ(ready.label, shell::kStatusTrying);
    EXPECT_FALSE(ready.usbEnabled);
    EXPECT_FALSE(ready.wifiEnabled);
    EXPECT_TRUE(ready.connectingDialogOpen);
    EXPECT_EQ(oneChannel.label, shell::kStatusTrying);  // one channel changes nothing
    EXPECT_TRUE(oneChannel.connectingDialogOpen);
    EXPECT_EQ(connected.label, L"Kesto Phone X1");
    EXPECT_FALSE(connected.connectingDialogOpen);
    EXPECT_EQ(removed.label, kReconnect);
    EXPECT_EQ(removed.usbText, kReconnect);
    EXPECT_TRUE(removed.usbVisible && removed.usbEnabled && removed.wifiVisible && removed.wifiEnabled);

    // One connected note for two SOCKET_CONNECTED events: the single channel must not announce the
    // phone.
    EXPECT_EQ(pages_.notifications, (std::vector<std::wstring>{L"user_message_connected", L"user_message_disconnected"}));
    // Wizards close when connecting begins, when the phone is connected and when it is removed.
    EXPECT_THAT(pages_.Ids(), ElementsAre(ASYNC_UM_CLOSE_WIZARDS, ASYNC_UM_CLOSE_CONNECT_WIZARD, ASYNC_UM_CLOSE_WIZARDS,
                                          ASYNC_UM_CLOSE_WIZARDS));
    // The filter entry "Release" takes in both ReleaseSmsDbOperator and ReleaseDatabase, so
    // entries need not be whole names. ElementsAre fixes the order too: the database is released
    // before StopAllSync.
    EXPECT_THAT(services_->CallsOf({"HandleUsbIn", "LoadDeviceShell", "StartAllConnections", "StartSync", "Release", "StopAllSync"}),
                ElementsAre("HandleUsbIn:SER1", "LoadDeviceShell", "StartAllConnections", "StartSync:contacts", "StartSync:sms",
                            "StartSync:applications", "ReleaseSmsDbOperator", "ReleaseDatabase", "StopAllSync"));
}

// One row is an event, the state it meets and the look it must leave. The rows below fill the
// fields by position, so a new field has to be added to them in the same place.
struct EventCase {
    const char* name;
    UINT message;
    WPARAM code;
    int errorCause;       // of the device carried by 20
    bool switchingToUsb;  // for 2430
    // Expected:
    std::wstring label;
    bool usbVisible;
    bool errorVisible;
    bool badgesVisible;
    std::vector<UINT> pagePosts;
    // Compared with the number of recorded notifications of either kind, so a stray connected note
    // would fail the row as well.
    size_t disconnectedNotes;
    std::vector<std::string> calls;  // among DisconnectAll, TryFixConnections, RemoveFirstDevice, HandleUsbIn
};

// GoogleTest finds this overload by argument lookup and prints the row's name in failures instead
// of its raw bytes.
void PrintTo(const EventCase& c, std::ostream* os) { *os << c.name; }

class EventTable : public ConnectionTest, public testing::WithParamInterface<EventCase> {};

// Plays one row's event into a freshly opened window and compares band, page messages and service
// calls.
TEST_P(EventTable, GivesTheTitleBandItsLook) {
    const EventCase& c = GetParam();
    services_->switchingToUsb = c.switchingToUsb;
    // A serial other than firstDevice's SER1, so "HandleUsbIn:SER2" in the HostLost2444 row proves
    // that the pending device was taken up.
    services_->pendingDevice = MakeDevice(L"SER2");
    // For SOCKET_CONNECT_FAILED the error icon starts hidden, so finding it visible means the
    // event showed it. For the other codes it starts visible, which lets HostLost2444 prove that
    // it gets hidden.
    ShowBadgesAndError(c.code == SOCKET_CONNECT_FAILED ? false : true);
    ConnectionLook look;
    // The device error is the one event here that carries a device, since its outcome depends on
    // the cause stored in it: causes 1 to 3 ask for a reconnect, cause 0 goes back to the start
    // text.
    auto event = c.code == connection::ADB_DEVICE_ERROR ? PostDeviceStep(c.code, MakeDevice(L"SER1", c.errorCause))
                                                       : PostStep(c.message, c.code);
    // The look comes before the close, so it shows what the event itself did. The close is posted
    // for every row, whether or not its event opened a dialog.
    RunScript({event, LookStep(look), CloseDialogStep()});

    EXPECT_EQ(look.label, c.label);
    EXPECT_EQ(look.usbVisible, c.usbVisible);
    EXPECT_TRUE(look.wifiVisible);
    // The expected state follows from the label: Installing4 is the one row with kStatusTrying, so
    // there the button must be disabled and in the others enabled.
    EXPECT_EQ(look.usbEnabled, look.label != shell::kStatusTrying);
    EXPECT_EQ(look.errorVisible, c.errorVisible);
    EXPECT_EQ(look.upgradeBadgeVisible, c.badgesVisible);
    EXPECT_EQ(look.unreadBadgeVisible, c.badgesVisible);
    EXPECT_EQ(pages_.Ids(), c.pagePosts);
    EXPECT_EQ(pages_.notifications.size(), c.disconnectedNotes);
    EXPECT_EQ(services_->CallsOf({"DisconnectAll", "TryFixConnections", "RemoveFirstDevice", "HandleUsbIn"}), c.calls);
}

// The label of a newly opened window, so a row that expects it says that the event left the start
// text or put it back.
const std::wstring kStart = L"请连接设备";

// The two 2430 rows differ only in switchingToUsb. With false the band asks for a reconnect, the
// badges go, one note is sent and TryFixConnections follows DisconnectAll; with true the start
// text and badges stay and DisconnectAll is the sole call. The last argument turns the row's name
// into the test's name, so names must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Codes, EventTable,
    testing::Values(
        EventCase{"Offline11", WM_ADB_DEVICE_EVENT, 11, 0, false, kReconnect, true, true, false, {ASYNC_UM_SHOW_OFFLINE_WIZARD}, 1, {}},
        EventCase{"NotFound12", WM_ADB_DEVICE_EVENT, 12, 0, false, kReconnect, true, true, false, {ASYNC_UM_SHOW_CONNECT_WIZARD}, 1, {}},
        EventCase{"Unauthorised13", WM_ADB_DEVICE_EVENT, 13, 0, false, kReconnect, true, true, false, {ASYNC_UM_SHOW_AUTH_WIZARD}, 0, {}},
        EventCase{"DriverFailed20", WM_ADB_DEVICE_EVENT, 20, 1, false, kReconnect, true, true, false, {}, 1, {}},
        EventCase{"CompanionFailed20", WM_ADB_DEVICE_EVENT, 20, 2, false, kReconnect, true, true, false, {}, 1, {}},
        EventCase{"ServiceFailed20", WM_ADB_DEVICE_EVENT, 20, 3, false, kReconnect, true, true, false, {}, 1, {}},
        EventCase{"OtherCause20", WM_ADB_DEVICE_EVENT, 20, 0, false, kStart, true, true, false, {}, 0, {}},
        EventCase{"Installing4", WM_ADB_DEVICE_EVENT, 4, 0, false, shell::kStatusTrying, true, true, true, {}, 0, {}},
        EventCase{"AllFailed2429", WM_SOCKET_CONNECTION_EVENT, 2429, 0, false, kStart, true, true, true, {}, 0, {}},
        EventCase{"AllClosed2430", WM_SOCKET_CONNECTION_EVENT, 2430, 0, false, kReconnect, true, true, false, {}, 1,
                  {"DisconnectAll", "TryFixConnections"}},
        EventCase{"AllClosedSwitching2430", WM_SOCKET_CONNECTION_EVENT, 2430, 0, true, kStart, true, true, true, {}, 0,
                  {"DisconnectAll"}},
        EventCase{"HostLost2444", WM_SOCKET_CONNECTION_EVENT, 2444, 0, false, kStart, true, false, true,
                  {ASYNC_UM_CLOSE_WIZARDS, ASYNC_UM_CLOSE_CONNECT_WIZARD}, 0,
                  {"RemoveFirstDevice", "DisconnectAll", "HandleUsbIn:SER2"}}),
    [](const testing::TestParamInfo<EventCase>& info) { return std::string(info.param.name); });

// The connection error's USB wizard says that the connection failed; a connection that comes
// after it (the phone found again) closes it.
TEST_F(ConnectionTest, TheConnectionErrorsWizardSaysSoAndTheConnectionClosesIt) {
    constexpr WPARAM kConnectionError = 12;
    RunScript({PostStep(WM_ADB_DEVICE_EVENT, kConnectionError), [this] { services_->allConnected = true; },
               PostStep(WM_SOCKET_CONNECTION_EVENT, SOCKET_CONNECTED)});
    // Whole messages are compared, not just ids: the wParam is what tells this wizard that it
    // follows an error.
    const std::vector<PageSide::Message> expected{{ASYNC_UM_SHOW_CONNECT_WIZARD, shell::kConnectWizardAfterError},
                                                  {ASYNC_UM_CLOSE_WIZARDS, 0}};
    EXPECT_EQ(pages_.messages, expected);
    EXPECT_EQ(Look().label, L"Kesto Phone X1");
}

// While a companion update runs, neither the finished connection nor a ready device may touch the
// label, notify the pages or disable the button.
TEST_F(ConnectionTest, QuietEventsChangeNoLabel) {
    // SetUp has already opened a window without this hook. Hooks are handed over at construction,
    // so the window has to be made again.
    hooks_.isCompanionUpdateRunning = [] { return true; };
    window_ = nullptr;  // a window with the hook
    DestroyWindow(hwnd_);
    // Drains what the old window left in the queue before the new one opens; OpenWindow then
    // clears the calls its end recorded.
    RunScript({});
    OpenWindow();
    services_->allConnected = true;
    ConnectionLook afterUpdate, afterReady;
    RunScript({PostStep(WM_SOCKET_CONNECTION_EVENT, SOCKET_CONNECTED), LookStep(afterUpdate),
               PostDeviceStep(connection::ADB_DEVICE_READY, services_->firstDevice), LookStep(afterReady)});
    EXPECT_EQ(afterUpdate.label, kStart);
    EXPECT_TRUE(pages_.notifications.empty());
    EXPECT_EQ(afterReady.label, kStart);
    // Contrast with the first test, where the same ready event disables the button.
    EXPECT_TRUE(afterReady.usbEnabled);
    // The socket start still restarts the link: all channels up, so it disconnects them first.
    EXPECT_THAT(services_->CallsOf({"DisconnectAll", "StartAllConnections"}), ElementsAre("DisconnectAll", "StartAllConnections"));
}

// A second show request and a Wi-Fi start arrive while the dialog is open, and a second close
// arrives after it has gone. The log must still tell of one dialog shown and one ended.
TEST_F(ConnectionTest, OneConnectingDialogAtATime) {
    LogCapture log;
    ConnectionLook first, second, closed;
    RunScript({PostStep(ASYNC_UM_CONNECTING_DIALOG, CONNECTING_DIALOG_SHOW), LookStep(first),
               PostStep(ASYNC_UM_CONNECTING_DIALOG, CONNECTING_DIALOG_SHOW), PostStep(WM_START_WIFI_CONNECTION, 0),
               LookStep(second), CloseDialogStep(), LookStep(closed), CloseDialogStep()});
    EXPECT_TRUE(first.connectingDialogOpen);
    EXPECT_TRUE(second.connectingDialogOpen);
    EXPECT_FALSE(closed.connectingDialogOpen);
    size_t shown = 0, ended = 0;
    for (const LogLine& line : log.Lines()) {
        // Each comparison adds 0 or 1. The texts must match the logged messages exactly, including
        // their spelling and dots.
        shown += line.message == "will show the connecting dialog......";
        ended += line.message == "the connecting dialog has been close!";
    }
    EXPECT_EQ(shown, 1u);
    EXPECT_EQ(ended, 1u);
    EXPECT_EQ(pages_.Count(ASYNC_UM_CLOSE_CONNECT_WIZARD), 2u);  // the dialog's own and the Wi-Fi start's
}

TEST_F(ConnectionTest, ClosingTheWindowUnderAnOpenConnectingDialogEndsBoth) {
    LogCapture log;
    // The close runs from inside the dialog's modal loop, so the window goes while the call that
    // opened the dialog has yet to return. The window object deletes itself too, which is why the
    // checks below use hwnd_ and not window_.
    RunScript({PostStep(ASYNC_UM_CONNECTING_DIALOG, CONNECTING_DIALOG_SHOW), [this] { window_->Close(0); }});
    EXPECT_FALSE(IsWindow(hwnd_));
    EXPECT_EQ(FindWindow(L"ConnectingDialog", nullptr), 0u);
    EXPECT_FALSE(log.Contains("the connecting dialog has been close!"));  // nothing touched the gone window
}

TEST_F(ConnectionTest, WifiPairingStartsTheLinkBehindTheConnectingDialog) {
    ConnectionLook look;
    // The callback is made from a thread other than the window's. Joining it within the step means
    // that it has returned before the look is taken.
    RunScript({[this] { std::thread([this] { services_->pairingCallback->OnServerLocation("192.168.1.5", 26187); }).join(); },
               LookStep(look), CloseDialogStep()});
    EXPECT_TRUE(look.connectingDialogOpen);
    EXPECT_THAT(services_->CallsOf({"SetAddress", "SetConnectionType", "StartAllConnections"}),
                ElementsAre("SetAddress:192.168.1.5:26187", "SetConnectionType:0", "StartAllConnections"));
    EXPECT_EQ(pages_.Count(ASYNC_UM_CLOSE_CONNECT_WIZARD), 2u);
}

// Type 1 must reach the pages as a battery message, types 3, 4 and 5 must reach the apps
// controller, and type 9 neither of them.
TEST_F(ConnectionTest, PushedMessagesReachThePagesAndTheAppsController) {
    connection::DeviceMessage battery{1, "battery", R"({"level":80})"};
    connection::DeviceMessage seen;
    const void* seenAddress = nullptr;
    // The content is copied while the message is being handled; afterwards the address is kept for
    // comparison only and is not read through again.
    pages_.onMessage = [&](UINT id, WPARAM, LPARAM lParam) {
        if (id != ASYNC_UM_BATTERY_INFO) return;
        seenAddress = reinterpret_cast<const void*>(lParam);
        seen = *reinterpret_cast<const connection::DeviceMessage*>(lParam);
    };
    RunScript({[&] {
        std::thread([&] {
            window_->OnDeviceMessage(battery);
            for (int type : {3, 4, 5, 9}) window_->OnDeviceMessage({type, "", ""});
        }).join();
        // The step holds up the loop until it returns, so this change comes before the pages get
        // the message. They must still see level 80, which proves that the content was copied
        // during the call.
        battery.body = "changed after the call";
    }});
    EXPECT_EQ(pages_.Count(ASYNC_UM_BATTERY_INFO), 1u);
    EXPECT_NE(seenAddress, &battery);
    EXPECT_EQ(seen.type, 1);
    EXPECT_EQ(seen.header, "battery");
    EXPECT_EQ(seen.body, R"({"level":80})");
    EXPECT_THAT(services_->CallsOf({"OnPhoneAppAnswer"}), ElementsAre("OnPhoneAppAnswer:3", "OnPhoneAppAnswer:4", "OnPhoneAppAnswer:5"));
}

}  // namespace
