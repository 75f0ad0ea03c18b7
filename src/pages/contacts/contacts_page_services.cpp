/*
 * Gathers the process-wide managers into the struct the page runs on, and keeps one replaceable
 * pointer to the page's actions.
 */
#include "pages/contacts/contacts_page_services.h"

#include "connection/adb/adb_device.h"
#include "pages/contacts/contacts_page_commands.h"
#include "connection/socket/device_connection_manager.h"
#include "phonedata/contacts/contacts_manager.h"
#include "phonedata/sync/sync_manager.h"

namespace kesto::pages {

namespace {
ContactsPageActions* g_actions = nullptr;
}

void SetContactsPageActions(ContactsPageActions* actions) { g_actions = actions; }

ContactsPageServices DefaultContactsPageServices() {
    ContactsPageServices services;
    services.contacts = kesto::phonedata::ContactsManager::GetInstance();
    // The state functions look up their singleton at each call, so the page gets the state of that
    // moment and not of when it was built.
    services.contactsSyncState = [] { return kesto::phonedata::SyncManager::GetInstance()->GetSourceState("contacts"); };
    services.hasCurrentPhone = [] { return kesto::connection::AdbDeviceList::getInstance().hasCurrentDevice(); };
    services.linkConnected = [] { return kesto::connection::DeviceConnectionManager::getInstance().IsConnected(); };
    // Chosen once per struct; a later SetContactsPageActions does not reach it.
    services.actions = g_actions ? g_actions : &ProgramContactsPageCommands();
    return services;
}

}  // namespace kesto::pages
