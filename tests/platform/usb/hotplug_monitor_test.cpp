/*
 * Feeds USB kernel events to the hotplug monitor and compares the broadcasts it gives, written as
 * short texts. Some tests call Translate directly with made-up events and need neither a thread
 * nor a sink; the others start the monitor with an event source and gather changes in a sink
 * guarded by a mutex. Events carry little more than a sysName, so the fake tree must be active and
 * hold the device before its arrival is translated.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/usb/hotplug_monitor.h"
#include "support/fake_sysfs.h"

namespace usb = kesto::platform::usb;
using kesto::test::FakeInterface;
using kesto::test::FakeSysfs;
using kesto::test::FakeUsbDevice;

namespace {

// A compact form of a change: "A usb <name>", "R adb <name>", "T".
std::string Describe(const usb::DeviceChange& change) {
    // A change without a broadcast is expected to be the tree-changed one; a "?" matches no
    // expected text and so makes the comparison fail.
    if (!change.broadcast) return change.eventType == usb::kDeviceTreeChanged ? "T" : "?";
    std::string text = change.eventType == usb::kDeviceArrival ? "A " : change.eventType == usb::kDeviceRemoveComplete ? "R " : "? ";
    text += change.broadcast->classGuid == usb::kAdbInterfaceClass ? "adb " : "usb ";
    // Narrowing character by character is enough because the expected names are plain ASCII.
    for (wchar_t c : change.broadcast->name) text.push_back(static_cast<char>(c));
    return text;
}

std::vector<std::string> DescribeAll(const std::vector<usb::DeviceChange>& changes) {
    std::vector<std::string> out;
    for (const auto& c : changes) out.push_back(Describe(c));
    return out;
}

usb::UsbUevent Event(const char* action, const char* type, const char* name,
                     std::map<std::string, std::string> props = {}) {
    return usb::UsbUevent{action, type, name, std::move(props)};
}

// Both GUIDs are spelled out as text, so the tests also check how the monitor formats the class of
// a broadcast.
constexpr const char* kUsbGuid = "{A5DCBF10-6530-11D2-901F-00C04FB951ED}";
constexpr const char* kAdbGuid = "{F72FE0D4-CBCB-407D-8814-9ED673D0DD6B}";

}  // namespace

TEST(HotplugMonitor, PhonePlugAndUnplugGiveTheBroadcastsOfOneComposite) {
    FakeSysfs fake;
    fake.Activate();
    const auto root = fake.AddController(1, 0x1e31, 4);
    FakeUsbDevice phone;
    phone.serial = "SER1";
    phone.interfaces = {FakeInterface{0x06, 0x01, 0x01}, FakeInterface{}};
    const auto name = fake.AddDevice(root, 2, phone);
    // Without a source or sink the monitor is never started here; Translate alone is used.
    usb::UsbHotplugMonitor monitor(nullptr, nullptr);

    const std::string usbName = std::string("\\\\?\\USB#VID_18D1&PID_4EE7#SER1#") + kUsbGuid;
    const std::string adbName = std::string("\\\\?\\USB#VID_18D1&PID_4EE7&MI_01#7&1-2&0&0002#") + kAdbGuid;
    // The steps share one monitor and depend on their order, since a removal is named by what the
    // arrival left behind. The 6/1/1 interface, the bind event and the root hub usb3 give nothing.
    // Removing the ADB interface gives its broadcast without a "T"; that follows with the device's
    // own removal.
    struct Step {
        usb::UsbUevent event;
        std::vector<std::string> expected;
    } steps[] = {
        {Event("add", "usb_device", "1-2"), {"A usb " + usbName, "T"}},
        {Event("add", "usb_interface", "1-2:1.0", {{"INTERFACE", "6/1/1"}}), {}},
        {Event("add", "usb_interface", "1-2:1.1", {{"INTERFACE", "255/66/1"}}), {"A adb " + adbName, "T"}},
        {Event("bind", "usb_device", "1-2"), {}},
        {Event("remove", "usb_interface", "1-2:1.1", {{"INTERFACE", "255/66/1"}}), {"R adb " + adbName}},
        {Event("remove", "usb_interface", "1-2:1.0"), {}},
        {Event("remove", "usb_device", "1-2", {{"PRODUCT", "18d1/4ee7/ffff"}}), {"R usb " + usbName, "T"}},
        {Event("add", "usb_device", "usb3"), {}},
    };
    for (const auto& step : steps) {
        // The tree entry goes first, and the event's PRODUCT holds ids but no serial, so SER1 in
        // the expected name can only come from what the monitor kept.
        if (step.event.action == "remove" && step.event.devType == "usb_device") fake.RemoveDevice(name);
        EXPECT_EQ(DescribeAll(monitor.Translate(step.event)), step.expected)
            << step.event.action << " " << step.event.sysName;
    }
}

TEST(HotplugMonitor, ASingleInterfacePhoneIsItsOwnAdbNode) {
    FakeSysfs fake;
    fake.Activate();
    const auto root = fake.AddController(1, 0x1e31, 4);
    FakeUsbDevice phone;
    phone.serial = "SER9";
    phone.interfaces = {FakeInterface{}};
    fake.AddDevice(root, 1, phone);
    usb::UsbHotplugMonitor monitor(nullptr, nullptr);
    const std::string base = "\\\\?\\USB#VID_18D1&PID_4EE7#SER9#";
    // With one interface the device event gives both broadcasts, under the same id without an MI_
    // part, and a single "T".
    EXPECT_EQ(DescribeAll(monitor.Translate(Event("add", "usb_device", "1-1"))),
              (std::vector<std::string>{"A usb " + base + kUsbGuid, "A adb " + base + kAdbGuid, "T"}));
    // The ADB interface was announced with its device, so its own event must not announce it
    // again.
    EXPECT_EQ(DescribeAll(monitor.Translate(Event("add", "usb_interface", "1-1:1.0", {{"INTERFACE", "255/66/1"}}))),
              std::vector<std::string>{});
    // Removal goes in the opposite order: ADB first, then the device.
    EXPECT_EQ(DescribeAll(monitor.Translate(Event("remove", "usb_device", "1-1"))),
              (std::vector<std::string>{"R adb " + base + kAdbGuid, "R usb " + base + kUsbGuid, "T"}));
}

TEST(HotplugMonitor, UnknownRemovalsFallBackToTheEventsProductAndBadEventsAreDropped) {
    FakeSysfs fake;
    fake.Activate();
    usb::UsbHotplugMonitor monitor(nullptr, nullptr);
    // No arrival was seen and the tree has no such device, so the ids come from PRODUCT, padded
    // and in upper case (5c6 becomes 05C6), and the sysName 2-1 stands in for the serial.
    EXPECT_EQ(DescribeAll(monitor.Translate(Event("remove", "usb_device", "2-1", {{"PRODUCT", "5c6/9025/0"}}))),
              (std::vector<std::string>{std::string("R usb \\\\?\\USB#VID_05C6&PID_9025#6&2-1&0&0#") + kUsbGuid, "T"}));
    // In turn: a device that is not in the tree, a vendor that is not hexadecimal, an interface
    // triple with a part missing, a well-formed interface whose device is unknown, and an empty
    // name.
    for (const auto& bad : {Event("add", "usb_device", "9-9"), Event("add", "usb_device", "9-9", {{"PRODUCT", "zz/1/0"}}),
                            Event("add", "usb_interface", "9-9:1.0", {{"INTERFACE", "255/66"}}),
                            Event("add", "usb_interface", "9-9:1.0", {{"INTERFACE", "255/66/1"}}),
                            Event("add", "usb_device", "")}) {
        EXPECT_TRUE(monitor.Translate(bad).empty()) << bad.sysName;
    }
}

TEST(HotplugMonitor, InjectedEventsReachTheSinkFromThePollThread) {
    FakeSysfs fake;
    fake.Activate();
    const auto root = fake.AddController(1, 0x1e31, 4);
    FakeUsbDevice phone;
    phone.serial = "SER1";
    phone.interfaces = {FakeInterface{}};
    fake.AddDevice(root, 2, phone);
    auto source = std::make_unique<usb::InjectedEventSource>();
    // Taken before the source is moved into the monitor, and good only while the monitor keeps it.
    auto* injector = source.get();
    // The mutex, condition variable and list are declared before the monitor, so they outlive it;
    // its poll thread uses them through the sink.
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<std::string> seen;
    usb::UsbHotplugMonitor monitor(std::move(source), [&](const usb::DeviceChange& change) {
        std::lock_guard lock(mutex);
        seen.push_back(Describe(change));
        cv.notify_all();
    });
    ASSERT_TRUE(monitor.Start());
    injector->Inject(Event("add", "usb_device", "1-2"));
    std::unique_lock lock(mutex);
    // A single-interface phone gives three changes: device, ADB, tree. The predicate also covers
    // changes that came before the wait began, when their notification had no one to wake.
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(5), [&] { return seen.size() == 3; }));
    EXPECT_EQ(seen.back(), "T");
    // Released before Stop, because a poll thread waiting for this mutex in the sink could not
    // finish while Stop waits for it.
    lock.unlock();
    monitor.Stop();
}

// A fixed tree (the demo's) sends no kernel events: its source reads the tree's changes, and the
// monitor turns them into the broadcasts of a real unplug and re-plug. What is there at the start
// gives none.
TEST(HotplugMonitor, AFixedTreesUnplugAndReplugGiveTheBroadcastsOfTheKernelsEvents) {
    FakeSysfs fake;
    fake.Activate();
    const auto root = fake.AddController(1, 0x1e31, 4);
    FakeUsbDevice phone;
    phone.serial = "SER1";
    phone.interfaces = {FakeInterface{0x06, 0x01, 0x01}, FakeInterface{}};
    std::string name = fake.AddDevice(root, 2, phone);
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<std::string> seen;
    // Polls every 20 ms, well within the pauses of 100 ms that check that nothing more comes.
    usb::UsbHotplugMonitor monitor(std::make_unique<usb::SysfsPollEventSource>(std::chrono::milliseconds(20)),
                                   [&](const usb::DeviceChange& change) {
                                       std::lock_guard lock(mutex);
                                       seen.push_back(Describe(change));
                                       cv.notify_all();
                                   });
    ASSERT_TRUE(monitor.Start());
    const std::string usbName = std::string("\\\\?\\USB#VID_18D1&PID_4EE7#SER1#") + kUsbGuid;
    const std::string adbName = std::string("\\\\?\\USB#VID_18D1&PID_4EE7&MI_01#7&1-2&0&0002#") + kAdbGuid;
    auto waitFor = [&](size_t count) {
        std::unique_lock lock(mutex);
        // Waits for at least the count, so a surplus does not run into the timeout; the exact
        // number is checked after a pause.
        return cv.wait_for(lock, std::chrono::seconds(10), [&] { return seen.size() >= count; });
    };
    // Plugged in at the start: no event, then unplugged and plugged in again, twice.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    {
        // The lock ends with this block, since the sink needs the mutex for the rounds that
        // follow.
        std::lock_guard lock(mutex);
        EXPECT_TRUE(seen.empty());
    }
    // On a composite device each arrival brings its own "T", so there are two.
    const std::vector<std::string> arrival = {"A usb " + usbName, "T", "A adb " + adbName, "T"};
    // The first removal names the device by its ids alone (no arrival told the monitor its names,
    // as with a phone plugged in before the program started); the second as it arrived.
    const std::vector<std::vector<std::string>> removals = {{"R usb \\\\?\\USB#VID_18D1&PID_4EE7#", "T"},
                                                            {"R adb " + adbName, "R usb " + usbName, "T"}};
    for (const auto& removal : removals) {
        // Read under the lock before the tree changes, so the events of this round start exactly
        // at this index.
        const size_t before = [&] {
            std::lock_guard lock(mutex);
            return seen.size();
        }();
        fake.RemoveDevice(name);
        // The removal must have been noticed before the phone is plugged in again: a poll that saw
        // the tree only after both changes would find nothing different.
        ASSERT_TRUE(waitFor(before + removal.size()));
        name = fake.AddDevice(root, 2, phone);
        ASSERT_TRUE(waitFor(before + removal.size() + arrival.size()));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));  // nothing more comes
        std::lock_guard lock(mutex);
        const std::vector<std::string> got(seen.begin() + static_cast<long>(before), seen.end());
        // The first round has 2 + 4 = 6 changes, the second 3 + 4 = 7. The check is fatal because
        // the loop below indexes got.
        ASSERT_EQ(got.size(), removal.size() + arrival.size()) << testing::PrintToString(got);
        // Only the beginning is compared, as the first removal's text stops after the ids and
        // leaves the rest of the name open.
        for (size_t i = 0; i < removal.size(); ++i) EXPECT_EQ(got[i].rfind(removal[i], 0), 0u) << got[i];
        EXPECT_EQ(std::vector<std::string>(got.begin() + static_cast<long>(removal.size()), got.end()), arrival);
    }
    monitor.Stop();
}
