#pragma once
// The anti-virus page's status handler: turns every scan and removal event of the virus-scan
// manager into a push to the page, and notes which apps the scan reported infected.
//
// Threads: called by the manager on the thread of the event (scan, removal, the page's delegate
// thread, the UI thread) while the manager holds its handler lock. It therefore only copies the
// event into a message and hands it to the browser, which returns at once; it never waits for
// another thread and never calls the manager.

#include <memory>
#include <string>
#include <vector>

#include "platform/web/browser.h"
#include "services/virusscan/anti_virus_mrg.h"
#include "webview/antivirus_verdicts.h"

namespace kesto::webview {

class AntiVirusStatusHandlerWebAdapter : public kesto::services::IAntiVirusStatusHandler {
public:
    using Item = kesto::services::VirusScanItem;

    AntiVirusStatusHandlerWebAdapter(CefRefPtr<CefBrowser> browser, std::shared_ptr<InfectedPackages> infected);
    ~AntiVirusStatusHandlerWebAdapter() override;

    void OnItemStart(const Item& item, const std::string& kind, float progress) override;
    void OnItemSuccess(const Item& item, const std::string& kind, float progress) override;
    void OnItemUpdate(const Item&, const std::string&, float) {}
    void OnItemFailure(const Item& item, const std::string& kind, float progress) override;
    void OnFinished(const std::vector<Item>& items, const std::string& kind, float progress) override;
    void SendStatus(const std::string& kind, int32_t status) override;
    // A message named by the kind with an empty text.
    void SendEmptyToPage(const std::string& kind);
    // Sends the JSON text under `name`; dropped when the adapter holds no browser.
    void SendToPage(const std::string& json, const std::string& name);

private:
    CefRefPtr<CefBrowser> browser_;
    std::shared_ptr<InfectedPackages> infected_;
};

}  // namespace kesto::webview
