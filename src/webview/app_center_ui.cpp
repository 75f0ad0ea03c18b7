/*
 * Sets the store address once, on construction, and on each selection of the tab asks the locator
 * to show it, so the address is in place before the first Locate().
 */
#include "webview/app_center_ui.h"

#include "foundation/log.h"
#include "webview/web_tab_page.h"
#include "webview/web_views.h"

namespace kesto::webview {

AppCenterUI::AppCenterUI() { SetLocateUrl(StorePageUrl()); }

void AppCenterUI::Init() {
    KLOG_DEBUG("enter AppCenterUI::Init()");
    BasicPanel::Init();
    BuildWebTabPage<CAppCenterWebViewUI>(*this, L"AppCenter.xml", L"AppCenterWebKit", L"AppCenterWebView");
}

void AppCenterUI::Notify(DuiLib::TNotifyUI& msg) {
    if (!IsTabSelected(msg, L"OptionAppCenter")) return;
    KLOG_DEBUG("apps center clicked!");
    Locate();
}

}  // namespace kesto::webview
