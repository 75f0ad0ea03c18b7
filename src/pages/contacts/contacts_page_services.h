#pragma once
// What the contacts page stands on, handed in as one small struct so that tests build the page
// over their own contacts manager and link: the contacts manager, the state of the contacts sync
// source, whether a phone is current and whether the phone link is up, and the page's commands
// that other windows carry out (new, edit, delete, refresh, import, export, send an SMS).

#include <cstdint>
#include <functional>
#include <string>

#include "platform/ui/UIlib.h"

namespace kesto::phonedata {
class ContactsManager;
}

namespace kesto::pages {

class MyPhoneContactsUI;

// The commands of the tool bar, the select-all box and the detail panel, and the export, restore
// and delete answers that lead to them. The page calls them; ContactsPageCommands carries them out.
// Each does nothing by default.
class ContactsPageActions {
public:
    virtual ~ContactsPageActions() = default;
    virtual void NewContact(MyPhoneContactsUI&) {}
    virtual void EditShownContact(MyPhoneContactsUI&) {}
    virtual void Refresh(MyPhoneContactsUI&) {}
    virtual void OpenExportWindow(MyPhoneContactsUI&) {}
    virtual void ImportContacts(MyPhoneContactsUI&) {}
    virtual void DeleteSelected(MyPhoneContactsUI&) {}
    virtual void ToggleSelectAll(MyPhoneContactsUI&) {}
    virtual void SendSmsToNumber(MyPhoneContactsUI&, DuiLib::CControlUI* /*clicked*/) {}
    virtual void ExportSelected(MyPhoneContactsUI&, const std::wstring& /*path*/) {}
    virtual void ExportAll(MyPhoneContactsUI&, const std::wstring& /*path*/) {}
    // An import or restore window closed: tell the phone to stop restoring and reload.
    virtual void StopRestore(MyPhoneContactsUI&) {}
    // A delete request failed (on send or in its reply).
    virtual void ShowDeleteError(MyPhoneContactsUI&) {}
    // The page resets or goes: stop the deletion worker and wait for it.
    virtual void StopDeletion(MyPhoneContactsUI&) {}
};

struct ContactsPageServices {
    kesto::phonedata::ContactsManager* contacts = nullptr;
    std::function<int32_t()> contactsSyncState;  // the sync source "contacts"; 3 when it finished
    std::function<bool()> hasCurrentPhone;
    std::function<bool()> linkConnected;
    ContactsPageActions* actions = nullptr;  // not owned; null: the commands do nothing
};

// The process-wide managers; the actions are whatever SetContactsPageActions installed, else the
// program's own (ProgramContactsPageCommands).
ContactsPageServices DefaultContactsPageServices();
// Installs the actions the pages built from now on use (not owned; null: the program's own).
void SetContactsPageActions(ContactsPageActions* actions);

}  // namespace kesto::pages
