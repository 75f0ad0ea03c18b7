/*
 * Keeps the port in one process-wide atomic, created on first use, so threads can read and change
 * it without a lock.
 */
#include "connection/wifi/pairing_port.h"

#include <atomic>

#include "connection/wifi/kesto_http_server.h"

namespace kesto::connection {
namespace {

std::atomic<uint16_t>& PortSetting() {
    static std::atomic<uint16_t> port{kWifiPairingPort};
    return port;
}

}  // namespace

uint16_t WifiPairingPort() { return PortSetting().load(); }

void SetWifiPairingPort(uint16_t port) {
    if (port != 0) PortSetting().store(port);
}

}  // namespace kesto::connection
