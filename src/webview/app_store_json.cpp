/*
 * Converts between the JSON text of store pages and download task records. On the way in, text is
 * parsed into a document, members are read through helpers that turn a missing or mistyped one
 * into an empty value, and the results land in a task with a fresh app record. On the way out, a
 * task's fields are converted back to UTF-8 and written as JSON. JSON exceptions raised while
 * reading are caught here, so callers see null, nullopt or false instead.
 */
#include "webview/app_store_json.h"

#include <sstream>

#include "foundation/http/curl_request.h"
#include "foundation/json/number_cast.h"
#include "foundation/json/reader.h"
#include "foundation/json/writer.h"
#include "foundation/log.h"
#include "foundation/text/text_convert.h"

namespace kesto::webview {
namespace {

// Document decides which root is accepted, an Object or an Array. After false it may be partly
// filled, so callers return without looking at it.
template <typename Document>
bool Read(const std::string& text, Document& document) {
    std::istringstream in(text);
    try {
        json::Reader::Read(document, in);
        return true;
    } catch (const json::Exception&) {
        return false;
    }
}

// The pointer leads into `object` itself, so it is good only while that object lives and keeps the
// member.
const json::UnknownElement* Find(const json::Object& object, const char* name) {
    const auto found = object.Find(name);
    return found == object.End() ? nullptr : &found->element;
}

// The member as UTF-8 text; "" when missing or not a string.
std::string Utf8Member(const json::Object& object, const char* name) {
    const json::UnknownElement* element = Find(object, name);
    if (!element) return {};
    try {
        return element->AsConstString().Value();
    } catch (const json::Exception&) {
        return {};
    }
}

std::string AnsiMember(const json::Object& object, const char* name) {
    return Utf8ToAnsi(Utf8Member(object, name));
}

// The member cut to an integer of T (clamped); 0 when missing or not a number.
template <typename T>
T ClampedIntegerMember(const json::Object& object, const char* name) {
    // Both failures give 0, so a caller can't tell a real 0 from an absent member. With T as
    // int32, 12.7 gives 12 and 3000000000 gives 2147483647.
    const json::UnknownElement* element = Find(object, name);
    if (!element) return 0;
    try {
        return json::ToIntegerClamped<T>(element->AsConstNumber().Value());
    } catch (const json::Exception&) {
        return 0;
    }
}

const json::Object* ObjectMember(const json::Object& object, const char* name) {
    const json::UnknownElement* element = Find(object, name);
    if (!element) return nullptr;
    try {
        return &element->AsConstObject();
    } catch (const json::Exception&) {
        return nullptr;
    }
}

// Replaces the record the task held. The reference is taken before the move empties `app`, and
// stays good because moving a shared_ptr leaves the record where it is.
AppInfo& AttachApp(DownloadTaskInfo& task) {
    auto app = std::make_shared<AppInfo>();
    AppInfo& record = *app;
    task.app = std::move(app);
    return record;
}

// The texts of "cookie" (other elements skipped); false, nothing kept, when one holds a line break
// or a NUL byte: it goes into a request header as it is.
bool ReadCookies(const json::Object& request, DownloadTaskInfo& task) {
    const json::UnknownElement* cookies = Find(request, "cookie");
    if (!cookies) return true;
    // Gathered apart from the task, so a refusal halfway leaves task.cookies as it was.
    std::vector<std::string> read;
    try {
        const json::Array& list = cookies->AsConstArray();
        for (auto cookie = list.Begin(); cookie != list.End(); ++cookie) {
            // The inner try drops one element that is not a string and goes on; the outer one
            // treats a "cookie" that is not an array as an empty list. So ["a=1", 5, "b=2"] adds
            // two cookies and returns true.
            try {
                const std::string& value = cookie->AsConstString().Value();
                if (!IsSafeHeaderLine(value)) {
                    KLOG_ERROR("install request refused: a cookie holds a line break or a NUL byte");
                    return false;
                }
                read.push_back(Utf8ToAnsi(value));
            } catch (const json::Exception&) {
            }
        }
    } catch (const json::Exception&) {
    }
    task.cookies.insert(task.cookies.end(), read.begin(), read.end());
    return true;
}

const std::string& PackageOf(const DownloadTaskInfo& task) {
    static const std::string kNone;
    const AppInfo* app = task.GetAppInfo();
    return app ? app->packageName : kNone;
}

// Reads versionCode, not the offerVersionCode that the parsers fill from the page: with 12 offered
// and versionCode 9, the reply says 9.
int InstalledVersionOf(const DownloadTaskInfo& task) {
    const AppInfo* app = task.GetAppInfo();
    return app ? app->versionCode : 0;
}

json::String Utf8(const std::string& ansi) { return json::String(AnsiToUtf8(ansi)); }

std::string Response(json::Object status) {
    json::Object reply;
    reply["response"] = std::move(status);
    return json::Writer::CompactText(reply);
}

}  // namespace

std::unique_ptr<DownloadTaskInfo> ParseCheckedAppInfo(const std::string& text) {
    json::Object request;
    if (!Read(text, request)) return nullptr;
    auto task = std::make_unique<DownloadTaskInfo>();
    AppInfo& app = AttachApp(*task);
    static const json::Object kNone;
    const json::Object* info = ObjectMember(request, "appinfo");
    // Without an "appinfo" object the reads below run on an empty one, so {} still gives a task,
    // with empty texts and version 0.
    const json::Object& appinfo = info ? *info : kNone;
    app.packageName = AnsiMember(appinfo, "package");
    // Converted straight to wide text, since a detour through ANSI could lose characters outside
    // its code page.
    task->title = Utf8ToUnicode(Utf8Member(appinfo, "name"));
    app.offerVersionCode = ClampedIntegerMember<std::int32_t>(appinfo, "versioncode");
    task->contentId = AnsiMember(appinfo, "contentid");
    return task;
}

std::optional<std::list<std::unique_ptr<DownloadTaskInfo>>> ParseCheckedAppList(const std::string& text) {
    json::Array request;
    if (!Read(text, request)) return std::nullopt;
    // Checked before any task is made: 1000 entries pass, 1001 refuse the whole batch instead of
    // cutting it short. An empty array passes and gives an empty list, which differs from nullopt.
    if (request.Size() > kMaxCheckedApps) {
        KLOG_ERROR("batch request refused: %zu apps listed, at most %zu", request.Size(), kMaxCheckedApps);
        return std::nullopt;
    }
    std::list<std::unique_ptr<DownloadTaskInfo>> tasks;
    static const json::Object kNone;
    for (auto element = request.Begin(); element != request.End(); ++element) {
        const json::Object* item = nullptr;
        try {
            item = &element->AsConstObject();
        } catch (const json::Exception&) {
            // An element that is not an object still gets a task with empty fields, so tasks and
            // elements match by position.
            item = &kNone;
        }
        auto task = std::make_unique<DownloadTaskInfo>();
        AppInfo& app = AttachApp(*task);
        app.packageName = AnsiMember(*item, "package");
        app.offerVersionCode = ClampedIntegerMember<std::int32_t>(*item, "versioncode");
        task->status = 2;
        task->contentId = AnsiMember(*item, "contentid");
        tasks.push_back(std::move(task));
    }
    return tasks;
}

bool ParseInstallAppInfo(const std::string& text, DownloadTaskInfo& task) {
    json::Object request;
    // Up to here a failure leaves the task untouched. A refused cookie also returns false, but at
    // the end, when the record and texts are already filled in, so the task must not be used after
    // false.
    if (text.empty() || !Read(text, request) || request.Empty()) return false;
    AppInfo& app = AttachApp(task);
    static const json::Object kNone;
    const json::Object* info = ObjectMember(request, "appinfo");
    const json::Object& appinfo = info ? *info : kNone;
    app.packageName = AnsiMember(appinfo, "package");
    task.title = Utf8ToUnicode(Utf8Member(appinfo, "name"));
    app.offerVersionCode = ClampedIntegerMember<std::int32_t>(appinfo, "versioncode");
    app.offerVersionName = AnsiMember(appinfo, "versioname");
    task.size = ClampedIntegerMember<std::int64_t>(appinfo, "size");
    task.downloadUrl = AnsiMember(appinfo, "app_url");
    task.imageUrl = AnsiMember(appinfo, "img_url");
    task.offerChecksum = AnsiMember(appinfo, "checksum");
    task.contentId = AnsiMember(appinfo, "contentid");
    task.category = AnsiMember(appinfo, "catename");
    return ReadCookies(request, task);
}

std::string BuildAppsStatusJson(const std::list<DownloadTaskInfo*>& tasks) {
    json::Array reply;
    for (const DownloadTaskInfo* task : tasks) {
        // A skipped task leaves no placeholder, so the reply can be shorter than the list and its
        // entries can't be matched by position.
        if (!task || !task->GetAppInfo()) continue;
        json::Object item;
        item["package"] = Utf8(PackageOf(*task));
        item["versioncode"] = json::Number(InstalledVersionOf(*task));
        item["install_status"] = json::Number(task->status);
        item["progress"] = json::Number(static_cast<double>(task->progress));
        item["contentid"] = Utf8(task->contentId);
        reply.Insert(std::move(item));
    }
    std::ostringstream out;
    json::Writer::WriteArray(reply, out);
    return std::move(out).str();
}

std::string BuildCheckReply(const DownloadTaskInfo& task) {
    json::Object status;
    status["install_status"] = json::Number(task.status);
    status["progress"] = json::Number(task.progress);
    status["package"] = Utf8(PackageOf(task));
    status["contentid"] = Utf8(task.contentId);
    status["versioncode"] = json::Number(InstalledVersionOf(task));
    return Response(std::move(status));
}

std::string BuildTaskStatusJson(const DownloadTaskInfo& task) {
    json::Object status;
    status["install_status"] = json::Number(task.status);
    status["type"] = json::Number(task.progressType);
    status["progress"] = json::Number(task.progress);
    status["package"] = Utf8(PackageOf(task));
    status["contentid"] = Utf8(task.contentId);
    status["versioncode"] = json::Number(InstalledVersionOf(task));
    return Response(std::move(status));
}

std::string BuildLoginStateJson(bool loggedIn, const std::optional<kesto::cloud::UserInfo>& user) {
    auto field = [&](const std::string kesto::cloud::UserInfo::*member) -> json::UnknownElement {
        // The order matters: `*user` may be read only once `user` is known to hold a value.
        if (!loggedIn || !user || ((*user).*member).empty()) return json::Null();
        return Utf8((*user).*member);
    };
    json::Object state;
    // Follows loggedIn alone: signed in without a user record gives 1 and three nulls, signed out
    // gives 0 and three nulls even when a record is passed.
    state["is_login"] = json::Number(loggedIn ? 1 : 0);
    state["bind_phone_num"] = field(&kesto::cloud::UserInfo::MobileNumber);
    state["user_id"] = field(&kesto::cloud::UserInfo::UserID);
    state["pass_id"] = field(&kesto::cloud::UserInfo::PassID);
    return json::Writer::CompactText(state);
}

}  // namespace kesto::webview
