#pragma once
// The app-centre tab: the operator's app store in a web view. Each selection of the tab locates
// the view: it loads the stored address unless the view shows it already (or a forced address
// is pending), so the store comes back after the user navigated away. UI thread only.

#include "shell/controls/basic_panel.h"
#include "webview/web_locator.h"

namespace kesto::webview {

class AppCenterUI : public kesto::shell::BasicPanel, public IWebLocator {
    DUI_DECLARE_CONTROL(AppCenterUI, kesto::shell::BasicPanel, L"AppCenterUI", L"AppCenter", IWebLocator)

public:
    // The locator starts at the assistant server's store page.
    AppCenterUI();

    void Init() override;
    void Notify(DuiLib::TNotifyUI& msg) override;
};

}  // namespace kesto::webview
