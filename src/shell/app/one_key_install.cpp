/*
 * Turns a decoded one-key URI into a filled download task. ParseOneKeyInstallUri lets Poco take
 * the URI apart, SplitOneKeyQuery makes a map of its raw query, and FillTaskFromOneKeyQuery checks
 * that map and copies it into the task. A refusal at any stage comes back as false.
 */
#include "shell/app/one_key_install.h"

#include <Poco/Exception.h>
#include <Poco/URI.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <memory>

#include "foundation/log.h"
#include "foundation/text/text_convert.h"
#include "services/apps/package_name.h"

namespace kesto::shell {
namespace {

using Query = std::map<std::string, std::string>;

// A missing key and an empty value look the same to the callers.
std::string Value(const Query& query, const std::string& key) {
    auto found = query.find(key);
    return found == query.end() ? std::string() : found->second;
}

// `prefix` must be in lower case, as only `text` is lowered.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(),
                      [](char lower, char c) { return std::tolower(static_cast<unsigned char>(c)) == lower; });
}

// Decimal digits only, within a 32-bit signed number; empty is 0.
bool ParseVersionCode(const std::string& text, std::int32_t& code) {
    code = 0;
    if (text.empty()) return true;
    // from_chars alone would accept a minus sign. The range is left to it: 2147483647 passes and
    // 2147483648 fails.
    if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), code);
    return error == std::errc() && end == text.data() + text.size();
}

// Items with unknown keys are measured too, so one overlong value refuses the whole query. The
// name is measured after its conversion to ANSI.
bool WithinBounds(const Query& query) {
    return std::all_of(query.begin(), query.end(), [](const auto& item) {
        return item.second.size() <= (item.first == "pic" ? kMaxOneKeyAddressBytes : kMaxOneKeyValueBytes);
    });
}

void LogParts(const Poco::URI& uri) {
    KLOG_DEBUG("scheme: %s", uri.getScheme().c_str());
    KLOG_DEBUG("host: %s", uri.getHost().c_str());
    KLOG_DEBUG("path: %s", uri.getPath().c_str());
    KLOG_DEBUG("query string: %s", uri.getRawQuery().c_str());
    KLOG_DEBUG("fragment: %s", uri.getFragment().c_str());
}

}  // namespace

// "a=1&b&c=x=y" gives a = "1", b = "" and c = "x=y". A repeated key keeps its last value, and an
// empty query gives one item with an empty key.
Query SplitOneKeyQuery(std::string_view query) {
    Query items;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = std::min(query.find('&', start), query.size());
        const std::string_view item = query.substr(start, end - start);
        const std::size_t equals = std::min(item.find('='), item.size());
        std::string key(item.substr(0, equals));
        // The cap matters for an item without '=': substr throws when its start lies past the end.
        std::string value(item.substr(std::min(equals + 1, item.size())));
        // Only the name is percent-decoded; other values stay as written. A malformed escape makes
        // Poco throw, which ParseOneKeyInstallUri catches but a direct caller must handle.
        if (key == "name") {
            std::string utf8;
            Poco::URI::decode(value, utf8);
            value = Utf8ToAnsi(utf8);
        }
        items[key] = std::move(value);
        if (end == query.size()) return items;
        start = end + 1;
    }
}

bool FillTaskFromOneKeyQuery(const Query& query, DownloadTaskInfo& task) {
    std::int32_t versionCode = 0;
    // All checks come before the first write, so a refused query leaves the task as it was.
    if (!WithinBounds(query) || !services::IsValidPackageName(Value(query, "package")) ||
        !ParseVersionCode(Value(query, "vcode"), versionCode))
        return false;
    if (!task.GetAppInfo()) task.app = std::make_shared<AppInfo>();
    AppInfo& app = *task.GetAppInfo();
    task.status = 2;
    app.packageName = Value(query, "package");
    app.versionCode = versionCode;
    app.versionName = Value(query, "vname");
    app.uid = Value(query, "uid");
    app.fw = Value(query, "fw");
    app.channelId = Value(query, "channelid");
    // An existing app record is reused, and no query item sets these two fields, so older values
    // would otherwise remain.
    app.offerVersionName.clear();
    app.offerVersionCode = 0;
    task.title = AnsiToUnicode(Value(query, "name"));
    task.size = 0;
    const std::string pic = Value(query, "pic");
    // Another scheme only drops the picture; the install still goes on.
    task.imageUrl = StartsWithNoCase(pic, "http://") || StartsWithNoCase(pic, "https://") ? pic : std::string();
    task.device = Value(query, "did");
    task.contentId = Value(query, "cid");
    return true;
}

bool ParseOneKeyInstallUri(const std::wstring& uri, DownloadTaskInfo& task) {
    try {
        const Poco::URI parsed(UnicodeToAnsi(uri));
        LogParts(parsed);
        // The raw query keeps its escapes until it is split, so "name=A%26B" stays one item and
        // becomes "A&B".
        return FillTaskFromOneKeyQuery(SplitOneKeyQuery(parsed.getRawQuery()), task);
    } catch (const Poco::Exception& error) {
        KLOG_DEBUG("the one-key installation URI cannot be parsed - %s", error.displayText().c_str());
        return false;
    }
}

}  // namespace kesto::shell
