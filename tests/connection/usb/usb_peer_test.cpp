// End to end: a fake USB tree with a phone whose serial is phonesim's adb serial, the hot-plug
// events of its arrival, Debian's adb server on a private port with phonesim's adb daemon, the
// companion app prepared on phonesim and the link's channels connected through the forward.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

#include "connection/adb/adb_server_port.h"
#include "connection/adb/companion_app.h"
#include "connection/link_fixture.h"
#include "connection/usb/adb_connection.h"
#include "connection/usb/device_change_notifier.h"
#include "connection/usb/main_window_stand_in.h"
#include "phonesim/adb/adb_daemon.h"
#include "phonesim/adb/adb_phone.h"
#include "phonesim/link/link_server.h"
#include "platform/os/encoding.h"
#include "platform/usb/hotplug_monitor.h"
#include "support/adb_peer.h"
#include "support/fake_sysfs.h"

namespace kesto::connection {
namespace {

using namespace std::chrono_literals;
namespace usb = kesto::platform::usb;
using Clock = std::chrono::steady_clock;

// The program's adb side, with the times of the readiness probes kept.
class CountingOps : public IAdbConnectionOps {
public:
    std::shared_ptr<IAdbConnectionOps> real = MakeAdbConnectionOps();
    std::mutex mutex;
    std::vector<Clock::time_point> probes;

