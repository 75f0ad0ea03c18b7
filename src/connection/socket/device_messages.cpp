/*
 * Turns the JSON content of each pushed packet into a DeviceMessage and hands it to the registered
 * listeners. OnPacket passes a packet to Publish, which parses it and calls NotifyListeners on the
 * same thread, so a slow listener holds up the caller.
 */
#include "connection/socket/device_messages.h"

#include <algorithm>
#include <boost/property_tree/ptree.hpp>

#include "foundation/log.h"
#include "foundation/text/tree_readers.h"

namespace kesto::connection {

DeviceMessagesSubscriber& DeviceMessagesSubscriber::getInstance() {
    static DeviceMessagesSubscriber instance;
    return instance;
}

DeviceMessagesSubscriber::~DeviceMessagesSubscriber() { RemoveAllListeners(); }

void DeviceMessagesSubscriber::AddListener(IDeviceMessagesListener* listener) {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    listeners_.push_back(listener);
}

void DeviceMessagesSubscriber::RemoveListener(IDeviceMessagesListener* listener) {
    // Removes one entry only: a listener added twice is called twice and needs two removals.
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    const auto it = std::find(listeners_.begin(), listeners_.end(), listener);
    if (it != listeners_.end()) listeners_.erase(it);
}

void DeviceMessagesSubscriber::RemoveAllListeners() {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    listeners_.clear();
}

void DeviceMessagesSubscriber::OnPacket(const KestoTransportPacket& packet) {
    Publish(packet.meta(), packet.content());
}

void DeviceMessagesSubscriber::Publish(const std::string& meta, const std::string& content) {
    {
        // Skips the parsing when nobody listens. The lock is dropped again before the JSON is
        // read.
        std::lock_guard<std::recursive_mutex> guard(mutex_);
        if (listeners_.empty()) return;
    }
    if (meta.empty() && content.empty()) {
        KLOG_DEBUG("meta or content data is empty!");
        return;
    }
    DeviceMessage message;
    try {
        boost::property_tree::ptree tree;
        ReadJsonTree(content, tree);
        // A missing field, or a type that is not an integer, makes get throw, and the whole
        // message is then dropped and logged.
        message.type = tree.get<int>("type");
        message.header = tree.get<std::string>("header");
        message.body = tree.get<std::string>("body");
    } catch (const std::exception& e) {
        KLOG_ERROR("failed to parse the pushed device message (%zu bytes): %s", content.size(), e.what());
        return;
    }
    NotifyListeners(message);
}

void DeviceMessagesSubscriber::NotifyListeners(const DeviceMessage& message) {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    // A listener added during the walk is not in this copy and gets its first message next time.
    const std::vector<IDeviceMessagesListener*> listeners = listeners_;
    for (IDeviceMessagesListener* listener : listeners) listener->OnDeviceMessage(message);
}

}  // namespace kesto::connection
