// The main window on a private Xvfb as a user first sees it: no phone, 962 x 632, centred, shaped.
// The screens are kept in build/test-artifacts: main_window_no_phone.png, connecting_dialog.png.
// Files dragged onto it from another program reach its pages as the drag messages.

#include "connection/bus/window_message_ids.h"
#include "recording_services.h"
#include "shell/dragdrop/ole_drop_info.h"
#include "shell/controls/shell_controls.h"
#include "shell/mainwnd/kesto_phone_helper_wnd.h"
#include "support/gui_support.h"
#include "support/xdnd_source.h"
#include "support/xvfb_environment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace DuiLib;
using namespace kesto::test;
using kesto::shell::KestoPhoneHelperWnd;

namespace {

const auto* g_env = ::testing::AddGlobalTestEnvironment(new XvfbUiEnvironment());

TEST(MainWindowGui, ShowsTheNoPhoneStateCentredAndShapedAndTheConnectingDialogOverIt) {
    kesto::shell::RegisterShellControls();
    auto services = std::make_shared<RecordingServices>();
    auto* window = new KestoPhoneHelperWnd(services);
    const HWND hWnd = window->CreateMainWindow();
    ASSERT_NE(hWnd, 0u);
    ASSERT_TRUE(RunUntil([&] { return services->Called("StartPairingEndpoint"); }));
    RunUntil([] { return false; }, 500);  // painted and shaped on the screen
    SaveScreenshot("main_window_no_phone.png");

    EXPECT_EQ(FindWindow(L"KestoPhoneHelperWnd", L"Kesto手机助手"), hWnd);
    RECT rc;
    GetWindowRect(hWnd, &rc);
    EXPECT_EQ(RectWidth(rc), 962);
    EXPECT_EQ(RectHeight(rc), 632);
    const RECT work = GetWorkArea();
    EXPECT_LE(std::abs((rc.left - work.left) - (work.right - rc.right)), 1);
    EXPECT_LE(std::abs((rc.top - work.top) - (work.bottom - rc.bottom)), 1);
    EXPECT_TRUE(HasWindowShape(hWnd));
    EXPECT_EQ(window->GetPaintManager()->FindControl(L"TextPhoneModel")->GetText(), L"请连接设备");

    // The connecting dialog over it: pictured and closed from a timer while its modal loop runs.
    struct Shot {
        HWND main;
        bool taken = false;
    } shot{hWnd};
    const guint timer = g_timeout_add(
        600,
        [](gpointer data) -> gboolean {
            auto* s = static_cast<Shot*>(data);
            if (!FindWindow(L"ConnectingDialog", nullptr)) return G_SOURCE_CONTINUE;
            SaveScreenshot("connecting_dialog.png");
            s->taken = true;
            PostMessage(s->main, kesto::ASYNC_UM_CONNECTING_DIALOG, kesto::CONNECTING_DIALOG_CLOSE, 0);
            return G_SOURCE_REMOVE;
        },
        &shot);
    PostMessage(hWnd, kesto::ASYNC_UM_CONNECTING_DIALOG, kesto::CONNECTING_DIALOG_SHOW, 0);
    EXPECT_TRUE(RunUntil([&] { return shot.taken && !FindWindow(L"ConnectingDialog", nullptr); }));
    if (!shot.taken) g_source_remove(timer);

    window->SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_FALSE(IsWindow(hWnd));
    RunUntil([] { return false; }, 100);
}

// What a page of the main window hears of drags: the ids of the drag messages (a run of moves
// counted once) and the URI list of the drop, copied while the message lasts.
struct DragWatcher : IMessageFilterUI {
    LRESULT MessageHandler(UINT m, WPARAM w, LPARAM, bool&) override {
        if (m < kesto::UM_DRAG_ENTER || m > kesto::UM_DRAG_LEAVE) return 0;
        if (ids.empty() || ids.back() != m || m != kesto::UM_DRAG_OVER) ids.push_back(m);
        const auto* info = reinterpret_cast<const kesto::shell::COleDropInfo*>(w);
        if (m == kesto::UM_DROP && info && info->data) dropped = info->data->uris;
        return 0;
    }
    std::vector<UINT> ids;
    std::vector<std::wstring> dropped;
};

TEST(MainWindowGui, FilesDraggedFromAnotherProgramReachThePagesAsDragMessages) {
    kesto::shell::RegisterShellControls();
    auto services = std::make_shared<RecordingServices>();
    auto* window = new KestoPhoneHelperWnd(services);
    const HWND hWnd = window->CreateMainWindow();
    ASSERT_NE(hWnd, 0u);
    DragWatcher pages;
    window->GetPaintManager()->AddMessageFilter(&pages);
    ASSERT_TRUE(RunUntil([&] { return services->Called("StartPairingEndpoint"); }));
    RunUntil([] { return false; }, 300);  // mapped on the screen
    RECT rc;
    GetWindowRect(hWnd, &rc);
    const int x = rc.left + 480, y = rc.top + 400;  // over the page area
    using namespace kesto;

    XdndFileSource files({"file:///tmp/kesto-drop/%E5%9B%BE.jpg", "file:///tmp/kesto-drop/notes.txt"});
    ASSERT_TRUE(files.ok());
    // A drag that passes over the window and goes on elsewhere.
    ASSERT_TRUE(files.Enter(x, y));
    EXPECT_TRUE(RunUntil([&] { return files.Pump(), files.statusAnswers() >= 1; }));
    files.Move(x + 20, y + 10);
    EXPECT_TRUE(RunUntil([&] { return files.Pump(), files.statusAnswers() >= 2; }));
    files.Leave();
    EXPECT_TRUE(RunUntil([&] { return !pages.ids.empty() && pages.ids.back() == UM_DRAG_LEAVE; }));
    EXPECT_EQ(pages.ids, (std::vector<UINT>{UM_DRAG_ENTER, UM_DRAG_OVER, UM_DRAG_LEAVE}));
    EXPECT_TRUE(pages.dropped.empty());

    // A drag dropped on it: the drop comes with the list, right after one more move.
    pages.ids.clear();
    ASSERT_TRUE(files.Enter(x, y));
    EXPECT_TRUE(RunUntil([&] { return files.Pump(), files.statusAnswers() >= 3; }));
    files.Move(x + 30, y + 20);
    EXPECT_TRUE(RunUntil([&] { return files.Pump(), files.statusAnswers() >= 4; }));
    files.Drop();
    EXPECT_TRUE(RunUntil([&] { return files.Pump(), files.finished(); }));
    EXPECT_TRUE(files.dataServed());
    EXPECT_EQ(pages.ids, (std::vector<UINT>{UM_DRAG_ENTER, UM_DRAG_OVER, UM_DROP}));
    EXPECT_EQ(pages.dropped,
              (std::vector<std::wstring>{L"file:///tmp/kesto-drop/%E5%9B%BE.jpg", L"file:///tmp/kesto-drop/notes.txt"}));

    window->GetPaintManager()->RemoveMessageFilter(&pages);
    window->SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_FALSE(IsWindow(hWnd));
    RunUntil([] { return false; }, 100);
}

}  // namespace
