#pragma once
// The dates the SMS rows and bubbles show, from a message's sent date (milliseconds since 1970,
// UTC) in local time.

#include <ctime>
#include <string>

namespace kesto::pages {

// "今天" on the day of `now`, "昨天" on the day before within the same month (the 1st of a month
// never says "昨天"), otherwise "year-month-day" without leading zeros; empty when the date cannot
// be converted.
std::wstring SmsDayText(double sentDateMs, std::time_t now);

// "yyyy-mm-dd hh:mm" (every field but the year with two digits, so that the times of a
// conversation line up); empty when the date cannot be converted.
std::wstring SmsBubbleTime(double sentDateMs);

}  // namespace kesto::pages
