/*
 * Connects a panel to the SMS manager: it builds the skin, sends notifications, keys, SMS events
 * and timer ticks to their handlers, and ends pending work before it goes. Init fills m_ui and
 * then registers the panel with the manager. A null m_ui.list means that the skin was not built,
 * and Notify and MessageHandler then handle nothing. Events with data carry a payload that
 * OnSmsEvent takes over, while PostWindowMessage passes messages on to the main window.
 */
#include "pages/sms/my_phone_sms_ui.h"

#include <cwchar>
#include <string_view>

#include "foundation/log.h"
#include "pages/control_name.h"
#include "pages/sms/sms_batch_sender.h"
#include "phonedata/sms/sms_db_manager.h"
#include "shell/app/post_helpers.h"
#include "shell/controls/hot_layout.h"
#include "shell/controls/multi_check_box.h"
#include "shell/controls/multi_select_list.h"
#include "shell/controls/multi_select_list_item.h"
#include "shell/controls/wrap_label.h"

namespace kesto::pages {

using namespace DuiLib;

namespace {

// One row of the dispatch table in HandlerFor: a notification type, the name of its sender and the
// member function to call.
struct NoteRow {
    LPCTSTR type;
    LPCTSTR sender;  // empty: any sender
    void (MyPhoneSmsUI::*handler)(TNotifyUI& msg);
};

}  // namespace

MyPhoneSmsUI::MyPhoneSmsUI(SmsPageServices services)
    : m_programSms(services.sms == nullptr) {
    // The initializer above has to read services before it is moved here. m_programSms records
    // that the caller passed no manager, which decides whom Sms() returns and whether the
    // destructor releases the program's instance.
    m_services = WithProgramServices(std::move(services));
}

MyPhoneSmsUI::~MyPhoneSmsUI() {
    // wait() does not rethrow an exception stored by a send, as get() would, so none leaves the
    // destructor this way.
    for (std::future<void>& send : m_sends) send.wait();
    // The sending windows have closed and cancelled their batches; a worker still handing its last
    // batch to the manager ends before the manager goes.
    WaitForBatchWorkers();
    // The manager holds a pointer to this panel, so it is taken back before the panel is gone. A
    // manager passed in by the caller is not released.
    Sms().SetMessageHandler(nullptr);
    if (m_programSms) phonedata::SmsDBManager::ReleaseInstance();
}

phonedata::SmsDBManager& MyPhoneSmsUI::Sms() {
    // When m_programSms is false the constructor was given a manager, so the pointer is not null.
    return m_programSms ? *phonedata::SmsDBManager::GetInstance() : *m_services.sms;
}

void MyPhoneSmsUI::Init() {
    BasicPanel::Init();
    // A panel that already has its content is not built twice. After a failed build the panel is
    // emptied, so a later Init tries again.
    if (GetCount() > 0 || !m_pManager) return;
    CDialogBuilder builder;
    CControlUI* root = builder.Create(kSkinFile, L"xml", this, m_pManager, nullptr);
    if (!root || !Add(root)) {
        RemoveAll();
        return;
    }
    // The lookups search below this panel, so they have to follow Add(root).
    m_ui.waiting = Find(L"sms_waiting");
    m_ui.selectAll = ControlAs<CCheckBoxUI>(Find(L"SelectAll"), L"SelectAll");
    m_ui.threadArea = Find(L"sms_thread_area");
    m_ui.list = ControlAs<shell::MultiSelectListUI>(Find(L"SmsList"), L"SmsList");
    m_ui.thread = ControlAs<CListUI>(Find(L"SmsThread"), L"SmsThread");
    m_ui.replyEdit = ControlAs<CRichEditUI>(Find(L"sms_edit"), L"sms_edit");
    m_ui.wordCount = Find(L"sms_word_count");
    m_ui.searchEdit = ControlAs<CEditUI>(Find(L"search_edit"), L"search_edit");
    m_ui.searchRemove = Find(L"search_remove_btn");
    m_ui.resultCount = Find(L"search_result_count");
    m_ui.empty = Find(L"SmsList_empty");
    Sms().SetMessageHandler(this);
}

CControlUI* MyPhoneSmsUI::CreateSkinControl(LPCTSTR pstrClass) {
    if (Is(pstrClass, L"MultiSelectListUI")) return new shell::MultiSelectListUI();
    if (Is(pstrClass, L"CommonCIList")) return new CListUI();
    if (Is(pstrClass, L"MultiCheckBox")) return new shell::CMultiCheckBoxUI();
    if (Is(pstrClass, L"HotHorizontalLayout")) return new shell::CHotHorizontalLayoutUI();
    if (Is(pstrClass, L"WrapLabel")) return new shell::WrapLabel();
    return nullptr;
}

CControlUI* MyPhoneSmsUI::Find(const wchar_t* name) const {
    // Searches only this panel's controls, so a control of the same name on another page is not
    // found. The cast is needed because FindSubControl is not const.
    return const_cast<MyPhoneSmsUI*>(this)->FindSubControl(name);
}

HWND MyPhoneSmsUI::Window() const { return m_pManager ? m_pManager->GetPaintWindow() : 0; }

void MyPhoneSmsUI::SetEnabled(std::initializer_list<const wchar_t*> names, bool enabled) {
    // Names without a control are skipped, here and in SetShown.
    for (const wchar_t* name : names)
        if (CControlUI* control = Find(name)) control->SetEnabled(enabled);
}

void MyPhoneSmsUI::SetShown(std::initializer_list<const wchar_t*> names, bool shown) {
    for (const wchar_t* name : names)
        if (CControlUI* control = Find(name)) control->SetVisible(shown);
}

void MyPhoneSmsUI::SendPageNote(const wchar_t* type) {
    if (m_pManager) m_pManager->SendNotify(this, type);
}

// Walks up the parents until it meets this panel. The panel itself counts as its own; a null
// control does not.
bool MyPhoneSmsUI::Owns(const CControlUI* control) const {
    for (const CControlUI* c = control; c; c = c->GetParent())
        if (c == this) return true;
    return false;
}

// ---- notifications ----

MyPhoneSmsUI::NotifyHandler MyPhoneSmsUI::HandlerFor(const TNotifyUI& msg) const {
    // The first matching row wins. All handlers share one signature, so several controls can lead
    // to the same one, as new_sms and create_new_sms do.
    static constexpr NoteRow kRows[] = {
        {DUI_MSGTYPE_CLICK, L"refresh_sms", &MyPhoneSmsUI::OnRefreshClick},
        {DUI_MSGTYPE_CLICK, L"backup_sms", &MyPhoneSmsUI::OpenExportWindow},
        {DUI_MSGTYPE_CLICK, L"restore_sms", &MyPhoneSmsUI::ImportSms},
        {DUI_MSGTYPE_CLICK, L"new_sms", &MyPhoneSmsUI::NewSms},
        {DUI_MSGTYPE_CLICK, L"create_new_sms", &MyPhoneSmsUI::NewSms},
        {DUI_MSGTYPE_CLICK, L"delete_sms", &MyPhoneSmsUI::DeleteSelectedSms},
        {DUI_MSGTYPE_CLICK, L"sms_send", &MyPhoneSmsUI::Reply},
        {DUI_MSGTYPE_CLICK, L"sms_resend", &MyPhoneSmsUI::Resend},
        {DUI_MSGTYPE_CLICK, L"sms_delete_left", &MyPhoneSmsUI::OnDeleteOneClick},
        {DUI_MSGTYPE_CLICK, L"sms_delete_right", &MyPhoneSmsUI::OnDeleteOneClick},
        {DUI_MSGTYPE_CLICK, L"search_remove_btn", &MyPhoneSmsUI::ResetSearchBox},
        {DUI_MSGTYPE_TEXTCHANGED, L"search_edit", &MyPhoneSmsUI::OnSearchTextChanged},
        {DUI_MSGTYPE_TEXTCHANGED, L"sms_edit", &MyPhoneSmsUI::OnReplyTextChanged},
        {DUI_MSGTYPE_CLICK, L"search_btn", &MyPhoneSmsUI::OnSearchClick},
        {DUI_MSGTYPE_CLICK, L"return", &MyPhoneSmsUI::OnReturnClick},
        {DUI_MSGTYPE_ITEMSELECT, L"SmsList", &MyPhoneSmsUI::OnSelectionChanged},
        {DUI_MSGTYPE_ITEMUNSELECT, L"SmsList", &MyPhoneSmsUI::OnSelectionChanged},
        {DUI_MSGTYPE_SELECTCHANGED, L"SelectAll", &MyPhoneSmsUI::OnSelectAll},
        {DUI_MSGTYPE_USER_SMS, L"", &MyPhoneSmsUI::OnShown},
        {DUI_MSGTYPE_USER_DISCONNECTED, L"", &MyPhoneSmsUI::OnDisconnectedNote},
        {DUI_MSGTYPE_SMS_START_WAITING, L"", &MyPhoneSmsUI::OnStartWaitingNote},
        {DUI_MSGTYPE_SMS_STOP_WAITING, L"", &MyPhoneSmsUI::OnStopWaitingNote},
        {DUI_MSGTYPE_SETFOCUS, L"", &MyPhoneSmsUI::OnSearchFocus},
    };
    const std::wstring sender = msg.pSender ? std::wstring(msg.pSender->GetName()) : std::wstring();
    for (const NoteRow& row : kRows) {
        if (msg.sType != row.type) continue;
        // Such a row is taken without the ownership check, so a handler that cares about the
        // sender has to test it itself.
        if (row.sender[0] == L'\0') return row.handler;
        // Other pages of the window have controls of the same names: only ours count.
        if (sender == row.sender && Owns(msg.pSender)) return row.handler;
    }
    return nullptr;
}

void MyPhoneSmsUI::Notify(TNotifyUI& msg) {
    if (m_ui.list == nullptr) return;  // the skin was not built
    if (NotifyHandler handler = HandlerFor(msg)) (this->*handler)(msg);
}

void MyPhoneSmsUI::OnShown(TNotifyUI& msg) {
    if (msg.wParam != 1) return;
    // A list that is filled or still being waited for is not loaded again. m_listFilled is read
    // once more below, so a list filled during the call gets its unread indicator too.
    if (!m_waiting && !m_listFilled) LoadOnShow();
    if (m_listFilled) UpdateUnreadIndicator();
}

// ---- window messages ----

LRESULT MyPhoneSmsUI::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) {
    // Set ahead for the two early returns below; whatever they do not take is reported as
    // unhandled at the end.
    bHandled = true;
    if (m_ui.list != nullptr) {
        if (uMsg == WM_KEYDOWN && OnKeyDown(wParam)) return 0;
        if (uMsg == WM_SMS_EVENT && OnSmsEvent(wParam, lParam)) return 0;
    }
    bHandled = false;
    return 0;
}

