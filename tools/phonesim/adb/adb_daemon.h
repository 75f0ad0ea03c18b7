#pragma once
// The phone's adb daemon on a loopback port, accepted by a real adb server after
// "adb connect 127.0.0.1:<port>". It speaks the device side of the adb transport: 24-byte message
// headers (CNXN, OPEN, OKAY, WRTE, CLSE), protocol version 0x01000001 (no checksums required),
// one outstanding write per stream, and never opens a stream toward the host.
//
// Services: "shell:<command>" (raw stream, answered by AdbPhone), "sync:" (SEND/DATA/DONE, RECV,
// STAT, LIST, QUIT), "framebuffer:" and "tcp:<port>" (bridged to a loopback endpoint, the link
// side of the simulated phone).

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "phonesim/adb/adb_phone.h"

namespace kesto::phonesim {

class AdbDaemon {
public:
    // Listens on 127.0.0.1:`port` (0: a free port).
    explicit AdbDaemon(AdbPhone& phone, uint16_t port = 0);
    ~AdbDaemon();
    AdbDaemon(const AdbDaemon&) = delete;
    AdbDaemon& operator=(const AdbDaemon&) = delete;

    uint16_t port() const { return port_; }
    std::string serial() const { return "127.0.0.1:" + std::to_string(port_); }

    // A stream to tcp:<remotePort> is bridged to 127.0.0.1:<localPort>.
    void MapTcpPort(int remotePort, uint16_t localPort);
    // The connection banner ("device::ro.product.name=…;ro.product.model=…;…;features=…").
    std::string Banner() const;
    // Services opened by the host, in order.
    std::vector<std::string> OpenedServices() const;

    void Stop();

private:
    class Connection;
    void AcceptLoop();

    AdbPhone& phone_;
    boost::asio::io_context io_;
    boost::asio::ip::tcp::acceptor acceptor_;
    uint16_t port_ = 0;
    std::thread acceptThread_;
    mutable std::mutex mutex_;
    std::map<int, uint16_t> tcpMap_;
    std::vector<std::string> opened_;
    std::vector<std::shared_ptr<Connection>> connections_;
    std::atomic<bool> stopping_{false};
};

}  // namespace kesto::phonesim
