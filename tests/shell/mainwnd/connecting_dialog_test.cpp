// The connecting dialog: its text, its shape, its close button and the caption double click.

#include "main_window_fixture.h"
#include "shell/dialogs/connecting_dialog.h"

using namespace DuiLib;
using namespace kesto::test;
using kesto::shell::ConnectingDialog;

namespace {

TEST_F(MainWindowTest, ConnectingDialogShowsItsTextKeepsItsShapeAndClosesOnItsButton) {
    // Nothing here deletes the dialog: it frees itself once its window is gone, so after the close
    // click neither dialog nor pm may be used, and the last check goes by hWnd alone.
    auto* dialog = new ConnectingDialog(L"正在连接手机，请稍候......");
    const HWND hWnd = dialog->Create(0, L"ConnectingDialog", WS_VISIBLE | WS_OVERLAPPEDWINDOW, WS_EX_WINDOWEDGE);
    ASSERT_NE(hWnd, 0u);
    RunScript({});
    CPaintManagerUI* pm = dialog->GetPaintManager();
    CControlUI* text = pm->FindControl(L"ConnectingTextContent");
    EXPECT_EQ(text->GetText(), L"正在连接手机，请稍候......");
    dialog->SetText(L"正在通过WiFi连接手机......");
    EXPECT_EQ(text->GetText(), L"正在通过WiFi连接手机......");
    struct Point {
        POINT pt;
        bool inside;
    } points[] = {{{78, 50}, true}, {{20, 30}, false}, {{15, 100}, true}, {{5, 100}, false}, {{200, 210}, false}};
    // At height 100, x 15 must be inside the shape and x 5 outside it, so its left edge lies
    // between the two.
    for (const Point& p : points) EXPECT_EQ(IsPointOutsideWindowShape(hWnd, p.pt), !p.inside) << p.pt.x << "," << p.pt.y;

    // WS_OVERLAPPEDWINDOW includes the maximize box, so default handling of a caption double click
    // would zoom the window; the dialog has to swallow it.
    dialog->SendMessage(WM_NCLBUTTONDBLCLK, HTCAPTION, 0);
    EXPECT_FALSE(IsZoomed(hWnd));
    CControlUI* close = pm->FindControl(L"closebtn");
    pm->SendNotify(close, DUI_MSGTYPE_CLICK);
    RunScript({});
    EXPECT_FALSE(IsWindow(hWnd));  // and the dialog deleted itself (LeakSanitizer)
}

}  // namespace
