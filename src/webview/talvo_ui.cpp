/*
 * Builds the IM tab's page from its skin and shows the user page each time the tab is selected.
 */
#include "webview/talvo_ui.h"

#include "foundation/log.h"
#include "webview/web_views.h"

namespace kesto::webview {

void TalvoUI::Init() {
    KLOG_DEBUG("enter TalvoUI::Init()");
    BasicPanel::Init();
    BuildWebTabPage<CTalvoWebViewUI>(*this, L"BusinessOffice.xml", L"TalvoWebKit", L"TalvoWebView");
}

void TalvoUI::Notify(DuiLib::TNotifyUI& msg) {
    if (!IsTabSelected(msg, L"OptionBusinessOffice")) return;
    KLOG_DEBUG("talvo tab has been clicked!");
    // The cast gives null when there is no IM view, and the selection then does nothing.
    if (auto* view = dynamic_cast<CTalvoWebViewUI*>(GetWebView())) view->ShowUserPage();
}

void RegisterTalvoPage() {
    DuiLib::CControlFactory::Instance().Register<TalvoUI>(L"BusinessOffice");
}

}  // namespace kesto::webview
