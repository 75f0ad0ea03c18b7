#pragma once
// The base of the program's small floating windows (context menus, the phone-information pop-up):
// a skin window that deletes itself when its window is destroyed and then tells its owner, so that
// the owner can forget its pointer. Owners clear the listener before they go away themselves.

#include "platform/ui/UIlib.h"

namespace kesto::shell {

class IStatusListener {
public:
    virtual ~IStatusListener() = default;
    virtual void ResetStatus() = 0;
};

class FloatWnd : public DuiLib::WindowImplBase {
public:
    FloatWnd() = default;
    ~FloatWnd() override;

    DuiLib::LPCTSTR GetWindowClassName() const override { return L"FloatWnd"; }
    void OnFinalMessage(DuiLib::HWND hWnd) override;
    void InitWindow() override = 0;

    // Sets or (with null) clears the listener told when the window goes away.
    void SetCloseListener(IStatusListener* listener) { m_closeListener = listener; }

protected:
    DuiLib::CDuiString GetSkinFolder() override = 0;
    DuiLib::CDuiString GetSkinFile() override = 0;

private:
    IStatusListener* m_closeListener = nullptr;
};

}  // namespace kesto::shell
