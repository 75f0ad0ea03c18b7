#pragma once
// The benchmark's floor: a bare window of the main window's size, class and title that paints
// nothing and ends the loop when it is closed.

#include "platform/ui/UIlib.h"

namespace kesto::bench {

class BareWindow final : public DuiLib::CWindowWnd {
public:
    DuiLib::LPCTSTR GetWindowClassName() const override { return L"KestoPhoneHelperWnd"; }
    DuiLib::LRESULT HandleMessage(DuiLib::UINT uMsg, DuiLib::WPARAM wParam, DuiLib::LPARAM lParam) override;
};

// Creates the window as the program creates its main window (title "Kesto手机助手", 962 x 632,
// centred) and shows it; false when it cannot.
bool ShowBareWindow(BareWindow& window);

}  // namespace kesto::bench
