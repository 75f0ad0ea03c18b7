#pragma once
// The texts of the app-store bridge: requests read from a page's JSON (UTF-8) into task records
// (narrow texts "ANSI", as every task holds them), and replies and pushes written back as JSON
// (UTF-8). Replies and pushes are compact, with their members in a fixed order; the batch reply
// keeps the JSON writer's indented layout. Text that is not JSON reads as no request at all.

#include <cstddef>
#include <list>
#include <memory>
#include <optional>
#include <string>

#include "cloud/passport/passport_messages.h"
#include "foundation/records/download_task_info.h"

namespace kesto::webview {

inline constexpr const char* kEmptyResponse = "{\"response\":{}}";
inline constexpr const char* kEmptyList = "[]";
// The most apps one batch request may list (a store page shows a few hundred at most).
inline constexpr std::size_t kMaxCheckedApps = 1000;

// {"appinfo":{"package","name","versioncode","contentid"}}: a new task with its app record
// (installed version 0); missing or mistyped members read as empty texts and 0. Null when the
// text is not a JSON object.
std::unique_ptr<DownloadTaskInfo> ParseCheckedAppInfo(const std::string& text);
// [{"package","versioncode","contentid"}, ...]: one new task per element, in order, each with
// install status 2. Nothing when the text is not a JSON array.
std::optional<std::list<std::unique_ptr<DownloadTaskInfo>>> ParseCheckedAppList(const std::string& text);
// {"appinfo":{...}, "cookie":[...]} into `task` (a new app record attached): false when the text
// is not a JSON object or has no member at all.
bool ParseInstallAppInfo(const std::string& text, DownloadTaskInfo& task);

// The batch reply: [{"package","versioncode","install_status","progress","contentid"}, ...] for
// every task with an app record, in order.
std::string BuildAppsStatusJson(const std::list<DownloadTaskInfo*>& tasks);
// {"response":{"install_status","progress","package","contentid","versioncode"}}
std::string BuildCheckReply(const DownloadTaskInfo& task);
// {"response":{"install_status","type","progress","package","contentid","versioncode"}}: the install
// reply and every download and install push.
std::string BuildTaskStatusJson(const DownloadTaskInfo& task);
// {"is_login","bind_phone_num","user_id","pass_id"}: the user's fields only while signed in (null
// otherwise, and for an empty field).
std::string BuildLoginStateJson(bool loggedIn, const std::optional<kesto::cloud::UserInfo>& user);

}  // namespace kesto::webview
