/*
 * Puts a fake passport behind the process-wide sign-in state and captures what the program posts
 * to its windows. SetUp points the cloud settings at the fake, installs one poster for both the
 * connection and shell code, then creates the two recording windows. TearDown joins the workers
 * first, destroys the windows next and clears the global hooks last, because those hooks point
 * into the fixture.
 */
#include "login_test_support.h"


#include "cloud/passport/login.h"
#include "cloud/settings/cloud_settings.h"
#include "connection/bus/window_message_ids.h"
#include "shell/app/ui_poster.h"
#include "shell/controls/shell_controls.h"
#include "shell/dialogs/passport_workers.h"

namespace kesto::test {

using namespace DuiLib;

LRESULT RecordingWindow::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    bHandled = uMsg >= WM_USER;
    if (!bHandled) return 0;
    if (uMsg == kesto::WM_ACCOUNT_STATE) {
        // Once the payload is taken, the lParam stored in posted is only a value to compare, not a
        // pointer to read through.
        if (auto record = TakePayload<cloud::UserInfoResponse>(lParam)) records.push_back(*record);
    }
    posted.push_back({uMsg, wParam, lParam});
    // Runs after the message is recorded, so the callback finds it in posted. Its reference is
    // into that vector and must not be used once another message is added.
    if (onPosted) onPosted(posted.back());
    return 0;
}

std::vector<Posted> RecordingWindow::Messages(UINT message) const {
    std::vector<Posted> out;
    for (const Posted& p : posted)
        if (p.message == message) out.push_back(p);
    return out;
}

CDuiString RecordingWindow::GetSkinFile() {
    return (TestsSourceDir() / "shell/dialogs/login/skins/owner.xml").wstring();
}

void RunUntilIdle() {
    // The condition does the work itself: each check runs one loop iteration, and the wait ends
    // when an iteration reports nothing done.
    RunUntil([] { return !RunLoopIteration(false); }, std::chrono::seconds(10));
}

void PassportUiTest::SetUp() {
    passport = std::make_unique<FakePassport>("im.test");
    passport->addUser(kNumberAccount,
                      {kPassword, "U1", "ID1", "P1001", "13800138000", "lee@mail.example.cn", "李"});
    passport->addUser(kMailAccount, {kPassword, "U2", "ID2", "P2002", "", "", "Bob"});
    cloud::CloudSettings settings;
    settings.assistantServer = passport->base();
    settings.passportWebHost = "https://passport.test";
    settings.passportCheckKey = "0123456789abcdef";
    settings.imDomain = "im.test";
    settings.savedLoginKey = "k3y-f0r-the-saved-login-0123456789";
    cloud::SetCloudSettings(settings);
    cloud::CLogin::SetBrowser([this](const std::string& url) { opened.push_back(url); });

    shell::RegisterShellControls();
    // Read here, so a derived fixture must set onScreen_ before calling this SetUp, as LoginGui
    // does in its constructor.
    if (!onScreen_) UseHeadlessBackend();
    CPaintManagerUI::SetInstancePath(Utf8ToWide(StagedProgramDir().string()).c_str());
    poster_ = std::make_unique<shell::UiWindowPoster>();
    connection::SetMainWindowPoster(poster_.get());
    shell::SetWindowPoster(poster_.get());
    owner_ = std::make_unique<RecordingWindow>(L"TestOwnerWindow");
    ASSERT_NE(owner_->Create(0, L"owner", WS_POPUP | WS_VISIBLE, 0, 40, 40, 600, 420), 0u);
    main_ = std::make_unique<RecordingWindow>(L"KestoPhoneHelperWnd");
    ASSERT_NE(main_->Create(0, L"Kesto手机助手", WS_POPUP, 0, 0, 0, 600, 420), 0u);
}

void PassportUiTest::TearDown() {
    shell::JoinPassportWorkers();
    cloud::CLogin::GetInstance().Logout();
    // TearDown also runs after a failed assertion in SetUp, when main_ may still be null; a test
    // may also have destroyed a window already.
    for (auto* window : {owner_.get(), main_.get()})
        if (window && IsWindow(window->GetHWND())) DestroyWindow(window->GetHWND());
    RunUntilIdle();
    shell::SetWindowPoster(nullptr);
    connection::SetMainWindowPoster(nullptr);
    cloud::CLogin::SetBrowser(nullptr);
    cloud::SetCloudSettings({});
}

void PassportUiTest::PassportDown() {
    cloud::CloudSettings settings = cloud::GetCloudSettings();
    settings.assistantServer = "http://127.0.0.1:1";  // nothing listens: refused at once
    cloud::SetCloudSettings(settings);
}

std::string TextOf(CPaintManagerUI& pm, const wchar_t* name) {
    CControlUI* control = pm.FindControl(name);
    // A missing control yields text such as "<no passID>", so a comparison fails with the name
    // instead of crashing.
    return control ? WideToUtf8(control->GetText()) : "<no " + WideToUtf8(name) + ">";
}

}  // namespace kesto::test
