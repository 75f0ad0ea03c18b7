// Five parallel 100 MB downloads through the download manager against five parallel `curl -o`
// of the same file from the fake HTTP server on loopback, in the same run. Prints the total MB/s
// of both and the ratio (ours / curl; 1.0 means as fast as curl).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <vector>

#include "platform/os/encoding.h"
#include "platform/os/process.h"
#include "services/download/download_manager.h"
#include "support/fake_http/fake_http_server.h"
#include "support/temp_dirs.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using kesto::services::DownloadManager;

constexpr std::int64_t kSize = 100LL << 20;
constexpr int kTasks = 5;
constexpr int kRounds = 2;
constexpr double kTotalMb = static_cast<double>(kSize * kTasks) / (1 << 20);

bool AllComplete(const fs::path& folder, const char* extension) {
    int complete = 0;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        if (entry.path().extension() == extension && entry.file_size(error) == static_cast<std::uintmax_t>(kSize)) {
            ++complete;
        }
    }
    return complete == kTasks;
}

// Seconds for one round through the manager; 0 on failure.
double Ours(const std::string& url) {
    kesto::test::TempDir root("kesto-bench-dm");
    kesto::services::DownloadManagerSettings settings;
    settings.downloadRoot = kesto::platform::WideFromPath(root.path());
    settings.iconFolder = kesto::platform::WideFromPath(root / "icons");
    settings.readyForInstall = [] { return false; };
    DownloadManager manager(settings);
    std::vector<std::string> ids;
    const auto start = Clock::now();
    for (int i = 0; i < kTasks; ++i) {
        DownloadTaskInfo task;
        task.title = L"bench" + std::to_wstring(i);
        task.category = "software";
        task.downloadUrl = url;
        auto app = std::make_shared<AppInfo>();
        app->packageName = "com.bench.n" + std::to_string(i);
        app->offerVersionCode = 1;
        task.app = app;
        manager.StartDownload(task);
        ids.push_back(task.id);
    }
    const auto deadline = start + std::chrono::minutes(5);
    while (Clock::now() < deadline) {
        if (std::all_of(ids.begin(), ids.end(), [&](const std::string& id) {
                return !manager.GetDownloadedTasksList()->FindTask(id).id.empty();
            })) {
            const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
            return AllComplete(root / "apps", ".apk") ? seconds : 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return 0;
}

double Curl(const std::string& url) {
    kesto::test::TempDir dir("kesto-bench-curl");
    std::vector<std::thread> threads;
    std::vector<int> ok(kTasks, 0);
    const auto start = Clock::now();
    for (int i = 0; i < kTasks; ++i) {
        threads.emplace_back([&, i] {
            const std::string file = (dir / ("curl" + std::to_string(i) + ".apk")).string();
            auto result = kesto::platform::RunChildProcess({"curl", "-s", "-f", "-o", file, url});
            ok[i] = result && result->exitCode == 0;
        });
    }
    for (auto& thread : threads) thread.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (std::count(ok.begin(), ok.end(), 1) != kTasks || !AllComplete(dir.path(), ".apk")) return 0;
    return seconds;
}

double Best(const std::function<double()>& run) {
    double best = 0;
    for (int i = 0; i < kRounds; ++i) {
        const double seconds = run();
        if (seconds <= 0) return 0;
        best = std::max(best, kTotalMb / seconds);
    }
    return best;
}

}  // namespace

int main() {
    kesto::test::FakeHttpServer server;
    server.file("/big.apk", kSize, kesto::test::PatternContent);
    const std::string url = server.url("/big.apk");
    const double ours = Best([&] { return Ours(url); });
    const double curl = Best([&] { return Curl(url); });
    std::printf("%d parallel downloads of %lld MB from the fake server on loopback (best of %d)\n", kTasks,
                static_cast<long long>(kSize >> 20), kRounds);
    std::printf("download manager %8.1f MB/s   curl -o %8.1f MB/s   ratio %.2f\n", ours, curl,
                curl > 0 ? ours / curl : 0.0);
    if (ours == 0 || curl == 0) {
        std::printf("a transfer failed or produced a wrong file\n");
        return 1;
    }
    return 0;
}
