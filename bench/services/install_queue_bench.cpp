// Ten 20 MiB APKs over USB: a fresh process of ours running them through the download manager's
// install queue (sync push, pm install, rm, one package at a time, each on its own install
// thread) against ten "adb install" processes one after the other, through the same adb server and
// the same simulated phone, alternated in the same run. Every run is verified: the phone received
// each APK's exact bytes (digests taken after the run) and installed all ten packages.
//
// Mode (the child): --queue <adb port> <serial> <folder> <apk>...

#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "connection/adb/adb_server_port.h"
#include "foundation/text/digest.h"
#include "harness/compare.h"
#include "harness/process_run.h"
#include "phonesim/adb/adb_daemon.h"
#include "platform/os/encoding.h"
#include "services/download/download_manager.h"
#include "support/adb_peer.h"
#include "support/install_recorder.h"
#include "support/temp_dirs.h"

namespace bench = kesto::bench;

namespace {

constexpr std::size_t kSize = 20u * 1024 * 1024;
constexpr int kApks = 10;

std::string PackageOf(const std::string& apk) {
    return "com.bench.app" + std::to_string(static_cast<unsigned char>(apk[0]));
}

int RunQueue(int port, const std::string& serial, const std::string& folder, const std::vector<std::string>& apks) {
    kesto::connection::SetAdbServerPort(port);
    const std::wstring wideSerial = kesto::platform::DecodeToWide(serial, kesto::platform::Charset::Utf8);
    kesto::services::DownloadManagerSettings settings;
    settings.downloadRoot = kesto::platform::WideFromPath(std::filesystem::path(folder) / "download");
    settings.iconFolder = kesto::platform::WideFromPath(std::filesystem::path(folder) / "icons");
    settings.readyForInstall = [] { return false; };
    settings.workers = 1;
    settings.currentSerial = [wideSerial] { return wideSerial; };
    settings.connectType = [] { return 1; };
    kesto::services::DownloadManager manager(settings);
    kesto::test::InstallRecorder recorder;
    manager.AddInstallTaskStatusHandler(&recorder);
    for (std::size_t i = 0; i < apks.size(); ++i) {
        DownloadTaskInfo task;
        task.id = "apk-" + std::to_string(i);
        task.localPath = kesto::platform::WideFromPath(apks[i]);
        manager.StartInstall(&task);
    }
    const bool ended = recorder.WaitEnded(static_cast<int>(apks.size()), std::chrono::minutes(5));
    manager.RemoveInstallTaskStatusHandler(&recorder);
    for (const auto& e : recorder.Events())
        if (e.event == "failed" || e.event == "aborted") return 1;
    return ended ? 0 : 1;
}

struct Apks {
    std::vector<std::string> paths, sha256, packages;
};

Apks MakeApks(const kesto::test::TempDir& dir) {
    Apks apks;
    std::string bytes(kSize, '\0');
    std::mt19937_64 random(7);
    for (std::size_t i = 0; i + 8 <= kSize; i += 8) {
        const uint64_t v = random();
        std::memcpy(bytes.data() + i, &v, 8);
    }
    for (int i = 0; i < kApks; ++i) {
        bytes[0] = static_cast<char>(i);
        apks.paths.push_back((dir / ("app" + std::to_string(i) + ".apk")).string());
        std::ofstream(apks.paths.back(), std::ios::binary) << bytes;
        apks.sha256.push_back(kesto::Sha256Hex(bytes));
        apks.packages.push_back(PackageOf(bytes));
    }
    return apks;
}

// The last ten pushes are the ten APKs in order and every package is installed (then removed).
bool AllInstalled(kesto::phonesim::AdbPhone& phone, const Apks& apks) {
    const auto pushes = phone.Pushes();
    bool ok = pushes.size() >= kApks;
    for (int i = 0; ok && i < kApks; ++i) {
        const auto& push = pushes[pushes.size() - kApks + i];
        ok = push.size == kSize && push.sha256 == apks.sha256[i] && phone.HasPackage(apks.packages[i]);
    }
    for (const auto& package : apks.packages) phone.RunShell("pm uninstall " + package);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() > 4 && args[0] == "--queue")
        return RunQueue(std::stoi(args[1]), args[2], args[3], {args.begin() + 4, args.end()});

    kesto::test::AdbPeerServer peer;
    if (!peer.Start()) return 1;
    kesto::phonesim::AdbPhone phone;
    kesto::phonesim::AdbDaemon daemon(phone);
    if (!peer.Connect(daemon.serial())) return 1;
    phone.SetPackageResolver([](const std::string& apk) { return std::optional<std::string>(PackageOf(apk)); });
    kesto::test::TempDir dir;
    const Apks apks = MakeApks(dir);
    const std::string port = std::to_string(peer.port());

    auto ours = [&] {
        std::vector<std::string> argv{bench::SelfPath(), "--queue", port, daemon.serial(), dir.path().string()};
        argv.insert(argv.end(), apks.paths.begin(), apks.paths.end());
        const double seconds = bench::SecondsIfOk(bench::RunProcess(argv));
        return seconds >= 0 && AllInstalled(phone, apks) ? seconds : -1;
    };
    auto reference = [&] {
        double total = 0;
        for (const auto& apk : apks.paths) {
            const auto run = bench::RunProcess({peer.toolPath(), "-P", port, "-s", daemon.serial(), "install", "-r", apk});
            if (bench::SecondsIfOk(run) < 0) return -1.0;
            total += run.seconds;
        }
        return AllInstalled(phone, apks) ? total : -1;
    };
    const auto c = bench::Alternate(ours, reference);
    return bench::Report("install queue 10 x 20 MiB APKs, fresh process vs 10 x adb install", c) ? 0 : 1;
}
