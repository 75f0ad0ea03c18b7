/*
 * Decides which TCP port the local adb server uses and holds that choice for the process. The
 * first access resolves it from the environment variable, the ini file or the default and keeps it
 * in one atomic; later reads and changes work on that value alone.
 */
#include "connection/adb/adb_server_port.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "foundation/ini/ini_file.h"
#include "platform/os/encoding.h"
#include "platform/os/folders.h"

namespace kesto::connection {
namespace {

// A port number, 0 when the text is none.
int PortOf(const char* text) {
    if (text == nullptr || *text == '\0') return 0;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    // Trailing characters refuse the whole text: "5038x" stops at 'x' and gives 0.
    if (*end != '\0' || value < 1 || value > 65535) return 0;
    return static_cast<int>(value);
}

int PortFromProgramFolder() {
    const std::filesystem::path file = platform::ProgramDirectory() / "adb_server.ini";
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return 0;
    const std::string text = platform::EncodeFromWide(CIni(platform::WideFromPath(file)).GetString(L"Adb", L"ServerPort"),
                                                      platform::Charset::Utf8);
    return PortOf(text.c_str());
}

std::atomic<int>& PortSetting() {
    static std::atomic<int> port{ConfiguredAdbServerPort()};
    return port;
}

}  // namespace

int ConfiguredAdbServerPort() {
    // 0 counts as no port, so "70000" in the variable falls through to the ini file.
    if (const int port = PortOf(std::getenv("ANDROID_ADB_SERVER_PORT"))) return port;
    if (const int port = PortFromProgramFolder()) return port;
    return kDefaultAdbServerPort;
}

int AdbServerPort() { return PortSetting().load(); }

void SetAdbServerPort(int port) {
    // An out-of-range port is dropped and the current one stays.
    if (port >= 1 && port <= 65535) PortSetting().store(port);
}

}  // namespace kesto::connection
