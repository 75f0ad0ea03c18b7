// The contacts page's commands that open a window or ask the phone to reload: new and edit (the
// contact editor), refresh, the end of a restore, select-all and an SMS to a detail row's number.
#include "pages/contacts/contacts_page_commands.h"

#include "connection/socket/device_connection_manager.h"
#include "connection/socket/request_command.h"
#include "foundation/log.h"
#include "foundation/text/text_convert.h"
#include "pages/contacts/contact_detail_manager.h"
#include "pages/contacts/contacts_page.h"
#include "pages/contacts/edit_contact_dialog.h"
#include "pages/sms/compose_sms_ui.h"
#include "phonedata/contacts/contacts_manager.h"
#include "phonedata/sync/sync_manager.h"
#include "shell/controls/multi_select_list.h"

namespace kesto::pages {

using namespace DuiLib;

namespace {

// Opens the windows and starts the reloads that the contacts page asks of its commands object.
// Each command receives the page and works on that page's list, detail panel and contacts, while
// services_ picks the link and the way a sync starts, with the process-wide ones as defaults. Both
// editor commands end in OpenEditor, and StopRestore ends in Refresh. Editing and the SMS act on
// the contact in the detail panel, which is looked up again by its id and skipped when it is not
// valid.
void OpenEditor(HWND window, MyPhoneContactsUI& page, int mode, int32_t contactId) {
    KLOG_DEBUG("the contacts page opens the contact editor (mode %d)", mode);
    auto* editor = new EditContactDialog(window, mode, &page.Contacts());
    // The group filter holds the group id with the kGroupChosen flag added, so the flag is masked
    // off to get the plain id. A filter of 0 means no group is chosen, and a new contact then gets
    // no start group.
    if (mode == EditContactDialog::kEdit) editor->SetContactId(contactId);
    else if (page.GroupFilter() != 0) editor->StartInGroup(page.GroupFilter() & ~MyPhoneContactsUI::kGroupChosen);
    editor->Show();
}

// The detail panel shows no contact and slides out when it is shown.
void ClearDetailPanel(MyPhoneContactsUI& page) {
    page.Details().ShowContact(-1);
    if (page.IsPanelShown()) page.SlideOut();
}

}  // namespace

HWND ContactsPageCommands::PageWindow(MyPhoneContactsUI& page) {
    // Gives a null window when the page has no paint manager yet.
    return page.GetManager() ? page.GetManager()->GetPaintWindow() : 0;
}

ContactsPageCommands& ProgramContactsPageCommands() {
    // Built on the first call and destroyed at program exit, where its destructor joins the
    // deletion workers that are left.
    static ContactsPageCommands commands;
    return commands;
}

kesto::connection::DeviceConnectionManager& ContactsPageCommands::Link() const {
    return services_.link ? *services_.link : kesto::connection::DeviceConnectionManager::getInstance();
}

void ContactsPageCommands::NewContact(MyPhoneContactsUI& page) { OpenEditor(PageWindow(page), page, EditContactDialog::kNew, -1); }

void ContactsPageCommands::EditShownContact(MyPhoneContactsUI& page) {
    const kesto::phonedata::CContact contact = page.Contacts().GetContact(page.Details().GetContactId());
    if (contact.IsValid()) OpenEditor(PageWindow(page), page, EditContactDialog::kEdit, contact.GetId());
}

void ContactsPageCommands::Refresh(MyPhoneContactsUI& page) {
    // The fill is cancelled before the rows go, as it could otherwise keep adding rows to the
    // emptied list.
    page.CancelListFill();
    if (page.List()) page.List()->RemoveAll();
    page.ClearGroupFilter();
    // Sent before the sync starts, because OnSyncFinished sends the matching stop when the sync
    // ends with the link connected.
    page.SendPageNotify(DUI_MSGTYPE_CONTACTS_START_WAITING);
    if (services_.syncContacts) services_.syncContacts();
    else kesto::phonedata::SyncManager::GetInstance()->StartSync("contacts");
    if (page.IsPanelShown()) page.SlideOut();
}

void ContactsPageCommands::StopRestore(MyPhoneContactsUI& page) {
    const kesto::connection::CContactsRestoreCommand stop("stop", " ");
    // The stop goes out before Refresh asks the phone for a new sync.
    Link().ExecuteCommand(&stop, kesto::phonedata::kContactsChannel);
    Refresh(page);
}

void ContactsPageCommands::ToggleSelectAll(MyPhoneContactsUI& page) {
    kesto::shell::MultiSelectListUI* list = page.List();
    // Completes a fill in progress, so that the count and the selection below cover the whole list
    // and not just the rows added so far.
    page.FinishListFill();
    if (!list || list->GetCount() == 0) return;
    // The click is reported before the box changes: a checked box is about to be unchecked.
    auto* box = dynamic_cast<CCheckBoxUI*>(page.PageControl(L"select_all_btn"));
    // A missing box counts as unchecked. With the box checked, selectAll is false, so the rows are
    // unselected and the delete command is disabled.
    const bool selectAll = !(box && box->GetCheck());
    if (selectAll) list->SelectAllItems();
    else list->UnselectAllItems();
    if (CControlUI* remove = page.PageControl(L"contacts_menu_delete")) remove->SetEnabled(selectAll);
    ClearDetailPanel(page);
}

void ContactsPageCommands::SendSmsToNumber(MyPhoneContactsUI& page, CControlUI* clicked) {
    // The number is in the control named "data" in the same row as the clicked one. A null at any
    // step leaves the number empty and ends the command.
    CControlUI* row = clicked ? clicked->GetParent() : nullptr;
    auto* container = dynamic_cast<CContainerUI*>(row);
    CControlUI* data = container ? container->FindSubControl(L"data") : nullptr;
    const std::string number = data ? UnicodeToAnsi(std::wstring(data->GetText())) : std::string();
    if (number.empty()) return;
    const kesto::phonedata::CContact contact = page.Contacts().GetContact(page.Details().GetContactId());
    if (!contact.IsValid()) return;
    // The name Ann and the number 123 give "Ann" <123>; as the recipient text.
    const std::string recipients = "\"" + contact.GetName() + "\" <" + number + ">;";
    SmsPageServices services;
    services.contacts = &page.Contacts();
    services.link = &Link();
    kesto::shell::PopupDialogImplBase::ShowPopup(PageWindow(page), new ComposeSmsUI(AnsiToUnicode(recipients), services), true);
}

}  // namespace kesto::pages
