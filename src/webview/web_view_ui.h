#pragma once
// A control that shows one embedded browser in a page of the main window. The browser sits in the
// window's overlay (the browser layer's host) on the control's rectangle, clipped to the page's
// clip rectangle when it has one, shown and hidden with the control. Each kind of view (the
// subclasses in web_views.h) installs the delegates of its pages into its own client before the
// browser exists, and may watch the window's messages and notifications.
//
// UI thread only, except that the browser becomes known on the delegate thread: a placement made
// before that is applied as the browser arrives, and so is an address asked for (LoadUrl); the
// kinds re-do what needed the browser in OnBrowserArrived, on the UI thread.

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

    // Registers with the window's paint manager, installs the kind's delegates and asks for the
    // browser (once). In a window not painted yet the browser is asked for once its first frame is
    // out (on the loop, after the paint): making a browser costs far more than the window's frame.
    void DoInit() override;
    void DoPostPaint(DuiLib::HDC hDC, const DuiLib::RECT& rcPaint) override;
    void DoEvent(DuiLib::TEventUI& event) override;
    void SetPos(DuiLib::RECT rc, bool bNeedInvalidate = true) override;
    void SetVisible(bool bVisible = true) override;
    void SetInternVisible(bool bVisible = true) override;
    void Notify(DuiLib::TNotifyUI& msg) override;
    DuiLib::LRESULT MessageHandler(DuiLib::UINT uMsg, DuiLib::WPARAM wParam, DuiLib::LPARAM lParam,
                                   bool& bHandled) override;

    // The address the browser opens first (UTF-8; empty: the waiting page). Before the browser is
    // asked for only.
    void SetStartUrl(const std::string& url) { startUrl_ = url; }
    const std::string& GetStartUrl() const { return startUrl_; }
    // A rectangle owned by the page (window client coordinates) outside which the view is hidden;
    // null for none.
    void SetClipRect(const DuiLib::RECT* clip) { clip_ = clip; }

    // Loads the address into the main frame when it differs from the shown one, or when forced.
    // Before the browser exists the address is kept (the last one asked for wins): it becomes the
    // start address while the browser is not asked for yet, else it loads as the browser arrives.
    void LoadUrl(const std::string& url, bool force);
    void FocusBrowser();

    CefRefPtr<CefBrowser> GetBrowser() const;
    CefRefPtr<CCefWebClient> GetClient() const { return client_; }
    // Where the browser is (or will be) placed: nothing before the first usable position.
    std::optional<Placement> GetPlacement() const;

protected:
    // Adds the kind's delegates to the client; called once, before the browser is created.
    virtual void InstallDelegates(CCefWebClient& client);
    // The browser arrived (UI thread; its placement and a kept address are applied): the kind
    // does what it was asked before and could not do without the browser.
    virtual void OnBrowserArrived(const CefRefPtr<CefBrowser>& browser);

private:
    struct SharedPlacement;
    class PlacementDelegate;

    static constexpr DuiLib::UINT kCreateBrowserTimer = 0x7EB0;

    void PrepareClient();
    void CreateBrowser();
    void BrowserArrived(const CefRefPtr<CefBrowser>& browser);
    void ApplyVisibility();

    std::string startUrl_;
    const DuiLib::RECT* clip_ = nullptr;
    CefRefPtr<CCefWebClient> client_;
    std::shared_ptr<SharedPlacement> placement_;
    bool registered_ = false;
    bool browserDeferred_ = false;   // waiting for the window's first frame
    bool browserRequested_ = false;  // asked for; it arrives later
    bool createdVisible_ = false;    // asked for shown (its page loads at once)
    // An address asked for after the browser was asked for and before it arrived.
    std::optional<std::string> pendingUrl_;
    bool pendingForce_ = false;
};

}  // namespace kesto::webview
