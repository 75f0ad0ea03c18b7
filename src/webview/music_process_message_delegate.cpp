/*
 * Sorts the music page's messages by name and passes each to a handler. Song messages go through
 * the parsers of the music JSON code and end at the main window, the download manager or a reply
 * to the page. Address and login messages are handed to functions shared with other bridges. A
 * message with an unknown name is left unclaimed, while a known one counts as handled even if its
 * content cannot be used.
 */
#include "webview/music_process_message_delegate.h"

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "connection/bus/window_message_ids.h"
#include "foundation/log.h"
#include "foundation/text/text_convert.h"
#include "services/download/download_manager.h"
#include "shell/app/post_helpers.h"
#include "webview/external_tools_delegate.h"
#include "webview/login_bridge.h"
#include "webview/music_song_json.h"
#include "webview/page_messages.h"
#include "webview/store_services.h"
#include "webview/talvo_login.h"

namespace kesto::webview {
namespace {

constexpr const char* kListen = "listen_music_message";
constexpr const char* kBuy = "buy_music_message";
// This name and the login status name serve twice: the page's request and the program's answer
// both carry it.
constexpr const char* kDownloaded = "downloaded_music_message";
constexpr const char* kLoginStatus = "music_login_status_message";
constexpr const char* kParseFailed = "failed to parse the music message information!";

// The messages that open a page outside the program.
bool IsAddressMessage(const std::string& name) { return name == "view_vipdetail_message" || name == "view_ext_url"; }

}  // namespace

bool MusicProcessMessageDelegate::OnProcessMessageReceived(CefRefPtr<CCefWebClient>, CefRefPtr<CefBrowser> browser,
                                                           cef_process_id_t, CefRefPtr<CefProcessMessage> message) {
    KLOG_DEBUG("MusicProcessMessageDelegate::OnProcessMessageReceived %d", browser->GetIdentifier());
    const std::string name = message->GetName().ToString();
    // This list and the chain below must agree. The chain's last branch takes every remaining
    // known name as a login request, so a name added only here would open the login dialog.
    const bool known = name == kListen || name == kBuy || name == kDownloaded || IsAddressMessage(name) ||
                       name == kLoginStatus ||
                       name == "music_login_message" || name == "music_relogin_message" ||
                       name == "music_bind_phone_message";
    if (!known) return false;
    KLOG_DEBUG("%s......", name.c_str());
    if (name == kListen) {
        OnListenMusic(browser, message);
    } else if (name == kBuy) {
        OnBuyMusic(browser, message);
    } else if (name == kDownloaded) {
        OnDownloadedMusic(browser, message);
    } else if (IsAddressMessage(name)) {
        OpenUrlInDefaultBrowser(browser, message);
    } else if (name == kLoginStatus) {
        ReplyLoginState(browser, message, kLoginStatus);
    } else if (name == "music_bind_phone_message") {
        BindPhoneOrLogin(browser);
    } else {
        // Only the relogin message passes true, which signs out a user who is already signed in
        // before the dialog appears.
        StartLoginDialogTask(browser, name == "music_relogin_message");
    }
    return true;
}

void MusicProcessMessageDelegate::OnListenMusic(const CefRefPtr<CefBrowser>&,
                                                const CefRefPtr<CefProcessMessage>& message) {
    const auto argument = FirstTextArgument(message);
    if (!argument) return;
    KLOG_DEBUG("'listen_music_message' request argument of %zu bytes", argument->size());
    // Allocated on the heap because the task is given away with the posted message; when parsing
    // fails, it is freed on return and nothing is posted.
    auto task = std::make_unique<DownloadTaskInfo>();
    if (!ParseMusicInfo(*argument, *task)) {
        KLOG_ERROR("%s", kParseFailed);
        return;
    }
    kesto::shell::PostToMainWindow(WM_MUSIC_CENTER_EVENT, MUSIC_LISTEN, std::move(task));
}

void MusicProcessMessageDelegate::OnBuyMusic(const CefRefPtr<CefBrowser>&, const CefRefPtr<CefProcessMessage>& message) {
    CefRefPtr<CefListValue> arguments = message->GetArgumentList();
    // A missing list counts as zero arguments, and the type of argument 0 is read only when there
    // is one, so the log line works for an empty message too.
    const size_t count = arguments ? arguments->GetSize() : 0;
    KLOG_DEBUG("'buy_music_message' request argument is %d, %d", static_cast<int>(count),
               count > 0 ? static_cast<int>(arguments->GetType(0)) : 0);
    const auto argument = FirstTextArgument(message);
    if (!argument) return;
    KLOG_DEBUG("'buy_music_message' request argument of %zu bytes", argument->size());
    DownloadTaskInfo task;
    // A failed parse can leave the task partly filled, so it must not reach the download manager.
    if (!ParseMusicInfo(*argument, task)) {
        KLOG_ERROR("%s", kParseFailed);
        return;
    }
    StoreDownloadManager().StartDownload(task);
}

void MusicProcessMessageDelegate::OnDownloadedMusic(const CefRefPtr<CefBrowser>& browser,
                                                    const CefRefPtr<CefProcessMessage>& message) {
    const auto argument = FirstTextArgument(message);
    // Three cases follow: no value for a missing or unreadable list, an empty list, and a list
    // with IDs. Only the last one asks the download manager.
    const std::optional<std::vector<std::string>> asked = argument ? ParseSongIds(*argument) : std::nullopt;
    std::vector<std::string> downloaded;
    if (asked && !asked->empty()) {
        // The IDs are converted for the lookup only; the answer repeats them as the page wrote
        // them, in the page's order. Asked for "a1" and "b2" with only "a1" kept, the page gets
        // ["a1"].
        const std::set<std::string> kept = StoreDownloadManager().DownloadedSongIds();
        // The manager keeps a song's ID in the form the buy message's parse gave it.
        for (const std::string& id : *asked)
            if (kept.count(Utf8ToAnsi(id)) > 0) downloaded.push_back(id);
    } else if (!asked) {
        KLOG_ERROR("%s", kParseFailed);
    }
    // Reached on every path, so a request that could not be read is answered as well, with an
    // empty array.
    SendTextToPage(browser, kDownloaded, BuildSongIdsJson(downloaded));
}

}  // namespace kesto::webview
