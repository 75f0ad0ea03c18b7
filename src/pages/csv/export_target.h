#pragma once
// The file an export proposes: "Kesto手机助手导出的短信_<date>.csv" (or "…联系人_<date>.csv") on the
// user's desktop, <date> being today's local date as "%Y_%m_%d".

#include <string>

#include "platform/os/wall_clock.h"

namespace kesto::pages {

enum class ExportKind { kSms, kContacts };

// The proposed name without extension (what the save dialog offers).
std::wstring ExportFileStem(ExportKind kind, kesto::platform::WallTime now);
// The desktop folder, "/", the stem and ".csv".
std::wstring DefaultExportPath(ExportKind kind, const std::wstring& desktopFolder, kesto::platform::WallTime now);

}  // namespace kesto::pages
