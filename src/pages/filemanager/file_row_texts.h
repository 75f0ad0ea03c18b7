#pragma once
// The size and date columns of a phone file row.

#include <string>

namespace kesto::pages {

// "1.50 KB", "2.00 MB", "1.00 GB", "1024 Bytes"; empty for 0 bytes or less.
std::wstring FormatFileSize(double bytes);
// Milliseconds since 1970-01-01 UTC as "year/month/day" without leading zeros; empty when the
// value names no calendar date.
std::wstring FormatFileDate(double milliseconds);

}  // namespace kesto::pages
