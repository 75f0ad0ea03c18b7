/*
 * Converts a sent date in milliseconds to local calendar fields and formats them for rows and
 * bubbles. Both formatters share one checked conversion, and a failure there becomes an empty
 * text.
 */
#include "pages/sms/sms_dates.h"

#include <cmath>
#include <cwchar>
#include <limits>
#include <optional>

namespace kesto::pages {

namespace {

std::optional<std::tm> LocalTime(std::time_t seconds) {
    std::tm out{};
    if (!localtime_r(&seconds, &out)) return std::nullopt;
    return out;
}

std::optional<std::tm> SentLocalTime(double sentDateMs) {
    const double seconds = sentDateMs / 1000;
    // Checked before the cast, because converting NaN or a double too large for the integer type
    // is undefined. Dates before 1970 are refused too.
    if (!std::isfinite(seconds) || seconds < 0 || seconds > static_cast<double>(std::numeric_limits<int32_t>::max()) * 64)
        return std::nullopt;
    return LocalTime(static_cast<std::time_t>(seconds));
}

}  // namespace

std::wstring SmsDayText(double sentDateMs, std::time_t now) {
    const std::optional<std::tm> sent = SentLocalTime(sentDateMs);
    const std::optional<std::tm> today = LocalTime(now);
    if (!sent || !today) return {};
    const bool sameMonth = sent->tm_year == today->tm_year && sent->tm_mon == today->tm_mon;
    if (sameMonth && sent->tm_mday == today->tm_mday) return L"今天";
    if (sameMonth && sent->tm_mday + 1 == today->tm_mday) return L"昨天";
    wchar_t text[48];
    // tm_year counts from 1900 and tm_mon from 0: fields 124, 2, 5 print as "2024-3-5".
    std::swprintf(text, std::size(text), L"%d-%d-%d", sent->tm_year + 1900, sent->tm_mon + 1, sent->tm_mday);
    return text;
}

std::wstring SmsBubbleTime(double sentDateMs) {
    const std::optional<std::tm> sent = SentLocalTime(sentDateMs);
    if (!sent) return {};
    wchar_t text[64];
    std::swprintf(text, std::size(text), L"%d-%02d-%02d %02d:%02d", sent->tm_year + 1900, sent->tm_mon + 1,
                  sent->tm_mday, sent->tm_hour, sent->tm_min);
    return text;
}

}  // namespace kesto::pages
