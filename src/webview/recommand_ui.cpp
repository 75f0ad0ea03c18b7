#include "webview/recommand_ui.h"

#include "connection/driver/cloud_driver_manager.h"
#include "foundation/log.h"
#include "webview/web_tab_page.h"
#include "webview/web_views.h"

namespace kesto::webview {

using CRecommandWebKitDialogBuilderCallback = WebKitDialogBuilderCallback<CRecommandWebViewUI>;

RecommandUI::RecommandUI() { SetLocateUrl(kesto::connection::AssistantServerAddress() + "/www/appstore"); }

void RecommandUI::Init() {
    KLOG_DEBUG("enter RecommandUI::Init()");
    BasicPanel::Init();
    CRecommandWebKitDialogBuilderCallback callback(L"RecommandWebKit");
    // The view opens the store page first and is clipped to the panel's rectangle.
    const auto prepare = [this](CWebViewUI& view) {
        view.SetStartUrl(GetLocateUrl());
        view.SetClipRect(&clip_);
    };
    if (CWebViewUI* view = BuildWebTabPage(*this, L"Recommand.xml", callback, L"RecommandWebView", prepare))
        SetWebView(view);
}

}  // namespace kesto::webview
