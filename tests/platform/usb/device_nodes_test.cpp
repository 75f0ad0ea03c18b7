/*
 * Checks how USB devices are listed as Windows-style device nodes: their ids, interface names,
 * compatible ids, presence and problem state. The listing tests build a fake sysfs tree, activate
 * it before the first listing, and some change it between listings to see what the next one
 * reports. The naming tests work on plain values and need no tree.
 */
#include <gtest/gtest.h>

#include "platform/usb/device_nodes.h"
#include "support/fake_sysfs.h"

namespace usb = kesto::platform::usb;
using kesto::test::FakeInterface;
using kesto::test::FakeSysfs;
using kesto::test::FakeUsbDevice;

// A serial that is empty or holds a backslash or '#' is replaced by a part made from the sysName,
// as in 6&1-2&0&0. A backslash separates the parts of an id, and '#' does so in interface names,
// so either would make the result ambiguous. Dots, colons and dashes are kept.
TEST(DeviceNodes, InstanceIdsUseOnlyPlainSerials) {
    struct Case {
        const char* serial;
        const char* id;
    } cases[] = {
        {"0123456789ABCDEF", "USB\\VID_18D1&PID_4EE7\\0123456789ABCDEF"},
        {"emulator-5554", "USB\\VID_18D1&PID_4EE7\\emulator-5554"},
        {"127.0.0.1:5555", "USB\\VID_18D1&PID_4EE7\\127.0.0.1:5555"},
        {"", "USB\\VID_18D1&PID_4EE7\\6&1-2&0&0"},
        {"a#b", "USB\\VID_18D1&PID_4EE7\\6&1-2&0&0"},
        {"..\\x", "USB\\VID_18D1&PID_4EE7\\6&1-2&0&0"},
    };
    for (const auto& c : cases) {
        usb::UsbDeviceInfo device;
        device.sysName = "1-2";
        device.vendorId = 0x18d1;
        device.productId = 0x4ee7;
        device.serial = c.serial;
        EXPECT_EQ(usb::DeviceInstanceId(device), c.id) << c.serial;
    }
}

TEST(DeviceNodes, InterfaceNamesLookLikeBroadcastNames) {
    // The backslashes of the id become '#', a prefix goes in front, and the class GUID follows in
    // braces.
    EXPECT_EQ(usb::InterfaceName("USB\\VID_18D1&PID_4EE7\\SER", usb::kAdbInterfaceClass),
              L"\\\\?\\USB#VID_18D1&PID_4EE7#SER#{F72FE0D4-CBCB-407D-8814-9ED673D0DD6B}");
}

TEST(DeviceNodes, CompositeDevicesGetOneNodePerInterface) {
    FakeSysfs fake;
    fake.Activate();
    const auto root = fake.AddController(1, 0x1e31, 4);
    FakeUsbDevice composite;
    composite.serial = "SER1";
    // A default FakeInterface counts as the ADB one, here the second interface, number 01.
    composite.interfaces = {FakeInterface{0x06, 0x01, 0x01}, FakeInterface{}};
    fake.AddDevice(root, 1, composite);
    FakeUsbDevice single;
    single.productId = 0xd002;
    single.serial = "SER2";
    single.interfaces = {FakeInterface{}};
    fake.AddDevice(root, 2, single);

    auto nodes = usb::ListDeviceNodes("USB", true);
    // Four nodes: the composite device, its two interfaces, and the single-interface device, which
    // gets no node for its interface.
    ASSERT_EQ(nodes.size(), 4u);
    EXPECT_EQ(nodes[0].instanceId, "USB\\VID_18D1&PID_4EE7\\SER1");
    EXPECT_NE(nodes[0].compatibleIds.find("USB\\COMPOSITE"), std::string::npos);
    // An interface node's id uses the device's sysName, 1-1, in place of its serial.
    EXPECT_EQ(nodes[2].instanceId, "USB\\VID_18D1&PID_4EE7&MI_01\\7&1-1&0&0002");
    // Position 0 means that the ADB id comes first in the list; the composite id above may stand
    // anywhere.
    EXPECT_EQ(nodes[2].compatibleIds.find(usb::kAdbCompatibleId), 0u);
    EXPECT_EQ(nodes[3].instanceId, "USB\\VID_18D1&PID_D002\\SER2");
    EXPECT_EQ(nodes[3].compatibleIds.find(usb::kAdbCompatibleId), 0u);
    for (const auto& node : nodes) EXPECT_TRUE(node.present);

    // The filter ignores case, and its closing backslash shuts out the interface nodes, whose ids
    // go on with "&MI_" at that point.
    auto narrowed = usb::ListDeviceNodes("usb\\vid_18d1&pid_4ee7\\", true);
    ASSERT_EQ(narrowed.size(), 1u);
}

TEST(DeviceNodes, UnpluggedDevicesStayKnownAsAbsent) {
    FakeSysfs fake;
    fake.Activate();
    const auto root = fake.AddController(1, 0x1e31, 4);
    FakeUsbDevice phone;
    phone.serial = "SER1";
    phone.interfaces = {FakeInterface{}};
    const auto name = fake.AddDevice(root, 3, phone);
    ASSERT_EQ(usb::ListDeviceNodes("USB", true).size(), 1u);
    fake.RemoveDevice(name);
    EXPECT_TRUE(usb::ListDeviceNodes("USB", true).empty());
    // With false the listing also returns devices that are known but unplugged; with true it
    // leaves them out.
    auto all = usb::ListDeviceNodes("USB", false);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_FALSE(all[0].present);
    EXPECT_EQ(all[0].instanceId, "USB\\VID_18D1&PID_4EE7\\SER1");
}

TEST(DeviceNodes, AnInaccessibleNodeHasAProblem) {
    FakeSysfs fake;
    fake.Activate();
    const auto root = fake.AddController(1, 0x1e31, 4);
    FakeUsbDevice phone;
    phone.interfaces = {FakeInterface{}};
    const auto name = fake.AddDevice(root, 1, phone);
    EXPECT_FALSE(usb::ListDeviceNodes("USB", true).at(0).hasProblem);
    // Only the node's access changes between the two listings, so the problem flag follows from
    // that alone.
    fake.SetNodeAccessible(name, false);
    EXPECT_TRUE(usb::ListDeviceNodes("USB", true).at(0).hasProblem);
}
