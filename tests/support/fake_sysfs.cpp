/*
 * Points the USB layer at a tree in a temporary folder and lets a test add or remove controllers
 * and devices there. The tree can be filled before or after Activate, but the USB layer looks at
 * it only once Activate has run.
 */
#include "support/fake_sysfs.h"

#include <sys/stat.h>

#include <fstream>

#include "platform/usb/device_nodes.h"
#include "platform/usb/usb_tree.h"

namespace fs = std::filesystem;

namespace kesto::test {

FakeSysfs::FakeSysfs() = default;

// This body runs before the members are destroyed, so the USB layer has left the temporary tree by
// then. It returns to the real roots, not to earlier ones, so active trees must not overlap.
FakeSysfs::~FakeSysfs() {
    if (active_) {
        platform::usb::SetSysfsRoot("/sys");
        platform::usb::SetDevRoot("/dev");
        platform::usb::ForgetDeviceNodes();
    }
}

void FakeSysfs::Activate() {
    platform::usb::SetSysfsRoot(sysRoot());
    platform::usb::SetDevRoot(devRoot());
    platform::usb::ForgetDeviceNodes();
    active_ = true;
}

std::string FakeSysfs::AddController(int bus, int pciDevice, int ports, bool onPci) {
    return writer_.AddController(bus, pciDevice, ports, onPci);
}

std::string FakeSysfs::AddDevice(const std::string& hub, int port, const FakeUsbDevice& device) {
    return writer_.AddDevice(hub, port, device);
}

void FakeSysfs::RemoveDevice(const std::string& sysName) { writer_.RemoveDevice(sysName); }

void FakeSysfs::SetNodeAccessible(const std::string& sysName, bool accessible) {
    // The device is looked up through the USB layer, so Activate must come first; an unknown name
    // changes nothing.
    auto info = platform::usb::ReadUsbDevice(sysName);
    if (!info) return;
    // Tests may run as root, for whom permission bits do not matter: a missing node stands for
    // one we cannot open.
    const fs::path node = devRoot() / info->devName;
    if (accessible) {
        std::ofstream(node, std::ios::binary) << "\n";
        ::chmod(node.c_str(), 0600);
    } else {
        fs::remove(node);
    }
}

}  // namespace kesto::test
