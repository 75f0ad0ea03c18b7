#pragma once
// Debian's adb server for a test: run from the staged program folder's tool copy on a private free
// port, with a temporary home (so its keys stay out of the user's), and stopped at the end with
// kill-server on that port. Points the program folder at the staged copy; the test sets the
// program's adb port setting to port().

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "support/temp_dirs.h"

namespace kesto::test {

// A loopback port held while the object lives: bound with SO_REUSEADDR and never listening. The
// system hands it to no other socket (a port merely found free and released may be given to any
// outgoing connection before its server binds it), yet a server that binds it with SO_REUSEADDR,
// as the adb server does for itself and for its forwards, still can.
class ReservedPort {
public:
    ReservedPort();
    ~ReservedPort();
    ReservedPort(const ReservedPort&) = delete;
    ReservedPort& operator=(const ReservedPort&) = delete;

    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

class AdbPeerServer {
public:
    AdbPeerServer();
    ~AdbPeerServer();
    AdbPeerServer(const AdbPeerServer&) = delete;
    AdbPeerServer& operator=(const AdbPeerServer&) = delete;

    static int FreePort();

    int port() const { return port_; }
    std::string toolPath() const;

    // start-server; true when the server answers.
    bool Start();
    // "connect <serial>" and wait (bounded) until the server lists it as a ready device.
    bool Connect(const std::string& serial, std::chrono::milliseconds limit = std::chrono::seconds(15));
    // Runs the tool with "-P <port>" and the arguments; its output, or nothing when it failed.
    std::string Run(const std::vector<std::string>& args, int* exitCode = nullptr) const;
    void Kill();

private:
    TempHome home_;
    ReservedPort reserved_;
    int port_ = 0;
    bool started_ = false;
};

}  // namespace kesto::test
