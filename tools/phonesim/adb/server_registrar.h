#pragma once
// Keeps the simulated phone registered with a local adb server it did not start: whenever the
// server on `serverPort` listens and does not list `serial` ("127.0.0.1:<daemon port>"), it asks
// the server to connect to the phone ("host:connect:<serial>"), also after the server was
// restarted. It never starts a server itself. Polls on a thread of its own until destroyed.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace kesto::phonesim {

// Sends one host-protocol request to the adb server on loopback and answers its reply payload
// ("OKAY" requests without a payload answer ""); false when the server is not there or refused.
bool AdbHostRequest(uint16_t serverPort, const std::string& request, std::string& reply, bool withPayload);

class AdbServerRegistrar {
public:
    AdbServerRegistrar(uint16_t serverPort, std::string serial);
    ~AdbServerRegistrar();
    AdbServerRegistrar(const AdbServerRegistrar&) = delete;
    AdbServerRegistrar& operator=(const AdbServerRegistrar&) = delete;

    // How many times it asked the server to connect.
    int Registrations() const { return registrations_.load(); }

private:
    void Run();
    void CheckOnce();

    uint16_t serverPort_;
    std::string serial_;
    std::atomic<int> registrations_{0};
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace kesto::phonesim
