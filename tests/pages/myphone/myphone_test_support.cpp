/*
 * Builds the window the tests drive and takes it down again. SetUp registers the control factories
 * before it opens the window, because the skin's tags are looked up there while it is built. The
 * helpers that send a message or notification pump afterwards, so the reaction has run when they
 * return. WizardWatch covers what a blocking modal loop would hide: a GLib timer compares the open
 * windows on each tick and acts when the next step's condition holds.
 */
#include "myphone_test_support.h"

#include <algorithm>

#include "connection/bus/window_messages.h"
#include "page_stand_in.h"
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

// A swallowed message is still recorded and still reaches the callback; only bHandled differs. Ids
// below WM_USER are left out of the record.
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
    CPaintManagerUI::SetInstancePath(Utf8ToWide(StagedProgramDir().string()).c_str());
}

void MyPhoneTest::SetUp() {
    UseMyPhoneSkins();
    if (pageStandIns_) RegisterPageStandIns();
    RegisterTestPages();
    connection::SetMainWindowPoster(&poster_);
    shell::SetWindowPoster(&poster_);
    pages::SetMyPhoneServices(&services_);
    window_ = std::make_unique<TestMainWindow>();
    ASSERT_NE(window_->Open(), 0u);
}

void MyPhoneTest::TearDown() {
    // The window goes first, and the pump runs while the services and posters are still installed,
    // so that late messages find them.
    if (window_ && IsWindow(window_->GetHWND())) DestroyWindow(window_->GetHWND());
    Pump();
    window_.reset();
    // The services and the poster are members of the fixture, so the global pointers to them must
    // be cleared before it is destroyed.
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

#include <glib.h>

namespace kesto::test {

std::vector<std::wstring> WizardWatch::WizardClasses() {
    return {L"WizardConnectUsbDialog", L"WizardDialogOffline", L"WizardDialog",
            L"NeedAuthDialog",         L"WizardDialogSetupQR", L"QRcodeDialog"};
}

WizardWatch::WizardWatch(std::vector<Step> steps, std::vector<std::wstring> windowClasses)
    : steps_(std::move(steps)), classes_(std::move(windowClasses)) {
    // The source keeps a raw pointer to this object; copying is deleted and the destructor removes
    // the source, so the pointer cannot outlive it.
    source_ = g_timeout_add(2, reinterpret_cast<GSourceFunc>(&WizardWatch::OnTick), this);
}

WizardWatch::~WizardWatch() { g_source_remove(source_); }

int WizardWatch::OnTick(void* self) {
    static_cast<WizardWatch*>(self)->Tick();
    return G_SOURCE_CONTINUE;
}

void WizardWatch::Tick() {
    OpenSet open;
    for (const std::wstring& windowClass : classes_)
        if (HWND h = FindWindow(windowClass.c_str(), nullptr); h && IsWindowVisible(h)) open.insert(windowClass);
    // Compared with the last set only, so a set that comes back is kept again: nothing, A, nothing
    // gives three entries.
    if (seen_.empty() || seen_.back() != open) seen_.push_back(open);
    // At most one step runs in a tick, and next_ has moved on before act is entered, so Done() is
    // already true inside the last step.
    if (next_ < steps_.size() && steps_[next_].when(open)) steps_[next_++].act();
}

// Counts the changes from absent to present. With the sets {}, {A}, {A,B}, {}, {A} it gives 2 for
// A and 1 for B; a window closed and reopened between two ticks counts once.
int WizardWatch::Openings(const std::wstring& windowClass) const {
    int openings = 0;
    bool wasOpen = false;
    for (const OpenSet& open : seen_) {
        const bool isOpen = open.count(windowClass) > 0;
        if (isOpen && !wasOpen) ++openings;
        wasOpen = isOpen;
    }
    return openings;
}

std::function<bool(const WizardWatch::OpenSet&)> OpenIs(WizardWatch::OpenSet expected) {
    return [expected = std::move(expected)](const WizardWatch::OpenSet& open) { return open == expected; };
}

void CloseWindowOf(const wchar_t* windowClass) {
    if (HWND h = FindWindow(windowClass, nullptr)) PostMessage(h, WM_CLOSE, 1, 0);
}

}  // namespace kesto::test
