#pragma once
// USB devices as the kernel shows them in sysfs: host controllers (by their PCI ids), hubs and the
// devices at their ports, with their descriptors' ids and strings and their interfaces. The sysfs
// root and the device-node root are settings, so tests read a fake tree built in a temporary
// folder. Nothing here is cached: every call reads the tree as it is now.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kesto::platform::usb {

// "/sys" and "/dev" unless changed (tests).
std::filesystem::path SysfsRoot();
void SetSysfsRoot(const std::filesystem::path& root);
std::filesystem::path DevRoot();
void SetDevRoot(const std::filesystem::path& root);

struct UsbInterfaceInfo {
    int number = 0;
    int interfaceClass = 0;
    int subClass = 0;
    int protocol = 0;
    bool operator==(const UsbInterfaceInfo&) const = default;
};

// The adb interface: class ff, subclass 42, protocol 01.
bool IsAdbInterface(const UsbInterfaceInfo& info);

struct UsbDeviceInfo {
    std::string sysName;  // kernel name: "usb1", "1-2", "1-2.4"
    int vendorId = 0;
    int productId = 0;
    int deviceClass = 0;
    int portCount = 0;  // hubs: maxchild
    std::string manufacturer;
    std::string product;
    std::string serial;
    std::string devName;  // device node below the dev root: "bus/usb/001/004"
    std::vector<UsbInterfaceInfo> interfaces;

    bool IsHub() const { return deviceClass == 9 || portCount > 0; }
    bool HasAdbInterface() const;
};

struct UsbHostController {
    std::string rootHub;         // "usb1"
    std::string pciVendorId;     // "8086" (upper-case hex), empty when not on PCI
    std::string pciDeviceId;     // "1E31", empty when not on PCI
};

// Reads one device by its kernel name; std::nullopt when it is not present or not a USB device.
std::optional<UsbDeviceInfo> ReadUsbDevice(const std::string& sysName);

// Every present USB device (root hubs included), sorted by kernel name; std::nullopt when the USB
// device folder cannot be listed at all.
std::optional<std::vector<UsbDeviceInfo>> ListUsbDevices();

// Every root hub with the PCI ids of its controller; std::nullopt when the USB device folder
// cannot be listed.
std::optional<std::vector<UsbHostController>> ListHostControllers();

// Kernel name of the device at `port` (from 1) of the hub `hubSysName`: "usb1" port 2 is "1-2",
// "1-2" port 4 is "1-2.4".
std::string ChildSysName(const std::string& hubSysName, int port);

// The device node exists and we may read and write it (what adb needs to claim the interface).
bool IsDeviceNodeAccessible(const UsbDeviceInfo& device);

// Four upper-case hex digits ("%04X").
std::string Hex4(int value);

}  // namespace kesto::platform::usb
