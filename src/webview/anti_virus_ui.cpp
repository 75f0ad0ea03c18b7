/*
 * Builds the tab's web view from its layout and turns window notifications into calls on the
 * virus-scan manager. Connection, disconnection and closing are tested before the tab selection,
 * so they work whatever visited_ says. A selection first publishes this page's paint manager,
 * which the page's store links look up later, and then loads the page.
 */
#include "webview/anti_virus_ui.h"

#include "foundation/log.h"
#include "platform/web/runtime.h"
#include "services/virusscan/anti_virus_mrg.h"
#include "shell/app/closing_note.h"
#include "webview/antivirus_delegates.h"
#include "webview/local_pages.h"
#include "webview/main_window_manager.h"
#include "webview/page_threads.h"
#include "webview/web_tab_page.h"
#include "webview/web_views.h"

namespace kesto::webview {

std::string AntiVirusPageUrl() {
    // The store address is percent-encoded so that its own "?" and "&" cannot end the value:
    // "a?b=1&c=2" goes in as "a%3Fb%3D1%26c%3D2".
    return std::string(kLocalPagesOrigin) + "/antivirus/index.html?store=" +
           CefURIEncode(StorePageUrl(), false).ToString();
}

AntiVirusUI::~AntiVirusUI() {
    if (m_pManager && MainWindowPaintManager() == m_pManager) SetMainWindowPaintManager(nullptr);
}

void AntiVirusUI::Init() {
    KLOG_DEBUG("enter AntiVirusUI::Init()");
    BasicPanel::Init();
    BuildWebTabPage<CAntiVirusWebViewUI>(*this, L"AntiVirusUI.xml", L"AntiVirusWebKit", L"AntiVirusWebView");
}

void AntiVirusUI::Notify(DuiLib::TNotifyUI& msg) {
    if (DuiLib::EqualsNoCase(msg.sType, DuiLib::DUI_MSGTYPE_USER_CONNECTED)) {
        StartPageThread([] { AntiVirusManager().LoadAppList(); });
    } else if (DuiLib::EqualsNoCase(msg.sType, DuiLib::DUI_MSGTYPE_USER_DISCONNECTED)) {
        AntiVirusManager().NotifyKillInterrupted();
    } else if (DuiLib::EqualsNoCase(msg.sType, shell::DUI_MSGTYPE_USER_CLOSING)) {
        AntiVirusManager().Close();  // its list request on a page thread waits for the phone
    } else if (!visited_ && IsTabSelected(msg, L"OptionAntiVirus")) {
        KLOG_DEBUG("antivirus tab has been clicked!");
        SetMainWindowPaintManager(m_pManager);
        // Without a view the flag stays false, so the next selection tries again.
        visited_ = LoadAntiVirusPage();
    }
}

bool AntiVirusUI::LoadAntiVirusPage() {
    CWebViewUI* view = GetWebView();
    if (!view) return false;
    view->LoadUrl(AntiVirusPageUrl(), true);
    return true;
}

}  // namespace kesto::webview
