/*
 * Turns USB uevents into the arrival, removal and tree-changed broadcasts handed to a sink. Run
 * pulls events from one source on its own thread, Translate maps each to zero or more changes, and
 * the sink gets them in that order. Device details come from sysfs while they can be read,
 * otherwise from the event's properties. Announced names are kept by kernel name in a
 * mutex-guarded map, because a removed device can no longer be read and its removal must carry the
 * same name. The polling source writes its events in the text form the parsers here read back.
 */
#include "platform/usb/hotplug_monitor.h"

#include <libudev.h>
#include <poll.h>

#include <cstdio>
#include <cstdlib>

namespace kesto::platform::usb {
namespace {

// "18d1/4ee7/ffff" -> vendor and product ids.
bool ParseProduct(const std::string& text, int& vendor, int& product) {
    // Each id must be one to four characters and parse fully as hexadecimal; whatever follows the
    // second slash is ignored. In "18d1/4ee7/ffff" the slashes are at 4 and 9, so the product is
    // the 9 - 4 - 1 = 4 characters from 5. On failure vendor may already have been written.
    const auto first = text.find('/');
    if (first == std::string::npos) return false;
    const auto second = text.find('/', first + 1);
    char* end = nullptr;
    const std::string v = text.substr(0, first);
    const std::string p = text.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
    if (v.empty() || p.empty() || v.size() > 4 || p.size() > 4) return false;
    vendor = static_cast<int>(std::strtol(v.c_str(), &end, 16));
    if (*end) return false;
    product = static_cast<int>(std::strtol(p.c_str(), &end, 16));
    return *end == 0;
}

// "255/66/1" -> class, subclass, protocol.
bool ParseInterface(const std::string& text, UsbInterfaceInfo& info) {
    // The fields are decimal here, while sysfs gives the same values in hexadecimal: "255/66/1" is
    // ff/42/01. info is written only once all three have parsed, and its number is left alone,
    // since the text does not carry it.
    int values[3];
    std::size_t start = 0;
    for (int i = 0; i < 3; ++i) {
        const auto slash = text.find('/', start);
        const std::string part = text.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (part.empty() || part.size() > 3) return false;
        char* end = nullptr;
        values[i] = static_cast<int>(std::strtol(part.c_str(), &end, 10));
        if (*end) return false;
        if (i < 2 && slash == std::string::npos) return false;
        start = slash + 1;
    }
    info.interfaceClass = values[0];
    info.subClass = values[1];
    info.protocol = values[2];
    return true;
}

std::string Property(const UsbUevent& event, const std::string& key) {
    auto it = event.properties.find(key);
    return it == event.properties.end() ? std::string() : it->second;
}

// The device an event names: read from sysfs, else built from the event's own properties.
std::optional<UsbDeviceInfo> DeviceOfEvent(const std::string& sysName, const UsbUevent& event) {
    // The fallback has ids and a kernel name but no serial and no interfaces, so callers must cope
    // with an empty interface list.
    if (auto info = ReadUsbDevice(sysName)) return info;
    UsbDeviceInfo info;
    info.sysName = sysName;
    if (!ParseProduct(Property(event, "PRODUCT"), info.vendorId, info.productId)) return std::nullopt;
    return info;
}

DeviceChange Broadcast(uint32_t eventType, const std::string& guid, const std::wstring& name) {
    DeviceChange change;
    change.eventType = eventType;
    change.broadcast = DeviceBroadcast{kBroadcastDeviceInterface, guid, name};
    return change;
}

}  // namespace

// ---- libudev ----

struct UdevEventSource::Handles {
    udev* context = nullptr;
    udev_monitor* monitor = nullptr;
};

UdevEventSource::UdevEventSource() : handles_(std::make_unique<Handles>()) {}

UdevEventSource::~UdevEventSource() {
    if (handles_->monitor) udev_monitor_unref(handles_->monitor);
    if (handles_->context) udev_unref(handles_->context);
}

bool UdevEventSource::Open() {
    handles_->context = udev_new();
    if (!handles_->context) return false;
    // The "udev" group delivers an event after udev has run its rules, so node permissions set by
    // a rule are in place when the arrival is handled.
    handles_->monitor = udev_monitor_new_from_netlink(handles_->context, "udev");
    if (!handles_->monitor) return false;
    // A null devtype lets both usb_device and usb_interface events through. The filter is set
    // before receiving starts, so that events of other subsystems are not queued.
    if (udev_monitor_filter_add_match_subsystem_devtype(handles_->monitor, "usb", nullptr) < 0) return false;
    return udev_monitor_enable_receiving(handles_->monitor) >= 0;
}

std::optional<UsbUevent> UdevEventSource::Next(std::chrono::milliseconds timeout) {
    if (!handles_->monitor) return std::nullopt;
    pollfd fd{udev_monitor_get_fd(handles_->monitor), POLLIN, 0};
    if (::poll(&fd, 1, static_cast<int>(timeout.count())) <= 0) return std::nullopt;
    udev_device* device = udev_monitor_receive_device(handles_->monitor);
    if (!device) return std::nullopt;
    UsbUevent event;
    // udev returns null for absent values, and a std::string must not be built from null. The
    // copies also let the device be released below while the event lives on.
    auto text = [](const char* value) { return value ? std::string(value) : std::string(); };
    event.action = text(udev_device_get_action(device));
    event.devType = text(udev_device_get_devtype(device));
    event.sysName = text(udev_device_get_sysname(device));
    for (auto* entry = udev_device_get_properties_list_entry(device); entry; entry = udev_list_entry_get_next(entry)) {
        event.properties[text(udev_list_entry_get_name(entry))] = text(udev_list_entry_get_value(entry));
    }
    udev_device_unref(device);
    return event;
}

// ---- injected ----

std::optional<UsbUevent> InjectedEventSource::Next(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // The predicate is checked before waiting and after each wake-up, so an event injected earlier
    // is returned at once and a spurious wake-up is not taken for one.
    if (!ready_.wait_for(lock, timeout, [this] { return !queue_.empty(); })) return std::nullopt;
    UsbUevent event = std::move(queue_.front());
    queue_.pop_front();
    return event;
}

void InjectedEventSource::Inject(UsbUevent event) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(event));
    }
    ready_.notify_one();
}

