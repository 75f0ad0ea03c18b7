// The summary page's two fetch workers: the recommended apps and the highlighted app, each from
// the operation server, or from the last good reply kept in the data root when the server does not
// give one. They touch no control: what the page shows travels in the messages they post.

#include <boost/algorithm/string/trim.hpp>
#include <filesystem>
#include <sstream>
#include <system_error>

#include "connection/bus/window_message_ids.h"
#include "foundation/http/curl_request.h"
#include "foundation/ini/url_encode.h"
#include "foundation/log.h"
#include "pages/myphone/my_phone_sum_ui.h"
#include "pages/myphone/recommend_icons.h"
#include "pages/myphone/recommend_replies.h"
#include "platform/os/encoding.h"
#include "shell/app/post_helpers.h"

namespace kesto::pages {

namespace {

constexpr const char* kListCache = "TheRecommendAppList.txt";
constexpr const char* kTheOneCache = "TheOneAppInfo.txt";

// A reply of the server, or of its cache when the server gave none with code 1000.
struct Reply {
    enum class Source { kServer, kCache, kNone };
    Source source = Source::kNone;
    std::string text;
    std::optional<json::Object> object;
};

bool IsSuccess(const std::optional<json::Object>& object) { return object && ReplyCode(*object) == kReplySuccess; }

// GET of the whole URL; nothing without a server or on failure.
std::optional<std::string> Get(const std::string& server, const std::string& pathAndQuery) {
    if (server.empty()) return std::nullopt;
    std::ostringstream body;
    if (doGet(server + pathAndQuery, body) != 0) return std::nullopt;
    return body.str();
}

// The server's answer when it is a JSON object with code 1000, else the cache's text (not parsed
// when it cannot be read).
Reply Fetch(const std::optional<std::string>& fetched, const char* cacheFile, bool trim, const char* unreadableCache) {
    Reply reply;
    if (fetched) {
        reply.text = trim ? boost::algorithm::trim_copy(*fetched) : *fetched;
        reply.object = ParseReplyObject(reply.text);
        if (IsSuccess(reply.object)) {
            reply.source = Reply::Source::kServer;
            return reply;
        }
    }
    reply.text.clear();
    if (!MyPhoneSumUI::ReadFileText(cacheFile, reply.text)) {
        reply.object.reset();
        return reply;
    }
    reply.source = Reply::Source::kCache;
    reply.object = ParseReplyObject(reply.text);
    if (!reply.object) KLOG_DEBUG("%s", unreadableCache);
    return reply;
}

// The icon shown for an app: a fresh reply fetches it once; a cached one only uses what is there.
std::string ChooseIcon(bool fresh, const std::string& iconUrl, const std::string& appId) {
    std::string path;
    if (fresh) return DownloadAppIcon(iconUrl, appId, path) == -1 || path.empty() ? shell::kDefaultAppIcon : path;
    path = GetAppIconPath(appId);
    return KeptIconShowable(path) ? path : shell::kDefaultAppIcon;
}

}  // namespace

void MyPhoneSumUI::FetchRecommendApplicationInfo(const std::string& server) {
    const std::optional<std::string> fetched = Get(server, "/operation/api/recommendlist");
    if (!fetched) KLOG_DEBUG("failed to fetch information from cloud when gettting recommend app list!");
    const Reply reply = Fetch(fetched, kListCache, true, "failed to read Cache in read app list!");
    if (reply.source == Reply::Source::kNone) {
        shell::PostToMainWindow(ASYNC_UM_RECOMMEND_LIST_READY, kRecommendUnavailable, 0);
        return;
    }
    if (reply.text.empty()) {
        KLOG_ERROR("The recommand list informations is empty!");
        return;
    }
    if (!IsSuccess(reply.object)) return;
    const bool fresh = reply.source == Reply::Source::kServer;
    auto apps = std::make_unique<std::vector<shell::RecommandAppInfo>>();
    for (RecommendEntry& entry : ReadRecommendList(*reply.object)) {
        entry.app.iconFile = ChooseIcon(fresh, entry.iconUrl, entry.app.appId);
        apps->push_back(std::move(entry.app));
    }
    shell::PostToMainWindow(ASYNC_UM_RECOMMEND_LIST_READY, 0, std::move(apps));
    if (fresh) WriteFileText(kListCache, reply.text);
}

void MyPhoneSumUI::FetchOneApplicationInfo(const std::string& server, const std::string& account) {
    const std::optional<std::string> fetched = Get(server, "/operation/api/recommendone?user=" + UrlEncode(account));
    if (!fetched) KLOG_DEBUG("failed to fetch OneAppInfo information from cloud!");
    const Reply reply = Fetch(fetched, kTheOneCache, false, "failed to read Cache in read the one!");
    if (reply.source == Reply::Source::kNone) {
        shell::PostToMainWindow(ASYNC_UM_THE_ONE_APP_READY, kRecommendUnavailable, 0);
        return;
    }
    if (!IsSuccess(reply.object)) return;
    const bool fresh = reply.source == Reply::Source::kServer;
    const auto [appId, iconUrl] = TheOneIcon(*reply.object);
    auto payload = std::make_unique<shell::TheOneAppPayload>();
    payload->reply = reply.text;
    payload->iconFile = ChooseIcon(fresh, iconUrl, appId);
    shell::PostToMainWindow(ASYNC_UM_THE_ONE_APP_READY, 0, std::move(payload));
    if (fresh) WriteFileText(kTheOneCache, reply.text);
}

}  // namespace kesto::pages
