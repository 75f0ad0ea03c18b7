/*
 * Gives each kind of web view its page delegates and turns window messages and notifications into
 * calls on its page. CWebViewUI drives the order: DoInit has InstallDelegates called before the
 * browser exists, and OnBrowserArrived makes up for what had to wait for it. The music and
 * app-centre views share PushLoginEvents under different text names, while the Talvo view switches
 * between its user and login pages. RegisterWebViews ties the classes to their skin tags.
 */
#include "webview/web_views.h"

#include "cloud/passport/talvo_portal.h"
#include "connection/bus/window_message_ids.h"
#include "foundation/log.h"
#include "foundation/text/text_convert.h"
#include "shell/app/tab_pages.h"
#include "webview/antivirus_delegates.h"
#include "webview/app_process_message_delegate.h"
#include "webview/browser_load_error_delegate.h"
#include "webview/download_status_adapters.h"
#include "webview/external_tools_delegate.h"
#include "webview/login_bridge.h"
#include "webview/music_process_message_delegate.h"
#include "webview/show_tab_page.h"
#include "webview/talvo_delegates.h"
#include "webview/talvo_pages.h"
#include "webview/talvo_threads.h"
#include "webview/talvo_ui.h"

namespace kesto::webview {
namespace {

// The music and app-centre pages get the same three events under separate names.
constexpr LoginPushNames kMusicLogin = {"music_login_cancel_message", "music_login_message",
                                        "music_logout_message"};
constexpr LoginPushNames kSoftwareLogin = {"software_login_cancel_message", "software_login_message",
                                           "software_logout_message"};

// InstallDelegates runs from DoInit, which needs a paint manager, so the delegates get the
// manager's window there; 0 stands for a view without a manager.
DuiLib::HWND WindowOf(const CWebViewUI& view) {
    return view.GetManager() ? view.GetManager()->GetPaintWindow() : 0;
}

}  // namespace

void PushLoginEvents(const CefRefPtr<CefBrowser>& browser, const LoginPushNames& names, DuiLib::UINT uMsg,
                     DuiLib::WPARAM wParam, DuiLib::LPARAM lParam) {
    if (uMsg == kesto::ASYNC_UM_LOGIN_RESULT) {
        // The two values are tested separately: wParam 2 with a nonzero lParam pushes only the
        // cancelled text, another wParam with lParam 0 only the signed-in state, and another
        // wParam with a nonzero lParam nothing.
        if (wParam == 2) PushEmptyMessageLater(browser, names.cancelled);
        if (lParam == 0) PushLoginStateLater(browser, names.signedIn);
    } else if (uMsg == kesto::WM_ACCOUNT_STATE && wParam == kesto::ACCOUNT_SIGNED_OUT) {
        PushLoginStateLater(browser, names.signedOut);
    }
}

CRecommandWebViewUI::CRecommandWebViewUI(const char* startUrl, const DuiLib::RECT* clip) {
    // A null address leaves the start address empty, and PrepareClient then fills in the waiting
    // page.
    if (startUrl) SetStartUrl(AnsiToUtf8(startUrl));
    // The pointer is kept and read again at each usable SetPos, so the rectangle must outlive the
    // view's use of it.
    SetClipRect(clip);
}

CRecommandWebViewUI::~CRecommandWebViewUI() { KLOG_DEBUG("~RecommandWebViewUI......"); }

void CRecommandWebViewUI::InstallDelegates(CCefWebClient& client) {
    client.AddProcessMessageDelegate(new AppProcessMessageDelegate());
    client.AddProcessMessageDelegate(new ExternalToolsProcessMessageDelegate(WindowOf(*this)));
}

CMusicWebViewUI::~CMusicWebViewUI() { KLOG_DEBUG("~CMusicWebViewUI......"); }

void CMusicWebViewUI::InstallDelegates(CCefWebClient& client) {
    client.AddProcessMessageDelegate(new MusicProcessMessageDelegate());
    client.AddProcessMessageDelegate(new AppProcessMessageDelegate());
    client.AddLifeSpanDelegate(new MusaraLifeSpanDelegate());
    client.AddLoadDelegate(new BrowserLoadErrorDelegate());
}

DuiLib::LRESULT CMusicWebViewUI::MessageHandler(DuiLib::UINT uMsg, DuiLib::WPARAM wParam,
                                                DuiLib::LPARAM lParam, bool&) {
    PushLoginEvents(GetBrowser(), kMusicLogin, uMsg, wParam, lParam);
    return 0;
}

CTalvoWebViewUI::~CTalvoWebViewUI() { KLOG_DEBUG("~CTalvoWebViewUI......"); }

void CTalvoWebViewUI::InstallDelegates(CCefWebClient& client) {
    client.AddProcessMessageDelegate(new TalvoProcessMessageDelegate());
    client.AddProcessMessageDelegate(new ExternalToolsProcessMessageDelegate(WindowOf(*this)));
    client.AddRequestDelegate(new TalvoRequestDelegate());
    client.AddLoadDelegate(new TalvoBrowserLoadDelegate());
    client.AddLoadDelegate(new BrowserLoadErrorDelegate());
}

DuiLib::LRESULT CTalvoWebViewUI::MessageHandler(DuiLib::UINT uMsg, DuiLib::WPARAM wParam, DuiLib::LPARAM,
                                                bool&) {
    if (uMsg != kesto::WM_ACCOUNT_STATE) return 0;
    if (wParam == kesto::ACCOUNT_SIGNED_IN) {
        KLOG_DEBUG("Talvo web view received login message!");
        ShowUserPage();
    } else if (wParam == kesto::ACCOUNT_SIGNED_OUT) {
        KLOG_DEBUG("Talvo web view received logout message!");
        kesto::cloud::ResetTalvoLoginStatus(kesto::cloud::GetTalvoLoginStatus());
        if (CefRefPtr<CefBrowser> browser = GetBrowser()) {
            // Ends a load still under way before the login page is asked for.
            browser->StopLoad();
            LoadTalvoPage(browser, kTalvoLoginPage);
        } else {
            // Otherwise OnBrowserArrived would start the user page after the login page. With
            // sign-in, sign-out, then arrival, the flag goes true, then false, and only the login
            // page is asked for.
            userPageAsked_ = false;
            // Becomes the start address or the pending one, depending on whether the browser has
            // been asked for.
            LoadUrl(TalvoPageUrl(kTalvoLoginPage), true);
        }
    }
    return 0;
}

void CTalvoWebViewUI::ShowUserPage() {
    if (CefRefPtr<CefBrowser> browser = GetBrowser()) {
        StartTalvoUserPageThread(browser);
    } else {
        // A flag is enough, since the thread needs a browser; asking twice before it arrives still
        // starts one thread.
        userPageAsked_ = true;
    }
}

void CTalvoWebViewUI::OnBrowserArrived(const CefRefPtr<CefBrowser>& browser) {
    if (!userPageAsked_) return;
    // Cleared first, so one request is answered once. After sign-out then sign-in, BrowserArrived
    // has already asked for the kept login page, and the user page follows it.
    userPageAsked_ = false;
    StartTalvoUserPageThread(browser);
}

CAppCenterWebViewUI::~CAppCenterWebViewUI() { KLOG_DEBUG("~CAppCenterWebViewUI......"); }

void CAppCenterWebViewUI::InstallDelegates(CCefWebClient& client) {
    client.AddProcessMessageDelegate(new AppProcessMessageDelegate());
    client.AddProcessMessageDelegate(new ExternalToolsProcessMessageDelegate(WindowOf(*this)));
    client.AddLifeSpanDelegate(new SoftLifeSpanDelegate());
    client.AddLifeSpanDelegate(new GameLifeSpanDelegate());
    client.AddLifeSpanDelegate(new MusaraLifeSpanDelegate());
    client.AddLoadDelegate(new BrowserLoadErrorDelegate());
}

void CAppCenterWebViewUI::Notify(DuiLib::TNotifyUI& msg) {
    // The override replaces the base's NotifyPump call, so it is made here by name.
    CWebViewUI::Notify(msg);
    if (msg.sType == DuiLib::DUI_MSGTYPE_USER_CONNECTED) {
        SendDeviceConnectedToPage(GetBrowser());
    } else if (msg.sType == DuiLib::DUI_MSGTYPE_USER_DISCONNECTED) {
        SendDeviceDisconnectedToPage(GetBrowser());
    }
}

DuiLib::LRESULT CAppCenterWebViewUI::MessageHandler(DuiLib::UINT uMsg, DuiLib::WPARAM wParam,
                                                    DuiLib::LPARAM lParam, bool&) {
    PushLoginEvents(GetBrowser(), kSoftwareLogin, uMsg, wParam, lParam);
    return 0;
}

CAntiVirusWebViewUI::~CAntiVirusWebViewUI() { KLOG_DEBUG("~CAntiVirusWebViewUI......"); }

void CAntiVirusWebViewUI::InstallDelegates(CCefWebClient& client) {
    InstallAntiVirusDelegates(client);
    client.AddLoadDelegate(new BrowserLoadErrorDelegate());
}

void RegisterWebViews() {
    DuiLib::CControlFactory& factory = DuiLib::CControlFactory::Instance();
    factory.Register<CRecommandWebViewUI>(L"RecommandWebKit");
    factory.Register<CMusicWebViewUI>(L"MusicWebKit");
    factory.Register<CTalvoWebViewUI>(L"TalvoWebKit");
    factory.Register<CAppCenterWebViewUI>(L"AppCenterWebKit");
    factory.Register<CAntiVirusWebViewUI>(L"AntiVirusWebKit");
    RegisterTalvoPage();
    // The shell switches tabs through this pointer, so it has to be set before a switch is asked
    // for.
    kesto::shell::SetTabPageSwitch(&ShowTabPage);
}

}  // namespace kesto::webview
