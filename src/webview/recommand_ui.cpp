/*
 * Sets up a panel around a web view: the constructor stores the start address, Init builds the
 * view with it, and SetPos keeps the clip rectangle current.
 */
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
                                             // The view receives the address of the member, not a
                                             // copy, so SetPos must update clip_ in place.
                                             view.SetClipRect(&clip_);
                                         });
}

void RecommandUI::SetPos(DuiLib::RECT rc, bool bNeedInvalidate) {
    if (m_pManager) {
        const DuiLib::SIZE client = m_pManager->GetClientSize();
        // A client size that is not yet positive keeps the previous rectangle. This comes before
        // the base call so that the view is placed with the new clip.
        if (client.cx > 0 && client.cy > 0) clip_ = DuiLib::RECT{0, 93, client.cx + 18, client.cy - 30};
    }
    BasicPanel::SetPos(rc, bNeedInvalidate);
}

}  // namespace kesto::webview
