/*
 * Gives the wizard tests an owner window and the surroundings it needs. The fixture points the
 * skins at the staged program, installs a fixed network source and the posters, and opens the
 * owner last, with these in place. The owner handles just the wizard messages: it records the
 * message together with the wizard windows open at that moment, then runs the test's callback.
 * Teardown destroys the window, drains the pending messages and then puts the globals back.
 */
#include "wizard_test_support.h"

#include <algorithm>

#include "connection/bus/window_message_ids.h"
#include "connection/bus/window_messages.h"
#include "shell/app/post_helpers.h"
#include "shell/controls/shell_controls.h"

namespace kesto::test {

using namespace DuiLib;

namespace {

bool IsWizardMessage(UINT message) {
    static constexpr UINT kMessages[] = {ASYNC_UM_SHOW_OFFLINE_WIZARD,  ASYNC_UM_SHOW_USB_DEBUG_WIZARD,
                                         ASYNC_UM_CLOSE_WIZARDS,        ASYNC_UM_SHOW_CONNECT_WIZARD,
                                         ASYNC_UM_SHOW_AUTH_WIZARD,     ASYNC_UM_CLOSE_CONNECT_WIZARD,
                                         ASYNC_UM_SHOW_SETUP_QR_WIZARD, WM_RECONNECT_PHONE};
    return std::find(std::begin(kMessages), std::end(kMessages), message) != std::end(kMessages);
}

}  // namespace

const std::vector<std::wstring>& WizardWindowClasses() {
    static const std::vector<std::wstring> classes = {L"WizardConnectUsbDialog", L"WizardDialogOffline",
                                                      L"WizardDialog",           L"NeedAuthDialog",
                                                      L"WizardDialogSetupQR",    L"QRcodeDialog"};
    return classes;
}

std::vector<std::wstring> OpenWizardWindows() {
    std::vector<std::wstring> open;
    // Looks by class alone, whatever the title; a class is listed once however many windows it
    // has, in the order of the list above.
    for (const std::wstring& name : WizardWindowClasses())
        if (FindWindow(name.c_str(), nullptr)) open.push_back(name);
    return open;
}

HWND TestOwnerWindow::Open() { return Create(0, L"Kesto手机助手", WS_POPUP | WS_VISIBLE, 0, 0, 0, 900, 640); }

CDuiString TestOwnerWindow::GetSkinFile() {
    return Utf8ToWide((TestsSourceDir() / "shell/dialogs/wizards/skins/owner.xml").string());
}

LRESULT TestOwnerWindow::HandleCustomMessage(UINT uMsg, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = IsWizardMessage(uMsg);
    if (!bHandled) return 0;
    // The open windows are noted before the callback runs, because the callback may open the next
    // dialog and change the answer.
    received.push_back(Received{uMsg, OpenWizardWindows()});
    if (onWizardMessage) onWizardMessage(uMsg);
    return 0;
}

std::vector<UINT> TestOwnerWindow::Messages() const {
    std::vector<UINT> out;
    for (const Received& r : received) out.push_back(r.message);
    return out;
}

void UseWizardSkins() {
    shell::RegisterShellControls();
    CPaintManagerUI::SetInstancePath(Utf8ToWide(StagedProgramDir().string()).c_str());
}

void WizardTest::SetUp() {
    UseWizardSkins();
    previousNetwork_ = platform::SetNetworkInfo(std::make_shared<platform::FixedNetworkInfo>(
        true, platform::MacAddress{2, 0, 0, 0, 0, 1}, std::vector<std::string>{"127.0.0.1"}));
    connection::SetMainWindowPoster(&poster_);
    shell::SetWindowPoster(&poster_);
    owner_ = std::make_unique<TestOwnerWindow>();
    ASSERT_NE(owner_->Open(), 0u);
}

void WizardTest::TearDown() {
    // A test may have closed the owner itself, so the window is checked before it is destroyed.
    if (owner_ && IsWindow(owner_->GetHWND())) DestroyWindow(owner_->GetHWND());
    // Drained while the posters and the owner object still exist, so that leftover messages don't
    // run into the next test.
    while (bus::PumpPendingMessages()) {
    }
    connection::SetMainWindowPoster(nullptr);
    shell::SetWindowPoster(nullptr);
    platform::SetNetworkInfo(previousNetwork_);
}

}  // namespace kesto::test
