/*
 * Runs the staged kestotool as an adb server on a loopback port of its own, so that tests do not
 * depend on a server on the usual port. The port is held by a bound socket that never listens, and
 * every command passes it with -P. While the server object lives, the program directory points at
 * the staged copy; its end kills the server first and then lifts that override.
 */
#include "support/adb_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <stdexcept>

#include "platform/os/folders.h"
#include "platform/os/process.h"
#include "support/wait_until.h"

namespace kesto::test {

// Port 0 lets the system choose. The acceptor closes on return, so nothing holds the port
// afterwards, unlike with ReservedPort.
int AdbPeerServer::FreePort() {
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor acceptor(io, {boost::asio::ip::address_v4::loopback(), 0});
    return acceptor.local_endpoint().port();
}

ReservedPort::ReservedPort() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // Binding to port 0 makes the system pick a port, and getsockname then reads back which one.
    if (fd_ < 0 || ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0 ||
        ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // A constructor that throws gets no destructor call, so the socket is closed here.
        if (fd_ >= 0) ::close(fd_);
        throw std::runtime_error("no loopback port to reserve");
    }
    port_ = ntohs(address.sin_port);
}

ReservedPort::~ReservedPort() { ::close(fd_); }

AdbPeerServer::AdbPeerServer() : port_(reserved_.port()) {
    platform::SetProgramDirectoryOverride(StagedProgramDir());
}

AdbPeerServer::~AdbPeerServer() {
    Kill();
    platform::SetProgramDirectoryOverride(std::nullopt);
}

std::string AdbPeerServer::toolPath() const {
    return (StagedProgramDir() / "AndroidInterface" / "kestotool").string();
}

// When the child yields no result, the output is empty and exitCode keeps the caller's value.
// Start presets -1 for this, so that case counts as a failure.
std::string AdbPeerServer::Run(const std::vector<std::string>& args, int* exitCode) const {
    std::vector<std::string> argv = {toolPath(), "-P", std::to_string(port_)};
    argv.insert(argv.end(), args.begin(), args.end());
    platform::RunOptions options;
    options.captureOutput = true;
    options.timeout = std::chrono::seconds(20);
    auto result = platform::RunChildProcess(argv, options);
    if (!result) return {};
    if (exitCode) *exitCode = result->exitCode;
    return result->output;
}

bool AdbPeerServer::Start() {
    int exitCode = -1;
    Run({"start-server"}, &exitCode);
    started_ = true;
    return exitCode == 0;
}

bool AdbPeerServer::Connect(const std::string& serial, std::chrono::milliseconds limit) {
    Run({"connect", serial});
    // The tab and "device" must follow the serial, so a device listed in another state, such as
    // offline, does not count.
    return WaitUntil([&] { return Run({"devices"}).find(serial + "\tdevice") != std::string::npos; }, limit,
                     std::chrono::milliseconds(100));
}

void AdbPeerServer::Kill() {
    // Also when the test started the server some other way (through the program's own tool call).
    Run({"kill-server"});
    started_ = false;
}

}  // namespace kesto::test
