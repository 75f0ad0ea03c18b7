/*
 * Shows the main menu and turns a click on an entry into a command posted to the main window. The
 * constructor opens the window at once, and Notify finds the command by the name of the clicked
 * control.
 */
#include "shell/controls/menu_float_wnd.h"

#include "connection/bus/window_message_ids.h"
#include "shell/app/post_helpers.h"
#include "shell/controls/hot_layout.h"

#include <cwchar>

namespace kesto::shell {

using namespace DuiLib;

namespace {
struct MenuCommand {
    const wchar_t* control;
    int32_t command;
};
// The names must match the controls in the skin; a click on a control not listed here is ignored.
constexpr MenuCommand kCommands[] = {{L"hbtnabout", 0}, {L"hbtnlink_apk", 1}, {L"hbtnfeedback", 2}};
}  // namespace

MenuFloatWnd::MenuFloatWnd(HWND parent, int left, int top, int right, int bottom)
    : ClosingFloatWnd(parent, RECT{left, top, right, bottom}) {
    Open(L"Menu_Float_Window");
}

void MenuFloatWnd::InitWindow() {
    const SIZE size = m_PaintManager.GetInitSize();
    // Open creates the window with zero size, so the skin's initial size is applied here.
    MoveWindow(GetHWND(), Place().left, Place().top, size.cx, size.cy, true);
}

void MenuFloatWnd::Notify(TNotifyUI& msg) {
    if (msg.sType != DUI_MSGTYPE_CLICK || !msg.pSender) return;
    for (const MenuCommand& item : kCommands) {
        if (msg.pSender->GetName() != item.control) continue;
        Close();
        PostToMainWindow(kesto::ASYNC_UM_MAIN_MENU_COMMAND, item.command, 0);
        return;
    }
}

CControlUI* MenuFloatWnd::CreateControl(LPCTSTR pstrClass) {
    if (pstrClass && std::wcscmp(pstrClass, L"HotHorizontalLayout") == 0) return new CHotHorizontalLayoutUI();
    return nullptr;
}

}  // namespace kesto::shell
