/*
 * Checks how the USB tree is read from sysfs: controllers, device fields, interfaces, node access
 * and which names may be looked up. Tests that need a tree build a fake one and activate it before
 * reading. The reading functions take their root from a setting shared by the whole process, so a
 * test that points it elsewhere has to put it back.
 */
#include <gtest/gtest.h>

#include "platform/usb/usb_tree.h"
#include "support/fake_sysfs.h"

namespace usb = kesto::platform::usb;
using kesto::test::FakeInterface;
using kesto::test::FakeSysfs;
using kesto::test::FakeUsbDevice;

TEST(UsbTree, ChildNamesFollowTheKernelsScheme) {
    struct Case {
        const char* hub;
        int port;
        const char* child;
    } cases[] = {{"usb1", 2, "1-2"}, {"usb12", 4, "12-4"}, {"1-2", 4, "1-2.4"}, {"3-1.2", 1, "3-1.2.1"}};
    // Below a root hub the child is bus-port, so usb12 and port 4 give 12-4. Below another hub the
    // port is added after a dot: 1-2 and port 4 give 1-2.4.
    for (const auto& c : cases) EXPECT_EQ(usb::ChildSysName(c.hub, c.port), c.child) << c.hub;
}

TEST(UsbTree, ControllersCarryTheirPciDeviceId) {
    FakeSysfs fake;
    fake.Activate();
    fake.AddController(1, 0x1e31, 4);
    fake.AddController(2, 0, 2, /*onPci=*/false);
    auto controllers = usb::ListHostControllers();
    ASSERT_TRUE(controllers);
    ASSERT_EQ(controllers->size(), 2u);
    EXPECT_EQ((*controllers)[0].rootHub, "usb1");
    EXPECT_EQ((*controllers)[0].pciDeviceId, "1E31");
    EXPECT_EQ((*controllers)[0].pciVendorId, "8086");
    EXPECT_EQ((*controllers)[1].rootHub, "usb2");
    // A controller that is not on PCI is still listed, with an empty id.
    EXPECT_EQ((*controllers)[1].pciDeviceId, "");
}

TEST(UsbTree, MissingTreeIsNotAnEmptyTree) {
    usb::SetSysfsRoot("/nonexistent-kesto-sysfs");
    // An unreadable root gives no value at all, unlike an empty list, so a caller can tell a
    // failed read from a machine without devices.
    EXPECT_FALSE(usb::ListHostControllers());
    EXPECT_FALSE(usb::ListUsbDevices());
    // The root outlives this test, so it is set back for the tests that run after it.
    usb::SetSysfsRoot("/sys");
}

TEST(UsbTree, DeviceFieldsAndInterfacesAreRead) {
    FakeSysfs fake;
    fake.Activate();
    const auto root = fake.AddController(1, 0x1e31, 4);
    FakeUsbDevice phone;
    phone.serial = "emulator-5554";
    // The ADB interface is the ff/42/01 one. It comes second, so looking at the first interface
    // alone would miss it.
    phone.interfaces = {FakeInterface{0x06, 0x01, 0x01}, FakeInterface{0xff, 0x42, 0x01}};
    const auto name = fake.AddDevice(root, 2, phone);
    ASSERT_EQ(name, "1-2");
    auto info = usb::ReadUsbDevice(name);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->vendorId, 0x18d1);
    EXPECT_EQ(info->productId, 0x4ee7);
    EXPECT_EQ(info->manufacturer, "Kesto");
    EXPECT_EQ(info->product, "Kesto K8");
    EXPECT_EQ(info->serial, "emulator-5554");
    ASSERT_EQ(info->interfaces.size(), 2u);
    // The first field is the interface number, 1, followed by class, subclass and protocol.
    EXPECT_EQ(info->interfaces[1], (usb::UsbInterfaceInfo{1, 0xff, 0x42, 0x01}));
    EXPECT_TRUE(info->HasAdbInterface());
    EXPECT_FALSE(info->IsHub());
    EXPECT_EQ(usb::Hex4(info->vendorId), "18D1");
}

TEST(UsbTree, NamesThatLeaveTheFolderAreRefused) {
    FakeSysfs fake;
    fake.Activate();
    fake.AddController(1, 0x1e31, 1);
    // The last name would resolve to the existing usb1 and is still refused, because it holds a
    // slash. "1-2:1.0" has the form of an interface name, not a device.
    for (const char* bad : {"", ".", "..", "../usb1", "1-2:1.0", "usb1/../usb1"}) {
        EXPECT_FALSE(usb::ReadUsbDevice(bad)) << bad;
    }
    // The plain name is found, so the refusals above are not due to a missing tree.
    EXPECT_TRUE(usb::ReadUsbDevice("usb1"));
}

TEST(UsbTree, DeviceNodeAccessDecidesDriverReadiness) {
    FakeSysfs fake;
    fake.Activate();
    const auto root = fake.AddController(1, 0x1e31, 4);
    FakeUsbDevice phone;
    phone.interfaces = {FakeInterface{}};
    const auto name = fake.AddDevice(root, 1, phone);
    auto info = usb::ReadUsbDevice(name);
    ASSERT_TRUE(info);
    // Only the folder for bus 1 is compared; the device number after it is left open.
    EXPECT_EQ(info->devName.rfind("bus/usb/001/", 0), 0u);
    EXPECT_TRUE(usb::IsDeviceNodeAccessible(*info));
    fake.SetNodeAccessible(name, false);
    // The same info object gives a new answer, so access is tested at the call and not remembered
    // from the read.
    EXPECT_FALSE(usb::IsDeviceNodeAccessible(*info));
    // A name that climbs out of the device folder is refused, whatever the access to the file it
    // leads to.
    info->devName = "bus/../../etc/passwd";
    EXPECT_FALSE(usb::IsDeviceNodeAccessible(*info));
}
