#pragma once
// TEMPORARY: a bare window in the main window's place (class "KestoPhoneHelperWnd", title
// "Kesto手机助手", 962 x 632), used until the real main window is wired into the start-up. It
// paints nothing; closing it arms the shutdown watchdog and ends the message loop, and a later
// start's wake-up hands over its command line and brings it forward, as with the real one.

#include "platform/ui/UIlib.h"
#include "shell/app/app_context.h"

namespace kesto::program {

class StandInMainWindow final : public DuiLib::CWindowWnd, public kesto::shell::IMainWindowQueries {
public:
    DuiLib::LPCTSTR GetWindowClassName() const override { return L"KestoPhoneHelperWnd"; }
    DuiLib::LRESULT HandleMessage(DuiLib::UINT uMsg, DuiLib::WPARAM wParam, DuiLib::LPARAM lParam) override;
    bool IsDownloadManagerDialogVisible() const override { return false; }
};

}  // namespace kesto::program
