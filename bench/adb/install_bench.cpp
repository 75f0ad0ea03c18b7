// Pushing and installing a 50 MiB APK: a fresh process of ours (InstallApkWithAdb: sync push,
// pm install, rm) against "adb install" of the same APK through the same adb server and the same
// simulated phone, whole processes alternated in the same run. Every run is verified: the phone
// received exactly the APK's bytes (its digest, taken after the run) and installed the package.
// phonesim's CPU time per 100 MB (the median over every run of either side) is reported too: the
// figure is about the adb server, not phonesim.
//
// Mode (the child): --install <adb port> <serial> <apk>.

#include <cstdio>
#include <string>
#include <vector>

#include "connection/adb/adb_client.h"
#include "connection/adb/adb_server_port.h"
#include "adb/apk_install_fixture.h"
#include "harness/compare.h"
#include "harness/process_run.h"
#include "platform/os/encoding.h"

namespace bench = kesto::bench;

namespace {

int Install(int port, const std::string& serial, const std::string& apk) {
    kesto::connection::SetAdbServerPort(port);
    kesto::connection::CAdb adb(kesto::platform::DecodeToWide(serial, kesto::platform::Charset::Utf8));
    int code = -1;
    return kesto::connection::InstallApkWithAdb(kesto::platform::DecodeToWide(apk, kesto::platform::Charset::Utf8),
                                                code, adb)
               ? 0
               : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 4 && args[0] == "--install") return Install(std::stoi(args[1]), args[2], args[3]);

    bench::ApkInstallBench b;
    if (!b.ready) return 1;
    const std::string port = std::to_string(b.peer.port());

    std::vector<double> phonesimCpu;  // seconds, per run
    auto run = [&](const std::vector<std::string>& argv) {
        const double cpu = bench::OwnCpuSeconds();
        const double seconds = bench::SecondsIfOk(bench::RunProcess(argv));
        phonesimCpu.push_back(bench::OwnCpuSeconds() - cpu);
        return seconds >= 0 && b.Installed() ? seconds : -1;
    };
    const auto c = bench::Alternate(
        [&] { return run({bench::SelfPath(), "--install", port, b.daemon.serial(), b.apk}); },
        [&] { return run({b.peer.toolPath(), "-P", port, "-s", b.daemon.serial(), "install", "-r", b.apk}); });
    const bool ok = bench::Report("adb push + install 50 MiB APK, fresh process vs adb install", c);
    char cpu[96];
    std::snprintf(cpu, sizeof cpu, "%.3f s per 100 MB (median of %zu runs)",
                  bench::Median(phonesimCpu) * 100e6 / bench::kApkBenchSize, phonesimCpu.size());
    bench::ReportFigure("phonesim CPU during adb install", cpu, "aim < 0.15 s per 100 MB");
    return ok ? 0 : 1;
}
