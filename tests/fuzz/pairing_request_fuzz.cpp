// The Wi-Fi pairing endpoint: the input is the raw HTTP request a host sends on its connection
// before ending its side. A pairing may only be accepted for the address the request came from
// (127.0.0.1 here) and a port from 1 to 65535.

#include <atomic>
#include <cstdint>
#include <string>

#include "connection/wifi/kesto_http_server.h"
#include "fuzz/canned_peer.h"
#include "fuzz/fuzz_input.h"

namespace {

using namespace kesto::connection;

class CheckingCallback : public IWifiServerLocationRequestHandlerCallback {
public:
    void OnServerLocation(std::string host, int32_t port) override {
        if (host != "127.0.0.1" || port < 1 || port > 65535)
            kesto::fuzz::Finding("a pairing was accepted for another address or a bad port");
    }
    void OnServerLocationFailed() override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static KestoHttpServer* const server = [] {
        static CheckingCallback callback;
        PairingServerLimits limits;
        limits.requestDeadline = std::chrono::milliseconds(1000);
        static KestoHttpServer started(0, "127.0.0.1", limits);
        started.SetRequestHandlerCallback(&callback);
        started.Start();
        return &started;
    }();
    if (!server->IsValid()) kesto::fuzz::Finding("the pairing endpoint cannot listen");
    kesto::fuzz::ExchangeWith(server->Port(), std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
