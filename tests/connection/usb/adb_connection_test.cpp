#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "connection/usb/adb_connection.h"
#include "connection/usb/device_change_notifier.h"
#include "connection/usb/main_window_stand_in.h"
#include "connection/usb/usb_detection.h"
#include "platform/usb/hotplug_monitor.h"
#include "support/fake_sysfs.h"
#include "support/program_copy.h"
#include "support/recording_bus.h"
#include "support/wait_until.h"

using namespace kesto;
using namespace kesto::connection;
using namespace std::chrono_literals;
namespace usb = kesto::platform::usb;
using kesto::test::FakeInterface;
using kesto::test::FakeSysfs;
using kesto::test::FakeUsbDevice;
using kesto::test::PostedMessage;
using kesto::test::WaitUntil;
using Clock = std::chrono::steady_clock;

namespace {

// The adb side as the tests want it: a scripted sequence of readiness answers (the last repeats),
// a companion preparation that names the phone and finishes ready.
class FakeOps : public IAdbConnectionOps {
public:
    std::vector<int> answers{1};
    std::atomic<int> probes{0};
    std::atomic<int> restarts{0};
    std::atomic<int> reconnects{0};
    std::mutex mutex;
    std::vector<Clock::time_point> probeTimes;

    // adb lists only the phone of this serial, when set (a look for another serial finds nothing).
    std::wstring listedSerial;
    // A look at adb's list hangs (an adb server that takes the request and never answers) until
    // its stop, or at most 5 s.
    std::atomic<bool> hang{false};
    std::atomic<int> hanging{0};

    int ProbeDeviceState(const std::wstring& serial, const std::atomic<bool>* stop) override {
        if (hang.load()) {
            ++hanging;
            WaitUntil([&] { return stop && stop->load(); }, 5s, 5ms);
            return 0;
        }
        std::lock_guard lock(mutex);
        probeTimes.push_back(Clock::now());
        const int i = probes++;
        if (!listedSerial.empty() && !serial.empty() && serial != listedSerial) return 0;
        return answers[std::min<std::size_t>(i, answers.size() - 1)];
    }
    void RestartAdbServer() override { ++restarts; }
    void EnsureAdbServer() override {}
    void PrepareClient(const AdbDevicePtr& device, IAdbPreparationHost& host) override {
        device->SetName(L"Pixel");
        AdbDeviceList::getInstance().setCurrentDevice(device);
        host.PostDeviceEvent(ADB_DEVICE_NAME_CHANGED, device);
        device->SetStatus(DEVICE_STATUS_READY);
        host.OnConnectFinished(device, ADB_DEVICE_READY, 0);
    }
    bool IsClientInstalled(const CAdbDevice&, int& code) override {
        code = 0;
        return true;
    }
    bool StartClientServer(const CAdbDevice&, int&) override { return true; }
    void ReconnectAll() override { ++reconnects; }
};

using kesto::test::MainWindowStandIn;

class AdbConnectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake_.Activate();
        root_ = fake_.AddController(1, 0x1e31, 4);
        SetMainWindowPoster(&window_);
        SetErrorReporter(&reporter_);
        auto& manager = AdbConnection::getInstance();
        manager.setOps(ops_);
        AdbConnectionTimings timings;
        timings.readyPause = timings.readyPauseLong = timings.driverSleep = 10ms;
        timings.restartBackoff = 10ms;
        timings.offlineLooks = 3;
        timings.repairDelay = 600ms;
        manager.setTimings(timings);
        manager.setMessageHandler(&window_);
        manager.setConnectType(kConnectionTypeNone);
        manager.resumeAdbConnections();
        AdbDeviceList::getInstance().ClearDevicesList();
        AdbDeviceList::getInstance().clearCurrentDevice();
        DeviceChangeNotifier::releaseInstance();
    }
    void TearDown() override {
        auto& manager = AdbConnection::getInstance();
        manager.unInit();
        window_.Join();
        manager.setMessageHandler(nullptr);
        manager.setOps(nullptr);
        manager.setTimings({});
        SetMainWindowPoster(nullptr);
        SetErrorReporter(nullptr);
        AdbDeviceList::getInstance().ClearDevicesList();
        AdbDeviceList::getInstance().clearCurrentDevice();
        DeviceChangeNotifier::releaseInstance();
    }
    std::string PlugPhone(int port = 2) {
        FakeUsbDevice phone;
        phone.serial = "SIM0001";
        phone.interfaces = {FakeInterface{0x06, 0x01, 0x01}, FakeInterface{}};
        return fake_.AddDevice(root_, port, phone);
    }
    // Feeds the notifier what the hot-plug monitor makes of these kernel events. With
    // `treeChangesLast` the interface broadcasts all come before the port snapshot is looked at.
    void Deliver(const std::vector<usb::UsbUevent>& events, bool treeChangesLast = false) {
        std::vector<usb::DeviceChange> later;
        auto* notifier = DeviceChangeNotifier::getInstance();
        for (const auto& event : events) {
            for (const auto& change : monitor_.Translate(event)) {
                if (treeChangesLast && change.eventType == usb::kDeviceTreeChanged) later.push_back(change);
                else notifier->OnDeviceChange(change.eventType, change.broadcast ? &*change.broadcast : nullptr);
            }
        }
        for (const auto& change : later) notifier->OnDeviceChange(change.eventType, nullptr);
    }
    // The manager started with no phone, then a phone plugged in and brought to readiness.
    void ConnectAPluggedPhone();
    // A phone connected, then gone from adb's list (its probes counted from there), reconnected:
    // its passes run until its tries are spent.
    void ReconnectAPhoneAdbNoLongerFinds();
    bool WaitCode(int32_t code, std::chrono::milliseconds limit = 10s) {
        return window_.bus.WaitForMessage(WM_ADB_DEVICE_EVENT, code, std::nullopt, limit);
    }

    FakeSysfs fake_;
    std::string root_;
    MainWindowStandIn window_;
    kesto::test::RecordingErrorReporter reporter_;
    std::shared_ptr<FakeOps> ops_ = std::make_shared<FakeOps>();
    usb::UsbHotplugMonitor monitor_{nullptr, nullptr};
    kesto::test::ProgramDirCopy program_{"DrvPkgInstall64"};
};

