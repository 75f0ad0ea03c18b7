#pragma once
// The main menu's stand-in (the real pop-up belongs to the pages), registered where the program
// registers the real one: a floating window of the given class in the notice skin.

#include "shell/app/shell_registry.h"
#include "shell/controls/float_wnd.h"

#include <string>

namespace kesto::test {

class StandInMainMenu : public shell::FloatWnd {
public:
    explicit StandInMainMenu(std::wstring windowClass) : class_(std::move(windowClass)) {}
    DuiLib::LPCTSTR GetWindowClassName() const override { return class_.c_str(); }
    void InitWindow() override {}

    // Registers a factory that makes stand-ins of `windowClass`, telling `made` each rectangle.
    static void Register(std::wstring windowClass, std::function<void(DuiLib::RECT)> made = nullptr) {
        shell::ShellRegistry::Instance().SetMainMenuFactory([windowClass, made](DuiLib::HWND owner, DuiLib::RECT rect) -> shell::FloatWnd* {
            if (made) made(rect);
            auto* menu = new StandInMainMenu(windowClass);
            if (!menu->Create(owner, windowClass.c_str(), DuiLib::WS_POPUP, DuiLib::WS_EX_TOOLWINDOW, rect.left, rect.top, 412, 232))
                return nullptr;
            menu->ShowWindow(true, false);
            return menu;
        });
    }

protected:
    DuiLib::CDuiString GetSkinFolder() override { return L"skins\\green\\"; }
    DuiLib::CDuiString GetSkinFile() override { return L"NotifyDialog.xml"; }

private:
    std::wstring class_;
};

}  // namespace kesto::test
