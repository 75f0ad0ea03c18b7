/*
 * Routes browser callbacks to the installed delegates and remembers which browser is the view's
 * own. Messages and resource requests stop at the first delegate that takes them, while life-span
 * and load events go to all of their kind. The first browser created becomes the main one; its
 * identifier outlives it, so later browsers are treated as popups even after it has closed. The
 * lock covers just the browser and its identifier and is never held while a delegate runs.
 */
#include "webview/cef_web_client.h"

#include <string>

#include "foundation/log.h"
#include "webview/log_text.h"

namespace kesto::webview {

CCefWebClient::~CCefWebClient() { KLOG_DEBUG("~CCefWebClient......"); }

// A delegate added twice is called once, and the walk follows the set's ordering rather than the
// order of adding, so delegates must not rely on who is asked first.
void CCefWebClient::AddProcessMessageDelegate(CefRefPtr<ProcessMessageDelegate> delegate) {
    if (delegate) processMessageDelegates_.insert(delegate);
}

void CCefWebClient::AddLifeSpanDelegate(CefRefPtr<LifeSpanDelegate> delegate) {
    if (delegate) lifeSpanDelegates_.insert(delegate);
}

void CCefWebClient::AddLoadDelegate(CefRefPtr<BrowserLoadDelegate> delegate) {
    if (delegate) loadDelegates_.insert(delegate);
}

void CCefWebClient::AddRequestDelegate(CefRefPtr<RequestDelegate> delegate) {
    if (delegate) requestDelegates_.insert(delegate);
}

CefRefPtr<CefBrowser> CCefWebClient::GetBrowser() const {
    std::lock_guard lock(mutex_);
    return browser_;
}

int CCefWebClient::GetBrowserId() const {
    std::lock_guard lock(mutex_);
    return browserId_;
}

// Takes the lock itself, so a caller must not hold it: std::mutex is not recursive. The test for 0
// keeps any browser from counting as main before one is adopted.
bool CCefWebClient::IsMainBrowser(const CefRefPtr<CefBrowser>& browser) const {
    std::lock_guard lock(mutex_);
    return browser && browserId_ != 0 && browser->GetIdentifier() == browserId_;
}

bool CCefWebClient::OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, cef_process_id_t sourceProcess,
                                             CefRefPtr<CefProcessMessage> message) {
    for (const auto& delegate : processMessageDelegates_) {
        if (delegate->OnProcessMessageReceived(this, browser, sourceProcess, message)) return true;
    }
    return false;
}

void CCefWebClient::OnAfterCreated(CefRefPtr<CefBrowser> browser) {
    {
        std::lock_guard lock(mutex_);
        if (browser_ || browserId_ != 0) return;  // a popup of the page
        browser_ = browser;
        browserId_ = browser->GetIdentifier();
    }
    // Run after the lock is released, since a delegate that calls GetBrowser would otherwise
    // deadlock.
    for (const auto& delegate : lifeSpanDelegates_) delegate->OnAfterCreated(browser);
}

bool CCefWebClient::DoClose(CefRefPtr<CefBrowser> browser) {
    // The page of a view never closes the window that holds the view; popups close as usual.
    return IsMainBrowser(browser);
}

void CCefWebClient::OnBeforeClose(CefRefPtr<CefBrowser> browser) {
    if (!IsMainBrowser(browser)) return;
    // Delegates hear first, so GetBrowser still answers them; the reference is dropped only
    // afterwards.
    for (const auto& delegate : lifeSpanDelegates_) delegate->OnBeforeClose(browser);
    std::lock_guard lock(mutex_);
    browser_ = nullptr;
}

bool CCefWebClient::OnContextMenuCommand(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int, int) {
    // The one entry, reload (26501), is left to the layer, which reloads without the cache.
    return false;
}

void CCefWebClient::OnLoadStart(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame) {
    for (const auto& delegate : loadDelegates_) delegate->OnLoadStart(browser, frame);
}

void CCefWebClient::OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int httpStatusCode) {
    for (const auto& delegate : loadDelegates_) delegate->OnLoadEnd(browser, frame, httpStatusCode);
    KLOG_DEBUG("CCefWebClient::OnLoadEnd %d", browser->GetIdentifier());
    browser->GetHost()->SetFocus(true);
}

void CCefWebClient::OnLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                cef_errorcode_t errorCode, const CefString& errorText,
                                const CefString& failedUrl) {
    // A cancelled load is not a failure to show: without this return an error page could replace
    // the page that interrupted it.
    if (errorCode == ERR_ABORTED || errorCode == ERR_UNKNOWN_URL_SCHEME) return;
    KLOG_DEBUG("load web page error: Failed to load URL %s with error %s (%d).",
               AddressForLog(failedUrl.ToString()).c_str(), LogLine(errorText.ToString()).c_str(),
               static_cast<int>(errorCode));
    for (const auto& delegate : loadDelegates_) {
        delegate->OnLoadError(browser, frame, errorCode, errorText, failedUrl);
    }
}

bool CCefWebClient::OnBeforeResourceLoad(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefRefPtr<CefRequest>) {
    // False lets the request go ahead.
    return false;
}

CefRefPtr<CefResourceHandler> CCefWebClient::GetResourceHandler(CefRefPtr<CefBrowser> browser,
                                                                CefRefPtr<CefFrame> frame,
                                                                CefRefPtr<CefRequest> request) {
    for (const auto& delegate : requestDelegates_) {
        if (auto handler = delegate->GetResourceHandler(this, browser, frame, request)) return handler;
    }
    // Null leaves the request to the browser's normal loading.
    return nullptr;
}

void CCefWebClient::OnStatusMessage(CefRefPtr<CefBrowser> browser, const CefString&) {
    browser->GetHost()->SetFocus(true);
}

bool CCefWebClient::OnConsoleMessage(CefRefPtr<CefBrowser>, const CefString& message, const CefString&, int) {
    if (!message.empty())
        KLOG_DEBUG("CCefWebClient::OnConsoleMessage.....%s.", LogLine(message.ToString()).c_str());
    return false;
}

// True cancels the drag, so a dropped file or link can't navigate the view away.
bool CCefWebClient::OnDragEnter(CefRefPtr<CefBrowser>) { return true; }

}  // namespace kesto::webview
