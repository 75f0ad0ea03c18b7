/*
 * Routes the page's messages to the virus-scan manager and the manager's events back to the page.
 * The message delegate picks a handler by message name; the life-span delegate registers an
 * adapter with the manager for as long as the browser lives. Both hold the same set of infected
 * packages: the adapter fills it during a scan and OnKillVirus filters the page's list through it,
 * so a removal needs an earlier scan in the same view. Both reach the manager through
 * AntiVirusManager().
 */
#include "webview/antivirus_delegates.h"

#include <atomic>
#include <optional>
#include <sstream>

#include "foundation/json/members.h"
#include "foundation/json/reader.h"
#include "foundation/log.h"
#include "platform/web/runtime.h"
#include "services/virusscan/anti_virus_mrg.h"
#include "shell/app/tab_pages.h"
#include "webview/cef_web_client.h"
#include "webview/external_tools_delegate.h"
#include "webview/main_window_manager.h"
#include "webview/page_messages.h"

namespace kesto::webview {
namespace {

// Atomic because the UI thread and the delegate thread both read it.
std::atomic<kesto::services::AntiVirusMrg*> g_manager{nullptr};

std::string TextArgument(const CefRefPtr<CefProcessMessage>& message) {
    return FirstTextArgument(message).value_or(std::string());
}

// The web tab of a store link's "type".
const char* TabKeyOfType(int type) {
    // Type 1, a missing type (read as 0) and unknown numbers share the default, so a link without
    // a usable type still gets a tab key.
    switch (type) {
        case 2:
            return "game";
        case 3:
            return "music";
        default:
            return "software";
    }
}

struct StoreLink {
    std::string url;
    std::string key;
};

// The "type" member cut to an integer; 0 when there is none.
int TypeOf(const json::Object& object) {
    const auto found = object.Find("type");
    if (found == object.End()) return 0;
    return json::ToInteger<int>(found->element.AsConstNumber().Value()).value_or(0);
}

// {"url": text, "type": number}; nothing when the text is not such an object.
std::optional<StoreLink> ReadStoreLink(const std::string& text) {
    try {
        json::Object object;
        std::istringstream in(text);
        json::Reader::Read(object, in);
        return StoreLink{json::StringMember(object, "url"), TabKeyOfType(TypeOf(object))};
    } catch (const json::Exception&) {
        KLOG_ERROR("view_browser_page_by_js: the request is not a link object");
        return std::nullopt;
    }
}

}  // namespace

void SetAntiVirusManager(kesto::services::AntiVirusMrg* manager) { g_manager = manager; }

// GetInstance() is reached here only while no manager is installed, so a test with its own manager
// does not touch the shared one.
kesto::services::AntiVirusMrg& AntiVirusManager() {
    kesto::services::AntiVirusMrg* manager = g_manager;
    return manager ? *manager : kesto::services::AntiVirusMrg::GetInstance();
}

void ParseKillPackageList(const std::string& text, std::vector<std::string>& packages) {
    if (text.empty()) return;
    // Names gather here first, so an element that fails to read halfway leaves the caller's list
    // as it was.
    std::vector<std::string> found;
    try {
        json::Array array;
        std::istringstream in(text);
        json::Reader::Read(array, in);
        for (auto it = array.Begin(); it != array.End(); ++it) {
            const json::Object& entry = it->AsConstObject();
            const auto package = entry.Find("package");
            // [{"package":"a.b"},{}] gives "a.b" and "".
            found.push_back(package == entry.End() ? std::string() : package->element.AsConstString().Value());
        }
    } catch (const json::Exception&) {
        KLOG_ERROR("kill_virus_message: the package list is not readable; nothing is removed");
        return;
    }
    packages.insert(packages.end(), found.begin(), found.end());
}

bool AntiVirusProcessMessageDelegate::OnProcessMessageReceived(CefRefPtr<CCefWebClient>,
                                                               CefRefPtr<CefBrowser> browser, cef_process_id_t,
                                                               CefRefPtr<CefProcessMessage> message) {
    KLOG_DEBUG("AntiVirusProcessMessageDelegate::OnProcessMessageReceived %d", browser->GetIdentifier());
    const std::string name = message->GetName().ToString();
    if (name == kesto::services::kScanAppMessage) {
        KLOG_DEBUG("scan_app_message......");
        OnScanApps(browser, message);
        return true;
    }
    if (name == kesto::services::kKillVirusMessage) {
        KLOG_DEBUG("kill_virus_message......");
        OnKillVirus(browser, message);
        return true;
    }
    if (name == "stop_scan_app_message") {
        OnStopScan(browser, message);
    } else if (name == "view_browser_page_by_js") {
        OnViewBrowserPage(browser, message);
    } else if (name == kesto::services::kCheckConnectionMessage) {
        OnCheckConnectionStatus(browser, message);
    }
    // The three requests above are carried out too, yet only scan and removal requests return
    // true.
    return false;
}

void AntiVirusProcessMessageDelegate::OnScanApps(const CefRefPtr<CefBrowser>&, const CefRefPtr<CefProcessMessage>&) {
    AntiVirusManager().StartScan();
}

void AntiVirusProcessMessageDelegate::OnKillVirus(const CefRefPtr<CefBrowser>&,
                                                  const CefRefPtr<CefProcessMessage>& message) {
    std::vector<std::string> packages;
    ParseKillPackageList(TextArgument(message), packages);
    // The page's list is not taken at its word: a name outside the last scan's findings never
    // reaches StartKill. With none left, the call still goes out with an empty list.
    AntiVirusManager().StartKill(infected_->KeepReported(packages));
}

void AntiVirusProcessMessageDelegate::OnStopScan(const CefRefPtr<CefBrowser>&, const CefRefPtr<CefProcessMessage>&) {
    AntiVirusManager().StopScan();
}

void AntiVirusProcessMessageDelegate::OnViewBrowserPage(const CefRefPtr<CefBrowser>&,
                                                        const CefRefPtr<CefProcessMessage>& message) {
    const std::string text = TextArgument(message);
    if (text.empty()) return;
    const std::optional<StoreLink> link = ReadStoreLink(text);
    // Without a main window the link is dropped altogether, even one that would have gone to the
    // desktop's browser.
    if (!link || link->url.empty() || !MainWindowPaintManager()) return;
    if (!AllowedInTab(link->key, link->url)) {
        OpenWebAddressOnDesktop(link->url);
        return;
    }
    // The tabs belong to the UI thread; this thread waits for it (never the other way round). The
    // manager is read again there, where the window that owns it is destroyed.
    kesto::web::RunOnGtkThreadAndWait([link] {
        if (DuiLib::CPaintManagerUI* manager = MainWindowPaintManager())
            kesto::shell::ShowTabPage(manager, link->key, link->url, true, true);
    });
}

void AntiVirusProcessMessageDelegate::OnCheckConnectionStatus(const CefRefPtr<CefBrowser>&,
                                                              const CefRefPtr<CefProcessMessage>&) {
    AntiVirusManager().CheckConnectionStatus();
}

AntiVirusLifeSpanDelegate::~AntiVirusLifeSpanDelegate() {
    // Covers a browser whose close was never reported. After OnBeforeClose adapter_ is empty, so a
    // handler registered since by another view is left alone.
    if (adapter_ && manager_) manager_->SetStatusHandler(nullptr);
}

void AntiVirusLifeSpanDelegate::OnAfterCreated(CefRefPtr<CefBrowser> browser) {
    // A further browser in the same client keeps the first adapter, so pushes go on to the first
    // browser.
    if (!adapter_) adapter_ = std::make_unique<AntiVirusStatusHandlerWebAdapter>(browser, infected_);
    // Kept so that the handler is later cleared on the manager it was set on, even if another one
    // has been installed meanwhile.
    manager_ = &AntiVirusManager();
    manager_->SetStatusHandler(adapter_.get());
}

void AntiVirusLifeSpanDelegate::OnBeforeClose(CefRefPtr<CefBrowser>) {
    if (!adapter_) return;
    // The manager was given a bare pointer to the adapter, so it must let go before the adapter is
    // destroyed.
    if (manager_) manager_->SetStatusHandler(nullptr);
    adapter_.reset();
}

void InstallAntiVirusDelegates(CCefWebClient& client) {
    auto infected = std::make_shared<InfectedPackages>();
    client.AddProcessMessageDelegate(new AntiVirusProcessMessageDelegate(infected));
    client.AddLifeSpanDelegate(new AntiVirusLifeSpanDelegate(infected));
}

}  // namespace kesto::webview
