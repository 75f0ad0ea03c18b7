#pragma once
// What the shell opens but does not build: windows and operations of the pages and the web views
// that sit above the shell. The program's entry point registers them at start-up (on the UI
// thread, before the main window is built); tests register stand-ins. An empty entry means the
// item is not available: the shell then does nothing for it.

#include <functional>
#include <string>

#include "platform/ui/UIlib.h"
#include "shell/controls/float_wnd.h"

namespace kesto::shell {

class ShellRegistry {
public:
    // A new download manager dialog (a popup dialog, shown modally by the main window).
    using DownloadDialogFactory = std::function<DuiLib::WindowImplBase*()>;
    // Shows one of the main window's web tabs at an address: (main window's paint manager, tab
    // key, address, force the load, select the tab).
    using TabPageShower = std::function<void(DuiLib::CPaintManagerUI*, const std::string&, const std::string&, bool, bool)>;
    // Creates and shows the main-menu pop-up owned by `owner` in the rectangle (screen
    // coordinates: left, top, right, bottom); it deletes itself with its window. Null on failure.
    using MainMenuFactory = std::function<FloatWnd*(DuiLib::HWND owner, DuiLib::RECT rect)>;

    static ShellRegistry& Instance();

    void SetDownloadDialogFactory(DownloadDialogFactory factory) { downloadDialog_ = std::move(factory); }
    void SetTabPageShower(TabPageShower shower) { tabPage_ = std::move(shower); }
    void SetMainMenuFactory(MainMenuFactory factory) { mainMenu_ = std::move(factory); }

    // Null when nothing is registered.
    DuiLib::WindowImplBase* MakeDownloadDialog() const { return downloadDialog_ ? downloadDialog_() : nullptr; }
    FloatWnd* MakeMainMenu(DuiLib::HWND owner, DuiLib::RECT rect) const { return mainMenu_ ? mainMenu_(owner, rect) : nullptr; }
    void ShowTabPage(DuiLib::CPaintManagerUI* manager, const std::string& key, const std::string& url, bool force, bool select) const {
        if (tabPage_) tabPage_(manager, key, url, force, select);
    }

private:
    DownloadDialogFactory downloadDialog_;
    TabPageShower tabPage_;
    MainMenuFactory mainMenu_;
};

}  // namespace kesto::shell
