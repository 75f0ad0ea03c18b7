/*
 * Builds the proposed export name from a caption chosen by kind and the local date, then places it
 * in the given folder.
 */
#include "pages/csv/export_target.h"

#include <ctime>

namespace kesto::pages {

std::wstring ExportFileStem(ExportKind kind, kesto::platform::WallTime now) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    wchar_t date[16] = {};
    // The size is in wide characters, not bytes; a four-digit year makes 10 plus the terminator.
    std::wcsftime(date, sizeof date / sizeof date[0], L"%Y_%m_%d", &local);
    return (kind == ExportKind::kSms ? L"Kesto手机助手导出的短信_" : L"Kesto手机助手导出的联系人_") + std::wstring(date);
}

std::wstring DefaultExportPath(ExportKind kind, const std::wstring& desktopFolder, kesto::platform::WallTime now) {
    return desktopFolder + L"/" + ExportFileStem(kind, now) + L".csv";
}

}  // namespace kesto::pages
