#pragma once
// The anti-virus tab: the program's own scan page in a web view, loaded the first time the tab is
// selected (and never again, so a scan in progress survives tab changes). The page also keeps
// the virus-scan manager's app list current: every phone connection starts a reload of it, and
// every disconnection tells a running removal that it was cut off, whether or not the tab was
// ever opened. UI thread only.

#include <string>

#include "shell/controls/basic_panel.h"
#include "webview/web_locator.h"

namespace kesto::webview {

class AntiVirusUI : public kesto::shell::BasicPanel, public IWebLocator {
    DUI_DECLARE_CONTROL(AntiVirusUI, kesto::shell::BasicPanel, L"AntiVirusUI", L"AntiVirus", IWebLocator)

public:
    AntiVirusUI() = default;
    // Forgets the main window's paint manager when it was this page's.
    ~AntiVirusUI() override;

    void Init() override;
    void Notify(DuiLib::TNotifyUI& msg) override;

    // Loads the local scan page into the view's main frame (as the browser arrives, when it has
    // none yet); false without a view.
    bool LoadAntiVirusPage();

private:
    bool visited_ = false;
};

// The address of the local scan page; its query key "store" carries the store page's address for
// the page's store link.
std::string AntiVirusPageUrl();

}  // namespace kesto::webview
