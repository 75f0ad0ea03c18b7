#pragma once
// The five kinds of web view, each with the delegates of its pages; the skins name them
// "RecommandWebKit", "MusicWebKit", "TalvoWebKit", "AppCenterWebKit" and "AntiVirusWebKit".
// The IM, music and anti-virus page bridges come with their pages; each view installs what exists.

#include <string>

#include "webview/web_view_ui.h"

namespace kesto::webview {

// The texts a view pushes to its page about the login dialog and the sign-out.
struct LoginPushNames {
    const char* cancelled;  // the dialog closed without a sign-in (empty text)
    const char* signedIn;   // the login state after a sign-in
    const char* signedOut;  // the login state after a sign-out
};

// Pushes the page's login texts for the login dialog's result (21127) and the sign-out (3034),
// each from a short thread of its own; the message stays unhandled for everyone else.
void PushLoginEvents(const CefRefPtr<CefBrowser>& browser, const LoginPushNames& names, DuiLib::UINT uMsg,
                     DuiLib::WPARAM wParam, DuiLib::LPARAM lParam);

class CRecommandWebViewUI : public CWebViewUI {
public:
    // `startUrl` in the narrow "ANSI" text (null: the waiting page); `clip` owned by the page.
    CRecommandWebViewUI(const char* startUrl = nullptr, const DuiLib::RECT* clip = nullptr);
    ~CRecommandWebViewUI() override;
    DuiLib::LPCTSTR GetWindowClassName() const override { return L"RecommandWebViewUI"; }

protected:
    void InstallDelegates(CCefWebClient& client) override;
};

class CMusicWebViewUI : public CWebViewUI {
public:
    ~CMusicWebViewUI() override;
    DuiLib::LPCTSTR GetWindowClassName() const override { return L"MusicWebViewUI"; }
    DuiLib::LRESULT MessageHandler(DuiLib::UINT uMsg, DuiLib::WPARAM wParam, DuiLib::LPARAM lParam,
                                   bool& bHandled) override;

protected:
    void InstallDelegates(CCefWebClient& client) override;
};

class CTalvoWebViewUI : public CWebViewUI {
public:
    ~CTalvoWebViewUI() override;
    DuiLib::LPCTSTR GetWindowClassName() const override { return L"TalvoWebViewUI"; }
    // A sign-in shows the IM user page; a sign-out forgets the portal login and shows the login page.
    DuiLib::LRESULT MessageHandler(DuiLib::UINT uMsg, DuiLib::WPARAM wParam, DuiLib::LPARAM lParam,
                                   bool& bHandled) override;
    // Shows the IM user page on a thread of its own; asked before the browser exists, it does so
    // as the browser arrives (a sign-out in between shows the login page instead).
    void ShowUserPage();

protected:
    void InstallDelegates(CCefWebClient& client) override;
    void OnBrowserArrived(const CefRefPtr<CefBrowser>& browser) override;

private:
    bool userPageAsked_ = false;
};

class CAppCenterWebViewUI : public CWebViewUI {
public:
    ~CAppCenterWebViewUI() override;
    DuiLib::LPCTSTR GetWindowClassName() const override { return L"AppCenterWebViewUI"; }
    void Notify(DuiLib::TNotifyUI& msg) override;
    DuiLib::LRESULT MessageHandler(DuiLib::UINT uMsg, DuiLib::WPARAM wParam, DuiLib::LPARAM lParam,
                                   bool& bHandled) override;

protected:
    void InstallDelegates(CCefWebClient& client) override;
};

class CAntiVirusWebViewUI : public CWebViewUI {
public:
    ~CAntiVirusWebViewUI() override;
    DuiLib::LPCTSTR GetWindowClassName() const override { return L"AntiVirusWebViewUI"; }

protected:
    void InstallDelegates(CCefWebClient& client) override;
};

// Enters the five view tags and the IM tab's page ("BusinessOffice") in the kit's control
// registry and installs ShowTabPage as the shell's tab switch. The program calls it once at
// start-up, before the main window is built.
void RegisterWebViews();

}  // namespace kesto::webview