const std::vector<usb::UsbUevent> kPlugEvents = {
    {"add", "usb_device", "1-2", {}},
    {"add", "usb_interface", "1-2:1.0", {{"INTERFACE", "6/1/1"}}},
    {"add", "usb_interface", "1-2:1.1", {{"INTERFACE", "255/66/1"}}},
};
const std::vector<usb::UsbUevent> kUnplugEvents = {
    {"remove", "usb_interface", "1-2:1.1", {{"INTERFACE", "255/66/1"}}},
    {"remove", "usb_interface", "1-2:1.0", {}},
    {"remove", "usb_device", "1-2", {{"PRODUCT", "18d1/4ee7/ffff"}}},
};

}  // namespace

void AdbConnectionTest::ConnectAPluggedPhone() {
    AdbConnection::getInstance().init();
    ASSERT_TRUE(WaitCode(ADB_DEVICE_CHECK_DONE));
    PlugPhone();
    Deliver(kPlugEvents, /*treeChangesLast=*/true);
    ASSERT_TRUE(WaitCode(ADB_DEVICE_READY));
    window_.Join();
}

void AdbConnectionTest::ReconnectAPhoneAdbNoLongerFinds() {
    ConnectAPluggedPhone();
    if (HasFatalFailure()) return;
    {
        std::lock_guard lock(ops_->mutex);
        ops_->answers = {0};  // gone from adb's list from now on
        ops_->probes = 0;
    }
    window_.bus.Clear();
    AdbDevicePtr phone = AdbDeviceList::getInstance().getFirstDevice();
    std::thread reconnect([phone] { AdbConnection::getInstance().handleUsbIn(phone); });
    reconnect.join();
}

TEST_F(AdbConnectionTest, WithNoPhoneAtStartTheExistenceCheckPostsOnce) {
    AdbConnection::getInstance().init();
    ASSERT_TRUE(WaitCode(ADB_DEVICE_CHECK_DONE));
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(window_.Codes(), std::vector<int32_t>{ADB_DEVICE_CHECK_DONE});
    EXPECT_EQ(window_.bus.Messages(WM_ADB_DEVICE_EVENT).at(0).lParam, 0);
}

