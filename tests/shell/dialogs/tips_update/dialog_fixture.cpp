/*
 * Builds the surroundings the tips and update dialog tests run in, and the server answers they
 * feed to the code. SetUp points the program's global settings at the fake passport server, signs
 * a user in, installs the window posters and then creates the owner window. TearDown takes this
 * apart so that workers end while the servers and the poster still exist. Between the two, tests
 * choose answers through routes and look at controls through window handles rather than dialog
 * pointers, because a dialog deletes itself when it closes. The update offer runs on a second fake
 * server of its own, so its requests never mix with the tip requests.
 */
#include "dialog_fixture.h"

#include "cloud/passport/login.h"
#include "cloud/settings/cloud_settings.h"
#include "connection/bus/window_messages.h"
#include "connection/driver/cloud_driver_manager.h"
#include "foundation/text/digest.h"
#include "platform/os/encoding.h"
#include "shell/dialogs/passport_workers.h"
#include "support/gui_support.h"

#include <cstdio>

namespace kesto::test {

using namespace DuiLib;

OwnerWindow::OwnerWindow() : ShellSkinWindow((TestsSourceDir() / "shell/controls/skins/small_controls.xml").wstring()) {}

LRESULT OwnerWindow::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    // WM_CLOSE lies below WM_USER, so it needs its own condition to be recorded.
    if (uMsg == WM_CLOSE || uMsg >= WM_USER) received.emplace_back(uMsg, wParam);
    // Stopping here keeps the window alive, so a test can count a close request and go on using
    // the owner; TearDown destroys it explicitly.
    if (uMsg == WM_CLOSE) return 0;
    return ShellSkinWindow::HandleMessage(uMsg, wParam, lParam);
}

size_t OwnerWindow::Count(UINT message) const {
    size_t n = 0;
    for (const auto& [m, w] : received) n += m == message;
    return n;
}

namespace {

// The same bytes are served as the file and hashed for the answer, so the checksum in the offer
// matches the download.
constexpr char kInstaller[] = "#!/bin/sh\nexit 0\n";

// Every character outside printable ASCII, and the quote and backslash, as a \u escape.
std::string Escaped(const std::string& utf8) {
    std::string out;
    for (char16_t unit : platform::DecodeToU16(utf8, platform::Charset::Utf8)) {
        if (unit >= 0x20 && unit < 0x80 && unit != '"' && unit != '\\') {
            out += static_cast<char>(unit);
            continue;
        }
        // Backslash, "u", four hex digits and the terminating null make seven; a 16-bit unit never
        // needs a fifth digit.
        char escape[7];
        std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(unit));
        out += escape;
    }
    return out;
}

}  // namespace

// Only the tip text is escaped; start and end go in as they are and must hold no quote or
// backslash. Without tips, "user_tips" is an empty array.
std::string TipsAnswer(int type, const std::vector<FakeTip>& tips, int code) {
    std::string list;
    for (const FakeTip& t : tips) {
        if (!list.empty()) list += ",";
        list += "{\"id\":" + std::to_string(t.id) + ",\"start_time\":\"" + t.start + "\",\"end_time\":\"" + t.end +
                "\",\"tip\":\"" + Escaped(t.tip) + "\"}";
    }
    return "{\"code\":" + std::to_string(code) + ",\"data\":{\"type\":" + std::to_string(type) +
           ",\"user_tips\":[" + list + "]}}";
}

UpdateOffer::UpdateOffer() {
    files_.file("/files/setup", kInstaller);
    std::string url;
    // Writes each slash as "\/", a JSON escape that parses back to a plain slash, so
    // "/files/setup" travels as "\/files\/setup".
    for (char c : files_.url("/files/setup")) url += c == '/' ? std::string("\\/") : std::string(1, c);
    files_.route("/service/app/latest",
                 FakeResponse{200, {},
                              "{\"version_code\":\"100300\",\"version_name\":\"V2.4.0.0\",\"description\":"
                              "\"修复了已知问题，连接手机更稳定。\",\"checksum\":\"" +
                                  kesto::Md5Hex(kInstaller, kesto::HexCase::kUpper) + "\",\"url\":\"" + url +
                                  "\",\"upgrade_type\":\"1001\"}"});
    services::UpdateSettings settings;
    settings.serverAddress = files_.url("");
    settings.targetPath = dir_ / "download" / "KestoPCAssistant.exe";
    settings.requireHttps = false;
    manager_ = std::make_unique<services::UpdateManger>(settings);
    services::VersionInfo info;
    // The returned info is dropped; the query is made so that the manager itself knows the offer
    // before a dialog is built over it.
    manager_->QueryServer(info);
}

