#include "support/fake_sysfs.h"

#include <sys/stat.h>

#include <cstdio>
#include <fstream>

#include "platform/usb/device_nodes.h"
#include "platform/usb/usb_tree.h"

namespace fs = std::filesystem;

namespace kesto::test {
namespace {

void Write(const fs::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary);
    out << text << "\n";
}

std::string Hex(int value, int width) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%0*x", width, value);
    return buffer;
}

}  // namespace

FakeSysfs::FakeSysfs() : sys_(dir_.path() / "sys"), dev_(dir_.path() / "dev") {
    fs::create_directories(sys_ / "bus" / "usb" / "devices");
    fs::create_directories(sys_ / "devices");
    fs::create_directories(dev_ / "bus" / "usb");
}

FakeSysfs::~FakeSysfs() {
    if (active_) {
        platform::usb::SetSysfsRoot("/sys");
        platform::usb::SetDevRoot("/dev");
        platform::usb::ForgetDeviceNodes();
    }
}

void FakeSysfs::Activate() {
    platform::usb::SetSysfsRoot(sys_);
    platform::usb::SetDevRoot(dev_);
    platform::usb::ForgetDeviceNodes();
    active_ = true;
}

fs::path FakeSysfs::DirOf(const std::string& sysName) const {
    return fs::canonical(sys_ / "bus" / "usb" / "devices" / sysName);
}

std::string FakeSysfs::AddController(int bus, int pciDevice, int ports, bool onPci) {
    const fs::path function = sys_ / "devices" / ("pci0000:00") / ("0000:00:1" + std::to_string(bus) + ".0");
    fs::create_directories(function);
    if (onPci) {
        Write(function / "vendor", "0x8086");
        Write(function / "device", "0x" + Hex(pciDevice, 4));
    }
    const std::string name = "usb" + std::to_string(bus);
    const fs::path hub = function / name;
    fs::create_directories(hub);
    Write(hub / "idVendor", "1d6b");
    Write(hub / "idProduct", "0002");
    Write(hub / "bDeviceClass", "09");
    Write(hub / "maxchild", std::to_string(ports));
    Write(hub / "busnum", std::to_string(bus));
    Write(hub / "devnum", "1");
    fs::create_directory_symlink(hub, sys_ / "bus" / "usb" / "devices" / name);
    return name;
}

std::string FakeSysfs::AddDevice(const std::string& hub, int port, const FakeUsbDevice& device) {
    const std::string name = platform::usb::ChildSysName(hub, port);
    const fs::path dir = DirOf(hub) / name;
    fs::create_directories(dir);
    Write(dir / "idVendor", Hex(device.vendorId, 4));
    Write(dir / "idProduct", Hex(device.productId, 4));
    Write(dir / "bDeviceClass", device.portCount > 0 ? "09" : "00");
    if (device.portCount > 0) Write(dir / "maxchild", std::to_string(device.portCount));
    if (!device.manufacturer.empty()) Write(dir / "manufacturer", device.manufacturer);
    if (!device.product.empty()) Write(dir / "product", device.product);
    if (!device.serial.empty()) Write(dir / "serial", device.serial);
    const std::string bus = name.substr(0, name.find('-'));
    const int devnum = nextDevnum_++;
    char devName[64];
    std::snprintf(devName, sizeof devName, "bus/usb/%03d/%03d", std::stoi(bus), devnum);
    Write(dir / "busnum", bus);
    Write(dir / "devnum", std::to_string(devnum));
    Write(dir / "uevent", std::string("DEVTYPE=usb_device\nDEVNAME=") + devName);
    fs::create_directories((dev_ / devName).parent_path());
    Write(dev_ / devName, "");
    ::chmod((dev_ / devName).c_str(), 0600);
    fs::create_directory_symlink(dir, sys_ / "bus" / "usb" / "devices" / name);
    for (std::size_t i = 0; i < device.interfaces.size(); ++i) {
        const std::string ifName = name + ":1." + std::to_string(i);
        const fs::path ifDir = dir / ifName;
        fs::create_directories(ifDir);
        Write(ifDir / "bInterfaceNumber", Hex(static_cast<int>(i), 2));
        Write(ifDir / "bInterfaceClass", Hex(device.interfaces[i].cls, 2));
        Write(ifDir / "bInterfaceSubClass", Hex(device.interfaces[i].subClass, 2));
        Write(ifDir / "bInterfaceProtocol", Hex(device.interfaces[i].protocol, 2));
        fs::create_directory_symlink(ifDir, sys_ / "bus" / "usb" / "devices" / ifName);
    }
    return name;
}

void FakeSysfs::RemoveDevice(const std::string& sysName) {
    const fs::path dir = DirOf(sysName);
    std::vector<fs::path> links;
    for (const auto& entry : fs::directory_iterator(sys_ / "bus" / "usb" / "devices")) {
        const std::string n = entry.path().filename().string();
        if (n == sysName || n.rfind(sysName + ":", 0) == 0 || n.rfind(sysName + ".", 0) == 0) links.push_back(entry.path());
    }
    for (const auto& link : links) fs::remove(link);
    fs::remove_all(dir);
}

void FakeSysfs::SetNodeAccessible(const std::string& sysName, bool accessible) {
    auto info = platform::usb::ReadUsbDevice(sysName);
    if (!info) return;
    // Tests may run as root, for whom permission bits do not matter: a missing node stands for
    // one we cannot open.
    const fs::path node = dev_ / info->devName;
    if (accessible) {
        Write(node, "");
        ::chmod(node.c_str(), 0600);
    } else {
        fs::remove(node);
    }
}

}  // namespace kesto::test
