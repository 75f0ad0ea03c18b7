#pragma once
// The companion app's side of Wi-Fi pairing: it calls the PC's pairing endpoint with the host and
// port of its own link server.

#include <cstdint>
#include <string>

namespace kesto::phonesim {

struct PairingAnswer {
    int status = 0;    // HTTP status, 0 when the endpoint could not be reached
    std::string body;  // "ok" or "bad" from the endpoint
};

// GET http://endpointHost:endpointPort<path>?h=<h>&p=<p>, or a POST of the same form fields in a
// URL-encoded body. Empty h or p leave that field out. Bounded by a 5 s time-out.
PairingAnswer PostPairing(const std::string& endpointHost, uint16_t endpointPort, const std::string& h,
                          const std::string& p, bool usePost = false,
                          const std::string& path = "/wifi/server/location");

}  // namespace kesto::phonesim