    int ProbeDeviceState(const std::wstring& serial, const std::atomic<bool>* stop) override {
        {
            // The lock covers only the note of the time, not the probe, so ProbeCount does not
            // wait for a slow phone.
            std::lock_guard lock(mutex);
            probes.push_back(Clock::now());
        }
        return real->ProbeDeviceState(serial, stop);
    }
    void RestartAdbServer() override { real->RestartAdbServer(); }
    void EnsureAdbServer() override { real->EnsureAdbServer(); }
    void PrepareClient(const AdbDevicePtr& device, IAdbPreparationHost& host) override { real->PrepareClient(device, host); }
    bool IsClientInstalled(const CAdbDevice& device, int& code) override { return real->IsClientInstalled(device, code); }
    bool StartClientServer(const CAdbDevice& device, int& code) override { return real->StartClientServer(device, code); }
    // The one call not passed on: the program opens no link by itself through this object, and the
    // test connects its own channels later.
    void ReconnectAll() override {}
    std::size_t ProbeCount() {
        std::lock_guard lock(mutex);
        return probes.size();
    }
};

std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs one phone through arrival, preparation, linking, repair and removal. Each phase builds on
// the one before, because the exact codes, counts and probe times are compared. The singletons
// involved are reset at the start and detached from the test's local objects at the end.
TEST(UsbEndToEnd, APluggedPhoneIsPreparedAndLinkedThenRepairedAndRemoved) {
    test::AdbPeerServer peer;
    // Set before anything uses adb, so that the program talks to this private server.
    SetAdbServerPort(peer.port());
    ASSERT_TRUE(peer.Start());
    phonesim::AdbPhone phone;
    phonesim::AdbDaemon daemon(phone);
    ASSERT_TRUE(peer.Connect(daemon.serial()));

    const std::string apkSha = phonesim::Sha256Hex(ReadAll(CompanionApkPath()));
    // The phone recognises a package by the hash of its bytes, so only an undamaged copy of the
    // companion APK yields the package name.
    phone.SetPackageResolver([apkSha](const std::string& bytes) -> std::optional<std::string> {
        if (phonesim::Sha256Hex(bytes) == apkSha) return "com.zorvik.kesto";
        return std::nullopt;
    });
    phonesim::PhoneModel model;
    phonesim::LinkServer link(model);
    daemon.MapTcpPort(26187, link.Listen());
    phone.GateTcpPort(26187, "com.zorvik.kesto", "com.zorvik.kesto.receiver.START_SERVER");
    const test::ReservedPort forward;
    const int forwardPort = forward.port();
    SetLinkForwardPorts(forwardPort, 26187);

    test::FakeSysfs fake;
    fake.Activate();
    const auto root = fake.AddController(1, 0x1e31, 4);
    test::MainWindowStandIn window;
    test::RecordingErrorReporter reporter;
    SetMainWindowPoster(&window);
    SetErrorReporter(&reporter);
    // The test keeps its own reference to read the probe times after handing the object to the
    // manager.
    auto ops = std::make_shared<CountingOps>();
    auto& manager = AdbConnection::getInstance();
    manager.setOps(ops);
    manager.setMessageHandler(&window);
    // The connection type, device list and notifier are process-wide; leftovers from another test
    // would upset the exact sequence of codes expected below.
    manager.setConnectType(kConnectionTypeNone);
    AdbDeviceList::getInstance().ClearDevicesList();
    DeviceChangeNotifier::releaseInstance();

    // No phone yet: the existence check reports it once.
    manager.init();
    // Waiting here keeps the phone out of the first check. If it were added sooner, that check
    // might find it and the codes would change. The final 0 means the message carried no payload.
    ASSERT_TRUE(window.bus.WaitForMessage(WM_ADB_DEVICE_EVENT, ADB_DEVICE_CHECK_DONE, 0));

    // The phone arrives.
    test::FakeUsbDevice device;
    // The same serial in the USB tree and in adb lets the plugged device be matched with the phone
    // that adb sees.
    device.serial = daemon.serial();
    // The second interface is adb's: 0xff, 0x42, 0x01 here is the 255/66/1 of the events below,
    // which are written in decimal.
    device.interfaces = {test::FakeInterface{0x06, 0x01, 0x01}, test::FakeInterface{0xff, 0x42, 0x01}};
    // The tree is filled before the events go out, so code that reacts to them by reading it finds
    // the phone. Port 2 on bus 1 gives the name 1-2.
    fake.AddDevice(root, 2, device);
    usb::UsbHotplugMonitor monitor(nullptr, nullptr);
    auto deliver = [&](const std::vector<usb::UsbUevent>& events) {
        for (const auto& event : events) {
            // One event may translate to no change or to several, and a change without a broadcast
            // is passed on as null. All of it runs on the test's own thread.
            for (const auto& change : monitor.Translate(event)) {
                DeviceChangeNotifier::getInstance()->OnDeviceChange(change.eventType,
                                                                    change.broadcast ? &*change.broadcast : nullptr);
            }
        }
    };
    deliver({{"add", "usb_device", "1-2", {}},
             {"add", "usb_interface", "1-2:1.0", {{"INTERFACE", "6/1/1"}}},
             {"add", "usb_interface", "1-2:1.1", {{"INTERFACE", "255/66/1"}}}});
    ASSERT_TRUE(window.bus.WaitForMessage(WM_ADB_DEVICE_EVENT, ADB_DEVICE_READY, std::nullopt, 60s));
    // The worker still loads the phone frame after the arrival is handled, so it is joined before
    // the codes and the phone's records are read.
    window.Join();
    EXPECT_EQ(window.Codes(),
              (std::vector<int32_t>{ADB_DEVICE_CHECK_DONE, ADB_DEVICE_ATTACHED, ADB_DEVICE_LOAD_DRIVER,
                                    ADB_DEVICE_CHECK_CLIENT, ADB_DEVICE_NAME_CHANGED, ADB_DEVICE_INSTALLING_CLIENT,
                                    ADB_DEVICE_READY}));
    auto first = AdbDeviceList::getInstance().getFirstDevice();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->GetName(), L"Phonesim X1");
    EXPECT_EQ(first->GetSerial(), platform::DecodeToWide(daemon.serial(), platform::Charset::Utf8));

    const auto pushes = phone.Pushes();
    // Exactly one push with the APK's own hash shows that the file was sent once and arrived
    // whole.
    ASSERT_EQ(pushes.size(), 1u);
    EXPECT_EQ(pushes[0].sha256, apkSha);
    const auto commands = phone.ShellCommands();
    auto ran = [&](const std::string& prefix) {
        // rfind with position 0 tries the start of the string only, so this is a prefix test.
        return std::any_of(commands.begin(), commands.end(), [&](const std::string& c) { return c.rfind(prefix, 0) == 0; });
    };
    EXPECT_TRUE(ran("pm install "));
    EXPECT_TRUE(ran("am start "));
    EXPECT_TRUE(ran("am broadcast "));

