#pragma once
// The operation server's two replies behind the summary page's recommendations: the list of
// recommended apps and the highlighted app ("the one"). Members are read leniently: one that is
// missing or of another kind reads as an empty text, 0 or false, so a number sent where a text is
// expected (a list entry's "vcode") gives 0. Texts stay in the narrow code page the reader gives.

#include <optional>
#include <string>
#include <vector>

#include "foundation/json/elements.h"
#include "shell/records/phone_summary_records.h"

namespace kesto::pages {

inline constexpr int kReplySuccess = 1000;

// The text as a JSON object; nothing when it is not one.
std::optional<json::Object> ParseReplyObject(const std::string& text);
// "code" truncated to an integer; 0 when it is missing or no number.
int ReplyCode(const json::Object& reply);

// One entry of the recommended apps: the record (its icon file left empty) and "app_icon_url".
struct RecommendEntry {
    shell::RecommandAppInfo app;
    std::string iconUrl;
};
// The objects of "data" in order; other elements are skipped.
std::vector<RecommendEntry> ReadRecommendList(const json::Object& reply);

// What the highlighted-app box shows of the reply's "data".
struct TheOneView {
    shell::RecommandOneInfo app;
    std::string description;  // "app_des"
    int starPage = -1;        // the number in "app_star_rating" less one
    bool liked = false;       // "like"
};
TheOneView ReadTheOne(const json::Object& reply);
// "app_id" and "app_icon_url" of the reply's "data".
std::pair<std::string, std::string> TheOneIcon(const json::Object& reply);

}  // namespace kesto::pages
