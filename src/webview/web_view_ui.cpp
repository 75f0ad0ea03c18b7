/*
 * Keeps one embedded browser in step with a control, though the browser arrives later and on
 * another thread. DoInit registers with the paint manager and prepares the client; CreateBrowser
 * then runs at once or, in an unpainted window, by way of DoPostPaint and a timer. Until the
 * browser arrives, position and visibility collect in SharedPlacement and an address in startUrl_
 * or pendingUrl_. PlacementDelegate then applies the placement and calls BrowserArrived on the UI
 * thread. After that SetPos, the visibility setters and LoadUrl act on the browser directly.
 */
#include "webview/web_view_ui.h"

#include <algorithm>
#include <mutex>

#include "foundation/log.h"
#include "platform/web/runtime.h"
#include "webview/local_pages.h"

namespace kesto::webview {

// The placement the browser should have, shared with the delegate that applies it when the
// browser arrives. It is applied on the UI (GTK) thread only, where the browser's placement calls
// take effect at once, so the state last written is the one the browser ends with.
struct CWebViewUI::SharedPlacement {
    std::mutex mutex;
    std::optional<Placement> placement;
    bool visible = false;
    CWebViewUI* owner = nullptr;  // UI thread only; null once the view is gone

    // Takes the mutex itself, so callers must have released it: std::mutex is not recursive.
    void ApplyTo(const CefRefPtr<CefBrowser>& browser) {
        std::lock_guard lock(mutex);
        CefRefPtr<CefBrowserHost> host = browser ? browser->GetHost() : nullptr;
        if (!host) return;
        if (placement) host->SetBounds(placement->bounds, placement->clip);
        host->SetVisible(visible);
    }
};

// Shares ownership of the placement, so it can outlive the view that made it.
class CWebViewUI::PlacementDelegate : public LifeSpanDelegate {
public:
    explicit PlacementDelegate(std::shared_ptr<SharedPlacement> placement)
        : placement_(std::move(placement)) {}
    void OnAfterCreated(CefRefPtr<CefBrowser> browser) override {
        std::shared_ptr<SharedPlacement> placement = placement_;
        kesto::web::RunOnGtkThreadAndWait([placement, browser] {
            placement->ApplyTo(browser);
            // The destructor clears `owner` on this same thread, so a browser arriving after the
            // view is gone is placed but reported to nobody.
            if (placement->owner) placement->owner->BrowserArrived(browser);
        });
    }

private:
    std::shared_ptr<SharedPlacement> placement_;
};

namespace {

CefRect ToCefRect(const DuiLib::RECT& rc) {
    return {rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top};
}

// The part of `position` inside `clip` (empty when they do not meet).
CefRect Intersection(const DuiLib::RECT& position, const DuiLib::RECT& clip) {
    const int left = std::max(position.left, clip.left);
    const int top = std::max(position.top, clip.top);
    // Kept from falling below `left`: position 0 to 100 with clip 150 to 200 gives left 150 and
    // right 150, a width of 0 instead of a negative one.
    const int right = std::max(left, std::min(position.right, clip.right));
    const int bottom = std::max(top, std::min(position.bottom, clip.bottom));
    return ToCefRect({left, top, right, bottom});
}

}  // namespace

CWebViewUI::CWebViewUI() : placement_(std::make_shared<SharedPlacement>()) { placement_->owner = this; }

CWebViewUI::~CWebViewUI() {
    placement_->owner = nullptr;
    if (registered_ && m_pManager) {
        m_pManager->RemovePreMessageFilter(this);
        m_pManager->RemoveNotifier(this);
        // The flag stays true through both waits, for the paint and for the timer, so both are
        // undone.
        if (browserDeferred_) {
            m_pManager->RemovePostPaint(this);
            m_pManager->KillTimer(this, kCreateBrowserTimer);
        }
    }
    KLOG_DEBUG("~CWebViewUI......");
}

void CWebViewUI::DoInit() {
    if (!m_pManager || registered_) return;
    m_pManager->AddPreMessageFilter(this);
    m_pManager->AddNotifier(this);
    registered_ = true;
    // Done before the headless return, so a view without a browser still has its client and
    // delegates.
    PrepareClient();
    if (!DuiLib::GetNativeOverlay(m_pManager->GetPaintWindow())) return;  // headless: no browser
    if (m_pManager->PaintCount() > 0) {
        CreateBrowser();
        return;
    }
    browserDeferred_ = m_pManager->AddPostPaint(this);
    // Without a paint callback nothing would start the browser later, so it is asked for now.
    if (!browserDeferred_) CreateBrowser();
}

void CWebViewUI::DoPostPaint(DuiLib::HDC, const DuiLib::RECT&) {
    if (!browserDeferred_ || !m_pManager) return;
    // Not within the paint: on the loop, once the frame is out.
    m_pManager->RemovePostPaint(this);
    // browserDeferred_ stays set until the timer fires; if no timer can be had, the browser is
    // asked for here after all.
    if (!m_pManager->SetTimer(this, kCreateBrowserTimer, 1)) {
        browserDeferred_ = false;
        CreateBrowser();
    }
}

void CWebViewUI::DoEvent(DuiLib::TEventUI& event) {
    if (event.Type == DuiLib::UIEVENT_TIMER && event.wParam == kCreateBrowserTimer) {
        // One tick is enough; the timer would otherwise keep coming back here.
        if (m_pManager) m_pManager->KillTimer(this, kCreateBrowserTimer);
        if (browserDeferred_) {
            browserDeferred_ = false;
            CreateBrowser();
        }
        return;
    }
    CControlUI::DoEvent(event);
}

void CWebViewUI::PrepareClient() {
    if (startUrl_.empty()) startUrl_ = WaitingPageUrl();
    client_ = new CCefWebClient();
    client_->AddLifeSpanDelegate(new PlacementDelegate(placement_));
    InstallDelegates(*client_);
    std::lock_guard lock(placement_->mutex);
    placement_->visible = IsVisible();
}

void CWebViewUI::CreateBrowser() {
    {
        // Visibility may have changed since PrepareClient while creation was deferred. The lock
        // must end before GetPlacement takes it again.
        std::lock_guard lock(placement_->mutex);
        placement_->visible = IsVisible();
    }
    auto* overlay = static_cast<GtkOverlay*>(DuiLib::GetNativeOverlay(m_pManager->GetPaintWindow()));
    if (!overlay) return;
    CefWindowInfo info;
    const std::optional<Placement> placement = GetPlacement();
    info.SetAsChild(overlay, placement ? placement->bounds : CefRect{});
    if (placement) info.clip = placement->clip;
    info.hidden = !IsVisible();
    // BrowserArrived needs to know how the browser was made, not how the view stands by then.
    createdVisible_ = !info.hidden;
    // Once this is true, LoadUrl fills pendingUrl_, as startUrl_ has already been handed over.
    browserRequested_ = CefBrowserHost::CreateBrowser(info, client_, startUrl_, {});
    if (browserRequested_) KLOG_DEBUG("finished create web browser!");
}

void CWebViewUI::BrowserArrived(const CefRefPtr<CefBrowser>& browser) {
    CefRefPtr<CefFrame> frame = browser->GetMainFrame();
    std::optional<std::string> load;
    if (pendingUrl_ && frame) {
        std::string shown = frame->GetURL().ToString();
        if (shown.empty()) shown = startUrl_;  // the start address may not be reported yet
        // With start address A showing, a kept B loads; a kept A loads again only when forced.
        if (pendingForce_ || shown != *pendingUrl_) load = *pendingUrl_;
    }
    pendingUrl_.reset();
    // A browser made hidden makes its page only once shown or asked to load; the view's page is
    // there while hidden too (it hears the window's messages), so its first page loads unseen.
    if (!load && !createdVisible_ && !IsVisible()) load = startUrl_;
    if (frame && load) frame->LoadURL(*load);
    // Comes last, so a page the kind starts here is asked for after the kept address.
    OnBrowserArrived(browser);
}

void CWebViewUI::InstallDelegates(CCefWebClient&) {}

void CWebViewUI::OnBrowserArrived(const CefRefPtr<CefBrowser>&) {}

void CWebViewUI::SetPos(DuiLib::RECT rc, bool bNeedInvalidate) {
    CControlUI::SetPos(rc, bNeedInvalidate);
    KLOG_DEBUG("Web Client Set Position(top:%d, left:%d, bottom:%d, right:%d)", rc.top, rc.left, rc.bottom,
               rc.right);
    // A collapsed rectangle leaves the last usable placement in force.
    if (rc.right - rc.left < 1 || rc.bottom - rc.top < 1) return;
    Placement placement;
    placement.bounds = ToCefRect(rc);
    if (clip_) placement.clip = Intersection(rc, *clip_);
    {
        std::lock_guard lock(placement_->mutex);
        // Stored even when the browser is there, since ApplyTo reads only the shared copy.
        placement_->placement = placement;
    }
    CefRefPtr<CefBrowser> browser = GetBrowser();
    if (!browser) return;
    placement_->ApplyTo(browser);
    FocusBrowser();
}

void CWebViewUI::SetVisible(bool bVisible) {
    CControlUI::SetVisible(bVisible);
    ApplyVisibility();
}

void CWebViewUI::SetInternVisible(bool bVisible) {
    CControlUI::SetInternVisible(bVisible);
    ApplyVisibility();
    // This runs on hiding too; FocusBrowser then does nothing.
    FocusBrowser();
}

void CWebViewUI::ApplyVisibility() {
    {
        std::lock_guard lock(placement_->mutex);
        placement_->visible = IsVisible();
    }
    if (CefRefPtr<CefBrowser> browser = GetBrowser()) placement_->ApplyTo(browser);
}

void CWebViewUI::Notify(DuiLib::TNotifyUI& msg) { NotifyPump(msg); }

DuiLib::LRESULT CWebViewUI::MessageHandler(DuiLib::UINT, DuiLib::WPARAM, DuiLib::LPARAM, bool&) { return 0; }

void CWebViewUI::LoadUrl(const std::string& url, bool force) {
    CefRefPtr<CefBrowser> browser = GetBrowser();
    if (!browser) {
        if (!browserRequested_) {
            // `force` is not kept: the start address loads in any case.
            startUrl_ = url;
        } else {
            pendingUrl_ = url;
            pendingForce_ = force;
        }
        return;
    }
    CefRefPtr<CefFrame> frame = browser->GetMainFrame();
    // This compares plain text, so a trailing slash alone makes a different address.
    if (frame && (force || frame->GetURL().ToString() != url)) frame->LoadURL(url);
}

void CWebViewUI::FocusBrowser() {
    if (CefRefPtr<CefBrowser> browser = GetBrowser()) {
        if (IsVisible()) browser->GetHost()->SetFocus(true);
    }
}

CefRefPtr<CefBrowser> CWebViewUI::GetBrowser() const { return client_ ? client_->GetBrowser() : nullptr; }

std::optional<CWebViewUI::Placement> CWebViewUI::GetPlacement() const {
    std::lock_guard lock(placement_->mutex);
    if (!placement_->placement) return std::nullopt;
    Placement placement = *placement_->placement;
    // Visibility is kept beside the placement because it can change before the first SetPos; the
    // flag inside the stored copy is not maintained.
    placement.visible = placement_->visible;
    return placement;
}

}  // namespace kesto::webview
