// Five parallel 100 MiB downloads from the fake HTTP server on loopback: a fresh process of ours
// running them through the download manager, against five parallel `curl -o` processes of the same
// URL, alternated in the same run. Every run is verified: each of the five files equals the served
// content byte for byte.
//
// Mode (the child): --manager <url> <folder>; the files land in <folder>/apps.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "harness/compare.h"
#include "harness/process_run.h"
#include "platform/os/encoding.h"
#include "services/download/download_manager.h"
#include "support/fake_http/fake_http_server.h"
#include "support/temp_dirs.h"

namespace {

namespace fs = std::filesystem;
namespace bench = kesto::bench;
using Clock = std::chrono::steady_clock;
using kesto::services::DownloadManager;

// 100 shifted left by 20 bits is 104,857,600 bytes, the exact length each finished file must have.
constexpr std::int64_t kSize = 100LL << 20;
constexpr int kTasks = 5;

// Looks each id up in the manager's downloaded list; a result with an empty id means the task
// isn't there yet. A task that never arrives keeps this false, so the caller needs its own
// deadline.
bool AllDone(DownloadManager& manager, const std::vector<std::string>& ids) {
    return std::all_of(ids.begin(), ids.end(), [&](const std::string& id) {
        return !manager.GetDownloadedTasksList()->FindTask(id).id.empty();
    });
}

// Runs in the child process. Its return value becomes the exit code: 0 once all tasks are listed
// as downloaded, 1 when the deadline passes first.
int RunManager(const std::string& url, const fs::path& root) {
    kesto::services::DownloadManagerSettings settings;
    settings.downloadRoot = kesto::platform::WideFromPath(root);
    settings.iconFolder = kesto::platform::WideFromPath(root / "icons");
    settings.readyForInstall = [] { return false; };
    DownloadManager manager(settings);
    std::vector<std::string> ids;
    for (int i = 0; i < kTasks; ++i) {
        DownloadTaskInfo task;
        // The tasks share one URL, so the index in the title and package name tells them apart:
        // bench0 to bench4.
        task.title = L"bench" + std::to_wstring(i);
        task.category = "software";
        task.downloadUrl = url;
        auto app = std::make_shared<AppInfo>();
        app->packageName = "com.bench.n" + std::to_string(i);
        app->offerVersionCode = 1;
        task.app = app;
        manager.StartDownload(task);
        // Read after StartDownload, since nothing in this loop sets the id.
        ids.push_back(task.id);
    }
    const auto deadline = Clock::now() + std::chrono::minutes(5);
    while (!AllDone(manager, ids)) {
        if (Clock::now() > deadline) return 1;
        // The parent times the whole process, so this poll interval can add about 2 ms to the
        // result.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return 0;
}

// True when the folder holds exactly kTasks files with this extension, each equal to the content.
bool AllEqual(const fs::path& folder, const char* extension, const std::string& content) {
    int equal = 0;
    // With an error code the iterator doesn't throw on a missing folder; the loop is skipped and
    // the count stays 0, which fails the run.
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        if (entry.path().extension() != extension) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        // One byte more than the content, so a longer file fills the extra byte and compares
        // unequal; a shorter one is cut to the bytes read.
        std::string data(content.size() + 1, '\0');
        in.read(data.data(), static_cast<std::streamsize>(data.size()));
        data.resize(static_cast<std::size_t>(in.gcount()));
        equal += data == content;
    }
    return equal == kTasks;
}

// The time is the child's alone: files are compared after it exits, while the temporary folder
// still exists. Returns -1 for a failed or wrong download.
double Manager(const std::string& url, const std::string& content) {
    kesto::test::TempDir root("kesto-bench-dm");
    const double seconds = bench::SecondsIfOk(bench::RunProcess({bench::SelfPath(), "--manager", url, root.path().string()}));
    return seconds >= 0 && AllEqual(root / "apps", ".apk", content) ? seconds : -1;
}

double Curl(const std::string& url, const std::string& content) {
    kesto::test::TempDir dir("kesto-bench-curl");
    std::vector<std::thread> threads;
    // Not vector<bool>, whose packed bits would make the threads' writes to neighbouring elements
    // race.
    std::vector<int> ok(kTasks, 0);
    const auto start = Clock::now();
    for (int i = 0; i < kTasks; ++i) {
        // The index is captured by value because the loop changes it; the rest can be references,
        // as the threads are joined before the function returns.
        threads.emplace_back([&, i] {
            const std::string file = (dir / ("curl" + std::to_string(i) + ".apk")).string();
            // With -f, curl exits with an error on an HTTP failure status.
            ok[i] = bench::SecondsIfOk(bench::RunProcess({"curl", "-s", "-f", "-o", file, url})) >= 0;
        });
    }
    for (auto& thread : threads) thread.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return std::count(ok.begin(), ok.end(), 1) == kTasks && AllEqual(dir.path(), ".apk", content) ? seconds : -1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    // Must come before the server is set up: the child is this same program and would otherwise
    // start the whole comparison again.
    if (args.size() == 3 && args[0] == "--manager") return RunManager(args[1], args[2]);

    kesto::test::FakeHttpServer server;
    const std::string content = kesto::test::PatternString(0, static_cast<std::size_t>(kSize));
    server.file("/big.apk", content);
    const std::string url = server.url("/big.apk");
    const auto c = bench::Alternate([&] { return Manager(url, content); }, [&] { return Curl(url, content); });
    return bench::Report("download manager 5 x 100 MiB, fresh process vs 5 parallel curl -o", c) ? 0 : 1;
}
