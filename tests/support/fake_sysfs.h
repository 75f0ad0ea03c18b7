#pragma once
// A fake USB sysfs tree in a temporary folder, laid out like the kernel's: the PCI function of a
// host controller holds its root hub "usbN", hubs hold the devices at their ports, devices hold
// their interfaces "<dev>:1.<n>", and bus/usb/devices links every device and interface by name.
// Device nodes are files below <root>/dev so the "driver ready" check can be exercised.

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dirs.h"

namespace kesto::test {

struct FakeInterface {
    int cls = 0xff;
    int subClass = 0x42;
    int protocol = 0x01;
};

struct FakeUsbDevice {
    int vendorId = 0x18d1;
    int productId = 0x4ee7;
    std::string manufacturer = "Google";
    std::string product = "Nexus";
    std::string serial;
    std::vector<FakeInterface> interfaces;
    int portCount = 0;  // > 0 makes a hub
};

class FakeSysfs {
public:
    FakeSysfs();
    const std::filesystem::path& sysRoot() const { return sys_; }
    const std::filesystem::path& devRoot() const { return dev_; }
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
    std::filesystem::path DirOf(const std::string& sysName) const;
    TempDir dir_{"kesto-sysfs"};
    std::filesystem::path sys_;
    std::filesystem::path dev_;
    int nextDevnum_ = 2;
    bool active_ = false;
};

}  // namespace kesto::test
