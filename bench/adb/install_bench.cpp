// Pushing and installing a 50 MiB APK: a fresh process of ours (InstallApkWithAdb: sync push,
// pm install, rm) against "adb install" of the same APK through the same adb server and the same
// simulated phone, whole processes alternated in the same run. Every run is verified: the phone
// received exactly the APK's bytes (its digest, taken after the run) and installed the package.
// phonesim's CPU time per push is reported too: the figure is about the adb server, not phonesim.
//
// Mode (the child): --install <adb port> <serial> <apk>.

#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>

#include "connection/adb/adb_client.h"
#include "connection/adb/adb_server_port.h"
#include "foundation/text/digest.h"
#include "harness/compare.h"
#include "harness/process_run.h"
#include "phonesim/adb/adb_daemon.h"
#include "platform/os/encoding.h"
#include "support/adb_peer.h"
#include "support/temp_dirs.h"

namespace bench = kesto::bench;

namespace {

constexpr std::size_t kSize = 50u * 1024 * 1024;
constexpr const char* kPackage = "com.example.bench";

int Install(int port, const std::string& serial, const std::string& apk) {
    kesto::connection::SetAdbServerPort(port);
    kesto::connection::CAdb adb(kesto::platform::DecodeToWide(serial, kesto::platform::Charset::Utf8));
    int code = -1;
    return kesto::connection::InstallApkWithAdb(kesto::platform::DecodeToWide(apk, kesto::platform::Charset::Utf8),
                                                code, adb)
               ? 0
               : 1;
}

std::string RandomBytes(std::size_t size, uint64_t seed) {
    std::string bytes(size, '\0');
    std::mt19937_64 random(seed);
    for (std::size_t i = 0; i + 8 <= size; i += 8) {
        const uint64_t v = random();
        std::memcpy(bytes.data() + i, &v, 8);
    }
    return bytes;
}

// The last push holds the APK's bytes and the package is installed (then removed for the next run).
bool Installed(kesto::phonesim::AdbPhone& phone, const std::string& sha256) {
    const auto pushes = phone.Pushes();
    const bool ok = !pushes.empty() && pushes.back().size == kSize && pushes.back().sha256 == sha256 &&
                    phone.HasPackage(kPackage);
    phone.RunShell(std::string("pm uninstall ") + kPackage);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 4 && args[0] == "--install") return Install(std::stoi(args[1]), args[2], args[3]);

    kesto::test::AdbPeerServer peer;
    if (!peer.Start()) return 1;
    kesto::phonesim::AdbPhone phone;
    kesto::phonesim::AdbDaemon daemon(phone);
    if (!peer.Connect(daemon.serial())) return 1;
    phone.SetPackageResolver([](const std::string&) { return std::optional<std::string>(kPackage); });

    kesto::test::TempDir dir;
    const std::string apk = (dir / "bench.apk").string();
    const std::string bytes = RandomBytes(kSize, 42);
    std::ofstream(apk, std::ios::binary) << bytes;
    const std::string sha256 = kesto::Sha256Hex(bytes);
    const std::string port = std::to_string(peer.port());

    double phonesimCpu = 0;
    auto run = [&](const std::vector<std::string>& argv) {
        const double cpu = bench::OwnCpuSeconds();
        const double seconds = bench::SecondsIfOk(bench::RunProcess(argv));
        phonesimCpu = bench::OwnCpuSeconds() - cpu;
        return seconds >= 0 && Installed(phone, sha256) ? seconds : -1;
    };
    const auto c = bench::Alternate(
        [&] { return run({bench::SelfPath(), "--install", port, daemon.serial(), apk}); },
        [&] { return run({peer.toolPath(), "-P", port, "-s", daemon.serial(), "install", "-r", apk}); });
    const bool ok = bench::Report("adb push + install 50 MiB APK, fresh process vs adb install", c);
    char cpu[64];
    std::snprintf(cpu, sizeof cpu, "%.3f s per 100 MB", phonesimCpu * 100e6 / kSize);
    bench::ReportFigure("phonesim CPU during adb install", cpu, "aim < 0.15 s per 100 MB");
    return ok ? 0 : 1;
}
