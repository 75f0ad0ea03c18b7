#pragma once
// A fake USB sysfs tree in a temporary folder, laid out like the kernel's: the PCI function of a
// host controller holds its root hub "usbN", hubs hold the devices at their ports, devices hold
// their interfaces "<dev>:1.<n>", and bus/usb/devices links every device and interface by name.
// Device nodes are files below <root>/dev so the "driver ready" check can be exercised.

#include <filesystem>
#include <string>
#include <vector>

#include "phonesim/usb/sysfs_writer.h"
#include "support/temp_dirs.h"

namespace kesto::test {

using FakeInterface = kesto::phonesim::SimUsbInterface;
using FakeUsbDevice = kesto::phonesim::SimUsbDevice;

class FakeSysfs {
public:
    FakeSysfs();
    const std::filesystem::path& sysRoot() const { return writer_.sysRoot(); }
    const std::filesystem::path& devRoot() const { return writer_.devRoot(); }
    // Points the usb layer at this tree (and back at the real one on destruction).
    void Activate();
    ~FakeSysfs();

    // A host controller with PCI device id `pciDevice` (e.g. 0x1e31) whose root hub "usb<bus>"
    // has `ports` ports. Returns the root hub's kernel name.
    std::string AddController(int bus, int pciDevice, int ports, bool onPci = true);
    // A device at `port` of the hub `hub`; returns its kernel name ("1-2", "1-2.4").
    std::string AddDevice(const std::string& hub, int port, const FakeUsbDevice& device);
    void RemoveDevice(const std::string& sysName);
    // Makes the device node readable and writable (or not).
    void SetNodeAccessible(const std::string& sysName, bool accessible);

private:
    TempDir dir_{"kesto-sysfs"};
    kesto::phonesim::SysfsWriter writer_{dir_.path()};
    bool active_ = false;
};

}  // namespace kesto::test
