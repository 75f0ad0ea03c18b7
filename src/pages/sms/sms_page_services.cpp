/*
 * Supplies what the SMS page works with: members a caller left empty are filled from the
 * process-wide managers, and one shared pair of functions opens the CSV export and import windows.
 */
#include "pages/sms/sms_page_services.h"

#include "connection/socket/device_connection_manager.h"
#include "pages/csv/import_export_wnd.h"
#include "pages/csv/import_progress_wnd.h"
#include "phonedata/contacts/contacts_manager.h"
#include "phonedata/export/csv_export.h"
#include "phonedata/sms/sms_db_manager.h"
#include "phonedata/sync/sync_manager.h"

namespace kesto::pages {

namespace {

// The program's CSV windows, shown modally over the page's window.
SmsCsvWindows ProgramCsvWindows() {
    return {[](DuiLib::HWND owner, int total, int selected) {
                shell::PopupDialogImplBase::ShowPopup(owner, new ImportExportWnd(ImportExportWnd::kSms, total, selected), true);
            },
            [](DuiLib::HWND owner, const std::wstring& path) {
                shell::PopupDialogImplBase::ShowPopup(owner, new ImportProgressWnd(ImportProgressWnd::kSms, path), true);
            }};
}

SmsCsvWindows& CsvWindows() {
    // Built on the first call and shared from then on, so an installed pair stays in force until
    // it is replaced.
    static SmsCsvWindows windows = ProgramCsvWindows();
    return windows;
}

}  // namespace

SmsPageServices WithProgramServices(SmsPageServices services) {
    // Each member is tested by itself, so a caller can replace just the cache and still get the
    // program's link.
    if (!services.sms) services.sms = phonedata::SmsDBManager::GetInstance();
    if (!services.contacts) services.contacts = phonedata::ContactsManager::GetInstance();
    if (!services.link) services.link = &connection::DeviceConnectionManager::getInstance();
    if (!services.smsSyncState)
        services.smsSyncState = [] { return phonedata::SyncManager::GetInstance()->GetSourceState("sms"); };
    if (!services.exportSms) services.exportSms = phonedata::ExportSmsToCsv;
    return services;
}

void SetSmsCsvWindows(std::optional<SmsCsvWindows> windows) { CsvWindows() = windows ? std::move(*windows) : ProgramCsvWindows(); }

// The reference is to the shared object itself, so a later SetSmsCsvWindows changes what it shows.
const SmsCsvWindows& GetSmsCsvWindows() { return CsvWindows(); }

}  // namespace kesto::pages
