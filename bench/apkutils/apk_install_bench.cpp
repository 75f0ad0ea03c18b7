// Installing a 50 MiB APK with the installer program's worker (CApkImpl::InstallApk: the phone
// listing, a private copy of the APK, "adb install -r" of the copy) against "adb install -r" of the
// same APK through the same adb server and simulated phone, alternated in the same run. Every run
// is verified: the phone received exactly the APK's bytes and installed the package.


#include "apkutils/apk_impl.h"
#include "connection/adb/adb_server_port.h"
#include "adb/apk_install_fixture.h"
#include "harness/compare.h"
#include "harness/process_run.h"
#include "platform/os/encoding.h"
#include "platform/os/folders.h"

namespace bench = kesto::bench;

namespace {

// The worker's reports are not looked at here; the phone's state is what counts.
struct NoSink : kesto::apkutils::IApkStatusSink {
    void OnApkInfoReady(std::unique_ptr<kesto::apkutils::ApkInfoReady>) override {}
    void OnInstallStatus(int, const std::wstring&) override {}
};

}  // namespace

int main() {
    kesto::test::TempHome home;
    kesto::platform::SetProgramDirectoryOverride(kesto::test::StagedProgramDir());
    bench::ApkInstallBench b;
    if (!b.ready) return 1;
    kesto::connection::SetAdbServerPort(b.peer.port());
    const std::wstring serial = kesto::platform::DecodeToWide(b.daemon.serial(), kesto::platform::Charset::Utf8);

    NoSink sink;
    auto ours = [&] {
        kesto::apkutils::CApkImpl impl(kesto::platform::DecodeToWide(b.apk, kesto::platform::Charset::Utf8), sink);
        const double seconds = bench::Seconds([&] { impl.InstallApk(serial); });
        return b.Installed() ? seconds : -1;
    };
    auto reference = [&] {
        const double seconds = bench::SecondsIfOk(
            bench::RunProcess({b.peer.toolPath(), "-P", std::to_string(b.peer.port()), "-s", b.daemon.serial(), "install", "-r", b.apk}));
        return seconds >= 0 && b.Installed() ? seconds : -1;
    };
    const auto c = bench::Alternate(ours, reference);
    return bench::Report("APK installer worker, 50 MiB APK, vs adb install -r", c) ? 0 : 1;
}
