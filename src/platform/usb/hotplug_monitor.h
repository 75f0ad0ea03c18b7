#pragma once
// USB hot-plug events turned into the device-change broadcasts the device-change notifier works
// on: an arriving USB device gives an interface arrival of the USB device class, an arriving adb
// interface (ff/42/01) an arrival of the adb interface class, every device arrival or removal and
// every adb interface arrival a "device tree changed" event; removals mirror arrivals. The events come from an event source
// read on a poll thread of the monitor: libudev's monitor in the program, an injected queue in
// tests. The sink runs on the poll thread; the program posts from there to its UI loop.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/usb/device_nodes.h"
#include "platform/usb/usb_tree.h"

namespace kesto::platform::usb {

// One kernel event as udev reports it.
struct UsbUevent {
    std::string action;   // "add", "remove", "bind", "change", ...
    std::string devType;  // "usb_device" or "usb_interface"
    std::string sysName;  // "1-2" or "1-2:1.1"
    std::map<std::string, std::string> properties;  // PRODUCT, INTERFACE, ...
};

class IUsbEventSource {
public:
    virtual ~IUsbEventSource() = default;
    // Prepares the source; false when it cannot deliver events.
    virtual bool Open() = 0;
    // The next event, waiting at most `timeout`.
    virtual std::optional<UsbUevent> Next(std::chrono::milliseconds timeout) = 0;
};

// libudev's monitor on the "udev" netlink group, subsystem "usb".
class UdevEventSource : public IUsbEventSource {
public:
    UdevEventSource();
    ~UdevEventSource() override;
    bool Open() override;
    std::optional<UsbUevent> Next(std::chrono::milliseconds timeout) override;

private:
    struct Handles;
    std::unique_ptr<Handles> handles_;
};

// Events pushed by tests.
class InjectedEventSource : public IUsbEventSource {
public:
    bool Open() override { return true; }
    std::optional<UsbUevent> Next(std::chrono::milliseconds timeout) override;
    void Inject(UsbUevent event);

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<UsbUevent> queue_;
};

// The changes of a USB tree that sends no kernel events (a fixed tree named by KESTO_USB_ROOT, as
// the demo's simulated phone writes), found by reading the tree again every `interval` and
// comparing it with the last reading: a device that appeared gives its "add" event and one for
// each of its interfaces, an interface that appeared later its own; one that went its interfaces'
// "remove" events and its own. What Open finds is there already and gives no event. Read by the
// monitor's thread alone.
class SysfsPollEventSource : public IUsbEventSource {
public:
    explicit SysfsPollEventSource(std::chrono::milliseconds interval = std::chrono::milliseconds(250));
    bool Open() override;
    std::optional<UsbUevent> Next(std::chrono::milliseconds timeout) override;

private:
    void Compare();

    std::chrono::milliseconds interval_;
    std::chrono::steady_clock::time_point nextRead_{};
    std::map<std::string, UsbDeviceInfo> known_;  // by kernel name
    std::deque<UsbUevent> pending_;
};

struct DeviceChange {
    uint32_t eventType = 0;
    std::optional<DeviceBroadcast> broadcast;  // none for "device tree changed"
};

class UsbHotplugMonitor {
public:
    using Sink = std::function<void(const DeviceChange&)>;

    UsbHotplugMonitor(std::unique_ptr<IUsbEventSource> source, Sink sink);
    ~UsbHotplugMonitor();
    UsbHotplugMonitor(const UsbHotplugMonitor&) = delete;
    UsbHotplugMonitor& operator=(const UsbHotplugMonitor&) = delete;

    // Opens the source and starts the poll thread; false when the source cannot be opened.
    bool Start();
    void Stop();

    // The broadcasts one event stands for (reads the sysfs tree for arrivals).
    std::vector<DeviceChange> Translate(const UsbUevent& event);

private:
    void Run();

    struct Known {
        std::vector<std::wstring> usbNames;  // USB device class interface names
        std::vector<std::wstring> adbNames;  // adb interface class names
    };

    std::unique_ptr<IUsbEventSource> source_;
    Sink sink_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex knownMutex_;
    std::map<std::string, Known> known_;  // by kernel name of the device or interface
};

}  // namespace kesto::platform::usb
