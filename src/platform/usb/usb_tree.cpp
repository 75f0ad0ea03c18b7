/*
 * Reads USB devices, their interfaces and the host controllers from sysfs, below roots that can be
 * changed at run time. Listing collects kernel names first and then reads each device by name, so
 * one that vanishes in between is simply left out. Small helpers turn attribute files into text or
 * numbers and report a missing or malformed one as no value or -1; the readers then decide whether
 * that drops the entry or falls back to a default. Both roots share one mutex.
 */
#include "platform/usb/usb_tree.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>

#include "platform/os/files.h"

namespace fs = std::filesystem;

namespace kesto::platform::usb {
namespace {

// Built at first use, so the roots also work when asked for during another file's static
// initialisation.
std::mutex& RootsMutex() {
    static std::mutex mutex;
    return mutex;
}
fs::path& SysfsRootValue() {
    static fs::path root = "/sys";
    return root;
}
fs::path& DevRootValue() {
    static fs::path root = "/dev";
    return root;
}

// Put together anew on each call, so a changed root takes effect with the next read.
fs::path UsbDevicesFolder() { return SysfsRoot() / "bus" / "usb" / "devices"; }

// One sysfs attribute, trailing line end and blanks removed; std::nullopt when missing. Attributes
// are small; a bounded read keeps a strange file from costing anything.
std::optional<std::string> ReadAttribute(const fs::path& file) {
    std::optional<std::string> read =
        platform::ReadRegularFileHead(file, 4096, platform::LinkAtName::kFollow);
    if (!read) return std::nullopt;
    std::string text = std::move(*read);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\r' ||
                             text.back() == '\0')) {
        text.pop_back();
    }
    return text;
}

// A hexadecimal attribute ("18d1", "0x1e31", "ff"); -1 when missing or not hexadecimal.
int ReadHex(const fs::path& file) {
    auto text = ReadAttribute(file);
    if (!text || text->empty()) return -1;
    std::string digits = *text;
    // PCI attributes carry the "0x" prefix and USB ones do not: "0x1e31" and "1e31" both give
    // 7729. A bare "0x" is kept and then fails on the 'x'.
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) digits.erase(0, 2);
    if (digits.empty() || digits.size() > 8) return -1;
    int value = 0;
    for (char c : digits) {
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else return -1;
        value = value * 16 + d;
    }
    return value;
}

// -1 when missing or when a character is not a digit. The limit of nine digits keeps the value at
// 999999999 or less, which fits a 32-bit int.
int ReadDecimal(const fs::path& file) {
    auto text = ReadAttribute(file);
    if (!text || text->empty() || text->size() > 9) return -1;
    int value = 0;
    for (char c : *text) {
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

// The path is relative to the device root. Without a DEVNAME line it is built from the bus and
// device numbers: 1 and 7 give "bus/usb/001/007". Empty when neither way works.
std::string DevNameOf(const fs::path& dir) {
    if (auto uevent = ReadAttribute(dir / "uevent")) {
        std::istringstream lines(*uevent);
        std::string line;
        while (std::getline(lines, line)) {
            if (line.rfind("DEVNAME=", 0) == 0) return line.substr(8);
        }
    }
    int bus = ReadDecimal(dir / "busnum");
    int dev = ReadDecimal(dir / "devnum");
    if (bus < 0 || dev < 0) return {};
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "bus/usb/%03d/%03d", bus, dev);
    return buffer;
}

// The name becomes one path component, so anything that would lead out of the devices folder is
// refused.
bool ValidSysName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

}  // namespace

// Returns a copy, since a reference would be read after the lock is gone.
fs::path SysfsRoot() {
    std::lock_guard lock(RootsMutex());
    return SysfsRootValue();
}
void SetSysfsRoot(const fs::path& root) {
    std::lock_guard lock(RootsMutex());
    SysfsRootValue() = root;
}
fs::path DevRoot() {
    std::lock_guard lock(RootsMutex());
    return DevRootValue();
}
void SetDevRoot(const fs::path& root) {
    std::lock_guard lock(RootsMutex());
    DevRootValue() = root;
}

bool IsAdbInterface(const UsbInterfaceInfo& info) {
    return info.interfaceClass == 0xff && info.subClass == 0x42 && info.protocol == 0x01;
}

bool UsbDeviceInfo::HasAdbInterface() const {
    return std::any_of(interfaces.begin(), interfaces.end(), IsAdbInterface);
}

// The mask keeps the result at four digits, even for a negative value: -1 gives "FFFF".
std::string Hex4(int value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%04X", static_cast<unsigned>(value) & 0xffffu);
    return buffer;
}

