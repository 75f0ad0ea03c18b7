// Names and ports the adb side takes from the connection settings.

#include <atomic>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>

#include "connection/adb/adb_server.h"
#include "connection/adb/companion_app.h"
#include "platform/os/folders.h"

namespace kesto::connection {
namespace {

std::atomic<int> gLocalForwardPort{35987};
std::atomic<int> gRemotePort{26187};

}  // namespace

std::filesystem::path ProgramFolder() { return platform::ProgramDirectory(); }

std::filesystem::path AdbToolPath() { return ProgramFolder() / "AndroidInterface" / "kestotool"; }
std::filesystem::path AaptToolPath(const std::string& name) { return ProgramFolder() / "AndroidInterface" / name; }

std::wstring CompanionPackageName() { return L"com.zorvik.kesto"; }
std::filesystem::path CompanionApkPath() { return ProgramFolder() / "apk" / "KestoClient.apk"; }
std::wstring CompanionHomeActivity() { return L"com.zorvik.kesto/.KestoHomeActivity"; }
std::wstring CompanionStartServerAction() { return L"com.zorvik.kesto.receiver.START_SERVER"; }
int LinkLocalForwardPort() { return gLocalForwardPort.load(); }
int LinkRemotePort() { return gRemotePort.load(); }
void SetLinkForwardPorts(int localPort, int remotePort) {
    gLocalForwardPort.store(localPort);
    gRemotePort.store(remotePort);
}

}  // namespace kesto::connection
