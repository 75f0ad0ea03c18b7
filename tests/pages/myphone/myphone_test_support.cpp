#include "myphone_test_support.h"

#include <algorithm>

#include "connection/bus/window_messages.h"
#include "pages/register_pages.h"
#include "platform/ui/ui_test_support.h"
#include "shell/app/post_helpers.h"
#include "shell/controls/shell_controls.h"

namespace kesto::test {

using namespace DuiLib;

HWND TestMainWindow::Open() {
    HWND h = Create(0, L"Kesto手机助手", WS_POPUP | WS_VISIBLE, 0, 0, 0, 962, 632);
    Pump();
    m_PaintManager.LayoutIfNeeded();
    return h;
}

LRESULT TestMainWindow::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM, BOOL& bHandled) {
    bHandled = swallowed.count(uMsg) ? TRUE : FALSE;
    if (uMsg < WM_USER) return 0;
    received.push_back(Received{uMsg, wParam});
    if (onReceived) onReceived(uMsg);
    return 0;
}

std::vector<UINT> TestMainWindow::Messages(std::initializer_list<UINT> ids) const {
    std::vector<UINT> out;
    for (const Received& r : received)
        if (std::find(ids.begin(), ids.end(), r.message) != ids.end()) out.push_back(r.message);
    return out;
}

size_t TestMainWindow::Count(UINT id) const {
    return std::count_if(received.begin(), received.end(), [id](const Received& r) { return r.message == id; });
}

void UseMyPhoneSkins() {
    shell::RegisterShellControls();
    pages::RegisterPages();
    UseHeadlessBackend();
    CPaintManagerUI::SetInstancePath(Utf8ToWide(StagedProgramDir().string()).c_str());
}

void MyPhoneTest::SetUp() {
    UseMyPhoneSkins();
    connection::SetMainWindowPoster(&poster_);
    shell::SetWindowPoster(&poster_);
    pages::SetMyPhoneServices(&services_);
    window_ = std::make_unique<TestMainWindow>();
    ASSERT_NE(window_->Open(), 0u);
}

void MyPhoneTest::TearDown() {
    if (window_ && IsWindow(window_->GetHWND())) DestroyWindow(window_->GetHWND());
    Pump();
    window_.reset();
    pages::SetMyPhoneServices(nullptr);
    connection::SetMainWindowPoster(nullptr);
    shell::SetWindowPoster(nullptr);
}

void MyPhoneTest::Connect() {
    pm().SendNotify(pm().FindControl(L"TextPhoneModel"), DUI_MSGTYPE_USER_CONNECTED);
    Pump();
}

void MyPhoneTest::Disconnect() {
    pm().SendNotify(pm().FindControl(L"TextPhoneModel"), DUI_MSGTYPE_USER_DISCONNECTED);
    Pump();
}

void MyPhoneTest::Post(UINT message, WPARAM wParam, LPARAM lParam) {
    PostMessage(hwnd(), message, wParam, lParam);
    Pump();
}

int MyPhoneTest::ContentTab() {
    auto* tabs = Find<CTabLayoutUI>(L"PhoneContentPanelTabs");
    return tabs ? tabs->GetCurSel() : -1;
}

}  // namespace kesto::test