std::optional<UsbDeviceInfo> ReadUsbDevice(const std::string& sysName) {
    // A colon marks an interface folder such as "1-2:1.0", which is not a device.
    if (!ValidSysName(sysName) || sysName.find(':') != std::string::npos) return std::nullopt;
    const fs::path dir = UsbDevicesFolder() / sysName;
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return std::nullopt;
    UsbDeviceInfo info;
    info.sysName = sysName;
    info.vendorId = ReadHex(dir / "idVendor");
    info.productId = ReadHex(dir / "idProduct");
    if (info.vendorId < 0 || info.productId < 0) return std::nullopt;
    // Only the two ids are required. A missing class or port count reads as -1 and is raised to 0,
    // and missing texts become empty.
    info.deviceClass = std::max(0, ReadHex(dir / "bDeviceClass"));
    info.portCount = std::max(0, ReadDecimal(dir / "maxchild"));
    info.manufacturer = ReadAttribute(dir / "manufacturer").value_or("");
    info.product = ReadAttribute(dir / "product").value_or("");
    info.serial = ReadAttribute(dir / "serial").value_or("");
    info.devName = DevNameOf(dir);
    // With the colon, the prefix "1-2:" matches the interface "1-2:1.0" but not "1-2.4", a device
    // behind the same hub.
    const std::string prefix = sysName + ":";
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind(prefix, 0) != 0) continue;
        UsbInterfaceInfo iface;
        iface.interfaceClass = ReadHex(it->path() / "bInterfaceClass");
        iface.subClass = ReadHex(it->path() / "bInterfaceSubClass");
        iface.protocol = ReadHex(it->path() / "bInterfaceProtocol");
        iface.number = ReadHex(it->path() / "bInterfaceNumber");
        if (iface.interfaceClass < 0 || iface.subClass < 0 || iface.protocol < 0 || iface.number < 0) continue;
        info.interfaces.push_back(iface);
    }
    // A device taken away while it was read is not reported with what was left of it.
    if (!fs::is_directory(dir, ec)) return std::nullopt;
    // Directory order is unspecified; sorting by number gives the same list on every read.
    std::sort(info.interfaces.begin(), info.interfaces.end(),
              [](const auto& a, const auto& b) { return a.number < b.number; });
    return info;
}

// No value means the devices folder could not be opened, while an empty list means it holds no
// readable device. An error in mid-listing keeps the names found so far.
std::optional<std::vector<UsbDeviceInfo>> ListUsbDevices() {
    std::error_code ec;
    fs::directory_iterator it(UsbDevicesFolder(), ec);
    if (ec) return std::nullopt;
    std::vector<std::string> names;
    for (fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        std::string name = it->path().filename().string();
        if (name.find(':') == std::string::npos) names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end());
    std::vector<UsbDeviceInfo> devices;
    for (const auto& name : names) {
        if (auto info = ReadUsbDevice(name)) devices.push_back(std::move(*info));
    }
    return devices;
}

std::optional<std::vector<UsbHostController>> ListHostControllers() {
    std::error_code ec;
    fs::directory_iterator it(UsbDevicesFolder(), ec);
    if (ec) return std::nullopt;
    std::vector<std::string> hubs;
    for (fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        std::string name = it->path().filename().string();
        if (name.rfind("usb", 0) == 0 && name.size() > 3) hubs.push_back(std::move(name));
    }
    // Shorter names first gives numeric order: "usb2" comes before "usb10", which plain text order
    // would reverse.
    std::sort(hubs.begin(), hubs.end(), [](const std::string& a, const std::string& b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    std::vector<UsbHostController> controllers;
    for (const auto& hub : hubs) {
        UsbHostController controller;
        controller.rootHub = hub;
        // The entry is a link, and only its resolved path has the controller as parent, as in
        // ".../0000:00:14.0/usb1". When resolving fails or the parent has no PCI ids, the
        // controller is still listed, with its ids left unset.
        fs::path real = fs::canonical(UsbDevicesFolder() / hub, ec);
        if (!ec) {
            const fs::path parent = real.parent_path();
            int vendor = ReadHex(parent / "vendor");
            int device = ReadHex(parent / "device");
            if (vendor >= 0 && device >= 0) {
                controller.pciVendorId = Hex4(vendor);
                controller.pciDeviceId = Hex4(device);
            }
        }
        controllers.push_back(std::move(controller));
    }
    return controllers;
}

// Ports of a root hub follow a dash, deeper ones a dot: "usb1" port 2 is "1-2", and "1-2" port 4
// is "1-2.4".
std::string ChildSysName(const std::string& hubSysName, int port) {
    if (hubSysName.rfind("usb", 0) == 0) return hubSysName.substr(3) + "-" + std::to_string(port);
    return hubSysName + "." + std::to_string(port);
}

bool IsDeviceNodeAccessible(const UsbDeviceInfo& device) {
    // An empty name would test the device root itself, and ".." could lead out of it.
    if (device.devName.empty() || device.devName.find("..") != std::string::npos) return false;
    const fs::path node = DevRoot() / device.devName;
    return ::access(node.c_str(), R_OK | W_OK) == 0;
}

}  // namespace kesto::platform::usb