// ---- a fixed tree, read again and again ----

namespace {

std::string HexId(int value) {
    char text[8];
    std::snprintf(text, sizeof text, "%x", value);
    return text;
}

UsbUevent DeviceEvent(const char* action, const UsbDeviceInfo& device) {
    UsbUevent event;
    event.action = action;
    event.devType = "usb_device";
    event.sysName = device.sysName;
    event.properties["PRODUCT"] = HexId(device.vendorId) + "/" + HexId(device.productId) + "/0";
    return event;
}

UsbUevent InterfaceEvent(const char* action, const UsbDeviceInfo& device, const UsbInterfaceInfo& iface) {
    UsbUevent event;
    event.action = action;
    event.devType = "usb_interface";
    // Interface 1 of "1-2" becomes "1-2:1.1"; the configuration is always written as 1. Translate
    // cuts at the colon to get the device and reads the number after the last dot.
    event.sysName = device.sysName + ":1." + std::to_string(iface.number);
    event.properties["PRODUCT"] = HexId(device.vendorId) + "/" + HexId(device.productId) + "/0";
    event.properties["INTERFACE"] = std::to_string(iface.interfaceClass) + "/" + std::to_string(iface.subClass) + "/" +
                                    std::to_string(iface.protocol);
    return event;
}

bool HasInterface(const UsbDeviceInfo& device, const UsbInterfaceInfo& iface) {
    for (const auto& known : device.interfaces)
        if (known == iface) return true;
    return false;
}

}  // namespace

SysfsPollEventSource::SysfsPollEventSource(std::chrono::milliseconds interval) : interval_(interval) {}