// Ctrl+Enter in the reply box presses the send button, and Enter in the search box presses the
// search button. Plain Enter in the reply box returns false, so it remains a key for the edit
// itself. Going through Activate means that a disabled button does nothing, though the key still
// counts as handled.
bool MyPhoneSmsUI::OnKeyDown(WPARAM key) {
    if (key != VK_RETURN || !m_pManager) return false;
    CControlUI* focus = m_pManager->GetFocus();
    // The test for a null focus matters when the skin lacks the edit: otherwise null would equal
    // null and the key would be swallowed.
    if (focus && focus == m_ui.replyEdit && CPaintManagerUI::IsKeyDown(VK_CONTROL)) {
        if (CControlUI* send = Find(L"sms_send")) send->Activate();
        return true;
    }
    if (focus && focus == m_ui.searchEdit) {
        if (CControlUI* search = Find(L"search_btn")) search->Activate();
        return true;
    }
    return false;
}

// Every code that carries a payload has to take it, even when the data is not used, because taking
// it is what frees it. The codes that cast lParam to int carry a plain number, and calling
// TakePayload for them would treat that number as a pointer.
bool MyPhoneSmsUI::OnSmsEvent(WPARAM code, LPARAM lParam) {
    switch (code) {
        case ASYNC_UM_SMS_LIST_CHANGED: ReloadList(static_cast<int>(lParam)); return true;
        case ASYNC_UM_SMS_ADDED:
            if (auto records = TakePayload<std::vector<phonedata::SmsInfo*>>(lParam)) OnNewMessages(*records);
            return true;
        case ASYNC_UM_SMS_REMOVED:
            if (auto indexes = TakePayload<std::vector<int32_t>>(lParam)) DeleteSms(std::move(*indexes));
            return true;
        case ASYNC_UM_SMS_SEND_QUEUED:  // the records of a reply: nothing to show, freed here
            TakePayload<std::vector<std::unique_ptr<phonedata::SmsInfo>>>(lParam);
            return true;
        case ASYNC_UM_SMS_SENT_STATUS:
            if (auto status = TakePayload<phonedata::SmsSentStatus>(lParam)) {
                KLOG_DEBUG("MyPhoneSmsUI: sent status of sms %d", status->id);
                OnSmsSentStatus(status->id, status->result);
            }
            return true;
        case ASYNC_UM_SMS_DELETE_FINISHED: OnDeleteFinished(); return true;
        case ASYNC_UM_SMS_EXPORT_SELECTED:
        case ASYNC_UM_SMS_EXPORT_ALL:
            // Both codes carry a path; the flag tells whether only the selected messages are
            // exported.
            if (auto path = TakePayload<std::wstring>(lParam)) ExportSms(*path, code == ASYNC_UM_SMS_EXPORT_SELECTED);
            return true;
        case ASYNC_UM_SMS_RESTORE_STOP: OnRestoreEnded(); return true;
        case ASYNC_UM_SMS_IMPORT_FAILED: OnImportFailed(static_cast<int>(lParam)); return true;
        default: return false;
    }
}

