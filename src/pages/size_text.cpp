#include "pages/size_text.h"

#include <cstdio>

namespace kesto::pages {

namespace {

constexpr double kKiB = 1024.0;
constexpr double kMiB = 1048576.0;
constexpr double kGiB = 1073741824.0;

std::wstring Format(double bytes, const char* suffix) {
    char text[64];
    if (bytes > kGiB) std::snprintf(text, sizeof text, "%.2f GB%s", bytes / kGiB, suffix);
    else if (bytes > kMiB) std::snprintf(text, sizeof text, "%.2f MB%s", bytes / kMiB, suffix);
    else if (bytes > kKiB) std::snprintf(text, sizeof text, "%.2f KB%s", bytes / kKiB, suffix);
    else if (bytes > 0) std::snprintf(text, sizeof text, "%d Bytes%s", static_cast<int>(bytes), suffix);
    else std::snprintf(text, sizeof text, "0 Bytes%s", suffix);
    return std::wstring(text, text + std::char_traits<char>::length(text));
}

}  // namespace

std::wstring SizeText(double bytes) { return Format(bytes, ""); }

std::wstring SpeedText(double bytesPerSecond) { return Format(bytesPerSecond, "/s"); }

}  // namespace kesto::pages
