// The main window's end of the bus: the managers' relay, the messages it takes itself, and the
// payloads of messages that outlive the window.

#include "connection/usb/adb_connection.h"
#include "foundation/text/text_convert.h"
#include "main_window_fixture.h"
#include "platform/usb/hotplug_monitor.h"
#include "shell/dialogs/wizard_connect_usb_dialog.h"
#include "support/log_capture.h"
#include "support/gui_support.h"
#include "support/modal_answers.h"
#include "support/wait_until.h"

#include <gmock/gmock.h>

#include <atomic>
#include <future>
#include <thread>

using namespace DuiLib;
using namespace kesto;
using namespace kesto::test;
using testing::ElementsAre;

namespace {

using Message = PageSide::Message;

// In the table below only result 5 brings this text; results 28, 29 and 30 all bring kReplug,
// whatever reason is logged for them.
const std::wstring kNoSpace = L"亲！您的手机已经没有空间让我们建立沟通的桥梁了，请腾出点空间再试吧。";
const std::wstring kReplug = L"亲！手机连接出了点问题，请重新插拔手机进行连接吧！";

// One message posted by a manager and all it may cause. With WM_ADB_DEVICE_EVENT, wParam is the
// state and lParam its detail: for state 40 the install result, where 0 is success and leaves no
// log line, popup or page message.
struct RelayCase {
    const char* name;
    uint32_t message;
    int32_t wParam;
    intptr_t lParam;
    std::vector<Message> pagesSee;
    std::wstring logged;  // after "failed to install client APK : ", empty for none
    std::wstring popup;   // the message box the window shows, empty for none
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in a failure
// instead of the bytes of the struct.
void PrintTo(const RelayCase& c, std::ostream* os) { *os << c.name; }

class RelayTable : public MainWindowTest, public testing::WithParamInterface<RelayCase> {};

// The post comes from a thread of its own, as a manager's would, and is joined within the step, so
// the message is queued before the step ends and the captured references stay valid. An answer to
// the popup is prepared only where the case expects one.
TEST_P(RelayTable, PostsWhatTheManagersMean) {
    const RelayCase& c = GetParam();
    OpenWindow();
    LogCapture log;
    ModalAnswers answers;
    if (!c.popup.empty()) answers.PressButton(L"PopupDialog", L"btnYes");
    RunScript({[&] { std::thread([&] { window_->PostWindowMessage(c.message, c.wParam, c.lParam); }).join(); }});
    EXPECT_EQ(pages_.messages, c.pagesSee);
    EXPECT_EQ(answers.PopupTexts(), c.popup.empty() ? std::vector<std::wstring>{} : std::vector<std::wstring>{c.popup});
    if (!c.logged.empty()) EXPECT_TRUE(log.Contains("failed to install client APK : " + UnicodeToUtf8(c.logged)));
    else EXPECT_FALSE(log.Contains("failed to install client APK"));
}

// The last argument turns each case's name into the test's suffix, so names must be unique and
// made of letters, digits or underscores. State 99 and the message that is no device event are the
// two that reach the pages; the window keeps the rest for itself.
INSTANTIATE_TEST_SUITE_P(
    Relay, RelayTable,
    testing::Values(
        RelayCase{"NoSpace", WM_ADB_DEVICE_EVENT, 40, 5, {}, L"没有足够的存储空间", kNoSpace},
        RelayCase{"Default29", WM_ADB_DEVICE_EVENT, 40, 29, {}, L"未知错误", kReplug},
        RelayCase{"Listed28", WM_ADB_DEVICE_EVENT, 40, 28, {}, L"安装版本低于现有版本", kReplug},
        RelayCase{"Unknown", WM_ADB_DEVICE_EVENT, 40, 30, {}, L"未知错误", kReplug},
        RelayCase{"Succeeded", WM_ADB_DEVICE_EVENT, 40, 0, {}, L"", L""},
        RelayCase{"DriverInstalledTakenByTheWindow", WM_ADB_DEVICE_EVENT, 50, 0, {}, L"", L""},
        RelayCase{"QuietStateTaken", WM_ADB_DEVICE_EVENT, 7, 0, {}, L"", L""},
        RelayCase{"UnknownStatePassedOn", WM_ADB_DEVICE_EVENT, 99, 0, {{WM_ADB_DEVICE_EVENT, 99}}, L"", L""},
        RelayCase{"OtherMessage", ASYNC_UM_SHOW_OFFLINE_WIZARD, 0, 0, {{ASYNC_UM_SHOW_OFFLINE_WIZARD, 0}}, L"", L""}),
    [](const testing::TestParamInfo<RelayCase>& info) { return std::string(info.param.name); });

TEST_F(MainWindowTest, RelayedPayloadsReachTheirReceivers) {
    connection::AdbDevicePtr driverDevice;
    hooks_.showDriverDialog = [&](const connection::AdbDevicePtr& device) { driverDevice = device; };
    OpenWindow();
    std::wstring shellPath;
    // The path is copied out in the same expression that takes the payload, since the record is
    // not kept beyond it.
    pages_.onMessage = [&](UINT id, WPARAM, LPARAM lParam) {
        if (id == WM_DEVICE_SHELL) shellPath = TakePayload<connection::DeviceShellInfo>(lParam)->path;
    };
    // Both posts use the same message but part at the window: the shell record goes on to the
    // pages as WM_DEVICE_SHELL, while the listed driver's device ends in the showDriverDialog hook
    // and never needs a page.
    RunScript({[&] {
        std::thread([&] {
            window_->PostWindowMessage(WM_ADB_DEVICE_EVENT, connection::ADB_DEVICE_SHELL,
                                       std::make_unique<connection::DeviceShellInfo>(connection::DefaultDeviceShellInfo()));
            window_->PostWindowMessage(WM_ADB_DEVICE_EVENT, connection::ADB_DEVICE_DRIVER_LISTED,
                                       connection::DevicePayload(MakeDevice(L"SER7")));
        }).join();
    }});
    EXPECT_THAT(shellPath, testing::EndsWith(L"default_shell.png"));
    ASSERT_NE(driverDevice, nullptr);
    EXPECT_EQ(driverDevice->GetSerial(), L"SER7");
}

TEST_F(MainWindowTest, PayloadsOfMessagesForAClosedWindowAreFreed) {
    OpenWindow();
    auto device = MakeDevice(L"SER1");
    // The device is moved into the payload below, so the test keeps no owner of its own and the
    // weak pointer expires only when the undelivered payload is freed.
    std::weak_ptr<connection::CAdbDevice> watch = device;
    window_->PostWindowMessage(WM_ADB_DEVICE_EVENT, connection::ADB_DEVICE_ERROR, connection::DevicePayload(std::move(device)));
    window_->PostWindowMessage(WM_ADB_DEVICE_EVENT, connection::ADB_DEVICE_SHELL,
                               std::make_unique<connection::DeviceShellInfo>(connection::DefaultDeviceShellInfo()));
    // This payload is a plain address that nobody owns. The string is static so that it outlives
    // the message, and clearing up undelivered messages must not try to delete it.
    static const std::string channel = "sms";
    window_->PostWindowMessage(WM_SOCKET_CONNECTION_EVENT, SOCKET_CONNECTED, reinterpret_cast<intptr_t>(&channel));
    DestroyWindow(hwnd_);  // before anything was delivered
    RunScript({});
    EXPECT_TRUE(watch.expired());  // the shell record: LeakSanitizer
    EXPECT_TRUE(pages_.messages.empty());
}

// A manager's thread may have taken the window's handler just before the window went: its posts
// afterwards go nowhere and touch nothing of the window (AddressSanitizer and ThreadSanitizer see
// a handler that was the window itself).
TEST_F(MainWindowTest, AHandlerTakenBeforeTheWindowWentPostsIntoNothing) {
    OpenWindow();
    connection::IWindowsMessageHandler* handler = services_->handler;
    ASSERT_NE(handler, nullptr);
    std::atomic<bool> stop{false};
    std::atomic<int> posts{0};
    // Each round posts one message without a payload and one that owns a record, so both kinds
    // meet the window's end; posts goes up only after both.
    std::thread manager([&] {
        while (!stop) {
            handler->PostWindowMessage(WM_ADB_DEVICE_EVENT, 99, 0);
            handler->PostWindowMessage(WM_ADB_DEVICE_EVENT, connection::ADB_DEVICE_SHELL,
                                       std::make_unique<connection::DeviceShellInfo>(connection::DefaultDeviceShellInfo()));
            ++posts;
        }
    });
    // Waiting for eleven full rounds makes sure the thread is well into posting when the window
    // goes. EXPECT rather than ASSERT matters here: returning early with the thread unjoined would
    // end the whole test program.
    EXPECT_TRUE(WaitUntil([&] { return posts > 10; }, std::chrono::seconds(10), std::chrono::milliseconds(1)));
    DestroyWindow(hwnd_);  // the window object goes with it
    // Read after the window is gone. With before at 40 the next wait needs 51, and as round 41 may
    // already have been under way, at least ten rounds run wholly against the destroyed window.
    const int before = posts;
    EXPECT_TRUE(WaitUntil([&] { return posts > before + 10; }, std::chrono::seconds(10), std::chrono::milliseconds(1)));
    stop = true;
    manager.join();
    RunScript({});
    EXPECT_FALSE(IsWindow(hwnd_));
}

TEST_F(MainWindowTest, TheWindowTakesDeviceChangesHandOverDriverWaitsAndDisconnects) {
    int handOvers = 0;
    hooks_.processSecondInstance = [&] { ++handOvers; };
    OpenWindow();
    platform::usb::DeviceChange change{0x8000, platform::usb::DeviceBroadcast{}};
    change.broadcast->name = L"phone";
    // 2577 comes relayed from the device manager (code 50) or straight from the driver dialog.
    RunScript({[&] { PostMessageOwned(hwnd_, WM_DEVICECHANGE, 0x8000, std::make_unique<platform::usb::DeviceChange>(change)); },
               [&] { Post(ASYNC_UM_SECOND_INSTANCE, 0); },
               [&] { window_->PostWindowMessage(WM_ADB_DEVICE_EVENT, connection::ADB_DEVICE_DRIVER_INSTALLED, 0); },
               [&] { Post(WM_WAIT_DRIVER_READY, 0); }, [&] { Post(WM_DEVICE_BREAK, 0); }});
    EXPECT_EQ(handOvers, 1);
    // The change code 0x8000 shows up as 32768. Each of the two driver messages gives one
    // RunDetached and WaitDriverReady pair, and WM_DEVICE_BREAK gives the last two calls. The
    // hand-over goes through its hook and leaves no call here.
    EXPECT_THAT(services_->Calls(), ElementsAre("OnDeviceChange:32768:phone", "RunDetached", "WaitDriverReady", "RunDetached",
                                                "WaitDriverReady", "DisconnectAll", "RemoveFirstDevice"));
    EXPECT_TRUE(pages_.messages.empty());
}

TEST_F(MainWindowTest, ReconnectWithoutAPhoneAsksForTheUsbWizard) {
    OpenWindow();
    Post(WM_RECONNECT_PHONE, 0);
    // The answer does not have to be there when Post returns, so the loop runs until the wizard
    // message arrives, for five seconds at most.
    RunUntil([&] { return pages_.Count(ASYNC_UM_SHOW_CONNECT_WIZARD) != 0; }, std::chrono::seconds(5));
    EXPECT_EQ(pages_.Ids(), (std::vector<UINT>{ASYNC_UM_SHOW_CONNECT_WIZARD}));
    EXPECT_FALSE(services_->Called("SetConnectionType:1"));
}

// 我已连接 of the USB wizard (WM_RECONNECT_PHONE, kReconnectIfListed) asks adb: the phone adb
// lists is connected (the wizards close as connecting begins); the offline wizard (无法识别手机)
// comes only when adb lists none, or no phone is on USB at all.
TEST_F(MainWindowTest, TheUserSayingThePhoneIsConnectedConnectsThePhoneAdbListsElseTheOfflineWizard) {
    struct Case {
        const char* what;
        bool onUsb;
        bool adbLists;
        bool connects;
    };
    // The middle case shows that a phone listed by adb is not enough: without a first device on
    // USB the offline wizard still comes.
    const Case cases[] = {
        {"not listed", true, false, false},
        {"not on USB", false, true, false},
        {"listed", true, true, true},
    };
    OpenWindow();
    services_->allConnected = true;  // no connecting dialog
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        services_->firstDevice = c.onUsb ? MakeDevice(L"SER1") : nullptr;
        services_->adbListsPhone = c.adbLists;
        // One window serves all cases, so calls and messages are emptied each time; a message left
        // from the case before would end the wait below at once.
        services_->ClearCalls();
        pages_.messages.clear();
        Post(WM_RECONNECT_PHONE, shell::kReconnectIfListed);
        // Either outcome ends the wait, so a wrong one fails in the checks below rather than by
        // running out of time.
        ASSERT_TRUE(RunUntil(
            [&] { return pages_.Count(ASYNC_UM_CLOSE_WIZARDS) + pages_.Count(ASYNC_UM_SHOW_OFFLINE_WIZARD) != 0; },
            std::chrono::seconds(5)));
        RunScript({});
        EXPECT_EQ(services_->Called("HandleUsbIn:SER1"), c.connects);
        EXPECT_EQ(pages_.Count(ASYNC_UM_CLOSE_WIZARDS) != 0, c.connects);
        EXPECT_EQ(pages_.Count(ASYNC_UM_SHOW_OFFLINE_WIZARD), c.connects ? 0u : 1u);
        // The worker lets its lock go just after its last post: a reconnect asked meanwhile would
        // be refused as one that runs.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
}

}  // namespace

namespace {

TEST_F(MainWindowTest, ALeafConnectionMenuElementPressedBreaksTheConnection) {
    OpenWindow();
    CControlUI* element = window_->CreateControl(L"menuelement");
    ASSERT_NE(element, nullptr);
    // The element needs a place in the window's control tree before its event can reach the
    // window; the container also takes over deleting it.
    static_cast<CContainerUI*>(Find(L"main_status_bar"))->Add(element);
    TEventUI press;
    press.Type = UIEVENT_BUTTONDOWN;
    press.pSender = element;
    RunScript({[&] { element->DoEvent(press); }});
    EXPECT_THAT(services_->Calls(), ElementsAre("DisconnectAll", "RemoveFirstDevice"));
}

}  // namespace

namespace {

TEST_F(MainWindowTest, ASecondReconnectWhileOneRunsIsRefused) {
    OpenWindow();
    services_->firstDevice = MakeDevice(L"SER1");
    services_->allConnected = true;  // no connecting dialog
    // The promise holds the first reconnect inside HandleUsbIn for as long as the test wants; the
    // hook has its own copy of the shared future to wait on.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> entered{0};
    services_->onHandleUsbIn = [&, released] {
        ++entered;
        released.wait();
    };
    LogCapture log;
    Post(WM_RECONNECT_PHONE, 0);
    RunScript({});
    // The second request may go out only once the first is surely inside the hook, otherwise the
    // two could run one after the other and nothing would be refused.
    WaitUntil([&] { return entered != 0; }, std::chrono::seconds(5), std::chrono::milliseconds(2));
    Post(WM_RECONNECT_PHONE, 0);  // the first one is still in HandleUsbIn
    RunScript({});
    DestroyWindow(hwnd_);  // joins the kept (second) thread, refused; the first runs on
    // Released only after DestroyWindow has returned: if closing the window waited for the first
    // reconnect, the test would hang before reaching this line.
    release.set_value();
    WaitUntil([&] { return services_->Called("HandleUsbIn:SER1"); }, std::chrono::seconds(5),
              std::chrono::milliseconds(2));
    // Still one after the release, so the second request was dropped and not merely put off until
    // the first was done.
    EXPECT_EQ(entered, 1);
    EXPECT_TRUE(log.Contains("KestoPhoneHelperWnd:: reconnect2Phone try lock"));
}

}  // namespace
