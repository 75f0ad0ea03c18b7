#pragma once
// The Wi-Fi pairing endpoint: a small HTTP server that the companion app calls, after scanning the
// PC's QR code, with the host ("h") and port ("p") of its own link server.
//
// A pairing is accepted only when "h" is an IP address equal to the address the request came from
// (so nobody else on the network can point the link elsewhere) and "p" is a port from 1 to 65535
// (26187 when absent); every other request answers "bad".
//
// Any host on the network can call it, so its limits keep slow or greedy peers from holding it:
// a request (headers and body) must arrive whole within the deadline; one address holds a few
// connections at most (more are closed at once); a body longer than the cap, however framed, is
// answered "bad" without being read further.

#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPRequestHandlerFactory.h>
#include <Poco/Net/TCPServer.h>
#include <Poco/ThreadPool.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <ios>
#include <memory>
#include <string>

namespace kesto::connection {

inline constexpr uint16_t kWifiPairingPort = 8281;
inline constexpr int kDefaultPhoneServerPort = 26187;

struct PairingServerLimits {
    std::chrono::milliseconds requestDeadline{5000};
    unsigned connectionsPerPeer = 16;
    unsigned workers = 128;  // requests read at the same time
    std::streamsize maxBodyBytes = 4096;
};

class PairingConnectionFactory;

class IWifiServerLocationRequestHandlerCallback {
public:
    virtual void OnServerLocation(std::string host, int32_t port) = 0;
    virtual void OnServerLocationFailed() = 0;

protected:
    ~IWifiServerLocationRequestHandlerCallback() = default;
};

class WifiServerLocationRequestHandler : public Poco::Net::HTTPRequestHandler {
public:
    WifiServerLocationRequestHandler(IWifiServerLocationRequestHandlerCallback* callback, std::streamsize maxBodyBytes)
        : callback_(callback), maxBodyBytes_(maxBodyBytes) {}
    void handleRequest(Poco::Net::HTTPServerRequest& request,
                       Poco::Net::HTTPServerResponse& response) override;

private:
    IWifiServerLocationRequestHandlerCallback* callback_;
    std::streamsize maxBodyBytes_;
};

class KestoRequestHandlerFactory : public Poco::Net::HTTPRequestHandlerFactory {
public:
    explicit KestoRequestHandlerFactory(std::streamsize maxBodyBytes) : maxBodyBytes_(maxBodyBytes) {}
    Poco::Net::HTTPRequestHandler* createRequestHandler(const Poco::Net::HTTPServerRequest& request) override;
    void SetCallback(IWifiServerLocationRequestHandlerCallback* callback) { callback_.store(callback); }

private:
    std::streamsize maxBodyBytes_;
    std::atomic<IWifiServerLocationRequestHandlerCallback*> callback_{nullptr};
};

class KestoHttpServer {
public:
    // Binds `bindAddress`:`port` (port 0 takes a free one). When the port cannot be bound the
    // failure is logged and the server stays inert: Start and Stop then do nothing.
    explicit KestoHttpServer(uint16_t port = kWifiPairingPort, const std::string& bindAddress = "0.0.0.0",
                             const PairingServerLimits& limits = {});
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
    std::unique_ptr<Poco::ThreadPool> workers_;  // outlives the server
    std::unique_ptr<Poco::Net::TCPServer> server_;
    PairingConnectionFactory* connections_ = nullptr;  // owned by the server
    KestoRequestHandlerFactory* factory_ = nullptr;    // owned by the server
    bool started_ = false;
};

}  // namespace kesto::connection