TEST_F(AdbConnectionTest, AnArrivalRunsThePipelineAndARemovalDeletesTheRecord) {
    ConnectAPluggedPhone();
    if (HasFatalFailure()) return;
    EXPECT_EQ(window_.Codes(), (std::vector<int32_t>{ADB_DEVICE_CHECK_DONE, ADB_DEVICE_ATTACHED, ADB_DEVICE_LOAD_DRIVER,
                                                     ADB_DEVICE_CHECK_CLIENT, ADB_DEVICE_NAME_CHANGED, ADB_DEVICE_READY}));
    EXPECT_EQ(window_.bus.Messages(ASYNC_UM_CONNECTING_DIALOG),
              (std::vector<PostedMessage>{{ASYNC_UM_CONNECTING_DIALOG, CONNECTING_DIALOG_SHOW, 0}}));
    EXPECT_EQ(window_.Count(ADB_DEVICE_SHELL), 1u);
    auto phone = AdbDeviceList::getInstance().getFirstDevice();
    ASSERT_TRUE(phone);
    EXPECT_EQ(phone->GetSerial(), L"SIM0001");  // the USB node's serial, paired with the adb interface
    EXPECT_EQ(phone->GetStatus(), DEVICE_STATUS_READY);
    EXPECT_EQ(AdbDeviceList::getInstance().size(), 1u);

    fake_.RemoveDevice("1-2");
    Deliver(kUnplugEvents, /*treeChangesLast=*/true);
    ASSERT_TRUE(WaitCode(ADB_DEVICE_REMOVED));
    EXPECT_EQ(AdbDeviceList::getInstance().size(), 0u);
    EXPECT_EQ(window_.bus.Messages(ASYNC_UM_CONNECTING_DIALOG).back().wParam, CONNECTING_DIALOG_CLOSE);
}

// The port snapshot and the adb interface's own event both report a plug and an unplug; either
// may come first, and the window hears of each once.
TEST_F(AdbConnectionTest, EitherDetectionPathMayReportAPlugFirst) {
    auto& manager = AdbConnection::getInstance();
    manager.init();
    ASSERT_TRUE(WaitCode(ADB_DEVICE_CHECK_DONE));
    PlugPhone();
    manager.OnUsbEvent();  // the snapshot's look comes before the interface's arrival
    ASSERT_TRUE(WaitCode(ADB_DEVICE_READY));
    Deliver(kPlugEvents);
    std::this_thread::sleep_for(300ms);
    window_.Join();
    EXPECT_EQ(window_.Count(ADB_DEVICE_ATTACHED), 1u);
    EXPECT_EQ(window_.Count(ADB_DEVICE_READY), 1u);
    EXPECT_TRUE(window_.bus.Messages(ASYNC_UM_CONNECTING_DIALOG).empty());  // it was ready before

    fake_.RemoveDevice("1-2");
    manager.OnUsbEvent();
    ASSERT_TRUE(WaitCode(ADB_DEVICE_REMOVED));
    Deliver(kUnplugEvents);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(window_.Count(ADB_DEVICE_REMOVED), 1u);
    EXPECT_EQ(AdbDeviceList::getInstance().size(), 0u);
}

TEST_F(AdbConnectionTest, RemovalsWhileOnWifiChangeNothing) {
    auto device = std::make_shared<CAdbDevice>();
    device->SetVid(L"18D1");
    device->SetPid(L"4EE7");
    AdbConnection::getInstance().setConnectType(kConnectionTypeWifi);
    AdbDeviceList::getInstance().addNewDevice(device.get());
    ASSERT_EQ(AdbDeviceList::getInstance().size(), 1u);
    PlugPhone();
    Deliver({kPlugEvents[0]});
    fake_.RemoveDevice("1-2");
    Deliver(kUnplugEvents);
    EXPECT_EQ(AdbDeviceList::getInstance().size(), 1u);
    EXPECT_TRUE(window_.bus.Messages(WM_ADB_DEVICE_EVENT).empty());
}

