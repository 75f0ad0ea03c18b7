#pragma once
// A loopback peer for harnesses of readers that take their input from a socket (the private
// request reader, the adb client, the framebuffer reader). It listens on a private port of
// 127.0.0.1; for each input it accepts one connection, sends the bytes, ends its side and reads
// whatever the reader sent until the reader closes, so no reset cuts the bytes short.

#include <cstdint>
#include <string>
#include <thread>

namespace kesto::fuzz {

class CannedPeer {
public:
    CannedPeer();
    ~CannedPeer();
    CannedPeer(const CannedPeer&) = delete;
    CannedPeer& operator=(const CannedPeer&) = delete;

    uint16_t Port() const { return port_; }

    // Serves the bytes to the next connection, on a thread of its own until Finish.
    void Serve(std::string bytes);
    void Finish();

private:
    void ServeOne(const std::string& bytes);

    int listener_ = -1;
    uint16_t port_ = 0;
    std::thread server_;
};

// Connects to 127.0.0.1:port, sends the bytes, ends its side and returns all that the other
// side sent before it closed. Empty when the connection cannot be made.
std::string ExchangeWith(uint16_t port, const std::string& bytes);

}  // namespace kesto::fuzz