void MyPhoneSmsUI::PostWindowMessage(uint32_t message, int32_t wParam, intptr_t lParam) {
    shell::PostToMainWindow(message, wParam, lParam);
}

void MyPhoneSmsUI::PostWindowMessage(uint32_t message, int32_t wParam, connection::WindowPayload payload) {
    // The payload owns its data, so it is moved along and not copied.
    shell::PostToMainWindow(message, wParam, std::move(payload));
}

// ---- events ----

void MyPhoneSmsUI::DoEvent(TEventUI& event) {
    // The two bounds are markers around the mouse events, not events themselves, hence the strict
    // comparisons.
    const bool mouse = event.Type > UIEVENT__MOUSEBEGIN && event.Type < UIEVENT__MOUSEEND;
    if (mouse && !IsMouseEnabled()) {
        // With the mouse switched off, the panel lets its parent have the event, as if it were not
        // there. Without a parent the plain control handles it, bypassing BasicPanel.
        if (m_pParent) m_pParent->DoEvent(event);
        else CControlUI::DoEvent(event);
        return;
    }
    if (event.Type == UIEVENT_TIMER && event.wParam == kSlideTimer) {
        OnSlideTick();
        return;
    }
    if (event.Type == UIEVENT_TIMER && event.wParam == kScrollTimer) {
        // The conversation's last bubble is brought into sight once the panel has stopped sliding
        // and the bubbles have their places: before, the list knows no height to scroll to.
        if (m_sliding) return;
        m_pManager->KillTimer(this, kScrollTimer);
        // The pending layout is done first, so that EndDown scrolls by the bubbles' current
        // heights.
        m_pManager->LayoutIfNeeded();
        if (m_ui.thread) m_ui.thread->EndDown();
        return;
    }
    BasicPanel::DoEvent(event);
}

}  // namespace kesto::pages
