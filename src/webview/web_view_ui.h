#pragma once
// A control that shows one embedded browser in a page of the main window. The browser sits in the
// window's overlay (the browser layer's host) on the control's rectangle, clipped to the page's
// clip rectangle when it has one, shown and hidden with the control. Each kind of view (the
// subclasses in web_views.h) installs the delegates of its pages into its own client before the
// browser exists, and may watch the window's messages and notifications.
//
// UI thread only, except that the browser becomes known on the delegate thread: a placement made
// before that is applied as the browser arrives.

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/UIlib.h"
#include "platform/web/browser.h"
#include "webview/cef_web_client.h"

namespace kesto::webview {

class CWebViewUI : public DuiLib::CControlUI,
                   public DuiLib::CNotifyPump,
                   public DuiLib::INotifyUI,
                   public DuiLib::IMessageFilterUI {
    DUI_DECLARE_CONTROL(CWebViewUI, DuiLib::CControlUI, L"WebViewUI", L"WebView")

public:
    // Where the browser is placed, in the window's client coordinates.
    struct Placement {
        CefRect bounds;
        std::optional<CefRect> clip;  // the visible part, when clipped
        bool visible = false;
    };

    CWebViewUI();
    ~CWebViewUI() override;

    // The name of the view's kind (its subclass), for the log and tests.
    virtual DuiLib::LPCTSTR GetWindowClassName() const { return L"CWebViewUI"; }

    // Registers with the window's paint manager and asks for the browser (once).
    void DoInit() override;
    void SetPos(DuiLib::RECT rc, bool bNeedInvalidate = true) override;
    void SetVisible(bool bVisible = true) override;
    void SetInternVisible(bool bVisible = true) override;
    void Notify(DuiLib::TNotifyUI& msg) override;
    DuiLib::LRESULT MessageHandler(DuiLib::UINT uMsg, DuiLib::WPARAM wParam, DuiLib::LPARAM lParam,
                                   bool& bHandled) override;

    // The address the browser opens first (UTF-8; empty: the waiting page). Before Init only.
    void SetStartUrl(const std::string& url) { startUrl_ = url; }
    const std::string& GetStartUrl() const { return startUrl_; }
    // A rectangle owned by the page (window client coordinates) outside which the view is hidden;
    // null for none.
    void SetClipRect(const DuiLib::RECT* clip) { clip_ = clip; }

    // Loads the address into the main frame when it differs from the shown one, or when forced.
    // Without a browser nothing happens and the address is not kept.
    void LoadUrl(const std::string& url, bool force);
    void FocusBrowser();

    CefRefPtr<CefBrowser> GetBrowser() const;
    CefRefPtr<CCefWebClient> GetClient() const { return client_; }
    // Where the browser is (or will be) placed: nothing before the first usable position.
    std::optional<Placement> GetPlacement() const;

protected:
    // Adds the kind's delegates to the client; called once, before the browser is created.
    virtual void InstallDelegates(CCefWebClient& client);

private:
    struct SharedPlacement;
    class PlacementDelegate;

    void CreateBrowser();
    void ApplyVisibility();

    std::string startUrl_;
    const DuiLib::RECT* clip_ = nullptr;
    CefRefPtr<CCefWebClient> client_;
    std::shared_ptr<SharedPlacement> placement_;
    bool registered_ = false;
};

}  // namespace kesto::webview