TEST_F(AdbConnectionTest, RepairRequestsCoalesceAndRunAfterTheLastDelay) {
    auto& manager = AdbConnection::getInstance();
    auto device = std::make_shared<CAdbDevice>();
    device->SetVid(L"18D1");
    device->SetPid(L"4EE7");
    AdbDeviceList::getInstance().addNewDevice(device.get());
    Clock::time_point last;
    for (int i = 0; i < 3; ++i) {
        last = Clock::now();
        manager.tryFixConnections();
        std::this_thread::sleep_for(150ms);
    }
    EXPECT_TRUE(manager.isFixPending());
    WaitUntil([&] { return !manager.isFixPending(); }, 2s, 20ms);
    ASSERT_FALSE(manager.isFixPending());
    ASSERT_EQ(ops_->probes.load(), 1);
    EXPECT_GE(ops_->probeTimes[0] - last, 600ms);

    // A USB change moves the deadline; an adb interface leaving cancels the attempt.
    ops_->answers = {2};
    last = Clock::now();
    manager.tryFixConnections();
    std::this_thread::sleep_for(400ms);
    const auto moved = Clock::now();
    manager.OnUsbEvent();
    WaitUntil([&] { return !manager.isFixPending(); }, 2s, 20ms);
    ASSERT_EQ(ops_->probes.load(), 2);
    EXPECT_GE(ops_->probeTimes[1] - moved, 600ms);
    EXPECT_EQ(ops_->reconnects.load(), 1);

    manager.tryFixConnections();
    manager.cancelFixConnections();
    WaitUntil([&] { return !manager.isFixPending(); }, 2s, 20ms);
    std::this_thread::sleep_for(700ms);
    EXPECT_EQ(ops_->probes.load(), 2);
}

TEST_F(AdbConnectionTest, ReadinessTriesAtMostFiveTimesAndRestartsTheServerOnEachMiss) {
    struct Case {
        std::vector<int> answers;
        int attempts;
        int result;
        int probes;
        int restarts;
    } cases[] = {
        {{1}, 5, 1, 1, 0},       {{0}, 100, 0, 5, 5}, {{0, 2}, 8, 2, 2, 1},
        {{0, 0, 4}, 8, 4, 3, 2}, {{0}, 2, 0, 2, 2},
    };
    auto device = std::make_shared<CAdbDevice>();
    for (const auto& c : cases) {
        auto ops = std::make_shared<FakeOps>();
        ops->answers = c.answers;
        AdbConnection::getInstance().setOps(ops);
        EXPECT_EQ(AdbConnection::getInstance().waitDeviceReady(device, c.attempts), c.result);
        EXPECT_EQ(ops->probes.load(), c.probes);
        EXPECT_EQ(ops->restarts.load(), c.restarts);
    }
    device->SetStatus(DEVICE_STATUS_REMOVED);
    auto ops = std::make_shared<FakeOps>();
    AdbConnection::getInstance().setOps(ops);
    EXPECT_EQ(AdbConnection::getInstance().waitDeviceReady(device, 5), 0);
    EXPECT_EQ(ops->probes.load(), 0);
}

TEST_F(AdbConnectionTest, AShippedDriverThatFailsEndsWithCause101AndItsReport) {
    FakeUsbDevice phone;
    phone.productId = 0xdddd;
    phone.interfaces = {FakeInterface{}};
    const auto name = fake_.AddDevice(root_, 1, phone);
    fake_.SetNodeAccessible(name, false);
    auto device = std::make_shared<CAdbDevice>();
    device->SetVid(L"18D1");
    device->SetPid(L"DDDD");
    AdbConnection::getInstance().handleUsbIn(device);
    EXPECT_EQ(window_.Codes(), (std::vector<int32_t>{ADB_DEVICE_LOAD_DRIVER, ADB_DEVICE_ERROR}));
    EXPECT_EQ(device->GetErrorCause(), 101);
    ASSERT_EQ(reporter_.Reports().size(), 1u);
    EXPECT_EQ(reporter_.Reports()[0].code, 101);
    EXPECT_EQ(reporter_.Reports()[0].text, "error message: failed to query driver");
}

