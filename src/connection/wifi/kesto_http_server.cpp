#include "connection/wifi/kesto_http_server.h"

#include <Poco/Net/HTMLForm.h>
#include <Poco/Net/HTTPServerParams.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/Net/IPAddress.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/RegularExpression.h>

#include <cctype>

#include "foundation/log.h"

namespace kesto::connection {

namespace {

constexpr std::streamsize kMaxFormBytes = 4096;

// The address as text, an IPv4-mapped IPv6 address as its IPv4 form.
std::string Canonical(const Poco::Net::IPAddress& address) {
    if (address.family() == Poco::Net::IPAddress::IPv6 && address.isIPv4Mapped()) {
        const auto* bytes = static_cast<const unsigned char*>(address.addr());
        return Poco::Net::IPAddress(bytes + 12, 4).toString();
    }
    return address.toString();
}

// A decimal port 1..65535; -1 otherwise.
int ParsePort(const std::string& text) {
    if (text.empty() || text.size() > 5) return -1;
    int value = 0;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return -1;
        value = value * 10 + (c - '0');
    }
    return value >= 1 && value <= 65535 ? value : -1;
}

const Poco::RegularExpression& LocationPattern() {
    static const Poco::RegularExpression pattern(
        ".*/wifi/server/location.*",
        Poco::RegularExpression::RE_CASELESS | Poco::RegularExpression::RE_EXTENDED, true);
    return pattern;
}

}  // namespace

void WifiServerLocationRequestHandler::handleRequest(Poco::Net::HTTPServerRequest& request,
                                                     Poco::Net::HTTPServerResponse& response) {
    std::string host;
    int port = kDefaultPhoneServerPort;
    bool valid = true;
    try {
        if (request.hasContentLength() && request.getContentLength64() > kMaxFormBytes) {
            valid = false;
        } else {
            Poco::Net::HTMLForm form;
            form.setFieldLimit(16);
            form.load(request, request.stream());
            if (form.has("h")) host = form.get("h");
            if (form.has("p")) port = ParsePort(form.get("p"));
        }
    } catch (const std::exception& e) {
        KLOG_DEBUG("Wi-Fi pairing request could not be read: %s", e.what());
        valid = false;
    }
    Poco::Net::IPAddress hostAddress;
    const std::string sender = Canonical(request.clientAddress().host());
    valid = valid && !host.empty() && port > 0 && Poco::Net::IPAddress::tryParse(host, hostAddress) &&
            Canonical(hostAddress) == sender;

    response.setContentType("text/plain");
    response.setChunkedTransferEncoding(false);
    const std::string body = valid ? "ok" : "bad";
    response.setContentLength(static_cast<std::streamsize>(body.size()));
    response.send() << body;
    if (!callback_) return;
    if (valid) {
        callback_->OnServerLocation(Canonical(hostAddress), port);
    } else {
        KLOG_DEBUG("refused a Wi-Fi pairing request from %s", sender.c_str());
        callback_->OnServerLocationFailed();
    }
}

Poco::Net::HTTPRequestHandler* KestoRequestHandlerFactory::createRequestHandler(
    const Poco::Net::HTTPServerRequest& request) {
    if (!LocationPattern().match(request.getURI())) return nullptr;
    return new WifiServerLocationRequestHandler(callback_.load());
}

KestoHttpServer::KestoHttpServer(uint16_t port, const std::string& bindAddress) : port_(0) {
    try {
        auto* params = new Poco::Net::HTTPServerParams;
        params->setMaxQueued(100);
        params->setMaxThreads(16);
        params->setTimeout(Poco::Timespan(5, 0));
        params->setKeepAlive(false);
        // Address reuse for restarts, but no port sharing: a second listener must fail.
        Poco::Net::ServerSocket socket;
        socket.bind(Poco::Net::SocketAddress(bindAddress, port), true, false);
        socket.listen(64);
        port_ = socket.address().port();
        factory_ = new KestoRequestHandlerFactory;
        server_ = std::make_unique<Poco::Net::HTTPServer>(factory_, socket, params);
    } catch (const std::exception& e) {
        KLOG_ERROR("the Wi-Fi pairing server cannot listen on %s:%u: %s", bindAddress.c_str(), port,
                   e.what());
        server_.reset();
        factory_ = nullptr;
        port_ = 0;
    }
}

KestoHttpServer::~KestoHttpServer() {
    Stop();
    server_.reset();
    factory_ = nullptr;
}

void KestoHttpServer::SetRequestHandlerCallback(IWifiServerLocationRequestHandlerCallback* callback) {
    if (factory_) factory_->SetCallback(callback);
}

void KestoHttpServer::Start() {
    if (server_ && !started_) {
        server_->start();
        started_ = true;
    }
}

void KestoHttpServer::Stop() {
    if (server_ && started_) {
        server_->stopAll(true);
        started_ = false;
    }
}

}  // namespace kesto::connection
