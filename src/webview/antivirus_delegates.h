#pragma once
// The anti-virus page's side of the program: its requests become calls on the virus-scan manager
// (scan, stop, removal, connection check) and its store links open a web tab; while the page's
// browser exists, a status adapter is the manager's handler and pushes every event to the page.
//
// Threads: both delegates run on the browser layer's delegate thread, which a stop or a removal
// request may block while the manager's thread ends; the UI thread never waits for them.

#include <memory>
#include <string>
#include <vector>

#include "webview/antivirus_adapter.h"
#include "webview/antivirus_verdicts.h"
#include "webview/delegates.h"

namespace kesto::services {
class AntiVirusMrg;
}

namespace kesto::webview {

// The manager the page works with: the process-wide one, unless a test installs its own (set
// before the page's view exists, cleared after it is gone).
void SetAntiVirusManager(kesto::services::AntiVirusMrg* manager);
kesto::services::AntiVirusMrg& AntiVirusManager();

// Appends the "package" members of the JSON array in `text`, in order (an element without one
// adds an empty name). Text that is not such an array adds nothing.
void ParseKillPackageList(const std::string& text, std::vector<std::string>& packages);

class AntiVirusProcessMessageDelegate : public ProcessMessageDelegate {
public:
    explicit AntiVirusProcessMessageDelegate(std::shared_ptr<InfectedPackages> infected)
        : infected_(std::move(infected)) {}

    bool OnProcessMessageReceived(CefRefPtr<CCefWebClient> client, CefRefPtr<CefBrowser> browser,
                                  cef_process_id_t sourceProcess,
                                  CefRefPtr<CefProcessMessage> message) override;

    void OnScanApps(const CefRefPtr<CefBrowser>& browser, const CefRefPtr<CefProcessMessage>& message);
    // Removes the listed packages that the last scan reported infected; the others are dropped.
    void OnKillVirus(const CefRefPtr<CefBrowser>& browser, const CefRefPtr<CefProcessMessage>& message);
    void OnStopScan(const CefRefPtr<CefBrowser>& browser, const CefRefPtr<CefProcessMessage>& message);
    // {"url", "type"}: 1 software, 2 game, 3 music, else software; opened in that web tab when the
    // address is on the tab's hosts (other web addresses go to the desktop's browser).
    void OnViewBrowserPage(const CefRefPtr<CefBrowser>& browser, const CefRefPtr<CefProcessMessage>& message);
    void OnCheckConnectionStatus(const CefRefPtr<CefBrowser>& browser,
                                 const CefRefPtr<CefProcessMessage>& message);

private:
    std::shared_ptr<InfectedPackages> infected_;
};

// Makes the page the manager's status handler from the creation of the view's browser to its
// close.
class AntiVirusLifeSpanDelegate : public LifeSpanDelegate {
public:
    explicit AntiVirusLifeSpanDelegate(std::shared_ptr<InfectedPackages> infected)
        : infected_(std::move(infected)) {}
    ~AntiVirusLifeSpanDelegate() override;

    void OnAfterCreated(CefRefPtr<CefBrowser> browser) override;
    // Clears the manager's handler (which waits for a call in progress), then drops the adapter.
    void OnBeforeClose(CefRefPtr<CefBrowser> browser) override;

private:
    std::shared_ptr<InfectedPackages> infected_;
    kesto::services::AntiVirusMrg* manager_ = nullptr;  // the one the adapter is registered with
    std::unique_ptr<AntiVirusStatusHandlerWebAdapter> adapter_;
};

// Installs the two delegates (sharing what the scan reported) into a view's client.
void InstallAntiVirusDelegates(CCefWebClient& client);

}  // namespace kesto::webview
