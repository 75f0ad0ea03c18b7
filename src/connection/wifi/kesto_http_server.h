#pragma once
// The Wi-Fi pairing endpoint: a small HTTP server that the companion app calls, after scanning the
// PC's QR code, with the host ("h") and port ("p") of its own link server.
//
// A pairing is accepted only when "h" is an IP address equal to the address the request came from
// (so nobody else on the network can point the link elsewhere) and "p" is a port from 1 to 65535
// (26187 when absent); every other request answers "bad".

#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPRequestHandlerFactory.h>
#include <Poco/Net/HTTPServer.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace kesto::connection {

inline constexpr uint16_t kWifiPairingPort = 8281;
inline constexpr int kDefaultPhoneServerPort = 26187;

class IWifiServerLocationRequestHandlerCallback {
public:
    virtual void OnServerLocation(std::string host, int32_t port) = 0;
    virtual void OnServerLocationFailed() = 0;

protected:
    ~IWifiServerLocationRequestHandlerCallback() = default;
};

class WifiServerLocationRequestHandler : public Poco::Net::HTTPRequestHandler {
public:
    explicit WifiServerLocationRequestHandler(IWifiServerLocationRequestHandlerCallback* callback)
        : callback_(callback) {}
    void handleRequest(Poco::Net::HTTPServerRequest& request,
                       Poco::Net::HTTPServerResponse& response) override;

private:
    IWifiServerLocationRequestHandlerCallback* callback_;
};

class KestoRequestHandlerFactory : public Poco::Net::HTTPRequestHandlerFactory {
public:
    Poco::Net::HTTPRequestHandler* createRequestHandler(const Poco::Net::HTTPServerRequest& request) override;
    void SetCallback(IWifiServerLocationRequestHandlerCallback* callback) { callback_.store(callback); }

private:
    std::atomic<IWifiServerLocationRequestHandlerCallback*> callback_{nullptr};
};

class KestoHttpServer {
public:
    // Binds `bindAddress`:`port` (port 0 takes a free one). When the port cannot be bound the
    // failure is logged and the server stays inert: Start and Stop then do nothing.
    explicit KestoHttpServer(uint16_t port = kWifiPairingPort, const std::string& bindAddress = "0.0.0.0");
    virtual ~KestoHttpServer();
    KestoHttpServer(const KestoHttpServer&) = delete;
    KestoHttpServer& operator=(const KestoHttpServer&) = delete;

    void SetRequestHandlerCallback(IWifiServerLocationRequestHandlerCallback* callback);
    void Start();
    void Stop();
    bool IsValid() const { return server_ != nullptr; }
    // The port actually listened on (0 when the server could not be built).
    uint16_t Port() const { return port_; }

private:
    uint16_t port_;
    std::unique_ptr<Poco::Net::HTTPServer> server_;
    KestoRequestHandlerFactory* factory_ = nullptr;  // owned by the server
    bool started_ = false;
};

}  // namespace kesto::connection
