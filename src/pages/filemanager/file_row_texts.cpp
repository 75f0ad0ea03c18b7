/*
 * Turns a file's byte count and its time in milliseconds into column texts, giving an empty text
 * for values it cannot show.
 */
#include "pages/filemanager/file_row_texts.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <cstdint>
#include <cwchar>
#include <limits>

namespace kesto::pages {

namespace {
constexpr double kKilo = 1024.0;
constexpr double kMega = 1048576.0;
constexpr double kGiga = 1073741824.0;

std::wstring Format(const wchar_t* format, double value) {
    wchar_t text[64];
    std::swprintf(text, std::size(text), format, value);
    return text;
}
}  // namespace

std::wstring FormatFileSize(double bytes) {
    // The negated test also catches NaN, which a plain comparison with zero would let through.
    if (!(bytes > 0)) return {};
    // The limits are exclusive: 1536 bytes give "1.50 KB", but exactly 1048576 give "1024.00 KB".
    if (bytes > kGiga) return Format(L"%.2f GB", bytes / kGiga);
    if (bytes > kMega) return Format(L"%.2f MB", bytes / kMega);
    if (bytes > kKilo) return Format(L"%.2f KB", bytes / kKilo);
    wchar_t text[32];
    std::swprintf(text, std::size(text), L"%d Bytes", static_cast<int>(bytes));
    return text;
}

std::wstring FormatFileDate(double milliseconds) {
    const double seconds = std::trunc(milliseconds / 1000);
    // NaN, infinities and huge values stop here, since converting a double that the integer type
    // cannot hold is undefined.
    if (!std::isfinite(seconds) || std::fabs(seconds) > static_cast<double>(std::numeric_limits<int32_t>::max()) * 1000)
        return {};
    const std::time_t when = static_cast<std::time_t>(seconds);
    std::tm date{};
    if (!gmtime_r(&when, &date)) return {};
    wchar_t text[48];
    std::swprintf(text, std::size(text), L"%d/%d/%d", date.tm_year + 1900, date.tm_mon + 1, date.tm_mday);
    return text;
}

}  // namespace kesto::pages
