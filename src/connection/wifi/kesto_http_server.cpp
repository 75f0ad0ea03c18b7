/*
 * Runs an HTTP server that takes the address of a phone's link server from a request and hands it
 * to a callback. The KestoHttpServer constructor binds, listens and links the parts: Poco's TCP
 * server gets connections from PairingConnectionFactory, and these get a handler for each matching
 * request from KestoRequestHandlerFactory. Handlers run on pool threads, so the callback is called
 * there and must outlive the requests in progress. Set it before Start, since a handler made
 * without one answers but reports nothing.
 */
#include "connection/wifi/kesto_http_server.h"

#include <Poco/Net/HTMLForm.h>
#include <Poco/Net/HTTPServerParams.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/Net/IPAddress.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/RegularExpression.h>

#include <cctype>
#include <optional>
#include <sstream>

#include "connection/wifi/pairing_connections.h"
#include "foundation/log.h"

namespace kesto::connection {

namespace {

// The body, however framed; nothing when it is longer than `cap` (it is read no further).
std::optional<std::string> ReadCappedBody(std::istream& in, std::streamsize cap) {
    // The extra byte tells a full body from one that is too long: with a cap of 4096, reading 4096
    // bytes passes and reading 4097 is refused.
    std::string body(static_cast<size_t>(cap) + 1, '\0');
    in.read(body.data(), cap + 1);
    if (in.gcount() > cap) return std::nullopt;
    body.resize(static_cast<size_t>(in.gcount()));
    return body;
}

// A decimal port 1..65535; -1 otherwise.
int ParsePort(const std::string& text) {
    // Five digits keep the value at 99999 or less, so it cannot overflow. "00080" gives 80, while
    // "65536" and "+80" give -1.
    if (text.empty() || text.size() > 5) return -1;
    int value = 0;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return -1;
        value = value * 10 + (c - '0');
    }
    return value >= 1 && value <= 65535 ? value : -1;
}

// Built once and shared by the worker threads. The path may stand anywhere in the URI and in any
// case, so a query after it does no harm.
const Poco::RegularExpression& LocationPattern() {
    static const Poco::RegularExpression pattern(
        ".*/wifi/server/location.*",
        Poco::RegularExpression::RE_CASELESS | Poco::RegularExpression::RE_EXTENDED, true);
    return pattern;
}

}  // namespace

// Reads the form, checks it, writes the answer and then tells the callback. "ok" therefore means
// that the request was accepted, not that a link was made.
void WifiServerLocationRequestHandler::handleRequest(Poco::Net::HTTPServerRequest& request,
                                                     Poco::Net::HTTPServerResponse& response) {
    std::string host;
    int port = kDefaultPhoneServerPort;
    bool valid = true;
    try {
        // A declared length above the cap is refused before anything is read; a body without a
        // declared length, such as a chunked one, is bounded by ReadCappedBody.
        const auto body = request.hasContentLength() && request.getContentLength64() > maxBodyBytes_
                              ? std::nullopt
                              : ReadCappedBody(request.stream(), maxBodyBytes_);
        if (!body) {
            valid = false;
        } else {
            std::istringstream bodyStream(*body);
            Poco::Net::HTMLForm form;
            // The limit has to be set before load, which throws when there are more fields; the
            // request then ends as "bad". The form reads the copied body because the request's
            // stream is already used up.
            form.setFieldLimit(16);
            form.load(request, bodyStream);
            if (form.has("h")) host = form.get("h");
            if (form.has("p")) port = ParsePort(form.get("p"));
        }
    } catch (const std::exception& e) {
        KLOG_DEBUG("Wi-Fi pairing request could not be read: %s", e.what());
        valid = false;
    }
    Poco::Net::IPAddress hostAddress;
    const std::string sender = CanonicalAddress(request.clientAddress().host());
    valid = valid && !host.empty() && port > 0 && Poco::Net::IPAddress::tryParse(host, hostAddress) &&
            CanonicalAddress(hostAddress) == sender;

    response.setContentType("text/plain");
    response.setChunkedTransferEncoding(false);
    const std::string body = valid ? "ok" : "bad";
    response.setContentLength(static_cast<std::streamsize>(body.size()));
    response.send() << body;
    if (!callback_) return;
    if (valid) {
        callback_->OnServerLocation(CanonicalAddress(hostAddress), port);
    } else {
        KLOG_DEBUG("refused a Wi-Fi pairing request from %s", sender.c_str());
        callback_->OnServerLocationFailed();
    }
}

Poco::Net::HTTPRequestHandler* KestoRequestHandlerFactory::createRequestHandler(
    const Poco::Net::HTTPServerRequest& request) {
    // On null Poco answers with an error itself. Otherwise Poco owns the new handler, which keeps
    // the callback loaded here even if another one is set later.
    if (!LocationPattern().match(request.getURI())) return nullptr;
    return new WifiServerLocationRequestHandler(callback_.load(), maxBodyBytes_);
}

KestoHttpServer::KestoHttpServer(uint16_t port, const std::string& bindAddress, const PairingServerLimits& limits)
    : port_(0) {
    try {
        Poco::Net::HTTPServerParams::Ptr params = new Poco::Net::HTTPServerParams;
        params->setMaxQueued(100);
        params->setMaxThreads(static_cast<int>(limits.workers));
        params->setTimeout(Poco::Timespan(std::chrono::microseconds(limits.requestDeadline).count()));
        // One request per connection, so the deadline on a connection is also the deadline of its
        // request.
        params->setKeepAlive(false);
        // Address reuse for restarts, but no port sharing: a second listener must fail.
        Poco::Net::ServerSocket socket;
        socket.bind(Poco::Net::SocketAddress(bindAddress, port), true, false);
        socket.listen(64);
        // Read back from the socket, because port 0 lets the system choose.
        port_ = socket.address().port();
        factory_ = new KestoRequestHandlerFactory(limits.maxBodyBytes);
        auto* connections =
            new PairingConnectionFactory(params, factory_, limits.requestDeadline, limits.connectionsPerPeer);
        // The connection factory owns factory_ and this pointer owns the connection factory, so a
        // throw further down frees both. That is why the catch block clears the plain pointers.
        Poco::Net::TCPServerConnectionFactory::Ptr owned(connections);
        workers_ = std::make_unique<Poco::ThreadPool>(2, static_cast<int>(limits.workers));
        server_ = std::make_unique<Poco::Net::TCPServer>(owned, *workers_, socket, params);
        connections_ = connections;
    } catch (const std::exception& e) {
        KLOG_ERROR("the Wi-Fi pairing server cannot listen on %s:%u: %s", bindAddress.c_str(), port,
                   e.what());
        server_.reset();
        connections_ = nullptr;
        factory_ = nullptr;
        port_ = 0;
    }
}

KestoHttpServer::~KestoHttpServer() {
    Stop();
    // The server goes before the pool whose threads it uses, and it takes the objects behind the
    // two plain pointers with it.
    server_.reset();
    connections_ = nullptr;
    factory_ = nullptr;
    workers_.reset();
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
        // Poco's stop ends accepting but lets running connections go on, so CutAll follows to end
        // them. In the reverse order a connection could still come in after the cut.
        server_->stop();
        connections_->CutAll();
        started_ = false;
    }
}

}  // namespace kesto::connection
