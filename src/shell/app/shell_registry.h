#pragma once
// What the shell opens but does not build: windows of the pages that sit above the shell (the web
// tabs are reached through tab_pages.h). The program's entry point registers them at start-up (on the UI
// thread, before the main window is built); tests register stand-ins. An empty entry means the
// item is not available: the shell then does nothing for it.

#include <functional>

#include "platform/ui/UIlib.h"
#include "shell/controls/float_wnd.h"

namespace kesto::shell {

class ShellRegistry {
public:
    // A new download manager dialog (a popup dialog, shown modally by the main window).
    using DownloadDialogFactory = std::function<DuiLib::WindowImplBase*()>;
    // Creates and shows the main-menu pop-up owned by `owner` in the rectangle (screen
    // coordinates: left, top, right, bottom); it deletes itself with its window. Null on failure.
    using MainMenuFactory = std::function<FloatWnd*(DuiLib::HWND owner, DuiLib::RECT rect)>;

    static ShellRegistry& Instance();

    void SetDownloadDialogFactory(DownloadDialogFactory factory) { downloadDialog_ = std::move(factory); }
    void SetMainMenuFactory(MainMenuFactory factory) { mainMenu_ = std::move(factory); }

    // Null when nothing is registered.
    DuiLib::WindowImplBase* MakeDownloadDialog() const { return downloadDialog_ ? downloadDialog_() : nullptr; }
    FloatWnd* MakeMainMenu(DuiLib::HWND owner, DuiLib::RECT rect) const { return mainMenu_ ? mainMenu_(owner, rect) : nullptr; }

private:
    DownloadDialogFactory downloadDialog_;
    MainMenuFactory mainMenu_;
};

}  // namespace kesto::shell
