/*
 * Builds one shared, read-only set of connection settings on the first getInstance call: fixed
 * ports and names, plus folders derived from the executable's location.
 */
#include "connection/dev_conn_configuration.h"

#include <unistd.h>

#include <climits>

#include "platform/os/encoding.h"

namespace kesto::connection {

namespace {
struct Instance : DevConnConfiguration {
    // The base constructor does not call Load, so the static instance is filled here.
    Instance() { Load(); }
};
}  // namespace

const DevConnConfiguration& DevConnConfiguration::getInstance() {
    static const Instance instance;
    return instance;
}

DevConnConfiguration::DevConnConfiguration() = default;

void DevConnConfiguration::Load() {
    localForwardPort = 35987;
    remotePort = 26187;
    char buffer[PATH_MAX + 1] = {};
    // readlink writes no terminator and returns -1 on failure, so the length comes from n.
    const ssize_t n = readlink("/proc/self/exe", buffer, PATH_MAX);
    std::string exe = n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
    const size_t slash = exe.rfind('/');
    // Keeps the slash: /opt/k/app gives /opt/k/ and then /opt/k/driverfile. If readlink failed,
    // paths start at the working directory.
    programFolder = kesto::platform::DecodeToWide(
        slash == std::string::npos ? std::string("./") : exe.substr(0, slash + 1),
        kesto::platform::Charset::Utf8);
    driverFolder = programFolder + L"driverfile";
    linkHost = L"127.0.0.1";
    toolsFolderName = L"AndroidInterface";
    adbToolName = L"kestotool";
    aaptToolName = L"aaptd";
    companionApkPath = L"apk/KestoClient.apk";
    startServerAction = L"com.zorvik.kesto.receiver.START_SERVER";
    homeActivity = L"com.zorvik.kesto/.KestoHomeActivity";
    companionPackage = L"com.zorvik.kesto";
}

}  // namespace kesto::connection
