/*
 * Builds and edits a fake sysfs tree out of ordinary folders, files and symlinks. The constructor
 * lays the base folders, a controller adds a root hub, and devices then go below a hub that
 * already exists, since parents are found through their link in bus/usb/devices. Devices and their
 * interfaces are filled in a staging folder, renamed into place and only then linked. Removal runs
 * the other way: links first, then the directory.
 */
#include "phonesim/usb/sysfs_writer.h"

#include <sys/stat.h>

#include <cstdio>
#include <fstream>

#include "platform/usb/usb_tree.h"

namespace fs = std::filesystem;

namespace kesto::phonesim {
namespace {

void Write(const fs::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary);
    out << text << "\n";
}

// The width is a minimum, filled with zeros: Hex(1, 2) gives "01".
std::string Hex(int value, int width) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%0*x", width, value);
    return buffer;
}

}  // namespace

SysfsWriter::SysfsWriter(const fs::path& root) : sys_(root / "sys"), dev_(root / "dev") {
    fs::create_directories(sys_ / "bus" / "usb" / "devices");
    fs::create_directories(sys_ / "devices");
    fs::create_directories(dev_ / "bus" / "usb");
}

// Follows the link to the real, nested directory, so a child lands inside its parent. Throws if
// the name has no link.
fs::path SysfsWriter::DirOf(const std::string& sysName) const {
    return fs::canonical(sys_ / "bus" / "usb" / "devices" / sysName);
}

std::string SysfsWriter::AddController(int bus, int pciDevice, int ports, bool onPci) {
    // The bus number becomes part of the PCI address: bus 1 gives "0000:00:11.0".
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

// Clears what an earlier use of the name left. The folder lies under the same root as the tree, so
// a rename can move it in without copying.
fs::path SysfsWriter::Staging(const std::string& name) const {
    const fs::path dir = sys_.parent_path() / "staging" / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

std::string SysfsWriter::AddDevice(const std::string& hub, int port, const SimUsbDevice& device) {
    const std::string name = platform::usb::ChildSysName(hub, port);
    const fs::path dir = DirOf(hub) / name;
    // Written aside and moved in whole: a reader of the tree never sees a device without the
    // attributes the kernel gives it at once.
    const fs::path stage = Staging(name);
    Write(stage / "idVendor", Hex(device.vendorId, 4));
    Write(stage / "idProduct", Hex(device.productId, 4));
    Write(stage / "bDeviceClass", device.portCount > 0 ? "09" : "00");
    if (device.portCount > 0) Write(stage / "maxchild", std::to_string(device.portCount));
    if (!device.manufacturer.empty()) Write(stage / "manufacturer", device.manufacturer);
    if (!device.product.empty()) Write(stage / "product", device.product);
    if (!device.serial.empty()) Write(stage / "serial", device.serial);
    // For "1-2.4" the bus is "1"; with device number 2 the node is "bus/usb/001/002". Numbers come
    // from one counter for all buses and are not reused.
    const std::string bus = name.substr(0, name.find('-'));
    const int devnum = nextDevnum_++;
    char devName[64];
    std::snprintf(devName, sizeof devName, "bus/usb/%03d/%03d", std::stoi(bus), devnum);
    Write(stage / "busnum", bus);
    Write(stage / "devnum", std::to_string(devnum));
    Write(stage / "uevent", std::string("DEVTYPE=usb_device\nDEVNAME=") + devName);
    fs::create_directories((dev_ / devName).parent_path());
    // Without a node the uevent still names it, and its bus folder exists.
    if (device.node) {
        Write(dev_ / devName, "");
        ::chmod((dev_ / devName).c_str(), 0600);
    }
    fs::rename(stage, dir);
    fs::create_directory_symlink(dir, sys_ / "bus" / "usb" / "devices" / name);
    AddInterfaces(dir, name, device);
    return name;
}

void SysfsWriter::AddInterfaces(const fs::path& dir, const std::string& name, const SimUsbDevice& device) {
    for (std::size_t i = 0; i < device.interfaces.size(); ++i) {
        const std::string ifName = name + ":1." + std::to_string(i);
        const fs::path ifDir = dir / ifName;
        const fs::path stage = Staging(ifName);
        Write(stage / "bInterfaceNumber", Hex(static_cast<int>(i), 2));
        Write(stage / "bInterfaceClass", Hex(device.interfaces[i].cls, 2));
        Write(stage / "bInterfaceSubClass", Hex(device.interfaces[i].subClass, 2));
        Write(stage / "bInterfaceProtocol", Hex(device.interfaces[i].protocol, 2));
        fs::rename(stage, ifDir);
        fs::create_directory_symlink(ifDir, sys_ / "bus" / "usb" / "devices" / ifName);
    }
}

void SysfsWriter::RemoveDevice(const std::string& sysName) {
    // Resolved before the links go, because the lookup needs the device's own link.
    const fs::path dir = DirOf(sysName);
    std::vector<fs::path> links;
    for (const auto& entry : fs::directory_iterator(sys_ / "bus" / "usb" / "devices")) {
        const std::string n = entry.path().filename().string();
        // Removing "1-2" also takes "1-2:1.0" and "1-2.4", but not "1-20". Links are collected
        // first so the folder does not change while it is being iterated.
        if (n == sysName || n.rfind(sysName + ":", 0) == 0 || n.rfind(sysName + ".", 0) == 0) links.push_back(entry.path());
    }
    for (const auto& link : links) fs::remove(link);
    // Gone at once, as the kernel takes a device away, then emptied aside.
    const fs::path gone = Staging(sysName + ".gone");
    // Staging returns an existing empty folder; it is dropped so the rename finds the name free.
    fs::remove(gone);
    fs::rename(dir, gone);
    fs::remove_all(gone);
}

}  // namespace kesto::phonesim
