// The contacts page's notifications: its own controls by name, the tab and link events of the main
// window, and the commands it hands to ContactsPageActions.
#include "pages/contacts/contacts_page.h"

#include "pages/contacts/contact_detail_manager.h"
#include "shell/controls/multi_select_list.h"

namespace kesto::pages {

using namespace DuiLib;

namespace {
// OnContactsTabOpened compares the sync state with this; any other state, or no contactsSyncState
// function at all, counts as not synced.
constexpr int32_t kSyncSourceDone = 3;

// Clicks that run a command of ContactsPageActions.
struct ActionClick {
    // Compared with the sender's name in OnActionClick, so it must match the control's name
    // exactly.
    const wchar_t* control;
    // A pointer to a virtual member: calling through it still reaches the override of the
    // installed actions object.
    void (ContactsPageActions::*action)(MyPhoneContactsUI&);
};
// Both DeclarePageHandlers and OnActionClick walk this table, so a new command needs just a row
// here. Two controls may share an action, but a control named twice would run both of its actions
// on one click.
constexpr ActionClick kActionClicks[] = {
    {L"contacts_menu_new", &ContactsPageActions::NewContact},
    {L"big_add_contact_button", &ContactsPageActions::NewContact},
    {L"contacts_menu_refresh", &ContactsPageActions::Refresh},
    {L"contacts_menu_export", &ContactsPageActions::OpenExportWindow},
    {L"contacts_menu_import", &ContactsPageActions::ImportContacts},
    {L"contacts_menu_delete", &ContactsPageActions::DeleteSelected},
    {L"select_all_btn", &ContactsPageActions::ToggleSelectAll},
    {L"button_edit", &ContactsPageActions::EditShownContact},
};
}  // namespace

// Fixed handlers come from the table as member pointers; the command clicks are added from
// kActionClicks, since they all go through OnActionClick.
void MyPhoneContactsUI::DeclarePageHandlers() {
    static constexpr NotifyEntry<MyPhoneContactsUI> kHandlers[] = {
        {DUI_MSGTYPE_USER_CONTACTS, L"", &MyPhoneContactsUI::OnContactsTabOpened},
        {DUI_MSGTYPE_USER_DISCONNECTED, L"", &MyPhoneContactsUI::OnDisconnected},
        {DUI_MSGTYPE_CONTACTS_START_WAITING, L"", &MyPhoneContactsUI::OnStartWaiting},
        {DUI_MSGTYPE_CONTACTS_STOP_WAITING, L"", &MyPhoneContactsUI::OnStopWaiting},
        {DUI_MSGTYPE_ITEMSELECT, L"ContactsList", &MyPhoneContactsUI::OnListSelection},
        {DUI_MSGTYPE_ITEMUNSELECT, L"ContactsList", &MyPhoneContactsUI::OnListSelection},
        {DUI_MSGTYPE_SETFOCUS, L"", &MyPhoneContactsUI::OnSetFocus},
        {DUI_MSGTYPE_CLICK, L"Allcontact", &MyPhoneContactsUI::OnTitleClick},
        {DUI_MSGTYPE_CLICK, L"search_contact_btn", &MyPhoneContactsUI::OnSearchClick},
        {DUI_MSGTYPE_CLICK, L"return_contact", &MyPhoneContactsUI::OnReturnClick},
        {DUI_MSGTYPE_CLICK, L"search_remove_btn", &MyPhoneContactsUI::OnRemoveQueryClick},
        {DUI_MSGTYPE_TEXTCHANGED, L"search_edit", &MyPhoneContactsUI::OnSearchEdited},
        {DUI_MSGTYPE_CLICK, L"contact_detail_send_sms", &MyPhoneContactsUI::OnDetailSendSms},
    };
    DeclareHandlers<MyPhoneContactsUI>(this, kHandlers);
    // The lambda captures only the page, not the row, so OnActionClick has to find the action
    // again from the sender.
    for (const ActionClick& click : kActionClicks)
        OnNotify(DUI_MSGTYPE_CLICK, click.control, [this](TNotifyUI& msg) { OnActionClick(msg); });
}

// Looks the action up by the sender's name; a message without a sender runs nothing.
void MyPhoneContactsUI::OnActionClick(TNotifyUI& msg) {
    for (const ActionClick& click : kActionClicks)
        if (msg.pSender && msg.pSender->GetName() == click.control) RunAction(click.action);
}

// Without an actions object the click does nothing. The page passes itself along, as the actions
// object is not tied to one page.
void MyPhoneContactsUI::RunAction(void (ContactsPageActions::*action)(MyPhoneContactsUI&)) {
    if (m_services.actions) (m_services.actions->*action)(*this);
}

// Kept out of kActionClicks because the action also needs the clicked control, which RunAction
// does not pass on.
void MyPhoneContactsUI::OnDetailSendSms(TNotifyUI& msg) {
    if (m_services.actions) m_services.actions->SendSmsToNumber(*this, msg.pSender);
}

void MyPhoneContactsUI::OnContactsTabOpened(TNotifyUI& msg) {
    if (msg.wParam != 1) return;
    if (!m_loading) {
        // The short circuit keeps an unset std::function from being called, which would throw.
        const bool synced = m_services.contactsSyncState && m_services.contactsSyncState() == kSyncSourceDone;
        // Unsynced, the page asks for the waiting state through a notification, which the handler
        // table leads to OnStartWaiting and ShowLoading.
        if (synced) SetTitle(kTitleAll, 0);
        else SendPageNotify(DUI_MSGTYPE_CONTACTS_START_WAITING);
    }
    if (m_groupFilter != 0) {
        ShowAllContacts();
        m_groupFilter = 0;
    }
}

void MyPhoneContactsUI::OnDisconnected(TNotifyUI&) { ResetPage(); }
void MyPhoneContactsUI::OnStartWaiting(TNotifyUI&) { ShowLoading(); }
void MyPhoneContactsUI::OnStopWaiting(TNotifyUI&) { HideLoading(); }

// Serves both select and unselect. It reads the list's whole selection and not the message, so it
// makes no difference which row changed.
void MyPhoneContactsUI::OnListSelection(TNotifyUI&) {
    UpdateSelectAllState();
    OnSelectionChanged();
}

void MyPhoneContactsUI::OnTitleClick(TNotifyUI&) { ToggleGroupPicker(); }

}  // namespace kesto::pages
