#pragma once
// Events the companion app pushes on the "device_messages" channel, fanned out to listeners.

#include <mutex>
#include <string>
#include <vector>

#include "connection/socket/transport_frame.h"

namespace kesto::connection {

struct DeviceMessage {
    int type = 0;        // 1 battery information
    std::string header;  // UTF-8 as sent
    std::string body;    // UTF-8 as sent, often JSON
};

class IDeviceMessagesListener {
public:
    virtual ~IDeviceMessagesListener() = default;
    // The message is valid only during the call.
    virtual void OnDeviceMessage(const DeviceMessage& message) = 0;
};

class DeviceMessagesSubscriber {
public:
    static DeviceMessagesSubscriber& getInstance();

    DeviceMessagesSubscriber() = default;
    virtual ~DeviceMessagesSubscriber();
    DeviceMessagesSubscriber(const DeviceMessagesSubscriber&) = delete;
    DeviceMessagesSubscriber& operator=(const DeviceMessagesSubscriber&) = delete;

    void AddListener(IDeviceMessagesListener* listener);
    void RemoveListener(IDeviceMessagesListener* listener);
    void RemoveAllListeners();

    void OnPacket(const KestoTransportPacket& packet);
    void Publish(const std::string& meta, const std::string& content);
    void NotifyListeners(const DeviceMessage& message);

private:
    // Guards the list and is held while listeners are called, so that a listener removed on another
    // thread is never called after RemoveListener returns. Recursive: a listener may add or remove
    // listeners from inside its call (the walk is over a copy).
    std::recursive_mutex mutex_;
    std::vector<IDeviceMessagesListener*> listeners_;
};

}  // namespace kesto::connection