// The manager goes first, while the server and the target directory its download uses still exist.
UpdateOffer::~UpdateOffer() { manager_.reset(); }

size_t UpdateOffer::Downloads() const {
    size_t n = 0;
    for (const auto& request : files_.requests()) n += request.path == "/files/setup";
    return n;
}

void DialogTest::SetUp() {
    shell::RegisterShellControls();
    if (Headless()) UseProgramSkins();
    cloud::CloudSettings settings;
    settings.assistantServer = passport_.base();
    settings.imDomain = "im.test";
    settings.savedLoginKey = "k3y-f0r-the-saved-login-0123456789";
    cloud::SetCloudSettings(settings);
    connection::SetAssistantServerAddress(passport_.base());
    passport_.addUser("alice", {"secret12", "U1", "ID1", kPassId, "13800000000", "a@x", "Alice"});
    // A failed assertion here ends SetUp early, yet TearDown still runs; that is why TearDown
    // checks owner_ for null.
    ASSERT_EQ(cloud::CLogin::GetInstance().Login("alice", "secret12", false), 0);
    connection::SetMainWindowPoster(&poster_);
    shell::SetWindowPoster(&poster_);
    owner_ = std::make_unique<OwnerWindow>();
    ASSERT_NE(owner_->Create(0, L"Kesto手机助手", WS_POPUP | WS_VISIBLE, 0, 0, 0, 800, 600), 0u);
    // Saves succeed unless a test routes another answer; loads have no such default.
    AnswerSaves("{\"code\":1000,\"data\":{}}");
}

void DialogTest::TearDown() {
    if (owner_ && IsWindow(owner_->GetHWND())) DestroyWindow(owner_->GetHWND());
    Pump();
    shell::JoinPassportWorkers();  // as the program's shutdown does, before the fake servers go
    // Cleared only after the workers are joined, and before poster_ dies with the fixture and
    // leaves the globals dangling.
    shell::SetWindowPoster(nullptr);
    connection::SetMainWindowPoster(nullptr);
    cloud::CLogin::GetInstance().Logout();
    connection::SetAssistantServerAddress("");
    cloud::SetCloudSettings({});
}

void DialogTest::AnswerLoads(const std::string& body, int status) {
    server().route(kTipsLoadPath, FakeResponse{status, {}, body});
}

void DialogTest::AnswerSaves(const std::string& body, int status) {
    server().route(kTipsSavePath, FakeResponse{status, {}, body});
}

std::vector<RecordedRequest> DialogTest::Requests(const std::string& path) {
    std::vector<RecordedRequest> found;
    for (RecordedRequest& request : server().requests()) {
        if (request.path == path) found.push_back(std::move(request));
    }
    return found;
}

CControlUI* DialogTest::Control(HWND window, const wchar_t* name) {
    CWindowWnd* wnd = CWindowWnd::FromHandle(window);
    return wnd ? wnd->GetPaintManager()->FindControl(name) : nullptr;
}

std::wstring DialogTest::TextOf(HWND window, const wchar_t* name) {
    CControlUI* control = Control(window, name);
    // The marker keeps a missing control apart from an empty one, so a comparison with L"" cannot
    // pass by accident.
    return control ? std::wstring(control->GetText()) : L"<missing>";
}

void DialogTest::ClickControl(HWND window, const wchar_t* name) {
    CControlUI* control = Control(window, name);
    ASSERT_NE(control, nullptr) << WideToUtf8(name);
    Click(window, Center(control));
    Pump();
}

void DialogTest::RunFor(int ms) {
    // The condition never holds, so the loop runs for the whole time.
    RunUntil([] { return false; }, ms);
}

bool DialogTest::RunUntilHeadless(const std::function<bool()>& pred) { return RunUntil(pred, 10000); }

}  // namespace kesto::test