TEST_F(AdbConnectionTest, APhoneThatKeepsFailingIsRetriedALimitedNumberOfTimes) {
    FakeUsbDevice phone;
    phone.productId = 0xdddd;
    phone.interfaces = {FakeInterface{}};
    fake_.SetNodeAccessible(fake_.AddDevice(root_, 1, phone), false);
    auto device = std::make_shared<CAdbDevice>();
    device->SetVid(L"18D1");
    device->SetPid(L"DDDD");
    // The tries are counted per serial for the whole process: a fresh one for every run.
    static int run = 0;
    device->SetSerial(L"S" + std::to_wstring(++run));
    AdbDeviceList::getInstance().addNewDevice(device.get());
    auto current = AdbDeviceList::getInstance().getFirstDevice();
    AdbDeviceList::getInstance().setCurrentDevice(current);
    window_.bus.Clear();
    AdbConnection::getInstance().handleUsbIn(current);
    EXPECT_EQ(window_.Count(ADB_DEVICE_ERROR),
              static_cast<std::size_t>(AdbConnection::kMaxRestarts + 1));
}

// A connected phone that adb no longer finds (its companion side went away), reconnected: every
// failed pass announces the phone again, which makes the window start another, until its tries
// are spent; then the window hears that the connection failed (12) and no pass follows.
TEST_F(AdbConnectionTest, APhoneAdbNoLongerFindsEndsInAConnectionError) {
    ReconnectAPhoneAdbNoLongerFinds();
    EXPECT_TRUE(WaitCode(ADB_DEVICE_CONNECTION_ERROR, 20s)) << window_.Count(ADB_DEVICE_ATTACHED) << " passes announced";
    std::this_thread::sleep_for(300ms);
    window_.Join();
    const auto codes = window_.Codes().size();
    const int probes = ops_->probes.load();
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(window_.Codes().size(), codes) << "a pass started after the connection failed";
    EXPECT_EQ(ops_->probes.load(), probes);
    EXPECT_LE(window_.Count(ADB_DEVICE_ATTACHED), static_cast<std::size_t>(2 * AdbConnection::kMaxRestarts));
    EXPECT_EQ(window_.Count(ADB_DEVICE_READY), 0u);
}

// After the connection error the manager goes on looking at adb's list (no pass while adb lists
// nothing); once adb lists the phone again, the phone is announced again and connects, without
// the user's 重新连接.
TEST_F(AdbConnectionTest, AfterAConnectionErrorThePhoneIsConnectedOnceAdbListsItAgain) {
    AdbConnectionTimings timings;
    timings.readyPause = timings.readyPauseLong = timings.driverSleep = timings.restartBackoff = 10ms;
    timings.offlineLooks = 3;
    timings.repairDelay = 600ms;
    timings.errorWatchPause = 50ms;
    AdbConnection::getInstance().setTimings(timings);
    ReconnectAPhoneAdbNoLongerFinds();
    ASSERT_TRUE(WaitCode(ADB_DEVICE_CONNECTION_ERROR, 20s));
    std::this_thread::sleep_for(600ms);  // the passes have ended (see the test above)
    window_.Join();
    const int probes = ops_->probes.load();
    EXPECT_TRUE(WaitUntil([&] { return ops_->probes.load() >= probes + 3; }, 5s)) << "adb's list was not looked at again";
    EXPECT_EQ(window_.Count(ADB_DEVICE_READY), 0u);
    {
        std::lock_guard lock(ops_->mutex);
        ops_->answers = {1};  // adb finds the phone again
        ops_->probes = 0;
    }
    EXPECT_TRUE(WaitCode(ADB_DEVICE_READY, 10s)) << "the phone adb lists again was not connected";
    window_.Join();
}

