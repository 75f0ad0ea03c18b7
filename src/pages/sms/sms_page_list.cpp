// The SMS page's rows: waiting overlay, full rebuilds, rows a sync adds or removes, the
// selection and the page emptied on a disconnect.
#include <algorithm>

#include "foundation/log.h"
#include "foundation/text/text_convert.h"
#include "pages/sms/my_phone_sms_ui.h"
#include "pages/sms/sms_list_item.h"
#include "pages/sms/sms_search_list_item.h"
#include "phonedata/sms/sms_db_manager.h"
#include "shell/controls/multi_select_list.h"

namespace kesto::pages {

using namespace DuiLib;

namespace {
constexpr int kSyncFinished = 3;
}  // namespace

void MyPhoneSmsUI::StartWaiting() {
    // A second start while waiting changes nothing, so starts do not add up and a single
    // StopWaiting ends them.
    if (m_waiting) return;
    m_waiting = true;
    if (m_ui.waiting && m_ui.list) {
        const RECT list = m_ui.list->GetPos();
        const int w = m_ui.waiting->GetFixedWidth();
        const int h = m_ui.waiting->GetFixedHeight();
        // Centres the overlay on the list: with a list from 100 to 500 and a width of 80, left is
        // 100 + (400 - 80) / 2 = 260.
        const int left = list.left + (list.right - list.left - w) / 2;
        const int top = list.top + (list.bottom - list.top - h) / 2;
        m_ui.waiting->SetPos(RECT{left, top, left + w, top + h});
        // A floating overlay keeps its place through later layouts as an offset in its parent.
        if (m_ui.waiting->IsFloat() && m_ui.waiting->GetParent()) {
            const RECT parent = m_ui.waiting->GetParent()->GetPos();
            m_ui.waiting->SetFixedXY(SIZE{left - parent.left, top - parent.top});
        }
        m_ui.waiting->SetVisible(true);
    }
    if (m_ui.list) {
        m_ui.list->SetMouseEnabled(false);
        m_ui.list->SetMouseChildEnabled(false);
    }
    // Writing a new message stays possible during the wait; the actions that work on the list do
    // not.
    SetEnabled({L"new_sms"}, true);
    SetEnabled({L"refresh_sms", L"backup_sms", L"restore_sms", L"delete_sms", L"search_btn"}, false);
}

void MyPhoneSmsUI::StopWaiting() {
    // Without a running wait the button states are left as other code set them.
    if (!m_waiting) return;
    if (m_ui.waiting) m_ui.waiting->SetVisible(false);
    if (m_ui.list) {
        m_ui.list->SetMouseEnabled(true);
        m_ui.list->SetMouseChildEnabled(true);
    }
    m_waiting = false;
    SetEnabled({L"new_sms", L"refresh_sms", L"backup_sms", L"restore_sms", L"search_btn"}, true);
    // Deleting needs a selection, so this button does not simply come back with the others.
    SetEnabled({L"delete_sms"}, m_ui.list && m_ui.list->GetSelectedCount() > 0);
}

void MyPhoneSmsUI::LoadOnShow() {
    // Until the first sync is done the page only shows the waiting state and leaves the rows
    // alone; later shows build the list from the cache straight away.
    if (m_services.smsSyncState() != kSyncFinished) {
        if (m_ui.empty) m_ui.empty->SetVisible(false);
        SendPageNote(DUI_MSGTYPE_SMS_START_WAITING);
        return;
    }
    ReloadList(1);
}

// The row keeps the pointer to the record, so the record must outlive it. The row starts hidden,
// and callers show it only after the list has accepted it. Search() casts the result to the search
// type, which holds only because it passes true.
SmsListItemUI* MyPhoneSmsUI::NewRow(phonedata::SmsInfo* record, bool search) {
    SmsListItemUI* row = search ? new SmsSearchListItemUI(m_services.contacts) : new SmsListItemUI(m_services.contacts);
    row->SetSmsInfo(record);
    row->SetMinHeight(SmsListItemUI::kRowHeight);
    row->SetFixedHeight(SmsListItemUI::kRowHeight);
    row->SetInternVisible(false);
    return row;
}

void MyPhoneSmsUI::ReloadList(int mode) {
    if (m_ui.selectAll && m_ui.selectAll->IsSelected()) m_ui.selectAll->Selected(false);
    m_ui.list->RemoveAll();
    if (m_ui.thread) m_ui.thread->RemoveAll();
    m_listFilled = false;
    phonedata::SmsDBManager& sms = Sms();
    sms.Reload();
    bool unread = false;
    // Rows are added in snapshot order. Deleting and exporting use a row's position as the index
    // of its cached record, so sorting or skipping records here would make them hit the wrong
    // message.
    const std::vector<phonedata::SmsInfo*> records = sms.Snapshot();
    for (phonedata::SmsInfo* record : records) {
        SmsListItemUI* row = NewRow(record, false);
        if (m_ui.list->Add(row)) row->SetInternVisible(true);
        m_listFilled = true;
        unread = unread || record->read == 0;
    }
    m_ui.list->RelayoutList();
    if (m_ui.empty) m_ui.empty->SetVisible(records.empty());
    ShowUnreadMark(unread);
    // Mode 1 means the list is complete and ends the wait; with another mode the rows are shown
    // but the page goes on waiting.
    SendPageNote(mode == 1 ? DUI_MSGTYPE_SMS_STOP_WAITING : DUI_MSGTYPE_SMS_START_WAITING);
    if (m_threadOpen) {
        if (m_ui.thread) m_ui.thread->RemoveAll();
        SlideOutThread();
    }
}

void MyPhoneSmsUI::InsertNewRows(const std::vector<phonedata::SmsInfo*>& records) {
    // New rows arrive unselected, so a ticked select-all box would no longer be true.
    if (!records.empty() && m_ui.selectAll && m_ui.selectAll->IsSelected()) m_ui.selectAll->Selected(false);
    for (phonedata::SmsInfo* record : records) {
        SmsListItemUI* row = NewRow(record, false);
        // Each record goes in at the top, so the last one of the batch ends up first: a, b put
        // before x gives b, a, x.
        if (m_ui.list->AddAt(row, 0)) row->SetInternVisible(true);
        m_listFilled = true;
    }
    m_ui.list->RelayoutList();
}

void MyPhoneSmsUI::SyncSelectAll() {
    if (!m_ui.selectAll) return;
    const int selected = m_ui.list->GetSelectedCount();
    // An empty list has 0 of 0 rows selected, which must not count as all.
    const bool all = selected > 0 && selected == m_ui.list->GetCount();
    if (m_ui.selectAll->IsSelected() != all) m_ui.selectAll->Selected(all);
}

// What follows a change of the rows outside search mode: the tool bar, the open conversation and
// the empty notice.
void MyPhoneSmsUI::AfterRowsChanged(bool scrollThread) {
    SyncSelectAll();
    SetEnabled({L"delete_sms"}, m_ui.list->GetSelectedCount() > 0);
    ShowThread(OpenNumber(), scrollThread);
    const bool empty = Sms().IsEmpty();
    if (m_ui.empty) m_ui.empty->SetVisible(empty);
    // ShowThread may have closed the conversation already; the flag keeps it from being slid out
    // twice.
    if (empty && m_threadOpen) SlideOutThread();
}

void MyPhoneSmsUI::OnNewMessages(const std::vector<phonedata::SmsInfo*>& records) {
    if (m_searchMode) {
        // The new records need not match the search, so the hits are collected again instead of
        // inserting rows.
        Search();
        ShowThread(OpenNumber(), !records.empty());
    } else {
        InsertNewRows(records);
        AfterRowsChanged(!records.empty());
    }
    // Runs after the conversation was rebuilt, because ShowThread can close it, and only messages
    // for a conversation that is still open count as read.
    MarkNewMessagesRead(records);
}

void MyPhoneSmsUI::DeleteSms(std::vector<int32_t> indexes) {
    if (m_searchMode) {
        // The indexes are positions in the cache and do not fit the rows of a search, so the hits
        // are rebuilt instead.
        Search();
        ShowThread(OpenNumber(), false);
        return;
    }
    while (!indexes.empty()) {
        // Taking from the back needs the indexes in ascending order: for 2, 5 row 5 goes first and
        // row 2 keeps its place.
        const int32_t index = indexes.back();
        indexes.pop_back();
        KLOG_DEBUG("MyPhoneSmsUI::DeleteSms(), index=%d", index);
        m_ui.list->RemoveAt(index);
    }
    AfterRowsChanged(false);
}

void MyPhoneSmsUI::OnSelectionChanged(TNotifyUI&) {
    SyncSelectAll();
    const int selected = m_ui.list->GetSelectedCount();
    SetEnabled({L"delete_sms"}, selected > 0);
    // A conversation belongs to exactly one selected row; with none or several it closes.
    if (selected != 1) {
        if (m_threadOpen) SlideOutThread();
        return;
    }
    CControlUI* control = m_ui.list->GetItemAt(m_ui.list->GetCurSel());
    auto* row = control ? static_cast<SmsListItemUI*>(control->GetInterface(SmsListItemUI::kInterfaceName)) : nullptr;
    if (!row || !row->GetSmsInfo()) return;
    const std::wstring number = kesto::AnsiToUnicode(row->GetSmsInfo()->address);
    // A conversation opened shows its newest message; one open already stays where it was read.
    ShowThread(number, !m_threadOpen || number != OpenNumber());
    MarkThreadRead(*row->GetSmsInfo());
    // The bubbles are in place before the area slides in, and a conversation that is already open
    // just changes its content.
    if (!m_threadOpen) SlideInThread();
}

void MyPhoneSmsUI::OnSelectAll(TNotifyUI&) {
    if (m_ui.selectAll->IsSelected()) {
        m_ui.list->SelectAllItems();
        SetEnabled({L"delete_sms"}, true);
        if (m_threadOpen) SlideOutThread();
        return;
    }
    const int selected = m_ui.list->GetSelectedCount();
    // Rows are unselected only when all of them are selected. With 3 of 4 selected, as when
    // SyncSelectAll has cleared the box, the partial selection stays.
    if (selected > 0 && selected == m_ui.list->GetCount()) {
        m_ui.list->UnselectAllItems();
        SetEnabled({L"delete_sms"}, false);
    }
}

void MyPhoneSmsUI::OnDisconnected() {
    Sms().Clear();
    m_ui.list->RemoveAll();
    if (m_threadOpen) {
        if (m_ui.thread) m_ui.thread->RemoveAll();
        SlideOutThread();
    }
    StopWaiting();
    m_listFilled = false;
    if (m_ui.empty) m_ui.empty->SetVisible(true);
    SetEnabled({L"delete_sms"}, false);
    // Quiet, because the rows are already gone and the conversation is closed: leaving search must
    // neither reload the list nor slide again.
    if (m_searchMode) LeaveSearch(true);
}

}  // namespace kesto::pages
