#pragma once
// The main menu that drops from the main window's menu button: 关于, 关联APK文件, 意见反馈. A choice
// closes the menu and posts ASYNC_UM_MAIN_MENU_COMMAND to the main window with 0 (about), 1 (link
// the .apk files again) or 2 (feedback); the main window does the work.

#include "shell/controls/menu_float_closing.h"

namespace kesto::shell {

class MenuFloatWnd : public ClosingFloatWnd {
public:
    // Creates and shows the menu at once with its top left at (left, top); it deletes itself when
    // closed.
    MenuFloatWnd(DuiLib::HWND parent, int left, int top, int right, int bottom);

    void InitWindow() override;
    void Notify(DuiLib::TNotifyUI& msg) override;
    DuiLib::CControlUI* CreateControl(DuiLib::LPCTSTR pstrClass) override;

protected:
    DuiLib::CDuiString GetSkinFolder() override { return L"skins\\green\\"; }
    DuiLib::CDuiString GetSkinFile() override { return L"MenuFloatWnd.xml"; }
};

}  // namespace kesto::shell
