#pragma once
// What the APK install benchmarks share: a 50 MiB APK of random bytes and the check that the
// simulated phone received exactly those bytes and installed the package (removed again for the
// next run).

#include <cstdint>
#include <cstring>
#include <fstream>
#include <random>
#include <string>

#include "foundation/text/digest.h"
#include "phonesim/adb/adb_daemon.h"
#include "phonesim/adb/adb_phone.h"
#include "support/adb_peer.h"
#include "support/temp_dirs.h"

namespace kesto::bench {

inline constexpr std::size_t kApkBenchSize = 50u * 1024 * 1024;
inline constexpr const char* kApkBenchPackage = "com.example.bench";

inline std::string RandomBytes(std::size_t size, uint64_t seed) {
    std::string bytes(size, '\0');
    std::mt19937_64 random(seed);
    for (std::size_t i = 0; i + 8 <= size; i += 8) {
        const uint64_t v = random();
        std::memcpy(bytes.data() + i, &v, 8);
    }
    return bytes;
}

inline bool Installed(phonesim::AdbPhone& phone, const std::string& sha256) {
    const auto pushes = phone.Pushes();
    const bool ok = !pushes.empty() && pushes.back().size == kApkBenchSize && pushes.back().sha256 == sha256 &&
                    phone.HasPackage(kApkBenchPackage);
    phone.RunShell(std::string("pm uninstall ") + kApkBenchPackage);
    return ok;
}

// Debian's adb server on a private port with one simulated phone, and the APK written to a
// temporary folder. `ready` is false when the server or the phone did not come up.
struct ApkInstallBench {
    ApkInstallBench() {
        if (!peer.Start()) return;
        ready = peer.Connect(daemon.serial());
        phone.SetPackageResolver([](const std::string&) { return std::optional<std::string>(kApkBenchPackage); });
        const std::string bytes = RandomBytes(kApkBenchSize, 42);
        std::ofstream(apk, std::ios::binary) << bytes;
        sha256 = Sha256Hex(bytes);
    }
    bool Installed() { return bench::Installed(phone, sha256); }

    test::AdbPeerServer peer;
    phonesim::AdbPhone phone;
    phonesim::AdbDaemon daemon{phone};
    test::TempDir dir;
    std::string apk = (dir / "bench.apk").string();
    std::string sha256;
    bool ready = false;
};

}  // namespace kesto::bench
