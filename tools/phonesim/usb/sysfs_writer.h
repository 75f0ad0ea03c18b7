#pragma once
// Writes the sysfs tree and the device nodes of USB devices below a folder, laid out like the
// kernel's: the PCI function of a host controller holds its root hub "usbN", hubs hold the devices
// at their ports, devices hold their interfaces "<dev>:1.<n>", and bus/usb/devices links every
// device and interface by name; device nodes are files below <root>/dev. The simulated phone writes
// its own USB phone with it, and the tests their fake trees.

#include <filesystem>
#include <string>
#include <vector>

namespace kesto::phonesim {

struct SimUsbInterface {
    int cls = 0xff;
    int subClass = 0x42;
    int protocol = 0x01;
};

struct SimUsbDevice {
    int vendorId = 0x18d1;
    int productId = 0x4ee7;
    std::string manufacturer = "Kesto";
    std::string product = "Kesto K8";
    std::string serial;
    std::vector<SimUsbInterface> interfaces;
    int portCount = 0;  // > 0 makes a hub
    bool node = true;   // false: no device node (one we cannot open yet)
};

class SysfsWriter {
public:
    // The tree goes to <root>/sys, the nodes to <root>/dev.
    explicit SysfsWriter(const std::filesystem::path& root);
    const std::filesystem::path& sysRoot() const { return sys_; }
    const std::filesystem::path& devRoot() const { return dev_; }

    // A host controller with PCI device id `pciDevice` (e.g. 0x1e31) whose root hub "usb<bus>"
    // has `ports` ports. Returns the root hub's kernel name.
    std::string AddController(int bus, int pciDevice, int ports, bool onPci = true);
    // A device at `port` of the hub `hub`; returns its kernel name ("1-2", "1-2.4").
    std::string AddDevice(const std::string& hub, int port, const SimUsbDevice& device);
    void RemoveDevice(const std::string& sysName);

private:
    std::filesystem::path DirOf(const std::string& sysName) const;
    // An empty folder for `name` beside the tree, where a directory is written before it is moved in.
    std::filesystem::path Staging(const std::string& name) const;
    void AddInterfaces(const std::filesystem::path& dir, const std::string& name, const SimUsbDevice& device);

    std::filesystem::path sys_;
    std::filesystem::path dev_;
    int nextDevnum_ = 2;
};

}  // namespace kesto::phonesim
