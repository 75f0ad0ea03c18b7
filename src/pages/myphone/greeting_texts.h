#pragma once
// The greeting and like exchanges of the summary page with the operation interface, as plain
// functions: the addresses and the like request, the replies read into values, the greeting cut to
// what the page shows, the local date line and the place of the warm-tips button.

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ui/UIlib.h"

namespace kesto::pages {

// The greeting of an accepted reply ("code" 1000, "data" an object). A member that is missing or
// of another kind reads as empty (no date for "date").
struct GreetingReply {
    std::optional<int64_t> date;  // seconds since 1970-01-01 UTC
    std::string feasts;           // UTF-8
    std::string solarTerm;
    std::string tip;
};

// nullopt for a text that is not a JSON object or a code other than 1000.
std::optional<GreetingReply> ParseGreetingReply(const std::string& reply);

// The like state of an accepted highlighted-app reply: "data"."like"; nullopt when the reply is
// not accepted.
std::optional<bool> ParseLikeState(const std::string& reply);
// An accepted like request: "code" 1000.
bool IsLikeAccepted(const std::string& reply);
// {"app_id":..,"user":..,"like":..}
std::string LikeRequestBody(const std::string& appId, const std::string& account, bool like);

// The addresses below the assistant server; the user goes percent-encoded into the query.
std::string GreetingUrl(const std::string& server, const std::string& user);
std::string LikeStateUrl(const std::string& server, const std::string& account);
std::string LikeUrl(const std::string& server);

// The greeting as it fits in `maxBytes` bytes of the narrow code page (GB18030): whole when it
// fits, else its longest start, cut between characters, followed by "…" within those bytes.
inline constexpr std::size_t kGreetingBytes = 30;
std::wstring CutGreeting(std::string_view utf8, std::size_t maxBytes = kGreetingBytes);

// "year.month.day" of the local date, without leading zeros; nullopt when the time cannot be
// converted.
std::optional<std::wstring> LocalDateText(int64_t seconds);

// Where the warm-tips button goes behind a text of size `text` shown by a label at `label`, the
// button being at `button` now (all in one coordinate space): one text height right of the text,
// 17 wide and 13 high when it has no size, 36 lower when it would sit on the label's top.
DuiLib::RECT WarmTipsButtonRect(const DuiLib::RECT& label, const DuiLib::RECT& button, DuiLib::SIZE text);

}  // namespace kesto::pages
