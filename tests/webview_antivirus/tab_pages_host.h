#pragma once
// A main-window stand-in (class "KestoPhoneHelperWnd", 962 x 632) holding the real web tab pages,
// built from the program's own skins: skins/tab_pages_host.xml.

#include <memory>
#include <string>

#include "platform/web/browser.h"
#include "tabs_host_window.h"
#include "webview/web_view_ui.h"

namespace kesto::test {

class TabPagesHost {
public:
    TabPagesHost();
    ~TabPagesHost();

    TabsHostWindow& window() { return *window_; }
    DuiLib::CPaintManagerUI& pm() { return window_->pm(); }
    void Select(const wchar_t* option);
    // "AppCenterWebView", "AntiVirusWebView" or "RecommandWebView".
    kesto::webview::CWebViewUI& View(const wchar_t* name);
    // Waits for the view's browser (null when it did not come).
    CefRefPtr<CefBrowser> WaitForBrowser(const wchar_t* name);
    // Sends a notification to every page, as the main window does.
    void Notify(const wchar_t* type);
    // Closes the window and waits until the views' browsers have closed with it.
    void Close();

private:
    std::unique_ptr<TabsHostWindow> window_;
};

}  // namespace kesto::test