// After the connection error the watch looks for the phone it lost: another phone that adb lists
// is not announced as this one (no pass starts for a phone adb does not list); this one is, once
// adb lists it again.
TEST_F(AdbConnectionTest, AfterAConnectionErrorOnlyThePhoneItLostIsAnnouncedAgain) {
    AdbConnectionTimings timings;
    timings.readyPause = timings.readyPauseLong = timings.driverSleep = timings.restartBackoff = 10ms;
    timings.offlineLooks = 3;
    timings.repairDelay = 600ms;
    timings.errorWatchPause = 50ms;
    AdbConnection::getInstance().setTimings(timings);
    ReconnectAPhoneAdbNoLongerFinds();
    ASSERT_TRUE(WaitCode(ADB_DEVICE_CONNECTION_ERROR, 20s));
    std::this_thread::sleep_for(600ms);  // the passes have ended
    window_.Join();
    const std::wstring lost = AdbDeviceList::getInstance().getFirstDevice()->GetSerial();
    const std::size_t announced = window_.Count(ADB_DEVICE_ATTACHED);
    int probes = 0;
    {
        std::lock_guard lock(ops_->mutex);
        ops_->answers = {1};
        ops_->listedSerial = L"ANOTHER-PHONE";  // adb lists a ready phone, not this one
        probes = ops_->probes.load();
    }
    EXPECT_TRUE(WaitUntil([&] { return ops_->probes.load() >= probes + 3; }, 5s)) << "adb's list was not looked at again";
    window_.Join();
    EXPECT_EQ(window_.Count(ADB_DEVICE_ATTACHED), announced) << "another phone was taken for the one lost";
    EXPECT_EQ(window_.Count(ADB_DEVICE_READY), 0u);
    {
        std::lock_guard lock(ops_->mutex);
        ops_->listedSerial = lost;
    }
    EXPECT_TRUE(WaitCode(ADB_DEVICE_READY, 10s)) << "the phone adb lists again was not connected";
    window_.Join();
}

// The close (unInit) joins the watch while its look at adb's list hangs: the look is stopped, the
// join does not wait for the adb server's read deadline.
TEST_F(AdbConnectionTest, TheCloseStopsTheWatchsLookAtAHangingAdbServer) {
    AdbConnectionTimings timings;
    timings.readyPause = timings.readyPauseLong = timings.driverSleep = timings.restartBackoff = 10ms;
    timings.offlineLooks = 3;
    timings.repairDelay = 600ms;
    timings.errorWatchPause = 50ms;
    AdbConnection::getInstance().setTimings(timings);
    ReconnectAPhoneAdbNoLongerFinds();
    ASSERT_TRUE(WaitCode(ADB_DEVICE_CONNECTION_ERROR, 20s));
    std::this_thread::sleep_for(600ms);  // the passes have ended: only the watch looks
    window_.Join();
    ops_->hang = true;
    ASSERT_TRUE(WaitUntil([&] { return ops_->hanging.load() > 0; }, 5s)) << "the watch did not look";
    const auto start = Clock::now();
    AdbConnection::getInstance().unInit();
    EXPECT_LT(Clock::now() - start, 1s) << "the close waited for the watch's look";
    ops_->hang = false;
}

// adb lists a phone "offline" until their handshake is done (a phone coming up, a busy server).
// The pipeline looks again (three looks here) before the phone counts as offline; one that still
// is offline is tried again like the current phone (though it never was current), a limited
// number of times, and connects once it is a device.
struct OfflineCase {
    const char* name;
    std::vector<int> answers;  // the readiness answers, the last repeating
    std::size_t offline;       // offline codes posted
    std::size_t ready;
    std::size_t probes;
};

void PrintTo(const OfflineCase& c, std::ostream* out) { *out << c.name; }

class OfflineAtFirst : public AdbConnectionTest, public testing::WithParamInterface<OfflineCase> {};

