/*
 * Reads the greeting server's JSON replies, builds the requests to it, and prepares greeting text,
 * dates and the tips button's place for display. Each reply parser first goes through one shared
 * check of the reply code, then picks out its own fields. Errors thrown while reading a reply end
 * as an empty result, so callers need no exception handling. The functions keep no state between
 * calls.
 */
#include "pages/myphone/greeting_texts.h"

#include <algorithm>
#include <sstream>

#include "foundation/ini/url_encode.h"
#include "foundation/json/members.h"
#include "foundation/json/reader.h"
#include "foundation/json/writer.h"
#include "platform/os/encoding.h"

namespace kesto::pages {

namespace {

constexpr int kAccepted = 1000;
constexpr int kButtonWidth = 17;
constexpr int kButtonHeight = 13;
constexpr int kBelowLabel = 36;

// The object of a reply whose "code" is 1000; nullopt otherwise.
std::optional<json::Object> AcceptedReply(const std::string& reply) {
    try {
        json::Object object;
        std::istringstream in(reply);
        json::Reader::Read(object, in);
        if (json::NumberMember(object, "code") != kAccepted) return std::nullopt;
        return object;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// An unreadable text becomes empty, so one bad field does not cost the rest of the greeting.
std::string TextOr(const json::Object& data, const char* name) {
    try {
        return json::StringMember(data, name);
    } catch (const std::exception&) {
        return {};
    }
}

std::optional<int64_t> SecondsOf(const json::Object& data) {
    try {
        return json::IntegerMember<int64_t>(data, "date");
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

std::optional<GreetingReply> ParseGreetingReply(const std::string& reply) {
    const std::optional<json::Object> object = AcceptedReply(reply);
    if (!object) return std::nullopt;
    try {
        // Unlike the single fields, a missing "data" object makes the whole reply count as
        // unusable.
        const json::Object& data = json::Member(*object, "data").AsConstObject();
        return GreetingReply{SecondsOf(data), TextOr(data, "feasts"), TextOr(data, "solar_term"),
                             TextOr(data, "tip")};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Has three outcomes: liked, not liked, and nullopt when the reply does not tell. Callers should
// not take nullopt for "not liked".
std::optional<bool> ParseLikeState(const std::string& reply) {
    const std::optional<json::Object> object = AcceptedReply(reply);
    if (!object) return std::nullopt;
    try {
        json::UnknownElement like = json::Member(json::Member(*object, "data").AsConstObject(), "like");
        return like.AsBoolean().Value();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool IsLikeAccepted(const std::string& reply) { return AcceptedReply(reply).has_value(); }

std::string LikeRequestBody(const std::string& appId, const std::string& account, bool like) {
    json::Object object;
    object["app_id"] = json::String(appId);
    object["user"] = json::String(account);
    object["like"] = json::Boolean(like);
    std::ostringstream out;
    json::Writer::WriteObject(object, out);
    return out.str();
}

std::string GreetingUrl(const std::string& server, const std::string& user) {
    // The user is encoded so that characters such as & or = cannot break up the query. The path
    // brings its own slash, so `server` should end without one.
    return server + "/operation/api/gettipdate?user=" + UrlEncode(user);
}

std::string LikeStateUrl(const std::string& server, const std::string& account) {
    return server + "/operation/api/recommendone?user=" + UrlEncode(account);
}

std::string LikeUrl(const std::string& server) { return server + "/operation/api/applike"; }

// The limit counts GB18030 bytes, although the input is UTF-8. Six common Chinese characters take
// 12 bytes; with a limit of 10 the ellipsis takes 2, leaving room for 8, so four characters are
// kept.
std::wstring CutGreeting(std::string_view utf8, std::size_t maxBytes) {
    const std::wstring text = platform::DecodeToWide(utf8, platform::Charset::Utf8);
    auto narrowBytes = [](std::wstring_view part) {
        return platform::EncodeFromWide(part, platform::Charset::Gb18030).size();
    };
    if (narrowBytes(text) <= maxBytes) return text;
    // A cut greeting ends with the ellipsis, within the same bytes.
    constexpr std::wstring_view kEllipsis = L"\u2026";
    // The min keeps the unsigned subtraction from wrapping when the limit is smaller than the
    // ellipsis.
    const std::size_t room = maxBytes - std::min(maxBytes, narrowBytes(kEllipsis));
    std::size_t bytes = 0;
    std::size_t kept = 0;
    for (; kept < text.size(); ++kept) {
        bytes += narrowBytes(std::wstring_view(text).substr(kept, 1));
        if (bytes > room) break;
    }
    return text.substr(0, kept) + std::wstring(kEllipsis);
}

std::optional<std::wstring> LocalDateText(int64_t seconds) {
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm local{};
    // Seconds that do not fit time_t, or that cannot be turned into a local date, give nullopt.
    // Months and days are not padded, as in 2024.3.5.
    if (static_cast<int64_t>(time) != seconds || !localtime_r(&time, &local)) return std::nullopt;
    return std::to_wstring(local.tm_year + 1900) + L"." + std::to_wstring(local.tm_mon + 1) + L"." +
           std::to_wstring(local.tm_mday);
}

DuiLib::RECT WarmTipsButtonRect(const DuiLib::RECT& label, const DuiLib::RECT& button, DuiLib::SIZE text) {
    DuiLib::RECT placed = button;
    // The text's height serves as the gap after it. With the label at 10, a text of 120 by 16 and
    // a button without width, the button runs from 146 to 163.
    placed.left = label.left + text.cx + text.cy;
    const int width = button.right - button.left;
    placed.right = placed.left + (width == 0 ? kButtonWidth : width);
    if (placed.top == placed.bottom) placed.bottom = placed.top + kButtonHeight;
    // A button level with the label moves below it. With both tops at 20 and no height it becomes
    // 20 to 33, then 56 to 69. Passing that result in again with the same label moves it no
    // further, as the tops now differ.
    if (placed.top == label.top) {
        placed.top += kBelowLabel;
        placed.bottom += kBelowLabel;
    }
    return placed;
}

}  // namespace kesto::pages
