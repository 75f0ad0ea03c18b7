// The contacts page's messages: 2754 from the contacts manager, the sync source and the contacts
// windows, and 21131 from the group picker. Every owned payload is taken once, acted on or not.
#include "pages/contacts/contacts_page.h"

#include "connection/bus/window_message_ids.h"
#include "pages/contacts/contact_detail_manager.h"
#include "phonedata/contacts/contacts_manager.h"
#include "phonedata/sync/sync_manager.h"
#include "platform/os/log.h"
#include "shell/controls/multi_select_list.h"
#include "shell/controls/sider_bar_list.h"
#include "pages/contacts/customize_group_dialog.h"
#include "shell/controls/popup_dialog_impl_base.h"

namespace kesto::pages {

using namespace DuiLib;
using kesto::phonedata::kUngroupedId;

// Turns incoming messages into changes of the list, title, side bar groups and detail panel. The
// code decides what lParam is: an owned payload for added and deleted contacts and export
// requests, a plain id or number for the others that use it. The handlers share m_groupFilter,
// which is 0 or the chosen group's id with kGroupChosen added, and the pair m_deleteRequested and
// m_deleteDone, which tells whether a deletion is still open. Exports, the restore stop and the
// delete error go through m_services.actions, which may be null.
void MyPhoneContactsUI::OnContactsEvent(int32_t code, LPARAM lParam) {
    switch (code) {
    case kesto::CONTACTS_ADDED_TO_CACHE: OnContactsAdded(lParam); break;
    case kesto::CONTACTS_DELETED: OnContactsDeleted(lParam); break;
    case kesto::CONTACT_ADD_APPLIED: OnContactAdded(static_cast<int32_t>(lParam)); break;
    case kesto::CONTACT_EDIT_APPLIED: OnContactEdited(static_cast<int32_t>(lParam)); break;
    case kesto::CONTACTS_SYNC_REBUILDING:
        // As in Refresh, the fill stops before the rows are removed.
        CancelListFill();
        if (m_list) m_list->RemoveAll();
        break;
    case kesto::CONTACTS_SYNC_FINISHED: OnSyncFinished(lParam); break;
    case kesto::CONTACT_GROUP_ADDED: RebuildGroupEntries(true); break;
    case kesto::CONTACT_GROUP_FAILED:
        if (lParam == 1) ShowNotice(L"增加分组出错，请重新连接手机重试");
        else if (lParam == 2) ShowNotice(L"名字长度不能为空");
        break;
    case kesto::CONTACTS_EXPORT_SELECTED:
    case kesto::CONTACTS_EXPORT_ALL: OnExportRequest(code, lParam); break;
    case kesto::CONTACTS_RESTORE_STOP:
        if (m_services.actions) m_services.actions->StopRestore(*this);
        break;
    case kesto::CONTACTS_IMPORT_FAILED: OnImportFailed(static_cast<int>(lParam)); break;
    case kesto::CONTACT_GROUP_DIALOG_CLOSED: OnGroupDialogClosed(); break;
    default: break;
    }
}

void MyPhoneContactsUI::OnContactsAdded(LPARAM lParam) {
    const std::unique_ptr<std::vector<int32_t>> ids = TakePayload<std::vector<int32_t>>(lParam);
    // A page without a hasCurrentPhone service drops the ids, just as when the service answers no.
    if (!ids || !m_services.hasCurrentPhone || !m_services.hasCurrentPhone()) return;
    InsertContacts(*ids);
}

void MyPhoneContactsUI::OnContactsDeleted(LPARAM lParam) {
    const std::unique_ptr<kesto::phonedata::ContactsDeleteResponse> response =
        TakePayload<kesto::phonedata::ContactsDeleteResponse>(lParam);
    if (!response) return;
    // A failed reply leaves m_deleteDone as it was, so its ids do not count as deleted.
    if (!response->success) {
        if (m_services.actions) m_services.actions->ShowDeleteError(*this);
        return;
    }
    // Counted before the rows go, so that RemoveContacts runs with this reply already in the
    // total. For 45 ids sent in batches of 20, full replies bring the count from 0 to 20, 40 and
    // 45.
    m_deleteDone += static_cast<int>(response->contactIds.size());
    RemoveContacts(response->contactIds);
}

// The worker's message comes after the replies the manager posted for its batches. A deletion
// whose counts already met has ended with its last reply.
void MyPhoneContactsUI::OnDeletionEnded(bool sent) {
    if (!sent) {
        // Equal counts mark the deletion as over, although not every id was deleted.
        m_deleteDone = m_deleteRequested.load();
        if (m_services.actions) m_services.actions->ShowDeleteError(*this);
        return;
    }
    // With 45 requested and 40 done, replies fell short of the request and the deletion is ended
    // here. With 45 and 45 there is nothing left to do.
    if (m_deleteRequested != m_deleteDone) EndDeletion();
}

void MyPhoneContactsUI::OnContactAdded(int32_t id) {
    // An id of -1 reports a failed save, so there is no contact to insert or show.
    if (id == -1) {
        ShowNotice(L"添加或编辑联系人出错，请刷新后重试");
        return;
    }
    const int32_t chosen = m_groupFilter & ~kGroupChosen;
    // The row is inserted directly only when the current view includes the contact: no group is
    // chosen, or the contact belongs to the chosen one.
    if (m_groupFilter == 0 || m_services.contacts->IsContactInGroup(id, chosen)) {
        InsertContacts({id});
    } else {
        // Saved outside the group shown: the list shows every contact, where the new one is.
        m_groupFilter = 0;
        // Must come before RefreshGroupsAndView, which picks the view from the title's tag. With
        // the old tag it would show the former group again, without the new contact.
        SetTitle(kTitleAll, 0);
    }
    // The new contact is selected, scrolled into view and shown in the details, where the list
    // shows it.
    m_detail->ShowContact(id);
    RefreshGroupsAndView(true);
}

void MyPhoneContactsUI::OnContactEdited(int32_t id) {
    // Loads the saved values into the panel only when it shows this contact. This stands before
    // the search branch so that it happens in search mode too.
    if (id != -1 && m_detail->GetContactId() == id) m_detail->ShowContact(id);
    // In search mode the search is entered again, and the group or full view below is not built
    // over its results.
    if (m_searchMode) {
        EnterSearch();
        return;
    }
    if (id == -1) {
        ShowNotice(L"编辑联系人出错");
        return;
    }
    // The saved contact stays selected and shown, also where the save moved it.
    if (m_groupFilter != 0 && IsContactsEntrySelected()) ShowGroupContacts(m_groupFilter & ~kGroupChosen, true);
    else ShowAllContactsKeepSelection();
    // Also writes the title again, whose count changes when the edit moved the contact into or out
    // of the shown group.
    RefreshGroupsAndView(true);
}

void MyPhoneContactsUI::OnSyncFinished(LPARAM lParam) {
    if (!m_services.linkConnected || !m_services.linkConnected()) return;
    // While the page is loading, the end of the sync also settles the empty state, the layout and
    // the selection. Otherwise only the group entries and the waiting state need an update.
    if (m_loading) {
        // The argument moves the side bar selection to the contacts entry when it is on that entry
        // or a group, because the group rows are about to be replaced.
        RebuildGroupEntries(IsContactsEntrySelected());
        SetEmptyState(m_services.contacts->GetContactsCount() == 0);
        SendPageNotify(DUI_MSGTYPE_CONTACTS_STOP_WAITING);
        if (m_list) m_list->RelayoutList();
        OnSelectionChanged();
        UpdateSelectAllState();
    } else {
        RebuildGroupEntries(false);
        SendPageNotify(DUI_MSGTYPE_CONTACTS_STOP_WAITING);
    }
    // Set after either branch, so the count in the title is the one the sync left behind.
    SetTitle(kTitleAll, 0);
    // An incomplete sync takes the same path as a full one and only adds this notice.
    if (lParam == kesto::phonedata::kContactsSyncIncomplete) ShowNotice(L"联系人未能全部读取，请刷新后重试");
}

void MyPhoneContactsUI::OnExportRequest(int32_t code, LPARAM lParam) {
    std::wstring path;
    // The path arrives as a wide string or as UTF-8. The second form is tried only when the first
    // gives nothing, and with neither the request is dropped.
    if (auto wide = TakePayload<std::wstring>(lParam)) path = std::move(*wide);
    else if (auto narrow = TakePayload<std::string>(lParam)) path = Utf8ToWide(*narrow);
    else return;
    if (!m_services.actions) return;
    if (code == kesto::CONTACTS_EXPORT_SELECTED) m_services.actions->ExportSelected(*this, path);
    else m_services.actions->ExportAll(*this, path);
}

void MyPhoneContactsUI::OnImportFailed(int result) {
    static constexpr const wchar_t* kNotices[] = {L"文件内容有错误，导入联系人失败", L"文件已被打开, 请关闭后再试。",
                                                  L"导入联系人失败, 请关闭后再试。"};
    // Results 1 to 3 map to entries 0 to 2, so result 2 shows the second text. Other values show
    // nothing.
    if (result >= 1 && result <= 3) ShowNotice(kNotices[result - 1]);
}

void MyPhoneContactsUI::OnGroupDialogClosed() {
    auto* sideBar = m_pManager ? m_pManager->FindControlAs<kesto::shell::SiderBarList>(L"PhoneContentPanelLeftMenuList") : nullptr;
    kesto::shell::SiderBarNode* entry = ContactsEntry();
    // The node keeps its row control as an integer, which is 0 when there is no row to select.
    if (!sideBar || !entry || !entry->GetData().row) return;
    CControlUI* row = reinterpret_cast<CControlUI*>(entry->GetData().row);
    sideBar->SelectItem(sideBar->GetItemIndex(row));
    // Selecting the row is followed by an item click from it, so that the handlers of a click run
    // as well.
    m_pManager->SendNotify(row, DUI_MSGTYPE_ITEMCLICK, static_cast<WPARAM>(-1), 0);
}

void MyPhoneContactsUI::OnGroupPicked(int choice, int32_t groupId) {
    switch (choice) {
    case kTitleGroup:
        ShowGroupContacts(groupId);
        // The flag keeps the filter different from 0 even for a group whose id is 0, because 0
        // stands for no filter.
        m_groupFilter = groupId | kGroupChosen;
        break;
    case kTitleUngrouped:
        ShowGroupContacts(kUngroupedId);
        m_groupFilter = kUngroupedId | kGroupChosen;
        break;
    case kTitleNewGroup:
        // The group dialog is not opened while contacts are loading.
        if (!m_loading && m_pManager)
            kesto::shell::PopupDialogImplBase::ShowPopup(m_pManager->GetPaintWindow(),
                                                         new CustomizeGroupDialog(m_services.contacts), true);
        break;
    case kTitleAll:
        ShowAllContacts();
        m_groupFilter = 0;
        break;
    default: break;
    }
    // For kTitleNewGroup and unknown choices SetTitle returns without a change, so the title keeps
    // naming the view that is still shown.
    SetTitle(choice, groupId);
}

}  // namespace kesto::pages