TEST_P(OfflineAtFirst, ConnectsOnceItIsADevice) {
    const OfflineCase& c = GetParam();
    ops_->answers = c.answers;
    AdbConnection::getInstance().init();
    ASSERT_TRUE(WaitCode(ADB_DEVICE_CHECK_DONE));
    PlugPhone();
    Deliver(kPlugEvents, /*treeChangesLast=*/true);
    auto count = [](const std::vector<PostedMessage>& messages, int32_t code) {
        return static_cast<std::size_t>(
            std::count(messages.begin(), messages.end(), PostedMessage{WM_ADB_DEVICE_EVENT, code, 1}));
    };
    ASSERT_TRUE(window_.bus.WaitFor([&](const std::vector<PostedMessage>& messages) {
        return count(messages, ADB_DEVICE_OFFLINE) == c.offline && count(messages, ADB_DEVICE_READY) == c.ready;
    })) << window_.Count(ADB_DEVICE_OFFLINE) << " offline, " << window_.Count(ADB_DEVICE_READY) << " ready";
    std::this_thread::sleep_for(300ms);  // no further try
    window_.Join();
    EXPECT_EQ(window_.Count(ADB_DEVICE_OFFLINE), c.offline);
    EXPECT_EQ(window_.Count(ADB_DEVICE_READY), c.ready);
    EXPECT_EQ(static_cast<std::size_t>(ops_->probes.load()), c.probes);
    EXPECT_EQ(ops_->restarts.load(), 0);  // an offline phone is listed: the adb server is not restarted
    if (c.ready) {
        EXPECT_EQ(AdbDeviceList::getInstance().getCurrentDevice(), AdbDeviceList::getInstance().getFirstDevice());
    }
}

constexpr std::size_t kTries = AdbConnection::kMaxRestarts + 1;

// Offline for that many looks, then a device.
std::vector<int> OfflineFor(std::size_t looks) {
    std::vector<int> answers(looks, 2);
    answers.push_back(1);
    return answers;
}

INSTANTIATE_TEST_SUITE_P(
    Connection, OfflineAtFirst,
    testing::Values(OfflineCase{"ForAMoment", OfflineFor(2), 0, 1, 3},
                    OfflineCase{"ForLongerThanTheLooks", OfflineFor(4), 1, 1, 5},
                    OfflineCase{"UntilTheLastTry", OfflineFor(3 * (kTries - 1) + 2), kTries - 1, 1, 3 * kTries},
                    OfflineCase{"Always", {2}, kTries, 0, 3 * kTries}),
    [](const testing::TestParamInfo<OfflineCase>& info) { return std::string(info.param.name); });

TEST_F(AdbConnectionTest, ExtraChangesDuringProcessingGiveOneMorePass) {
    auto* notifier = DeviceChangeNotifier::getInstance();
    notifier->OnDeviceChange(usb::kDeviceTreeChanged, nullptr);
    EXPECT_EQ(notifier->flags(), DeviceChangeNotifier::kEnabled | DeviceChangeNotifier::kProcessing);
    EXPECT_FALSE(notifier->hasPendingChange());
    notifier->OnDeviceChange(usb::kDeviceTreeChanged, nullptr);
    notifier->OnDeviceChange(usb::kDeviceTreeChanged, nullptr);
    EXPECT_TRUE(notifier->hasPendingChange());
    notifier->resetFlags();
    EXPECT_EQ(notifier->flags(), DeviceChangeNotifier::kEnabled);
}

TEST(UsbDetection, DeviceNamesSplitIntoTheirIds) {
    struct Case {
        std::wstring name;
        std::wstring vid, pid, did, cls;
    } cases[] = {
        {L"\\\\?\\USB#VID_18D1&PID_4EE7#SER1#{A5DCBF10-6530-11D2-901F-00C04FB951ED}", L"18D1", L"4EE7", L"SER1",
         L"A5DCBF10-6530-11D2-901F-00C04FB951ED"},
        {L"\\\\?\\USB#vid_18d1&pid_4ee7&MI_01#7&1-2&0&0002#{F72FE0D4-CBCB-407D-8814-9ED673D0DD6B}", L"18d1", L"4ee7",
         L"7&1-2&0&0002", L"F72FE0D4-CBCB-407D-8814-9ED673D0DD6B"},
        {L"garbage", L"", L"", L"", L""},
    };
    for (const auto& c : cases) {
        DeviceNameFields fields;
        ParseDeviceName(c.name, fields);
        EXPECT_EQ(fields["VID"], c.vid);
        EXPECT_EQ(fields["PID"], c.pid);
        EXPECT_EQ(fields["DEVICE_ID"], c.did);
        EXPECT_EQ(fields["CLASS_ID"], c.cls);
    }
}

