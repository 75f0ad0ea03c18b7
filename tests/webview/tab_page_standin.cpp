/*
 * Supplies the pages that the webview tests put in place of real web tabs, and points the UI
 * library at the test skins. The factory makes a page from its tag; the page subscribes to its
 * window's notices in DoInit and, when its option becomes selected, logs the pending address and
 * hands over to IWebLocator. Registration has to come before a skin naming these tags is built.
 */
#include "tab_page_standin.h"

#include <cwchar>

#include "webview/web_view_ui.h"
#include "webview/web_views.h"

namespace kesto::test {

TabPageStandIn::~TabPageStandIn() {
    // Leaves no pointer to a destroyed page among the manager's notifiers.
    if (registered_ && m_pManager) m_pManager->RemoveNotifier(this);
}

void* TabPageStandIn::GetInterface(DuiLib::LPCTSTR name) {
    // With several bases, the void pointer must carry the address of the IWebLocator part that
    // callers cast back to.
    if (std::wcscmp(name, IWebLocator::kInterfaceName) == 0) return static_cast<IWebLocator*>(this);
    return CContainerUI::GetInterface(name);
}

void TabPageStandIn::DoInit() {
    if (m_pManager && !registered_) registered_ = m_pManager->AddNotifier(this);
}

void TabPageStandIn::Notify(DuiLib::TNotifyUI& msg) {
    if (msg.sType == DuiLib::DUI_MSGTYPE_SELECTCHANGED && msg.pSender && msg.pSender->GetName() == option_) {
        auto* option =
            static_cast<DuiLib::COptionUI*>(msg.pSender->GetInterface(DuiLib::COptionUI::kInterfaceName));
        if (option && option->IsSelected()) Locate();
    }
}

void TabPageStandIn::Locate() {
    if (!GetWebView() && GetCount() > 0) {
        SetWebView(static_cast<kesto::webview::CWebViewUI*>(GetItemAt(0)->GetInterface(L"WebView")));
    }
    // Logged before the base call, so the entry shows the address and force flag as they were on
    // entry.
    if (!GetLocateUrl().empty()) located.push_back(GetLocateUrl() + "|" + std::to_string(GetForceLocate()));
    IWebLocator::Locate();
}

void RegisterTabPageStandIns() {
    auto& factory = DuiLib::CControlFactory::Instance();
    factory.Register(L"AppCenterStandIn",
                     [] { return new TabPageStandIn(L"AppCenterUI", L"OptionAppCenter"); });
    factory.Register(L"MusicStandIn", [] { return new TabPageStandIn(L"MusicUI", L"OptionMusicCenter"); });
    factory.Register(L"TalvoStandIn", [] { return new TabPageStandIn(L"TalvoUI", L"OptionBusinessOffice"); });
    factory.Register(L"AntiVirusStandIn",
                     [] { return new TabPageStandIn(L"AntiVirusUI", L"OptionAntiVirus"); });
    kesto::webview::RegisterWebViews();
}

void UseWebviewTestSkins() {
    DuiLib::UseHeadlessBackend();
    DuiLib::CPaintManagerUI::SetResourcePath(DuiLib::Utf8ToWide(KESTO_WEBVIEW_TEST_SKINS).c_str());
}

}  // namespace kesto::test
