// Five parallel 100 MiB downloads from the fake HTTP server on loopback through the download
// manager, with the download manager dialog open on its downloading tab under a private Xvfb (every
// progress report posted to the tab and its rows painted), against the same five downloads with
// the dialog closed, alternated in the same run. Printed: the ratio of the times (closed / open:
// the open dialog's aggregate MB/s relative to the closed one's; the aim is at least 0.95) and the
// share of the open runs' time the UI thread was busy. Every run verifies that each of the five
// files equals the served content byte for byte.

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "harness/compare.h"
#include "pages/apps/apps_manager.h"
#include "pages/downloads/download_manager_dialog.h"
#include "pages/downloads/download_manager_panel.h"
#include "pages/downloads/download_pages_context.h"
#include "pages/register_pages.h"
#include "platform/os/encoding.h"
#include "platform/ui/UIlib.h"
#include "services/download/download_manager.h"
#include "shell/controls/shell_controls.h"
#include "support/fake_http/fake_http_server.h"
#include "support/temp_dirs.h"
#include "support/xvfb_display.h"

namespace {

namespace fs = std::filesystem;
namespace bench = kesto::bench;
using Clock = std::chrono::steady_clock;
using kesto::services::DownloadManager;

constexpr std::int64_t kSize = 100LL << 20;
constexpr int kTasks = 5;

double ThreadCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

bool AllEqual(const fs::path& folder) {
    int equal = 0;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        if (entry.path().extension() == ".apk") equal += kesto::test::FileHoldsPattern(entry.path(), kSize);
    return equal == kTasks;
}

struct Measured {
    double seconds = -1;
    double uiBusy = 0;  // UI thread CPU seconds
};

// Downloads the five files with the manager, the UI loop turning meanwhile; with `open` the dialog
// shows the downloading tab over the same manager.
Measured Download(const std::string& url, bool open) {
    kesto::test::TempDir root("kesto-bench-dlpage");
    kesto::services::DownloadManagerSettings settings;
    settings.downloadRoot = kesto::platform::WideFromPath(root.path());
    settings.iconFolder = kesto::platform::WideFromPath(root / "icons");
    settings.readyForInstall = [] { return false; };
    auto manager = std::make_unique<DownloadManager>(settings);
    kesto::pages::SetPagesDownloadManager(manager.get());
    DuiLib::HWND window = 0;
    if (open) {
        auto* dialog = static_cast<kesto::pages::DownloadManagerDialog*>(kesto::pages::MakeDownloadManagerDialog());
        window = dialog->Create(0, L"下载管理");
        dialog->ShowWindow(true);
        for (int i = 0; i < 20; ++i) DuiLib::RunLoopIteration(false);
    }
    std::vector<std::string> ids;
    const double cpuBefore = ThreadCpuSeconds();
    const auto start = Clock::now();
    for (int i = 0; i < kTasks; ++i) {
        DownloadTaskInfo task;
        task.title = L"bench" + std::to_wstring(i);
        task.category = "software";
        task.downloadUrl = url;
        task.size = kSize;
        auto app = std::make_shared<AppInfo>();
        app->packageName = "com.bench.n" + std::to_string(i);
        app->offerVersionCode = 1;
        task.app = app;
        manager->StartDownload(task);
        ids.push_back(task.id);
    }
    const auto done = [&] {
        return std::all_of(ids.begin(), ids.end(), [&](const std::string& id) {
            return !manager->GetDownloadedTasksList()->FindTask(id).id.empty();
        });
    };
    const auto deadline = start + std::chrono::minutes(5);
    while (!done() && Clock::now() < deadline) {
        if (!DuiLib::RunLoopIteration(false)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    Measured result;
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    result.uiBusy = ThreadCpuSeconds() - cpuBefore;
    if (window) DuiLib::DestroyWindow(window);
    for (int i = 0; i < 20; ++i) DuiLib::RunLoopIteration(false);
    manager->Release();
    kesto::pages::SetPagesDownloadManager(nullptr);
    if (done() && AllEqual(root / "apps")) result.seconds = seconds;
    return result;
}

}  // namespace

int main() {
    kesto::test::XvfbDisplay display;
    bench::Require(display.ok(), "a private Xvfb");
    bench::Require(DuiLib::UseGtkBackend(), "the GTK backend");
    DuiLib::CPaintManagerUI::SetInstancePath(DuiLib::Utf8ToWide(KESTO_BENCH_PROGRAM_DIR).c_str());
    kesto::shell::RegisterShellControls();
    kesto::pages::RegisterPages();
    kesto::pages::SetDownloadModuleReporter([](const std::string&, const std::string&) {});
    kesto::pages::SetPhoneReadyProbe([] { return false; });

    kesto::test::FakeHttpServer server;
    server.file("/big.apk", kSize, kesto::test::PatternContent);
    const std::string url = server.url("/big.apk");
    std::vector<double> busy, openSeconds;
    const auto c = bench::Alternate(
        [&] {
            const Measured m = Download(url, true);
            if (m.seconds > 0) {
                busy.push_back(m.uiBusy / m.seconds);
                openSeconds.push_back(m.seconds);
            }
            return m.seconds;
        },
        [&] { return Download(url, false).seconds; });
    const bool ok = bench::Report("download manager dialog open on the downloading tab, 5 x 100 MiB, vs closed", c);
    char share[64], rate[64];
    std::snprintf(share, sizeof share, "%.1f%%", 100.0 * bench::Median(busy));
    std::snprintf(rate, sizeof rate, "%.0f MB/s", kTasks * 100.0 / bench::Median(openSeconds));
    bench::ReportFigure("download manager dialog open: UI thread busy share", share, "-");
    bench::ReportFigure("download manager dialog open: aggregate rate", rate, "-");
    return ok ? 0 : 1;
}
