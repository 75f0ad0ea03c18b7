// Installing a 50 MiB APK with the installer program's worker (CApkImpl::InstallApk: the phone
// listing, a private copy of the APK, "adb install -r" of the copy) against "adb install -r" of the
// same APK through the same adb server and simulated phone, alternated in the same run. Every run
// is verified: the phone received exactly the APK's bytes and installed the package.

#include <cstring>
#include <fstream>
#include <random>
#include <string>

#include "apkutils/apk_impl.h"
#include "connection/adb/adb_server_port.h"
#include "foundation/text/digest.h"
#include "harness/compare.h"
#include "harness/process_run.h"
#include "phonesim/adb/adb_daemon.h"
#include "platform/os/encoding.h"
#include "platform/os/folders.h"
#include "support/adb_peer.h"
#include "support/temp_dirs.h"

namespace bench = kesto::bench;

namespace {

constexpr std::size_t kSize = 50u * 1024 * 1024;
constexpr const char* kPackage = "com.example.bench";

// The worker's reports are not looked at here; the phone's state is what counts.
struct NoSink : kesto::apkutils::IApkStatusSink {
    void OnApkInfoReady(std::unique_ptr<kesto::apkutils::ApkInfoReady>) override {}
    void OnInstallStatus(int, const std::wstring&) override {}
};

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

int main() {
    kesto::test::TempHome home;
    kesto::platform::SetProgramDirectoryOverride(kesto::test::StagedProgramDir());
    kesto::test::AdbPeerServer peer;
    if (!peer.Start()) return 1;
    kesto::connection::SetAdbServerPort(peer.port());
    kesto::phonesim::AdbPhone phone;
    kesto::phonesim::AdbDaemon daemon(phone);
    if (!peer.Connect(daemon.serial())) return 1;
    phone.SetPackageResolver([](const std::string&) { return std::optional<std::string>(kPackage); });

    kesto::test::TempDir dir;
    const std::string apk = (dir / "bench.apk").string();
    const std::string bytes = RandomBytes(kSize, 42);
    std::ofstream(apk, std::ios::binary) << bytes;
    const std::string sha256 = kesto::Sha256Hex(bytes);
    const std::wstring serial = kesto::platform::DecodeToWide(daemon.serial(), kesto::platform::Charset::Utf8);

    NoSink sink;
    auto ours = [&] {
        kesto::apkutils::CApkImpl impl(kesto::platform::DecodeToWide(apk, kesto::platform::Charset::Utf8), sink);
        const double seconds = bench::Seconds([&] { impl.InstallApk(serial); });
        return Installed(phone, sha256) ? seconds : -1;
    };
    auto reference = [&] {
        const double seconds = bench::SecondsIfOk(
            bench::RunProcess({peer.toolPath(), "-P", std::to_string(peer.port()), "-s", daemon.serial(), "install", "-r", apk}));
        return seconds >= 0 && Installed(phone, sha256) ? seconds : -1;
    };
    const auto c = bench::Alternate(ours, reference);
    return bench::Report("APK installer worker, 50 MiB APK, vs adb install -r", c) ? 0 : 1;
}
