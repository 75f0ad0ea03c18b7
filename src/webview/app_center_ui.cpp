#include "webview/app_center_ui.h"

#include "connection/driver/cloud_driver_manager.h"
#include "foundation/log.h"
#include "webview/web_tab_page.h"
#include "webview/web_views.h"

namespace kesto::webview {

using CAppCenterWebKitDialogBuilderCallback = WebKitDialogBuilderCallback<CAppCenterWebViewUI>;

AppCenterUI::AppCenterUI() { SetLocateUrl(kesto::connection::AssistantServerAddress() + "/www/appstore"); }

void AppCenterUI::Init() {
    KLOG_DEBUG("enter AppCenterUI::Init()");
    BasicPanel::Init();
    CAppCenterWebKitDialogBuilderCallback callback(L"AppCenterWebKit");
    if (CWebViewUI* view = BuildWebTabPage(*this, L"AppCenter.xml", callback, L"AppCenterWebView", [](CWebViewUI&) {}))
        SetWebView(view);
}

void AppCenterUI::Notify(DuiLib::TNotifyUI& msg) {
    if (!IsTabSelected(msg, L"OptionAppCenter")) return;
    KLOG_DEBUG("apps center clicked!");
    Locate();
}

}  // namespace kesto::webview
