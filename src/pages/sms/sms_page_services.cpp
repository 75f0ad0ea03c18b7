#include "pages/sms/sms_page_services.h"

#include "connection/socket/device_connection_manager.h"
#include "phonedata/contacts/contacts_manager.h"
#include "phonedata/export/csv_export.h"
#include "phonedata/sms/sms_db_manager.h"
#include "phonedata/sync/sync_manager.h"

namespace kesto::pages {

namespace {
SmsCsvWindows& CsvWindows() {
    static SmsCsvWindows windows;
    return windows;
}
}  // namespace

SmsPageServices WithProgramServices(SmsPageServices services) {
    if (!services.sms) services.sms = phonedata::SmsDBManager::GetInstance();
    if (!services.contacts) services.contacts = phonedata::ContactsManager::GetInstance();
    if (!services.link) services.link = &connection::DeviceConnectionManager::getInstance();
    if (!services.smsSyncState)
        services.smsSyncState = [] { return phonedata::SyncManager::GetInstance()->GetSourceState("sms"); };
    if (!services.exportSms) services.exportSms = phonedata::ExportSmsToCsv;
    return services;
}

void SetSmsCsvWindows(SmsCsvWindows windows) { CsvWindows() = std::move(windows); }

const SmsCsvWindows& GetSmsCsvWindows() { return CsvWindows(); }

}  // namespace kesto::pages
