#include "connection/adb/adb_server_port.h"

#include <atomic>
#include <cstdlib>
#include <string>

namespace kesto::connection {
namespace {

int PortFromEnvironment() {
    const char* text = std::getenv("ANDROID_ADB_SERVER_PORT");
    if (text == nullptr || *text == '\0') return kDefaultAdbServerPort;
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    if (*end != '\0' || value < 1 || value > 65535) return kDefaultAdbServerPort;
    return static_cast<int>(value);
}

std::atomic<int>& PortSetting() {
    static std::atomic<int> port{PortFromEnvironment()};
    return port;
}

}  // namespace

int AdbServerPort() { return PortSetting().load(); }

void SetAdbServerPort(int port) {
    if (port >= 1 && port <= 65535) PortSetting().store(port);
}

}  // namespace kesto::connection