// An unreadable tree is no failure: known_ stays empty, and devices found by a later reading count
// as arrivals.
bool SysfsPollEventSource::Open() {
    known_.clear();
    pending_.clear();
    const auto devices = ListUsbDevices();
    if (devices)
        for (const auto& device : *devices) known_[device.sysName] = device;
    nextRead_ = std::chrono::steady_clock::now() + interval_;
    return true;
}

// A device stays the same only while vendor, product and serial all match, so a phone that changes
// its product id under one kernel name gives removals and then additions. Removals are queued
// first so that Translate drops the old names before it stores the new ones. A tree that cannot be
// listed counts as empty, which removes everything known.
void SysfsPollEventSource::Compare() {
    const auto devices = ListUsbDevices();
    std::map<std::string, UsbDeviceInfo> now;
    if (devices)
        for (const auto& device : *devices) now[device.sysName] = device;
    for (const auto& [name, device] : known_) {
        const auto it = now.find(name);
        if (it != now.end() && it->second.vendorId == device.vendorId && it->second.productId == device.productId &&
            it->second.serial == device.serial)
            continue;
        for (const auto& iface : device.interfaces) pending_.push_back(InterfaceEvent("remove", device, iface));
        pending_.push_back(DeviceEvent("remove", device));
    }
    for (const auto& [name, device] : now) {
        const auto it = known_.find(name);
        const bool same = it != known_.end() && it->second.vendorId == device.vendorId &&
                          it->second.productId == device.productId && it->second.serial == device.serial;
        if (!same) pending_.push_back(DeviceEvent("add", device));
        for (const auto& iface : device.interfaces)
            if (!same || !HasInterface(it->second, iface)) pending_.push_back(InterfaceEvent("add", device, iface));
    }
    known_ = std::move(now);
}

// A due reading is done before the deadline is checked. With the default interval of 250 ms and
// Run's timeout of 100 ms, two calls come back empty, and the third sleeps the remaining 50 ms or
// so and compares.
std::optional<UsbUevent> SysfsPollEventSource::Next(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (pending_.empty()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= nextRead_) {
            Compare();
            nextRead_ = now + interval_;
            continue;
        }
        if (now >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::min(nextRead_, deadline) - now);
    }
    UsbUevent event = std::move(pending_.front());
    pending_.pop_front();
    return event;
}

// ---- monitor ----

UsbHotplugMonitor::UsbHotplugMonitor(std::unique_ptr<IUsbEventSource> source, Sink sink)
    : source_(std::move(source)), sink_(std::move(sink)) {}

UsbHotplugMonitor::~UsbHotplugMonitor() { Stop(); }

bool UsbHotplugMonitor::Start() {
    if (thread_.joinable()) return true;
    if (!source_ || !source_->Open()) return false;
    // Cleared before the thread starts, or a Start after Stop would leave Run at its first check.
    stop_ = false;
    thread_ = std::thread([this] { Run(); });
    return true;
}

// Run notices stop_ once its current Next or sink call returns, so the join can take that long.
// Not to be called from the sink: it runs on thread_, which cannot join itself.
void UsbHotplugMonitor::Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
}

void UsbHotplugMonitor::Run() {
    while (!stop_) {
        auto event = source_->Next(std::chrono::milliseconds(100));
        if (!event) continue;
        for (const auto& change : Translate(*event)) {
            if (stop_) return;
            if (sink_) sink_(change);
        }
    }
}

