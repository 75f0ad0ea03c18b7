// The load and the save of the greeting tips: thread bodies of the dialog's short-lived workers.
// They read the signed-in user from the passport login and report to the dialog only by posting to
// its window (a dialog that has gone loses the post). The PassID travels percent-encoded in the
// query, which the HTTP layer never logs, and is not logged here either.

#include <optional>
#include <sstream>
#include <string>

#include "cloud/passport/login.h"
#include "connection/bus/window_message_ids.h"
#include "connection/driver/cloud_driver_manager.h"
#include "foundation/http/curl_request.h"
#include "foundation/ini/url_encode.h"
#include "foundation/log.h"
#include "shell/app/post_helpers.h"
#include "shell/dialogs/passport_workers.h"
#include "shell/dialogs/warm_tips_dialog.h"

namespace kesto::shell {

namespace {

constexpr char kLoadPath[] = "/operation/api/gettipdate";
constexpr char kSavePath[] = "/operation/api/savetip";

// The signed-in user's PassID; nullopt when nobody is signed in or the user record is missing.
std::optional<std::string> SignedInPassId() {
    cloud::CLogin& login = cloud::CLogin::GetInstance();
    if (!login.IsLoggedIn() || login.GetAccount().empty()) return std::nullopt;
    const std::optional<cloud::UserInfoResponse> details = login.GetUserInfo();
    if (!details || !details->userInfo) return std::nullopt;
    return details->userInfo->PassID;
}

// The operation interface's address for `path`; empty when no assistant server is configured.
std::string TipsUrl(const char* path) {
    const std::string server = connection::AssistantServerAddress();
    if (server.empty()) KLOG_ERROR("no assistant server configured for the greeting tips");
    return server.empty() ? std::string() : server + path;
}

}  // namespace

void CWarmTipsDialog::LoadTips(WindowHandle dialogWindow) {
    const std::optional<std::string> passId = SignedInPassId();
    if (!passId) return;
    const std::string url = TipsUrl(kLoadPath);
    std::ostringstream answer;
    if (!url.empty() && doGet(url + "?user=" + UrlEncode(*passId), answer, {}, &PassportRequestStop()) == 0 && ReadTipsAnswer(answer.str())) {
        PostToWindow(dialogWindow, ASYNC_UM_WARM_TIPS_LOADED, kTipsLoaded, std::make_unique<std::string>(answer.str()));
        return;
    }
    KLOG_ERROR("failed to load the greeting tips");
    PostToWindow(dialogWindow, ASYNC_UM_WARM_TIPS_LOADED, kTipsLoadFailed, intptr_t{0});
}

void CWarmTipsDialog::SaveTips(TipsSaveRequest request, WindowHandle dialogWindow) {
    const std::optional<std::string> passId = SignedInPassId();
    const std::string url = TipsUrl(kSavePath);
    bool saved = false;
    if (passId && !url.empty()) {
        std::ostringstream answer;
        const std::string body = WriteTipsSaveBody(*passId, request.mode, request.changes);
        saved = doPost(url, body, answer, {}, &PassportRequestStop()) == 0 && IsTipsSavedAnswer(answer.str());
    }
    if (!saved) KLOG_ERROR("failed to save the greeting tips");
    PostToWindow(dialogWindow, ASYNC_UM_WARM_TIPS_SAVE_RESULT, 0, intptr_t{saved ? 1 : 0});
}

}  // namespace kesto::shell
