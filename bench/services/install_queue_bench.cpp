// Ten 20 MB APKs through the download manager's install queue over USB (sync push, pm install,
// rm, one package at a time, each on its own install thread) against "adb -P <port> install" of
// the same ten, one after the other, through the same adb server and the same simulated phone, in
// the same run. Prints the best of a few rounds and the ratio.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "connection/adb/adb_server_port.h"
#include "phonesim/adb/adb_daemon.h"
#include "platform/os/encoding.h"
#include "services/download/download_manager.h"
#include "support/adb_peer.h"
#include "support/temp_dirs.h"
#include "support/install_recorder.h"

using Clock = std::chrono::steady_clock;

int main() {
    constexpr std::size_t kSize = 20u * 1024 * 1024;
    constexpr int kApks = 10;
    constexpr int kRounds = 3;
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
    phone.SetPackageResolver([](const std::string& apk) {
        return std::optional<std::string>("com.bench.app" + std::to_string(static_cast<unsigned char>(apk[0]) % 10));
    });

    kesto::test::TempDir dir;
    std::vector<std::filesystem::path> apks;
    {
        std::string bytes(kSize, '\0');
        std::mt19937_64 random(7);
        for (std::size_t i = 0; i + 8 <= kSize; i += 8) {
            uint64_t v = random();
            std::memcpy(bytes.data() + i, &v, 8);
        }
        for (int i = 0; i < kApks; ++i) {
            bytes[0] = static_cast<char>(i);
            apks.push_back(dir / ("app" + std::to_string(i) + ".apk"));
            std::ofstream(apks.back(), std::ios::binary) << bytes;
        }
    }

    const std::wstring serial = kesto::platform::DecodeToWide(daemon.serial(), kesto::platform::Charset::Utf8);
    kesto::services::DownloadManagerSettings settings;
    settings.downloadRoot = kesto::platform::WideFromPath(dir / "download");
    settings.iconFolder = kesto::platform::WideFromPath(dir / "icons");
    settings.readyForInstall = [] { return false; };
    settings.workers = 1;
    settings.currentSerial = [serial] { return serial; };
    settings.connectType = [] { return 1; };
    kesto::services::DownloadManager manager(settings);

    double ours = 1e9, reference = 1e9;
    for (int round = 0; round < kRounds; ++round) {
        kesto::test::InstallRecorder recorder;
        manager.AddInstallTaskStatusHandler(&recorder);
        auto start = Clock::now();
        for (int i = 0; i < kApks; ++i) {
            DownloadTaskInfo task;
            task.id = "r" + std::to_string(round) + "-" + std::to_string(i);
            task.localPath = kesto::platform::WideFromPath(apks[i]);
            manager.StartInstall(&task);
        }
        if (!recorder.WaitEnded(kApks, std::chrono::minutes(5))) {
            std::fprintf(stderr, "the queue did not finish\n");
            return 1;
        }
        double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        manager.RemoveInstallTaskStatusHandler(&recorder);
        for (const auto& e : recorder.Events()) {
            if (e.event == "failed" || e.event == "aborted") {
                std::fprintf(stderr, "install %s ended %s (%d)\n", e.id.c_str(), e.event.c_str(), e.resultCode);
                return 1;
            }
        }
        ours = std::min(ours, seconds);

        start = Clock::now();
        for (int i = 0; i < kApks; ++i) {
            int exitCode = -1;
            std::string output = peer.Run({"-s", daemon.serial(), "install", "-r", apks[i].string()}, &exitCode);
            if (exitCode != 0 || output.find("Success") == std::string::npos) {
                std::fprintf(stderr, "adb install failed (%d): %s\n", exitCode, output.c_str());
                return 1;
            }
        }
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
        reference = std::min(reference, seconds);
    }
    const double mb = kApks * (kSize / (1024.0 * 1024.0));
    std::printf("ten 20 MB APKs installed over USB (best of %d rounds)\n", kRounds);
    std::printf("  install queue : %.3f s  %.1f MB/s\n", ours, mb / ours);
    std::printf("  adb install   : %.3f s  %.1f MB/s\n", reference, mb / reference);
    std::printf("  ratio (adb install time / ours, >= 1 means no slower): %.2f\n", reference / ours);
    return 0;
}