    // The link's channels connect through the forward.
    {
        test::RecordingBus bus;
        // Link messages go to a bus of their own here. The poster must return to the window before
        // the block ends, because this bus is destroyed there.
        SetMainWindowPoster(&bus);
        std::deque<std::string> names(DataChannelNames().begin(), DataChannelNames().end());
        DeviceConnectionManager link_manager(names, test::FastLinkSettings());
        link_manager.SetMessageHandler(&bus);
        // Connects to the local end of the forward, which adb carries to port 26187 on the phone
        // and so to the link server.
        link_manager.SetAddress("127.0.0.1", static_cast<uint16_t>(forwardPort));
        link_manager.StartAllConnections();
        EXPECT_TRUE(bus.WaitForMessage(WM_SOCKET_CONNECTION_EVENT, SOCKET_CONNECTED, 0));
        EXPECT_TRUE(link_manager.IsConnected());
        // The connected message is the program's view; this waits until the phone's side has seen
        // every channel.
        EXPECT_TRUE(link.WaitForChannels(names.size(), 10s));
        link_manager.Shutdown();
        SetMainWindowPoster(&window);
    }

    // Three repair requests within two seconds: one attempt, three seconds after the last. The
    // attempt finds the phone ready and runs the existence check, which announces it again: the
    // pipeline runs once more and ends ready.
    const std::size_t probesBefore = ops->ProbeCount();
    Clock::time_point last;
    for (int i = 0; i < 3; ++i) {
        if (i) std::this_thread::sleep_for(900ms);
        // Taken just before each call, so it ends as the time of the third request, about 1.8
        // seconds after the first.
        last = Clock::now();
        manager.tryFixConnections();
    }
    // The window still holds the READY from the arrival, so the second one marks the end of the
    // repair. The 1 stands for a payload, which the window reduces to a flag.
    ASSERT_TRUE(window.bus.WaitFor(
        [](const std::vector<test::PostedMessage>& messages) {
            return std::count(messages.begin(), messages.end(),
                              test::PostedMessage{WM_ADB_DEVICE_EVENT, ADB_DEVICE_READY, 1}) == 2;
        },
        20s));
    window.Join();
    EXPECT_FALSE(manager.isFixPending());
    // Stops the test before the index below could run past the end of the list.
    ASSERT_GT(ops->ProbeCount(), probesBefore);
    // Each request must restart the wait. Counted from the first request, the probe would come
    // about 1.2 seconds after the last one and fail the lower bound.
    EXPECT_GE(ops->probes[probesBefore] - last, 3s);
    EXPECT_LT(ops->probes[probesBefore] - last, 4s);
    EXPECT_EQ(window.Count(ADB_DEVICE_ATTACHED), 2u);

    // The phone leaves: its code, and the record is gone.
    fake.RemoveDevice("1-2");
    deliver({{"remove", "usb_interface", "1-2:1.1", {{"INTERFACE", "255/66/1"}}},
             {"remove", "usb_interface", "1-2:1.0", {}},
             {"remove", "usb_device", "1-2", {{"PRODUCT", "18d1/4ee7/ffff"}}}});
    EXPECT_TRUE(window.bus.WaitForMessage(WM_ADB_DEVICE_EVENT, ADB_DEVICE_REMOVED));
    EXPECT_EQ(AdbDeviceList::getInstance().size(), 0u);

    // The manager stops and the workers are joined before the pointers are cleared, since the
    // window and the reporter are locals of this test that must not be used after it ends.
    manager.unInit();
    window.Join();
    manager.setMessageHandler(nullptr);
    manager.setOps(nullptr);
    SetMainWindowPoster(nullptr);
    SetErrorReporter(nullptr);
    AdbDeviceList::getInstance().ClearDevicesList();
    DeviceChangeNotifier::releaseInstance();
    link.Stop();
}

}  // namespace
}  // namespace kesto::connection
