// Names and ports the adb side takes from the connection settings.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>

#include "connection/adb/adb_client.h"
#include "connection/adb/adb_server.h"
#include "connection/adb/companion_app.h"
#include "connection/dev_conn_configuration.h"
#include "platform/os/encoding.h"
#include "platform/os/folders.h"

namespace kesto::connection {
namespace {

// The settings are looked up again at each call; apart from the overrides and deadlines below,
// nothing is cached here.
const DevConnConfiguration& Settings() { return DevConnConfiguration::getInstance(); }

// 0: the settings' port.
std::atomic<int> gLocalForwardPort{0};
std::atomic<int> gRemotePort{0};

// Both deadlines start from the defaults of AdbReadDeadlines and are held as plain millisecond
// counts, so that they fit in atomics.
std::atomic<int64_t> gReplyDeadlineMs{AdbReadDeadlines{}.reply.count()};
std::atomic<int64_t> gLongCommandDeadlineMs{AdbReadDeadlines{}.longCommand.count()};

}  // namespace

// Follows the platform's program folder, so a test's staged copy applies here as well.
std::filesystem::path ProgramFolder() { return platform::ProgramDirectory(); }

std::filesystem::path AdbToolPath() {
    return ProgramFolder() / platform::FsPath(Settings().toolsFolderName) /
           platform::FsPath(Settings().adbToolName);
}

std::filesystem::path AaptToolPath(const std::string& name) {
    return ProgramFolder() / platform::FsPath(Settings().toolsFolderName) / name;
}

std::wstring CompanionPackageName() { return Settings().companionPackage; }
std::filesystem::path CompanionApkPath() {
    // With std::filesystem's "/", a relative setting lands in the program folder, while an
    // absolute one would replace that folder altogether.
    return ProgramFolder() / platform::FsPath(Settings().companionApkPath);
}
std::wstring CompanionHomeActivity() { return Settings().homeActivity; }
std::wstring CompanionStartServerAction() { return Settings().startServerAction; }

int LinkLocalForwardPort() {
    // Loaded once into a local, so the value tested and the value returned are the same even if
    // another thread sets the port in between.
    int port = gLocalForwardPort.load();
    return port != 0 ? port : Settings().localForwardPort;
}

int LinkRemotePort() {
    int port = gRemotePort.load();
    return port != 0 ? port : Settings().remotePort;
}

// Each port is overridden on its own. Passing 0 for one puts it back on the settings' port: (0,
// 9000) keeps the configured local port and changes only the remote one.
void SetLinkForwardPorts(int localPort, int remotePort) {
    gLocalForwardPort.store(localPort);
    gRemotePort.store(remotePort);
}

AdbReadDeadlines CurrentAdbReadDeadlines() {
    return {std::chrono::milliseconds(gReplyDeadlineMs.load()),
            std::chrono::milliseconds(gLongCommandDeadlineMs.load())};
}

void SetAdbReadDeadlines(const AdbReadDeadlines& deadlines) {
    gReplyDeadlineMs.store(deadlines.reply.count());
    gLongCommandDeadlineMs.store(deadlines.longCommand.count());
}

}  // namespace kesto::connection
