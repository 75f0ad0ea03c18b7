// Pushing and installing a 50 MB APK with the program's adb client (InstallApkWithAdb: sync push,
// pm install, rm) against "adb -P <port> install" of the same APK through the same server and
// the same simulated phone, in the same run. Prints the best of several runs and the ratio.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>

#include "connection/adb/adb_client.h"
#include "connection/adb/adb_server_port.h"
#include "phonesim/adb/adb_daemon.h"
#include "platform/os/encoding.h"
#include "support/adb_peer.h"
#include "support/temp_dirs.h"

using Clock = std::chrono::steady_clock;

int main() {
    constexpr std::size_t kSize = 50u * 1024 * 1024;
    constexpr int kRuns = 5;
    kesto::test::AdbPeerServer peer;
    kesto::connection::SetAdbServerPort(peer.port());
    if (!peer.Start()) {
        std::fprintf(stderr, "the adb server did not start\n");
        return 1;
    }
    kesto::phonesim::AdbPhone phone;
    kesto::phonesim::AdbDaemon daemon(phone);
    if (!peer.Connect(daemon.serial())) {
        std::fprintf(stderr, "the adb server did not accept phonesim\n");
        return 1;
    }
    phone.SetPackageResolver(
        [](const std::string&) { return std::optional<std::string>("com.example.bench"); });

    kesto::test::TempDir dir;
    const auto apk = dir / "bench.apk";
    {
        std::string bytes(kSize, '\0');
        std::mt19937_64 random(42);
        for (std::size_t i = 0; i + 8 <= kSize; i += 8) {
            uint64_t v = random();
            std::memcpy(bytes.data() + i, &v, 8);
        }
        std::ofstream(apk, std::ios::binary) << bytes;
    }

    kesto::connection::CAdb adb(
        kesto::platform::DecodeToWide(daemon.serial(), kesto::platform::Charset::Utf8));
    double ours = 1e9, reference = 1e9;
    for (int run = 0; run < kRuns; ++run) {
        auto start = Clock::now();
        int code = -1;
        bool ok = kesto::connection::InstallApkWithAdb(apk.wstring(), code, adb);
        double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (!ok) {
            std::fprintf(stderr, "InstallApkWithAdb failed, code %d\n", code);
            return 1;
        }
        ours = std::min(ours, seconds);

        start = Clock::now();
        int exitCode = -1;
        std::string output = peer.Run({"-s", daemon.serial(), "install", "-r", apk.string()}, &exitCode);
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (exitCode != 0 || output.find("Success") == std::string::npos) {
            std::fprintf(stderr, "adb install failed (%d): %s\n", exitCode, output.c_str());
            return 1;
        }
        reference = std::min(reference, seconds);
    }
    const double mb = kSize / (1024.0 * 1024.0);
    std::printf("push + install of a 50 MB APK (best of %d)\n", kRuns);
    std::printf("  InstallApkWithAdb : %.3f s  %.1f MB/s\n", ours, mb / ours);
    std::printf("  adb install       : %.3f s  %.1f MB/s\n", reference, mb / reference);
    std::printf("  ratio (adb install time / ours, >= 1 means no slower): %.2f\n", reference / ours);
    return 0;
}
