/*
 * Translates the manager's callbacks into JSON messages for one browser. The kind picks the push,
 * and the kind constants also name the message the page receives, so scan and removal events
 * travel under different names. Scan events also update the set of infected packages that a
 * removal request is later checked against: cleared at the start, filled per app and again at the
 * end. Every send ends in SendToPage.
 */
#include "webview/antivirus_adapter.h"

#include "webview/antivirus_pushes.h"
#include "webview/page_messages.h"

namespace kesto::webview {

using kesto::services::kKillVirusMessage;
using kesto::services::kScanAppMessage;
using kesto::services::kScanFailedMessage;

AntiVirusStatusHandlerWebAdapter::AntiVirusStatusHandlerWebAdapter(CefRefPtr<CefBrowser> browser,
                                                                   std::shared_ptr<InfectedPackages> infected)
    : browser_(std::move(browser)), infected_(std::move(infected)) {}

AntiVirusStatusHandlerWebAdapter::~AntiVirusStatusHandlerWebAdapter() = default;

void AntiVirusStatusHandlerWebAdapter::OnItemStart(const Item& item, const std::string& kind, float progress) {
    if (kind == kScanAppMessage) {
        infected_->Clear();  // the scan starts: what the previous one found no longer counts
    } else if (kind == kKillVirusMessage) {
        SendToPage(VirusItemPush(kPushOneItem, item.package, progress, kResultRemoving), kKillVirusMessage);
    }
}

void AntiVirusStatusHandlerWebAdapter::OnItemSuccess(const Item& item, const std::string& kind,
                                                     float progress) {
    if (kind == kScanAppMessage) {
        // Recorded before the push, so a removal request the page sends on seeing the verdict
        // already finds the package.
        if (item.virus) infected_->Add(item.package);
        SendToPage(ScannedAppPush(item, progress, item.virus ? kResultInfected : kResultClean), kScanAppMessage);
    } else if (kind == kKillVirusMessage) {
        SendToPage(VirusItemPush(kPushOneItem, item.package, progress, kResultRemoved), kKillVirusMessage);
    }
}

void AntiVirusStatusHandlerWebAdapter::OnItemFailure(const Item& item, const std::string& kind,
                                                     float progress) {
    if (kind == kScanAppMessage) {
        SendToPage(ScannedAppPush(item, progress, kResultClean), kScanAppMessage);
    } else if (kind == kKillVirusMessage) {
        SendToPage(VirusItemPush(kPushOneItem, item.package, progress, kResultRemoveFailed), kKillVirusMessage);
    } else if (kind == kScanFailedMessage) {
        // Goes out under the scan's message name; the page tells it from a scanned app by status 4
        // instead of 1.
        SendToPage(ScanFailedPush(item, progress), kScanAppMessage);
    }
}

void AntiVirusStatusHandlerWebAdapter::OnFinished(const std::vector<Item>& items, const std::string& kind,
                                                  float progress) {
    if (kind == kScanAppMessage) {
        // Packages already added one by one are added again without effect, because the set keeps
        // one of each.
        for (const Item& item : items) infected_->Add(item.package);
        SendToPage(ScanEndPush(items, progress), kScanAppMessage);
    } else if (kind == kKillVirusMessage) {
        SendToPage(RemovalEndPush(items.size(), progress), kKillVirusMessage);
    } else {
        // Any other kind has no text of its own; its name alone is the message.
        SendEmptyToPage(kind);
    }
}

void AntiVirusStatusHandlerWebAdapter::SendStatus(const std::string& kind, int32_t status) {
    SendToPage(StatusPush(status), kind);
}

void AntiVirusStatusHandlerWebAdapter::SendEmptyToPage(const std::string& kind) { SendToPage({}, kind); }

void AntiVirusStatusHandlerWebAdapter::SendToPage(const std::string& json, const std::string& name) {
    if (browser_) SendTextToPage(browser_, name, json);
}

}  // namespace kesto::webview
