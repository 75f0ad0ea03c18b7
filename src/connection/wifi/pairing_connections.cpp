/*
 * Puts a limit per peer address and a deadline around Poco's HTTP connection. The factory makes a
 * PairingConnection for each accepted socket; its run claims a slot, has the socket watched,
 * serves the request and gives both back. Counts and deadlines sit in Shared, which the factory
 * and its connections own together, so a connection can still release its slot after the factory
 * is gone.
 */
#include "connection/wifi/pairing_connections.h"

#include <Poco/Net/HTTPServerConnection.h>
#include <Poco/Net/TCPServerConnection.h>

#include <map>
#include <mutex>

#include "connection/wifi/request_deadlines.h"
#include "foundation/log.h"

namespace kesto::connection {

// The mutex guards the open counts. The settings above are written in the factory's constructor,
// before any connection exists, and only read afterwards.
struct PairingConnectionFactory::Shared {
    Poco::Net::HTTPServerParams::Ptr params;
    Poco::Net::HTTPRequestHandlerFactory::Ptr handlers;
    std::chrono::milliseconds deadline;
    unsigned connectionsPerPeer;
    RequestDeadlines deadlines;
    std::mutex mutex;
    std::map<std::string, unsigned> open;  // connections per peer address

    // A new address starts at 0. With a limit of 16 the seventeenth connection gets false and the
    // count stays 16. Each true must be paired with one Leave.
    bool Enter(const std::string& peer) {
        std::lock_guard lock(mutex);
        unsigned& count = open[peer];
        if (count >= connectionsPerPeer) return false;
        ++count;
        return true;
    }
    void Leave(const std::string& peer) {
        std::lock_guard lock(mutex);
        // Erasing at zero keeps the map from growing with every address ever seen. A Leave without
        // its Enter would wrap the unsigned count.
        if (--open[peer] == 0) open.erase(peer);
    }
};

namespace {

class PairingConnection : public Poco::Net::TCPServerConnection {
public:
    PairingConnection(const Poco::Net::StreamSocket& socket, std::shared_ptr<PairingConnectionFactory::Shared> shared)
        : TCPServerConnection(socket), shared_(std::move(shared)) {}

    void run() override {
        std::string peer;
        try {
            peer = CanonicalAddress(socket().peerAddress().host());
        } catch (const std::exception&) {
            return;  // gone before it was looked at
        }
        if (!shared_->Enter(peer)) {
            KLOG_DEBUG("Wi-Fi pairing connection from %s closed: that address has enough open", peer.c_str());
            return;
        }
        // The time starts when a worker takes up the connection, so waiting in the queue does not
        // count against it.
        const auto ticket = shared_->deadlines.Watch(socket(), RequestDeadlines::Clock::now() + shared_->deadline);
        try {
            // Exceptions are caught here so that Forget and Leave are still reached; otherwise the
            // peer would lose a slot for good.
            Poco::Net::HTTPServerConnection(socket(), shared_->params, shared_->handlers).run();
        } catch (const std::exception& e) {
            KLOG_DEBUG("Wi-Fi pairing connection from %s failed: %s", peer.c_str(), e.what());
        }
        shared_->deadlines.Forget(ticket);
        shared_->Leave(peer);
    }

private:
    std::shared_ptr<PairingConnectionFactory::Shared> shared_;
};

}  // namespace

std::string CanonicalAddress(const Poco::Net::IPAddress& address) {
    if (address.family() == Poco::Net::IPAddress::IPv6 && address.isIPv4Mapped()) {
        const auto* bytes = static_cast<const unsigned char*>(address.addr());
        return Poco::Net::IPAddress(bytes + 12, 4).toString();
    }
    return address.toString();
}

PairingConnectionFactory::PairingConnectionFactory(Poco::Net::HTTPServerParams::Ptr params,
                                                   Poco::Net::HTTPRequestHandlerFactory::Ptr handlers,
                                                   std::chrono::milliseconds deadline, unsigned connectionsPerPeer)
    : shared_(std::make_shared<Shared>()) {
    shared_->params = std::move(params);
    shared_->handlers = std::move(handlers);
    shared_->deadline = deadline;
    shared_->connectionsPerPeer = connectionsPerPeer;
}

Poco::Net::TCPServerConnection* PairingConnectionFactory::createConnection(const Poco::Net::StreamSocket& socket) {
    // Poco takes ownership of the connection and calls its run on a pool thread.
    return new PairingConnection(socket, shared_);
}

void PairingConnectionFactory::CutAll() { shared_->deadlines.CutAll(); }

}  // namespace kesto::connection
