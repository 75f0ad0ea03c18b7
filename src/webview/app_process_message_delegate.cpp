/*
 * Answers the store page's requests about app status, installs and login. Each status or install
 * handler reads the message's text argument at once, rejects unusable input on the spot, and hands
 * the rest to StoreRequests() as a callback with a stop object. The callback asks the download
 * manager and sends the reply under the name of the request, so the page can match the two. Login
 * requests go to the login bridge instead.
 */
#include "webview/app_process_message_delegate.h"

#include <list>
#include <memory>
#include <optional>

#include "foundation/log.h"
#include "services/download/download_manager.h"
#include "webview/app_store_json.h"
#include "webview/login_bridge.h"
#include "webview/page_messages.h"
#include "webview/store_requests.h"
#include "webview/store_services.h"
#include "webview/web_address.h"

namespace kesto::webview {
namespace {

constexpr const char* kCheck = "check_app_status_message";
constexpr const char* kBatch = "batch_apps_status_message";
constexpr const char* kInstall = "install_app_message";
constexpr const char* kLoginStatus = "software_login_status_message";
constexpr const char* kLogin = "software_login_message";

// Download and icon addresses a page may hand over: web addresses only (an icon may be absent).
bool AddressesAllowed(const DownloadTaskInfo& task) {
    return ParseWebAddress(task.downloadUrl) && (task.imageUrl.empty() || ParseWebAddress(task.imageUrl));
}

// Starts the task's download and answers what the page shows meanwhile; nothing once the
// program closes.
std::optional<std::string> StartInstall(DownloadTaskInfo& task, kesto::services::StatusRequestStop& stop) {
    kesto::services::DownloadManager& manager = StoreDownloadManager();
    manager.FetchAppStatus(&task, &stop);
    // A stop during the fetch leaves here before anything is started or answered.
    if (stop.Stopped()) return std::nullopt;
    // The page is told 5 while the download gets 2: the reply text is built between the two
    // assignments, so the second does not show in it.
    task.status = 5;
    std::string reply = BuildTaskStatusJson(task);
    task.status = 2;
    manager.StartDownload(task);
    return reply;
}

}  // namespace

bool AppProcessMessageDelegate::OnProcessMessageReceived(CefRefPtr<CCefWebClient>,
                                                         CefRefPtr<CefBrowser> browser, cef_process_id_t,
                                                         CefRefPtr<CefProcessMessage> message) {
    KLOG_DEBUG("AppProcessMessageDelegate::OnProcessMessageReceived %d", browser->GetIdentifier());
    const std::string name = message->GetName().ToString();
    if (name == kCheck) {
        OnCheckAppStatus(browser, message);
        return true;
    }
    if (name == kBatch) {
        OnBatchAppsStatus(browser, message);
        return true;
    }
    if (name == kInstall) {
        OnInstallApp(browser, message);
        return true;
    }
    if (name == kLoginStatus) {
        KLOG_DEBUG("software_login_status_message......");
        ReplyLoginState(browser, message, kLoginStatus);
    } else if (name == kLogin) {
        KLOG_DEBUG("software_login_message......");
        StartLoginDialogTask(browser, false);
    }
    // Login requests are handled above, yet return false like names this delegate does not know.
    return false;
}

void AppProcessMessageDelegate::OnCheckAppStatus(const CefRefPtr<CefBrowser>& browser,
                                                 const CefRefPtr<CefProcessMessage>& message) {
    std::shared_ptr<DownloadTaskInfo> task;
    if (const auto argument = FirstTextArgument(message)) {
        KLOG_DEBUG("'check_app_status_message' request argument of %zu bytes", argument->size());
        task = ParseCheckedAppInfo(*argument);
    }
    // Covers both a missing argument and one that did not parse.
    if (!task) {
        SendTextToPage(browser, kCheck, kEmptyResponse);
        return;
    }
    // The callback shares ownership of the task, which therefore lives until the callback is gone,
    // however long after this method returned.
    StoreRequests().Run([browser, task](kesto::services::StatusRequestStop& stop) {
        AnswerWithCurrentStatus(
            stop, [&] { StoreDownloadManager().FetchAppStatus(task.get(), &stop); },
            [&] { SendTextToPage(browser, kCheck, BuildCheckReply(*task)); });
    });
}

void AppProcessMessageDelegate::OnBatchAppsStatus(const CefRefPtr<CefBrowser>& browser,
                                                  const CefRefPtr<CefProcessMessage>& message) {
    const auto argument = FirstTextArgument(message);
    // The list is parsed here only to answer an unreadable one at once; the result is thrown away
    // and the callback parses its own copy of the text.
    if (!argument || !ParseCheckedAppList(*argument)) {
        SendTextToPage(browser, kBatch, kEmptyList);
        return;
    }
    StoreRequests().Run([browser, asked = *argument](kesto::services::StatusRequestStop& stop) {
        // Each try starts from the list the page sent.
        std::list<std::unique_ptr<DownloadTaskInfo>> tasks;
        // Points into tasks, which owns the entries; it stays valid only until tasks is assigned
        // again.
        std::list<DownloadTaskInfo*> list;
        AnswerWithCurrentStatus(
            stop,
            [&] {
                // Emptied before tasks is replaced, since that destroys the entries it points to;
                // without this a second try would also add to the old pointers.
                list.clear();
                tasks = ParseCheckedAppList(asked).value_or(std::list<std::unique_ptr<DownloadTaskInfo>>{});
                for (const auto& task : tasks) list.push_back(task.get());
                StoreDownloadManager().BatchFetchAppStatus(list, &stop);
            },
            [&] { SendTextToPage(browser, kBatch, BuildAppsStatusJson(list)); });
    });
}

void AppProcessMessageDelegate::OnInstallApp(const CefRefPtr<CefBrowser>& browser,
                                             const CefRefPtr<CefProcessMessage>& message) {
    const auto argument = FirstTextArgument(message);
    if (!argument) {
        SendTextToPage(browser, kInstall, kEmptyResponse);
        return;
    }
    KLOG_DEBUG("'install_app_message' request argument of %zu bytes", argument->size());
    auto task = std::make_shared<DownloadTaskInfo>();
    if (!ParseInstallAppInfo(*argument, *task)) {
        KLOG_ERROR("failed to parse the installing messaging!");
        return;
    }
    // Checked before StoreRequests() sees the task, so a refused address never reaches the
    // download manager.
    if (!AddressesAllowed(*task)) {
        KLOG_ERROR("refused an install whose addresses are not web addresses (%s, %s)",
                   SchemeOf(task->downloadUrl).c_str(), SchemeOf(task->imageUrl).c_str());
        SendTextToPage(browser, kInstall, kEmptyResponse);
        return;
    }
    StoreRequests().Run([browser, task](kesto::services::StatusRequestStop& stop) {
        // No reply when the program is closing; otherwise the download has already been started
        // when the page hears of it.
        if (const std::optional<std::string> reply = StartInstall(*task, stop))
            SendTextToPage(browser, kInstall, *reply);
    });
}

}  // namespace kesto::webview
