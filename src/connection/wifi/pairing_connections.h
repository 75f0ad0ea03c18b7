#pragma once
// How the pairing endpoint takes connections: one peer address holds at most a few at a time (more
// are closed at once, so one host cannot take every worker), and each connection is cut when its
// request has not been read and answered within the deadline. Inside those bounds Poco's HTTP
// connection serves it.

#include <Poco/Net/HTTPRequestHandlerFactory.h>
#include <Poco/Net/HTTPServerParams.h>
#include <Poco/Net/IPAddress.h>
#include <Poco/Net/TCPServerConnectionFactory.h>

#include <chrono>
#include <memory>
#include <string>

namespace kesto::connection {

// The address as text, an IPv4-mapped IPv6 address as its IPv4 form: one text per peer.
std::string CanonicalAddress(const Poco::Net::IPAddress& address);

class PairingConnectionFactory : public Poco::Net::TCPServerConnectionFactory {
public:
    PairingConnectionFactory(Poco::Net::HTTPServerParams::Ptr params, Poco::Net::HTTPRequestHandlerFactory::Ptr handlers,
                             std::chrono::milliseconds deadline, unsigned connectionsPerPeer);
    Poco::Net::TCPServerConnection* createConnection(const Poco::Net::StreamSocket& socket) override;
    // Ends every request in progress (the server is stopping).
    void CutAll();

    struct Shared;  // peer counts and deadlines; every connection keeps them alive

private:
    std::shared_ptr<Shared> shared_;
};

}  // namespace kesto::connection
