/*
 * Builds the summary page's app records from reply entries and maps advert types to tab keys. Both
 * builders fill a local record and return it by value, so an exception halfway leaves the caller
 * no partly filled one.
 */
#include "shell/records/phone_summary_records.h"

#include <charconv>

#include "foundation/json/members.h"

namespace kesto::shell {

namespace {

int32_t IntegerOf(const json::Object& entry, const char* name) {
    const std::optional<int32_t> value = json::IntegerMember<int32_t>(entry, name);
    // An empty optional becomes the same exception type as other bad members, so one catch covers
    // a bad entry.
    if (!value) throw json::Exception(std::string("out of range: ") + name);
    return *value;
}

// A decimal text; 0 when it is empty or holds no number.
int32_t DecimalOf(const std::string& text) {
    int32_t value = 0;
    // Reads leading digits: "12a" gives 12. On overflow value is left untouched, so "99999999999"
    // gives 0.
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

}  // namespace

// Returns string literals, so the pointer stays valid and is never freed.
const char* AdvertTabKey(int32_t type) {
    switch (type) {
        case 2: return "game";
        case 3: return "music";
        default: return "software";
    }
}

TheOneAppInfo TheOneAppFromJson(const json::Object& entry) {
    TheOneAppInfo app;
    app.appId = json::StringMember(entry, "app_id");
    app.deviceId = json::StringMember(entry, "device_id");
    app.packageName = json::StringMember(entry, "package");
    app.appName = json::StringMember(entry, "app_name");
    app.versionCode = IntegerOf(entry, "vcode");
    app.versionName = json::StringMember(entry, "vname");
    app.iconUrl = json::StringMember(entry, "app_icon_url");
    app.url = json::StringMember(entry, "url");
    app.size = IntegerOf(entry, "app_size");
    return app;
}

RecommendAppInfo RecommendAppFromJson(const json::Object& entry) {
    RecommendAppInfo app;
    app.appId = json::StringMember(entry, "app_id");
    app.deviceId = json::StringMember(entry, "device_id");
    app.appName = json::StringMember(entry, "app_name");
    app.detailUrl = json::StringMember(entry, "app_detail_url");
    app.size = IntegerOf(entry, "app_size");
    app.packageName = json::StringMember(entry, "package");
    // Text here: "120" becomes 120, and unreadable text becomes 0 instead of throwing.
    app.versionCode = DecimalOf(json::StringMember(entry, "vcode"));
    app.versionName = json::StringMember(entry, "vname");
    return app;
}

}  // namespace kesto::shell
