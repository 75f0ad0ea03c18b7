/*
 * Runs the driver dialog against a fake server on loopback and records what the window shows after
 * each downloader message. SetUp replaces process-wide services (program folder, network state,
 * server address, error reporter, window posters, package installer) and opens an owner window;
 * TearDown waits for the workers and then resets them. A test prepares the server's answer first,
 * then calls RunDialog, which returns once the dialog has closed and leaves its records in steps_.
 * The stored answer and the list of installed paths are also used from callbacks, so each has its
 * own mutex.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "driver_dialog_fixture.h"

#include "connection/bus/window_messages.h"
#include "connection/driver/cloud_driver_manager.h"
#include "platform/os/folders.h"
#include "platform/os/network_state.h"
#include "platform/ui/ui_test_support.h"
#include "shell/app/ui_poster.h"
#include "shell/controls/shell_controls.h"
#include "shell/dialogs/driver_downloader.h"
#include "shell/dialogs/driver_inst_dlg.h"
#include "support/wait_until.h"

#include <glib.h>

#include <algorithm>
#include <chrono>

namespace fs = std::filesystem;
using namespace DuiLib;

namespace kesto::test {
namespace {

constexpr guint kDialogTimeLimitMs = 20000;
constexpr auto kWorkerTimeLimit = std::chrono::seconds(20);

// The dialog with an observer called after each downloader message has been handled.
class ObservedDriverDlg : public shell::DriverInstDlg {
public:
    using Observer = std::function<void(ObservedDriverDlg&, UINT, WPARAM)>;
    ObservedDriverDlg(std::wstring productId, std::wstring vendorId, Observer observer)
        : DriverInstDlg(std::move(productId), std::move(vendorId)), observer_(std::move(observer)) {}
    LRESULT MessageHandler(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override {
        // The dialog handles the message first, so the observer sees the controls as they are
        // afterwards. The range test relies on the downloader's message ids lying together between
        // the two named ones.
        const LRESULT result = DriverInstDlg::MessageHandler(msg, wParam, lParam, handled);
        if (msg >= WM_DRIVER_QUERY_FAILED && msg <= WM_DRIVER_INSTALL_RESULT && observer_) observer_(*this, msg, wParam);
        return result;
    }
    CPaintManagerUI& pm() { return m_PaintManager; }

private:
    Observer observer_;
};

gboolean CloseCurrentDialog(gpointer) {
    // The dialog is looked up when the timer fires, not when it is set, so no pointer to a closed
    // dialog is kept.
    if (auto* dialog = shell::DriverInstDlg::GetCurrent()) dialog->Close(0);
    return G_SOURCE_REMOVE;
}

bool Shown(CPaintManagerUI& pm, const wchar_t* name) {
    CControlUI* control = pm.FindControl(name);
    // A control the skin does not hold counts as hidden, so a test cannot tell the two apart from
    // this value.
    return control && control->IsVisible();
}

std::wstring TextOf(CPaintManagerUI& pm, const wchar_t* name) {
    CControlUI* control = pm.FindControl(name);
    return control ? control->GetText() : L"";
}

}  // namespace

CDuiString OwnerWindow::GetSkinFile() { return (TestsSourceDir() / "shell/dialogs/driver/owner.xml").wstring(); }

LRESULT OwnerWindow::HandleCustomMessage(UINT msg, WPARAM, LPARAM, BOOL& handled) {
    // Only messages from WM_USER upwards are noted, which leaves out ordinary window traffic. They
    // are reported as not handled, so the usual processing goes on.
    if (msg >= WM_USER) received.push_back(msg);
    handled = FALSE;
    return 0;
}

void DriverDialogTest::UseBackend() {
    shell::RegisterShellControls();
    UseHeadlessBackend();
    CPaintManagerUI::SetInstancePath(Utf8ToWide(StagedProgramDir().string()).c_str());
}

void DriverDialogTest::SetUp() {
    UseBackend();
    platform::SetProgramDirectoryOverride(dir_.path());
    // Only loopback is up: whether the fake server answers decides, as it does on any PC.
    previousNetwork_ = platform::SetNetworkInfo(std::make_shared<platform::FixedNetworkInfo>(false, std::nullopt));
    // This socket is bound but never listens, so connections to it are refused. Keeping it open
    // reserves the port, and no other process can start answering there during the test. The port
    // is left at 0 for the system to choose, and getsockname reads back which one it was.
    silentFd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ASSERT_EQ(::bind(silentFd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::getsockname(silentFd_, reinterpret_cast<sockaddr*>(&address), &size), 0);
    silentAddress_ = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    connection::SetAssistantServerAddress(server_.url(""));
    connection::SetErrorReporter(&reporter_);
    poster_ = std::make_unique<shell::UiWindowPoster>();
    // Both hooks get the same poster as a bare pointer, so they must be cleared before poster_ is
    // destroyed; TearDown does so.
    connection::SetMainWindowPoster(poster_.get());
    shell::SetWindowPoster(poster_.get());
    // Nothing is installed: the path is noted for the test and the result it chose is returned.
    // The lock is needed because the call may come from a download worker.
    shell::SetDriverPackageInstaller([this](const std::wstring& path, const std::string&, const std::string&) {
        std::lock_guard lock(installMutex_);
        installedPaths_.push_back(path);
        return installResult_.load();
    });
    server_.route("/service/driver/findbyversion", [this](const RecordedRequest&) {
        std::lock_guard lock(answerMutex_);
        // A copy is edited, so the stored answer keeps its original address and the switch can be
        // turned off again. An address ending in /packages/drv.zip then ends in
        // /packages/failing.zip; a body without that path is sent unchanged.
        FakeResponse answer = answer_;
        // The failure switch sends the download to an address that answers 503.
        const std::string from = "/packages/drv.zip", to = "/packages/failing.zip";
        const auto at = answer.body.find(from);
        if (packageFailing_ && at != std::string::npos) answer.body.replace(at, from.size(), to);
        return answer;
    });
    server_.route("/packages/failing.zip", FakeResponse{503, {}, "unavailable"});
    ASSERT_NE(owner_.Create(0, L"Kesto手机助手", WS_POPUP | WS_VISIBLE, 0, 0, 0, 800, 600), 0u);
}

void DriverDialogTest::TearDown() {
    // Workers may still use the hooks and this fixture, so they have to finish before anything is
    // taken away. EXPECT lets the cleanup go on even when the wait runs out.
    EXPECT_TRUE(WaitForWorkers());
    if (IsWindow(owner_.GetHWND())) DestroyWindow(owner_.GetHWND());
    Pump();
    shell::SetDriverPackageInstaller(nullptr);
    shell::SetWindowPoster(nullptr);
    connection::SetMainWindowPoster(nullptr);
    connection::SetErrorReporter(nullptr);
    connection::SetAssistantServerAddress("");
    platform::SetNetworkInfo(previousNetwork_);
    platform::SetProgramDirectoryOverride(std::nullopt);
    // The descriptor is negative when the socket could not be opened, and then there is nothing to
    // close.
    if (silentFd_ >= 0) ::close(silentFd_);
}

void DriverDialogTest::SetServiceAnswers(bool answers) {
    connection::SetAssistantServerAddress(answers ? server_.url("") : silentAddress_);
}

void DriverDialogTest::AnswerBody(const std::string& body) {
    std::lock_guard lock(answerMutex_);
    answer_ = FakeResponse{200, {{"Content-Type", "application/json"}}, body};
}

void DriverDialogTest::OfferPackage(const std::string& version, const std::string& path, const std::string& url) {
    // A full url takes precedence; otherwise the path is placed on the fake server. Address and
    // version go into the JSON as they are, so they must not contain quotes or backslashes.
    const std::string address = !url.empty() ? url : server_.url(path);
    AnswerBody(R"({"code":1000,"data":{"url":")" + address + R"(","version":")" + version + R"("}})");
}

void DriverDialogTest::ServePackage(const std::string& content, const std::string& path) {
    server_.file(path, content);
}

UINT DriverDialogTest::RunDialog(CloseAfter closeAfter, std::wstring productId, std::wstring vendorId) {
    // Each handled message adds one record, and closeAfter is asked about that newest record; an
    // empty closeAfter leaves the dialog to end by itself or by the time limit. steps_ is not
    // cleared here, so a second run in the same test appends to the first.
    auto* dialog = new ObservedDriverDlg(std::move(productId), std::move(vendorId),
                                         [this, closeAfter](ObservedDriverDlg& dlg, UINT msg, WPARAM wParam) {
                                             steps_.push_back(Record(dlg.pm(), msg, wParam));
                                             if (closeAfter && closeAfter(steps_.back())) dlg.Close(0);
                                         });
    // Run blocks until the dialog closes, so only a timer inside the event loop can end one that
    // never would.
    const guint limit = g_timeout_add(kDialogTimeLimitMs, &CloseCurrentDialog, nullptr);
    const UINT code = dialog->Run(owner_.GetHWND());
    g_source_remove(limit);
    Pump();
    return code;
}

DriverStep DriverDialogTest::Record(CPaintManagerUI& pm, UINT message, WPARAM wParam) const {
    DriverStep step;
    step.message = message;
    step.wParam = wParam;
    step.status = TextOf(pm, L"status_text");
    if (CControlUI* status = pm.FindControl(L"status_text")) step.statusHeight = status->GetFixedHeight();
    step.progressShown = Shown(pm, L"progress_area");
    step.percent = TextOf(pm, L"progress_num");
    if (auto* bar = pm.FindControlAs<CProgressUI>(L"progress_bar")) step.bar = bar->GetValue();
    step.retryShown = Shown(pm, L"resetbtn");
    step.retryText = TextOf(pm, L"resetbtn");
    step.errorIconShown = Shown(pm, L"error_icon");
    std::error_code ec;
    fs::path temp = Watched();
    // The suffix is joined to the whole file name without a separator: drv.zip becomes
    // drv.zip.temp. With the error code passed, a failing lookup counts as absent and does not
    // throw.
    temp += ".temp";
    step.tempOnDisk = fs::exists(temp, ec);
    step.packageOnDisk = fs::exists(Watched(), ec);
    return step;
}

std::vector<DriverStep> DriverDialogTest::Steps(UINT message) const {
    std::vector<DriverStep> found;
    std::copy_if(steps_.begin(), steps_.end(), std::back_inserter(found),
                 [message](const DriverStep& step) { return step.message == message; });
    return found;
}

std::vector<UINT> DriverDialogTest::StepIds() const {
    std::vector<UINT> ids;
    for (const DriverStep& step : steps_) ids.push_back(step.message);
    return ids;
}

bool DriverDialogTest::WaitForWorkers() {
    return WaitUntil([] { return shell::DriverDownloader::RunningWorkers() == 0; }, kWorkerTimeLimit,
                     std::chrono::milliseconds(5));
}

std::vector<std::string> DriverDialogTest::DriverFolderNames() const {
    std::vector<std::string> names;
    std::error_code ec;
    // A folder that does not exist sets the error code and yields an empty list. The names are
    // sorted because directory iteration has no guaranteed order.
    for (fs::directory_iterator it(DriverFolder(), ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> DriverDialogTest::ReportTexts() const {
    std::vector<std::string> texts;
    for (const auto& report : reporter_.Reports()) texts.push_back(std::to_string(report.code) + " " + report.text);
    return texts;
}

std::size_t DriverDialogTest::RequestsFor(const std::string& path) const {
    // One copy of the request list is counted, so begin and end belong to the same container. The
    // path must match exactly.
    const auto requests = server_.requests();
    return static_cast<std::size_t>(
        std::count_if(requests.begin(), requests.end(), [&](const RecordedRequest& r) { return r.path == path; }));
}

}  // namespace kesto::test
