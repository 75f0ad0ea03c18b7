/*
 * Acts on two page messages: one hands an address to the desktop, the other shows it in a tab.
 * Both take argument 0 as a JSON object, pull out its string members and drop the request when a
 * needed one is empty. An address meant for a tab is checked against that tab's host list; when
 * refused there, it takes the same desktop route as the first message, which passes on only what
 * ParseWebAddress can parse. Tab work is handed to the UI thread.
 */
#include "webview/external_tools_delegate.h"

#include <sstream>

#include "foundation/json/reader.h"
#include "foundation/log.h"
#include "foundation/text/text_convert.h"
#include "platform/desktop/desktop_services.h"
#include "platform/web/runtime.h"
#include "shell/app/tab_pages.h"
#include "shell/app/web_origins.h"
#include "webview/page_messages.h"
#include "webview/show_tab_page.h"
#include "webview/web_address.h"

namespace kesto::webview {
namespace {

// The string members of argument 0's JSON object; empty when the argument is missing or not JSON.
std::optional<json::Object> ArgumentObject(const CefRefPtr<CefProcessMessage>& message) {
    const auto argument = FirstTextArgument(message);
    if (!argument) return std::nullopt;
    json::Object object;
    std::istringstream in(*argument);
    try {
        json::Reader::Read(object, in);
    } catch (const json::Exception&) {
        return std::nullopt;
    }
    return object;
}

// A missing member and one that is not a string both come back as an empty text, so callers need a
// single test: {"url": 5} is handled like {}.
std::string TextMember(const json::Object& object, const char* name) {
    const auto found = object.Find(name);
    if (found == object.End()) return {};
    try {
        return found->element.AsConstString().Value();
    } catch (const json::Exception&) {
        return {};
    }
}

// The result refers into `origins` or to a static empty list, so it must not be kept longer than
// `origins` lives. A tab key not named here gets the empty list, which leaves no host to match.
const std::vector<std::string>& OriginsOf(const TabPageEntry& entry,
                                          const kesto::shell::WebOrigins& origins) {
    static const std::vector<std::string> kNone;
    if (entry.key == "app_center") return origins.appStore;
    if (entry.key == "music") return origins.music;
    if (entry.key == "talvo") return origins.im;
    return kNone;
}

}  // namespace

void OpenWebAddressOnDesktop(const std::string& url) {
    if (!ParseWebAddress(url)) {
        KLOG_DEBUG("a page asked to open an address of scheme \"%s\": ignored", SchemeOf(url).c_str());
        return;
    }
    kesto::platform::Desktop().Open(Utf8ToUnicode(url));
}

void OpenUrlInDefaultBrowser(const CefRefPtr<CefBrowser>&, const CefRefPtr<CefProcessMessage>& message) {
    const auto request = ArgumentObject(message);
    if (!request) return;
    const std::string url = TextMember(*request, "url");
    if (!url.empty()) OpenWebAddressOnDesktop(url);
}

// An unknown key gives false before any origins are looked up.
bool AllowedInTab(const std::string& key, const std::string& url) {
    const TabPageEntry* entry = FindTabPage(key);
    return entry && IsOnOriginHost(url, OriginsOf(*entry, kesto::shell::CurrentWebOrigins()));
}

// True means the name was recognised, not that something opened: a request with an unusable
// argument is still claimed here.
bool ExternalToolsProcessMessageDelegate::OnProcessMessageReceived(CefRefPtr<CCefWebClient>,
                                                                   CefRefPtr<CefBrowser> browser,
                                                                   cef_process_id_t,
                                                                   CefRefPtr<CefProcessMessage> message) {
    KLOG_DEBUG("ExternalToolsProcessMessageDelegate::OnProcessMessageReceived %d", browser->GetIdentifier());
    const std::string name = message->GetName().ToString();
    if (name == "view_ext_url") {
        OpenUrlInDefaultBrowser(browser, message);
        return true;
    }
    if (name == "view_client_internal_url") {
        KLOG_DEBUG("view_client_internal_url......");
        OnViewClientInternalUrl(browser, message);
        return true;
    }
    return false;
}

void ExternalToolsProcessMessageDelegate::OnViewClientInternalUrl(
    const CefRefPtr<CefBrowser>&, const CefRefPtr<CefProcessMessage>& message) {
    const auto request = ArgumentObject(message);
    if (!request) return;
    const std::string type = TextMember(*request, "type");
    const std::string url = TextMember(*request, "url");
    // An unknown tab drops the request altogether; only a known tab whose hosts do not include the
    // address falls back to the desktop.
    if (url.empty() || !FindTabPage(type)) return;
    if (!AllowedInTab(type, url)) {
        OpenWebAddressOnDesktop(url);
        return;
    }
    // The tabs belong to the UI thread; this thread waits for it (never the other way round).
    const DuiLib::HWND window = window_;
    kesto::web::RunOnGtkThreadAndWait([window, type, url] {
        // The window may be gone by the time this runs, so the handle is tested on the UI thread,
        // right before it is turned into an object.
        auto* host = DuiLib::IsWindow(window) ? DuiLib::CWindowWnd::FromHandle(window) : nullptr;
        if (host && host->GetPaintManager())
            kesto::shell::ShowTabPage(host->GetPaintManager(), type, url, true, true);
    });
}

}  // namespace kesto::webview
