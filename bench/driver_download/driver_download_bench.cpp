// A 200 MiB driver package fetched through DriverDownloader, with its progress posted to an open
// DriverInstDlg (headless UI, the production skin), from the query to the closed dialog, against
// `curl -o` of the same URL from the same fake server; alternated in the same run, each run
// verified (the file equals the served content byte for byte). Also prints MB/s of both and the
// dialog's downloader messages handled per second.

#include <cstdio>
#include <filesystem>
#include <string>

#include "connection/bus/window_messages.h"
#include "connection/driver/cloud_driver_manager.h"
#include "harness/compare.h"
#include "harness/process_run.h"
#include "platform/os/folders.h"
#include "platform/os/network_state.h"
#include "platform/ui/UIlib.h"
#include "shell/app/ui_poster.h"
#include "shell/controls/shell_controls.h"
#include "shell/dialogs/driver_downloader.h"
#include "shell/dialogs/driver_inst_dlg.h"
#include "support/fake_http/fake_http_server.h"
#include "support/temp_dirs.h"

namespace {

namespace fs = std::filesystem;
namespace bench = kesto::bench;
using namespace DuiLib;

constexpr std::int64_t kSize = 200LL << 20;
constexpr double kMiB = 1024.0 * 1024.0;

long g_handled = 0;  // downloader messages the dialogs handled

class CountingDriverDlg : public kesto::shell::DriverInstDlg {
public:
    using DriverInstDlg::DriverInstDlg;
    LRESULT MessageHandler(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override {
        if (msg >= kesto::WM_DRIVER_QUERY_FAILED && msg <= kesto::WM_DRIVER_INSTALL_RESULT) ++g_handled;
        return DriverInstDlg::MessageHandler(msg, wParam, lParam, handled);
    }
};

class Owner : public WindowImplBase {
public:
    LPCTSTR GetWindowClassName() const override { return L"KestoPhoneHelperWnd"; }
    CDuiString GetSkinFolder() override { return L"skins/green/"; }
    CDuiString GetSkinFile() override { return L"PopupDialog.xml"; }
};

void Remove(const fs::path& file) {
    std::error_code ignored;
    fs::remove(file, ignored);
}

// The whole dialog road: query, download with progress, rename, install (a stand-in answering
// "done"), closed. Seconds when the dialog closed after the install and the file verifies.
double DialogRun(HWND owner, const fs::path& package, double& seconds) {
    Remove(package);
    UINT code = 0;
    seconds = bench::Seconds([&] { code = (new CountingDriverDlg(L"4EE2", L"18D1"))->Run(owner); });
    while (kesto::shell::DriverDownloader::RunningWorkers() > 0) bus::PumpPendingMessages();
    return code == 1 && kesto::test::FileHoldsPattern(package, kSize) ? seconds : -1;
}

double CurlRun(const std::string& url, const fs::path& file) {
    Remove(file);
    const double seconds = bench::SecondsIfOk(bench::RunProcess({"curl", "-s", "-f", "-o", file.string(), url}));
    return seconds >= 0 && kesto::test::FileHoldsPattern(file, kSize) ? seconds : -1;
}

void SetUpUi(const kesto::test::TempDir& dir, const std::string& server) {
    kesto::shell::RegisterShellControls();
    UseHeadlessBackend();
    CPaintManagerUI::SetInstancePath(Utf8ToWide(kesto::test::StagedProgramDir().string()).c_str());
    kesto::platform::SetProgramDirectoryOverride(dir.path());
    kesto::platform::SetNetworkInfo(std::make_shared<kesto::platform::FixedNetworkInfo>(true, std::nullopt));
    kesto::connection::SetAssistantServerAddress(server);
    kesto::shell::SetDriverPackageInstaller([](const std::wstring&, const std::string&, const std::string&) { return 0; });
}

}  // namespace

int main() {
    kesto::test::TempDir dir("kesto-bench-driver");
    kesto::test::FakeHttpServer server;
    server.file("/packages/drv.zip", kSize, &kesto::test::PatternContent);
    const std::string url = server.url("/packages/drv.zip");
    server.route("/service/driver/findbyversion",
                 kesto::test::FakeResponse{200, {}, R"({"code":1000,"data":{"url":")" + url + R"(","version":"2.1"}})"});
    SetUpUi(dir, server.url(""));

    kesto::shell::UiWindowPoster poster;
    kesto::connection::SetMainWindowPoster(&poster);
    kesto::shell::SetWindowPoster(&poster);
    Owner owner;
    bench::Require(owner.Create(0, L"Kesto手机助手", WS_POPUP | WS_VISIBLE, 0, 0, 0, 800, 600) != 0, "owner window");

    const fs::path package = dir / "driverfile" / "drv_4EE2_18D1_2.1.zip";
    const fs::path curlFile = dir / "curl.zip";
    double dialogSeconds = 0, timed = 0;
    long timedMessages = 0;
    const auto comparison = bench::Alternate(
        [&] {
            const long before = g_handled;
            const double result = DialogRun(owner.GetHWND(), package, dialogSeconds);
            timed += dialogSeconds;
            timedMessages += g_handled - before;
            return result;
        },
        [&] { return CurlRun(url, curlFile); });
    const bool ok = bench::Report("Driver package 200 MiB: DriverDownloader into an open DriverInstDlg vs curl -o",
                                  comparison);
    if (!comparison.ours.empty()) {
        const double ours = bench::Median(comparison.ours), curl = bench::Median(comparison.reference);
        std::printf("MB/s: dialog %.0f, curl -o %.0f\n", kSize / kMiB / ours, kSize / kMiB / curl);
        char figure[64];
        std::snprintf(figure, sizeof figure, "%.1f messages/s", timed > 0 ? timedMessages / timed : 0.0);
        bench::ReportFigure("Driver dialog: downloader messages handled per second (warm-up included)", figure, "-");
    }
    DestroyWindow(owner.GetHWND());
    bus::PumpPendingMessages();
    kesto::shell::SetDriverPackageInstaller(nullptr);
    kesto::shell::SetWindowPoster(nullptr);
    kesto::connection::SetMainWindowPoster(nullptr);
    return ok ? 0 : 1;
}
