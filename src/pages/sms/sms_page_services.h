#pragma once
// What the SMS page works with, so that tests can hand it their own: the SMS cache, the contacts
// cache, the phone link, the state of the first SMS sync and the CSV writer. Empty members mean the
// program's own (the process-wide managers, the sync manager, ExportSmsToCsv).
//
// The page opens the CSV export and import windows through the process-wide SmsCsvWindows (the
// program's ImportExportWnd and ImportProgressWnd unless a test installs others). Both windows
// report back with WM_SMS_EVENT codes posted to the main window.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/ui_types.h"

namespace kesto::connection {
class DeviceConnectionManager;
}
namespace kesto::phonedata {
class ContactsManager;
class SmsDBManager;
struct SmsInfo;
}  // namespace kesto::phonedata

namespace kesto::pages {

struct SmsPageServices {
    phonedata::SmsDBManager* sms = nullptr;
    phonedata::ContactsManager* contacts = nullptr;
    connection::DeviceConnectionManager* link = nullptr;
    std::function<int32_t()> smsSyncState;  // the sync source "sms": 3 once its first sync is done
    std::function<bool(const std::wstring& path, const std::vector<phonedata::SmsInfo*>& records)> exportSms;
};

// Fills the empty members with the program's own.
SmsPageServices WithProgramServices(SmsPageServices services);

struct SmsCsvWindows {
    // The export window in SMS mode, modal over `owner`, with the number of cached and of
    // selected messages.
    std::function<void(DuiLib::HWND owner, int total, int selected)> openExport;
    // The import progress window in SMS mode, modal over `owner`, for an existing CSV file.
    std::function<void(DuiLib::HWND owner, const std::wstring& path)> openImport;
};

// Installs the CSV windows (std::nullopt: the program's again; empty functions open nothing).
// UI thread.
void SetSmsCsvWindows(std::optional<SmsCsvWindows> windows);
const SmsCsvWindows& GetSmsCsvWindows();

}  // namespace kesto::pages
