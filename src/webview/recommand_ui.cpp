#include "webview/recommand_ui.h"

#include "foundation/log.h"
#include "webview/web_tab_page.h"
#include "webview/web_views.h"

namespace kesto::webview {

RecommandUI::RecommandUI() { SetLocateUrl(StorePageUrl()); }

void RecommandUI::Init() {
    KLOG_DEBUG("enter RecommandUI::Init()");
    BasicPanel::Init();
    // The view opens the store page first and is clipped to the panel's rectangle.
    BuildWebTabPage<CRecommandWebViewUI>(*this, L"Recommand.xml", L"RecommandWebKit", L"RecommandWebView",
                                         [this](CWebViewUI& view) {
                                             view.SetStartUrl(GetLocateUrl());
                                             view.SetClipRect(&clip_);
                                         });
}

}  // namespace kesto::webview