std::vector<DeviceChange> UsbHotplugMonitor::Translate(const UsbUevent& event) {
    std::vector<DeviceChange> changes;
    const bool add = event.action == "add";
    const bool remove = event.action == "remove";
    if ((!add && !remove) || event.sysName.empty()) return changes;

    if (event.devType == "usb_device") {
        if (event.sysName.rfind("usb", 0) == 0) return changes;  // root hubs
        if (add) {
            auto device = DeviceOfEvent(event.sysName, event);
            if (!device) return changes;
            RememberDeviceNodes(*device);
            Known known;
            const std::string id = DeviceInstanceId(*device);
            known.usbNames.push_back(InterfaceName(id, kUsbDeviceInterfaceClass));
            // A device of one adb interface is itself the adb node.
            if (device->interfaces.size() == 1 && device->HasAdbInterface()) {
                known.adbNames.push_back(InterfaceName(id, kAdbInterfaceClass));
            }
            // The device is announced before its adb interface, and removals below go the other
            // way round. These loops must read known before it is moved into the map.
            for (const auto& name : known.usbNames) changes.push_back(Broadcast(kDeviceArrival, kUsbDeviceInterfaceClass, name));
            for (const auto& name : known.adbNames) changes.push_back(Broadcast(kDeviceArrival, kAdbInterfaceClass, name));
            std::lock_guard lock(knownMutex_);
            known_[event.sysName] = std::move(known);
        } else {
            Known known;
            {
                std::lock_guard lock(knownMutex_);
                auto it = known_.find(event.sysName);
                if (it != known_.end()) {
                    known = std::move(it->second);
                    known_.erase(it);
                }
            }
            // No arrival was recorded, for example because the device was plugged in before the
            // monitor started. The name is then rebuilt from PRODUCT alone, without a serial.
            if (known.usbNames.empty()) {
                UsbDeviceInfo device;
                device.sysName = event.sysName;
                if (ParseProduct(Property(event, "PRODUCT"), device.vendorId, device.productId)) {
                    known.usbNames.push_back(InterfaceName(DeviceInstanceId(device), kUsbDeviceInterfaceClass));
                }
            }
            for (const auto& name : known.adbNames) changes.push_back(Broadcast(kDeviceRemoveComplete, kAdbInterfaceClass, name));
            for (const auto& name : known.usbNames) changes.push_back(Broadcast(kDeviceRemoveComplete, kUsbDeviceInterfaceClass, name));
        }
        // Reached on removal even when no name could be found, so listeners still learn that the
        // tree changed.
        DeviceChange tree;
        tree.eventType = kDeviceTreeChanged;
        changes.push_back(tree);
        return changes;
    }

    if (event.devType == "usb_interface") {
        if (add) {
            UsbInterfaceInfo iface;
            if (!ParseInterface(Property(event, "INTERFACE"), iface) || !IsAdbInterface(iface)) return changes;
            const auto colon = event.sysName.find(':');
            if (colon == std::string::npos) return changes;
            auto device = DeviceOfEvent(event.sysName.substr(0, colon), event);
            if (!device || device->interfaces.size() == 1) return changes;  // covered by the device itself
            const auto dot = event.sysName.rfind('.');
            // The dot must come after the colon, because hub paths contain dots too: "1-2.4:1.0"
            // gives interface 0, and the dot in "2.4" is never taken for it.
            if (dot != std::string::npos && dot > colon) {
                iface.number = static_cast<int>(std::strtol(event.sysName.c_str() + dot + 1, nullptr, 10));
            }
            // Prefer what sysfs says about this interface number; the values parsed from the event
            // stay when the device has no such entry.
            for (const auto& known : device->interfaces) {
                if (known.number == iface.number) iface = known;
            }
            const auto name = InterfaceName(InterfaceInstanceId(*device, iface), kAdbInterfaceClass);
            {
                std::lock_guard lock(knownMutex_);
                known_[event.sysName].adbNames = {name};
            }
            changes.push_back(Broadcast(kDeviceArrival, kAdbInterfaceClass, name));
            // The interface may appear after its device's own arrival: the tree changed again.
            DeviceChange tree;
            tree.eventType = kDeviceTreeChanged;
            changes.push_back(tree);
        } else {
            // Only adb interfaces were stored under an interface name, so removing another kind
            // finds nothing and gives no change. No tree change is sent here; the device's own
            // removal sends one.
            std::vector<std::wstring> names;
            {
                std::lock_guard lock(knownMutex_);
                auto it = known_.find(event.sysName);
                if (it != known_.end()) {
                    names = std::move(it->second.adbNames);
                    known_.erase(it);
                }
            }
            for (const auto& name : names) changes.push_back(Broadcast(kDeviceRemoveComplete, kAdbInterfaceClass, name));
        }
    }
    return changes;
}

}  // namespace kesto::platform::usb
