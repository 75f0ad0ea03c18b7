#pragma once
// The size and speed texts of the apps and download pages: "%.2f GB", "%.2f MB", "%.2f KB" above
// each power of 1024 (strict comparisons), "%d Bytes" for a positive count below, "0 Bytes"
// otherwise; speeds read the same with "/s" appended.

#include <cstdint>
#include <string>

namespace kesto::pages {

std::wstring SizeText(double bytes);
std::wstring SpeedText(double bytesPerSecond);

}  // namespace kesto::pages
