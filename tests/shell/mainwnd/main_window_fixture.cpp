/*
 * Drives a real main window from a test and records what comes out of it. A script is fed by a
 * timer that runs one step whenever the message queue is empty, so steps also advance inside a
 * modal dialog's loop. What the window leaves to its pages is collected by a filter and notifier
 * attached before the queue is first drained. Opening the window then clears messages and calls,
 * so it has to come before the events a test wants to count.
 */
#include "main_window_fixture.h"

#include <glib.h>

#include <algorithm>
#include <chrono>

#include "shell/dialogs/passport_workers.h"

namespace kesto::test {

using namespace DuiLib;

namespace {

constexpr UINT kFirstBusId = 2000;
constexpr UINT kLastBusId = 22000;
constexpr auto kScriptTime = std::chrono::seconds(10);

// Lives on RunScript's stack and points at the caller's steps; both outlast the timer because
// RunScript removes it before returning.
struct Feeder {
    const std::vector<std::function<void()>>* steps;
    size_t next = 0;
    std::chrono::steady_clock::time_point deadline;
    bool stuck = false;

    bool Done() const { return next == steps->size() && bus::PendingCount() == 0; }
    // GLib does not dispatch a source again while its callback is running, so a step should post
    // the message that opens a dialog, not run a modal loop itself.
    static gboolean Tick(gpointer self) {
        auto* f = static_cast<Feeder*>(self);
        if (bus::PendingCount() != 0) return G_SOURCE_CONTINUE;
        if (f->next < f->steps->size()) {
            (*f->steps)[f->next++]();
        } else if (std::chrono::steady_clock::now() > f->deadline) {  // a dialog the script left open
            // Setting the flag alone would not do: RunScript's loop cannot test it until the
            // dialog's own loop has ended, so the dialog is asked to close.
            f->stuck = true;
            if (HWND dialog = FindWindow(L"ConnectingDialog", nullptr)) PostMessage(dialog, WM_CLOSE, 0, 0);
        }
        return G_SOURCE_CONTINUE;
    }
};

}  // namespace

LRESULT PageSide::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool&) {
    // The upper bound is exclusive: 2000 and 21999 are recorded, 22000 is not.
    if (uMsg < kFirstBusId || uMsg >= kLastBusId) return 0;
    messages.push_back({uMsg, wParam});
    if (onMessage) onMessage(uMsg, wParam, lParam);
    return 0;
}

void PageSide::Notify(TNotifyUI& msg) {
    if (msg.sType == DUI_MSGTYPE_USER_CONNECTED || msg.sType == DUI_MSGTYPE_USER_DISCONNECTED)
        notifications.push_back(msg.sType);
}

void PrintTo(const PageSide::Message& message, std::ostream* os) {
    *os << "{" << message.id << ", " << message.wParam << "}";
}

std::vector<UINT> PageSide::Ids() const {
    std::vector<UINT> ids;
    for (const auto& m : messages) ids.push_back(m.id);
    return ids;
}

size_t PageSide::Count(UINT id) const {
    return std::count_if(messages.begin(), messages.end(), [id](const Message& m) { return m.id == id; });
}

void MainWindowTest::SetUp() {
    shell::RegisterShellControls();
    UseHeadlessBackend();
    CPaintManagerUI::SetInstancePath(Utf8ToWide(StagedProgramDir().string() + "/").c_str());
}

// A test may have closed the window itself, hence the check. The queue is then emptied while the
// services and the page recorder still exist.
void MainWindowTest::TearDown() {
    if (IsWindow(hwnd_)) DestroyWindow(hwnd_);
    while (bus::PumpPendingMessages()) {
    }
    // As the program's shutdown does: a passport worker a window started (the user's window
    // fetching its details) must not be running while the process ends and its logger goes.
    shell::JoinPassportWorkers();
}

// The empty script lets the posted start-up work finish. StartPairingEndpoint is the last call of
// that work, so finding it shows that the start-up went through.
void MainWindowTest::OpenWindow() {
    window_ = new shell::KestoPhoneHelperWnd(services_, hooks_);
    hwnd_ = window_->CreateMainWindow();
    ASSERT_NE(hwnd_, 0u);
    window_->GetPaintManager()->AddMessageFilter(&pages_);
    window_->GetPaintManager()->AddNotifier(&pages_);
    RunScript({});
    ASSERT_TRUE(services_->Called("StartPairingEndpoint")) << "no windowinit";
    pages_.messages.clear();
    services_->ClearCalls();
}

void MainWindowTest::RunScript(const std::vector<std::function<void()>>& steps) {
    Feeder feeder{&steps, 0, std::chrono::steady_clock::now() + kScriptTime};
    // The 1 ms timer also wakes this blocking loop when nothing else is happening.
    const guint source = g_timeout_add(1, &Feeder::Tick, &feeder);
    while (!feeder.Done() && !feeder.stuck) RunLoopIteration(true);
    g_source_remove(source);
    EXPECT_FALSE(feeder.stuck) << "the script left a modal dialog open";
}

void MainWindowTest::Post(UINT message, WPARAM wParam, LPARAM lParam) { PostMessage(hwnd_, message, wParam, lParam); }

CControlUI* MainWindowTest::Find(const wchar_t* name) { return window_->GetPaintManager()->FindControl(name); }

ConnectionLook MainWindowTest::Look() {
    ConnectionLook look;
    look.label = Find(L"TextPhoneModel")->GetText();
    CControlUI* usb = Find(L"btnConnectPhone");
    CControlUI* wifi = Find(L"btnWIFIConnectPhone");
    look.usbText = usb->GetText();
    look.usbVisible = usb->IsVisible();
    look.usbEnabled = usb->IsEnabled();
    look.wifiVisible = wifi->IsVisible();
    look.wifiEnabled = wifi->IsEnabled();
    look.errorVisible = Find(L"notification_error")->IsVisible();
    look.upgradeBadgeVisible = Find(L"MenuUpgradeCnt")->IsVisible();
    look.unreadBadgeVisible = Find(L"UnreadSmsImg")->IsVisible();
    look.connectingDialogOpen = FindWindow(L"ConnectingDialog", nullptr) != 0;
    return look;
}

connection::AdbDevicePtr MakeDevice(const std::wstring& serial, int errorCause) {
    auto device = std::make_shared<connection::CAdbDevice>();
    device->SetSerial(serial);
    device->SetErrorCause(errorCause);
    return device;
}

}  // namespace kesto::test
