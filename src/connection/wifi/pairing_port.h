#pragma once
// The TCP port of the Wi-Fi pairing endpoint: kWifiPairingPort (8281) unless the program sets
// another one. Whoever starts the endpoint binds this port and the pairing QR code carries it, so
// the phone is always sent where the endpoint listens.

#include <cstdint>

namespace kesto::connection {

uint16_t WifiPairingPort();
// Port 0 is refused (the setting keeps its value).
void SetWifiPairingPort(uint16_t port);

}  // namespace kesto::connection
