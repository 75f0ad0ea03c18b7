#pragma once
// Device-change broadcasts turned into the system's events: an arriving adb interface becomes a
// phone record and shows the connecting dialog (message 20034), a departing one removes the record
// and closes the dialog, and a change of the device tree wakes the USB device manager. Called on
// the UI thread for every broadcast (the hot-plug monitor's events, posted there).

#include <cstdint>
#include <mutex>

#include "connection/bus/window_message_ids.h"
#include "connection/adb/adb_device.h"
#include "platform/usb/device_nodes.h"

namespace kesto::connection {

class DeviceChangeNotifier {
public:
    static constexpr uint32_t kEnabled = 1;
    static constexpr uint32_t kProcessing = 16;
    static constexpr uint32_t kPending = 256;

    static DeviceChangeNotifier* getInstance();
    static void releaseInstance();

    void OnDeviceChange(uint32_t eventType, const platform::usb::DeviceBroadcast* broadcast);
    bool hasPendingChange();
    void resetFlags();
    uint32_t flags();

private:
    DeviceChangeNotifier() = default;
    void onNodesChanged();
    void onArrival(const platform::usb::DeviceBroadcast* broadcast);
    void onRemoval(const platform::usb::DeviceBroadcast* broadcast);
    void onInterfaceArrival(const platform::usb::DeviceBroadcast& broadcast);
    void onInterfaceRemoval(const platform::usb::DeviceBroadcast& broadcast);
    void onPortArrival(const platform::usb::DeviceBroadcast& broadcast);
    void onPortRemoval(const platform::usb::DeviceBroadcast& broadcast);

    // Starts enabled, so tree changes wake the USB-event thread.
    uint32_t flags_ = kEnabled;
    std::mutex lock_;
    CAdbDevice lastUsbNode_;
};

}  // namespace kesto::connection