TEST(UsbDetection, AdbInterfacesByClassOrByCompatibleId) {
    FakeSysfs fake;
    fake.Activate();
    const auto root = fake.AddController(1, 0x1e31, 4);
    FakeUsbDevice single;
    single.serial = "ONE";
    single.interfaces = {FakeInterface{}};
    const auto name = fake.AddDevice(root, 1, single);
    FakeUsbDevice storage;
    storage.productId = 0x1234;
    storage.serial = "TWO";
    storage.interfaces = {FakeInterface{0x08, 0x06, 0x50}};
    fake.AddDevice(root, 2, storage);
    const std::string usbGuid = usb::kUsbDeviceInterfaceClass;
    usb::DeviceBroadcast adbClass{usb::kBroadcastDeviceInterface, usb::kAdbInterfaceClass, L"\\\\?\\anything"};
    usb::DeviceBroadcast phoneNode{usb::kBroadcastDeviceInterface, usbGuid,
                                   usb::InterfaceName("USB\\VID_18D1&PID_4EE7\\ONE", usbGuid)};
    usb::DeviceBroadcast storageNode{usb::kBroadcastDeviceInterface, usbGuid,
                                     usb::InterfaceName("USB\\VID_18D1&PID_1234\\TWO", usbGuid)};
    EXPECT_FALSE(IsAdbInterfaceArrival(nullptr, true));
    EXPECT_TRUE(IsAdbInterfaceArrival(&adbClass, true));
    EXPECT_TRUE(IsAdbInterfaceArrival(&phoneNode, true));
    EXPECT_FALSE(IsAdbInterfaceArrival(&storageNode, true));
    fake.RemoveDevice(name);
    EXPECT_FALSE(IsAdbInterfaceArrival(&phoneNode, true));
    EXPECT_TRUE(IsAdbInterfaceArrival(&phoneNode, false));  // removals search absent devices too
}

TEST(UsbDetection, DriverReadinessFollowsTheDeviceNode) {
    FakeSysfs fake;
    fake.Activate();
    const auto root = fake.AddController(1, 0x1e31, 4);
    FakeUsbDevice phone;
    phone.interfaces = {FakeInterface{0x06, 0x01, 0x01}, FakeInterface{}};
    const auto name = fake.AddDevice(root, 1, phone);
    CAdbDevice device;
    device.SetVid(L"18d1");
    device.SetPid(L"4ee7");
    EXPECT_TRUE(IsDeviceDriverReady(device));
    fake.SetNodeAccessible(name, false);
    EXPECT_FALSE(IsDeviceDriverReady(device));
    device.SetPid(L"0000");
    EXPECT_FALSE(IsDeviceDriverReady(device));
}

TEST(UsbDetection, OnlyChangedPortsOfTheFirstSnapshotAreReported) {
    FakeSysfs fake;
    fake.Activate();
    const auto root = fake.AddController(1, 0x1e31, 2);
    TakeFirstUsbPortSnapshot();
    EXPECT_FALSE(GetChangedAdbDevice());
    FakeUsbDevice phone;
    phone.serial = "SER1";
    phone.interfaces = {FakeInterface{}};
    const auto name = fake.AddDevice(root, 1, phone);
    auto found = GetChangedAdbDevice();
    ASSERT_TRUE(found);
    EXPECT_EQ(found->GetSerial(), L"SER1");
    EXPECT_EQ(found->GetVid(), L"18D1");
    EXPECT_FALSE(GetChangedAdbDevice());
    fake.RemoveDevice(name);
    auto gone = GetChangedAdbDevice();
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->GetStatus(), DEVICE_STATUS_REMOVED);
    // A phone behind a hub that came after the snapshot is not reported.
    FakeUsbDevice hub;
    hub.portCount = 2;
    const auto hubName = fake.AddDevice(root, 2, hub);
    fake.AddDevice(hubName, 1, phone);
    EXPECT_FALSE(GetChangedAdbDevice());
    std::list<AdbDevicePtr> listed;
    ListAdbPortDevices(listed);
    EXPECT_TRUE(listed.empty());
}
