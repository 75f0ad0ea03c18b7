/*
 * Reads USB port maps back from sysfs trees that the tests lay out themselves. GetUsbPortMap takes
 * no argument, so a FakeSysfs has to be activated and filled with controllers and devices before
 * the call. Each key is the controller's id in upper-case hex followed by the port numbers on the
 * way down to the port, joined by underscores.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "connection/driver/cloud_driver_manager.h"
#include "connection/usb/usb_port_map.h"
#include "platform/usb/usb_tree.h"
#include "support/fake_sysfs.h"
#include "support/temp_dirs.h"

using namespace kesto::connection;
using kesto::test::FakeInterface;
using kesto::test::FakeSysfs;
using kesto::test::FakeUsbDevice;

namespace {

std::vector<std::string> Keys(const UsbPortMap& map) {
    std::vector<std::string> keys;
    for (const auto& [key, record] : map) keys.push_back(key);
    return keys;
}

}  // namespace

TEST(UsbPortMap, EmptyPortsOfOneController) {
    FakeSysfs fake;
    fake.Activate();
    fake.AddController(1, 0x1e31, 4);
    // The expected keys leave out both ports of this controller, because it is not on PCI.
    fake.AddController(2, 0x0, 2, /*onPci=*/false);
    auto map = GetUsbPortMap();
    ASSERT_TRUE(map);
    EXPECT_EQ(Keys(*map), (std::vector<std::string>{"1E31_1", "1E31_2", "1E31_3", "1E31_4"}));
    for (const auto& [key, record] : *map) {
        EXPECT_EQ(record->key, key);
        EXPECT_EQ(record->connected, 0);
        EXPECT_EQ(record->vid, "0000");
        EXPECT_EQ(record->pid, "0000");
        EXPECT_EQ(record->isAndroid, 0);
    }
    EXPECT_EQ(map->at("1E31_3")->port, 3);
}

TEST(UsbPortMap, HubsAddTheirOwnKeysAndPhonesAreRecognised) {
    FakeSysfs fake;
    fake.Activate();
    const auto root = fake.AddController(1, 0x1e31, 4);
    FakeUsbDevice hub;
    hub.vendorId = 0x05e3;
    hub.productId = 0x0608;
    hub.portCount = 4;
    // The returned name serves as the parent for the next device. The phone on port 1 of this hub,
    // itself on root port 2, therefore gets the key 1E31_2_1.
    const auto hubName = fake.AddDevice(root, 2, hub);
    FakeUsbDevice phone;
    phone.serial = "SER1";
    phone.interfaces = {FakeInterface{0x06, 0x01, 0x01}, FakeInterface{}};
    fake.AddDevice(hubName, 1, phone);
    FakeUsbDevice mouse;
    mouse.vendorId = 0x046d;
    mouse.productId = 0xc077;
    mouse.interfaces = {FakeInterface{0x03, 0x01, 0x02}};
    fake.AddDevice(root, 3, mouse);

    auto map = GetUsbPortMap();
    ASSERT_TRUE(map);
    // Root port 2 has no key of its own once a hub sits on it. The hub's four ports stand in its
    // place, which makes 4 - 1 + 4 = 7 keys.
    EXPECT_EQ(Keys(*map), (std::vector<std::string>{"1E31_1", "1E31_2_1", "1E31_2_2", "1E31_2_3", "1E31_2_4",
                                                    "1E31_3", "1E31_4"}));
    const auto& found = *map->at("1E31_2_1");
    EXPECT_EQ(found.connected, 1);
    EXPECT_EQ(found.isAndroid, 1);
    EXPECT_EQ(found.vid, "18D1");
    EXPECT_EQ(found.pid, "4EE7");
    EXPECT_EQ(found.serialNumber, "SER1");
    EXPECT_EQ(found.manufacturer, "Kesto");
    EXPECT_EQ(map->at("1E31_3")->isAndroid, 0);
    EXPECT_EQ(map->at("1E31_3")->connected, 1);
}

TEST(UsbPortMap, APairOnTheCloudListIsAPhoneWithoutAnAdbInterface) {
    kesto::test::TempDir dir;
    const auto list = dir / "specialdriverlist.conf";
    std::ofstream(list) << R"({"status":1000,"version":1,"drivers":[{"vid":"046D","pid":"C077"}]})";
    auto& cloud = CCloudDriverManager::getInstance();
    // The manager is one instance for the whole process, so the old path is kept here and put back
    // after the map has been checked.
    const auto saved = cloud.listPath();
    cloud.SetListPath(list);
    FakeSysfs fake;
    fake.Activate();
    const auto root = fake.AddController(1, 0x1e31, 1);
    FakeUsbDevice device;
    device.vendorId = 0x046d;
    device.productId = 0xc077;
    // The interface is mass storage, and the mouse with this same vid and pid was no phone in the
    // test above. The entry in the list is what has to make the difference.
    device.interfaces = {FakeInterface{0x08, 0x06, 0x50}};
    fake.AddDevice(root, 1, device);
    auto map = GetUsbPortMap();
    ASSERT_TRUE(map);
    EXPECT_EQ(map->at("1E31_1")->isAndroid, 1);
    cloud.SetListPath(saved);
}

TEST(UsbPortMap, ControllersOfOneIdShareKeysAndAMissingTreeGivesNone) {
    FakeSysfs fake;
    fake.Activate();
    fake.AddController(1, 0x1e31, 2);
    const auto second = fake.AddController(2, 0x1e31, 2);
    FakeUsbDevice phone;
    phone.interfaces = {FakeInterface{}};
    fake.AddDevice(second, 1, phone);
    auto map = GetUsbPortMap();
    ASSERT_TRUE(map);
    // Four ports fold into two keys. The phone on the second controller must show through,
    // although port 1 of the first one is empty and has the same key.
    EXPECT_EQ(map->size(), 2u);
    EXPECT_EQ(map->at("1E31_1")->connected, 1);
    kesto::platform::usb::SetSysfsRoot("/nonexistent-kesto");
    // With no tree to read, the returned holder itself is empty, which differs from a map without
    // entries.
    EXPECT_FALSE(GetUsbPortMap());
}
