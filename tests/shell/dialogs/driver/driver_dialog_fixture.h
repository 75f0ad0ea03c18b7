#pragma once
// The driver dialog under test: a headless (or Xvfb) owner window standing in for the main window,
// the assistant server played by FakeHttpServer ("/service/driver/findbyversion" and the package
// on its own route, with a stall and a failure switch), the program folder in a temporary folder,
// a recording installer and error reporter. RunDialog opens the dialog over the owner and records
// what it shows after each message of the downloader.

#include "platform/os/network_state.h"
#include "platform/ui/UIlib.h"
#include "shell/app/ui_poster.h"
#include "support/fake_http/fake_http_server.h"
#include "support/recording_bus.h"
#include "support/temp_dirs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kesto::test {

// What the dialog showed right after it handled one downloader message.
struct DriverStep {
    DuiLib::UINT message = 0;
    DuiLib::WPARAM wParam = 0;
    std::wstring status;
    int statusHeight = 0;
    bool progressShown = false;
    std::wstring percent;
    int bar = 0;
    bool retryShown = false;
    std::wstring retryText;
    bool errorIconShown = false;
    bool tempOnDisk = false;     // the watched package's ".temp" file
    bool packageOnDisk = false;  // the watched package itself
};

// The main window's stand-in (class "KestoPhoneHelperWnd", title "Kesto手机助手"): parent of the
// dialog and receiver of its posts to the main window.
class OwnerWindow : public DuiLib::WindowImplBase {
public:
    DuiLib::LPCTSTR GetWindowClassName() const override { return L"KestoPhoneHelperWnd"; }
    DuiLib::CDuiString GetSkinFolder() override { return L"skins/green/"; }
    DuiLib::CDuiString GetSkinFile() override;
    DuiLib::LRESULT HandleCustomMessage(DuiLib::UINT msg, DuiLib::WPARAM wParam, DuiLib::LPARAM, DuiLib::BOOL& handled) override;
    std::vector<DuiLib::UINT> received;
};

class DriverDialogTest : public ::testing::Test {
protected:
    static constexpr const wchar_t* kProductId = L"4EE2";
    static constexpr const wchar_t* kVendorId = L"18D1";

    void SetUp() override;
    void TearDown() override;
    // Makes the UI and the window registry use the backend the test program chose.
    virtual void UseBackend();

    // The server's answer: code 1000 with this version and the package at `path` of the fake
    // server (served by ServePackage); `url` replaces the address when given.
    void OfferPackage(const std::string& version, const std::string& path = "/packages/drv.zip",
                      const std::string& url = {});
    void AnswerBody(const std::string& body);
    void ServePackage(const std::string& content, const std::string& path = "/packages/drv.zip");
    // While on, the package address answers 503.
    void SetPackageFailing(bool failing) { packageFailing_ = failing; }
    // Off: the assistant server's address is one where nothing answers.
    void SetServiceAnswers(bool answers);
    void SetInstallResult(int result) { installResult_ = result; }

    // Opens the dialog for the phone and runs it until it closes; `closeAfter` closes it after the
    // step it returns true for (the failure states leave it open). At most 20 s.
    using CloseAfter = std::function<bool(const DriverStep&)>;
    DuiLib::UINT RunDialog(CloseAfter closeAfter, std::wstring productId = kProductId, std::wstring vendorId = kVendorId);
    // The dialog's steps with this message id.
    std::vector<DriverStep> Steps(DuiLib::UINT message) const;
    std::vector<DuiLib::UINT> StepIds() const;
    // Waits (bounded) until no downloader worker runs.
    static bool WaitForWorkers();

    std::filesystem::path DriverFolder() const { return dir_ / "driverfile"; }
    std::filesystem::path Watched() const { return DriverFolder() / watchedName_; }
    void Watch(const std::string& packageName) { watchedName_ = packageName; }
    std::vector<std::string> DriverFolderNames() const;
    std::vector<std::string> ReportTexts() const;
    std::size_t RequestsFor(const std::string& path) const;

    TempDir dir_{"kesto-driver-dialog"};
    FakeHttpServer server_;
    int silentFd_ = -1;  // a loopback port bound without listening: connections are refused
    std::string silentAddress_;
    OwnerWindow owner_;
    RecordingErrorReporter reporter_;
    std::vector<DriverStep> steps_;
    std::string watchedName_ = "drv_4EE2_18D1_2.1.zip";
    std::atomic<int> installResult_{0};
    std::atomic<bool> packageFailing_{false};
    mutable std::mutex installMutex_;
    std::vector<std::wstring> installedPaths_;  // what the installer was handed

private:
    DriverStep Record(DuiLib::CPaintManagerUI& pm, DuiLib::UINT message, DuiLib::WPARAM wParam) const;
    std::mutex answerMutex_;
    FakeResponse answer_;
    std::unique_ptr<shell::UiWindowPoster> poster_;
    std::shared_ptr<platform::INetworkInfo> previousNetwork_;
};

}  // namespace kesto::test
