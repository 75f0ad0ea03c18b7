// The SMS page's conversation: the bubbles of one number, read marks, the unread marker of the
// SMS tab, the sliding area and the sent statuses of replies.
#include <algorithm>
#include <cstdlib>

#include "foundation/text/string_utils.h"
#include "foundation/text/text_convert.h"
#include "pages/sms/my_phone_sms_ui.h"
#include "pages/sms/sms_thread_list_item.h"
#include "phonedata/contacts/contacts_manager.h"
#include "phonedata/sms/sms_db_manager.h"

namespace kesto::pages {

using namespace DuiLib;

// The number lives in the thread control's user data and survives both RemoveAll and closing the
// area. A number here does not mean that a conversation is visible; m_threadOpen tells that.
std::wstring MyPhoneSmsUI::OpenNumber() const { return m_ui.thread ? std::wstring(m_ui.thread->GetUserData()) : L""; }

void MyPhoneSmsUI::ShowThread(const std::wstring& number, bool scrollToEnd) {
    if (!m_ui.thread) return;
    const std::string ansiNumber = kesto::UnicodeToAnsi(number);
    const phonedata::CContact contact = m_services.contacts->FindContactByNumber(ansiNumber);
    // An id of -1 means that no contact has this number, and the title is then the bare number.
    const std::wstring header = contact.GetId() != -1 ? kesto::AnsiToUnicode(contact.Name()) + L"  " + number : number;
    if (CControlUI* title = m_ui.thread->FindSubControl(L"SmsThreadHeader")) title->SetText(header.c_str());
    m_ui.thread->SetUserData(number.c_str());
    m_ui.thread->RemoveAll();
    const std::vector<phonedata::SmsInfo*> records = Sms().Snapshot();
    // The snapshot is walked backwards, so its first records, the top rows of the list, become the
    // last bubbles. Scrolling to the end therefore shows the newest message.
    for (auto it = records.rbegin(); it != records.rend(); ++it) {
        if (!kesto::IsSamePhoneNumber((*it)->address, ansiNumber)) continue;
        auto* bubble = new SmsThreadListItemUI();
        bubble->SetSmsInfo(*it);
        m_ui.thread->Add(bubble);
    }
    m_ui.thread->Invalidate();
    if (scrollToEnd) m_pManager->SetTimer(this, kScrollTimer, kScrollPeriodMs);
    // A conversation whose last message was deleted closes itself, so callers need not check for
    // that.
    if (m_ui.thread->GetCount() == 0 && m_threadOpen) SlideOutThread();
}

void MyPhoneSmsUI::MarkThreadRead(const phonedata::SmsInfo& record) {
    std::vector<int32_t> ids;
    for (phonedata::SmsInfo* cached : Sms().Snapshot()) {
        if (cached->read != 0 || !kesto::IsSamePhoneNumber(cached->address, record.address)) continue;
        // The cached record is changed at once, so the marker update below already counts it as
        // read. The ids are collected for a single MarkRead call, left out when nothing was
        // unread.
        cached->read = 1;
        ids.push_back(cached->id);
    }
    if (!ids.empty()) Sms().MarkRead(std::move(ids));
    UpdateUnreadIndicator();
}

void MyPhoneSmsUI::MarkNewMessagesRead(const std::vector<phonedata::SmsInfo*>& records) {
    const std::string open = kesto::UnicodeToAnsi(OpenNumber());
    std::vector<int32_t> ids;
    bool newUnread = false;
    for (phonedata::SmsInfo* record : records) {
        if (m_threadOpen && kesto::IsSamePhoneNumber(record->address, open)) {
            record->read = 1;
            ids.push_back(record->id);
        } else if (record->read == 0) {
            newUnread = true;
        }
    }
    UpdateUnreadIndicator();
    // In DuiLib Activate() fails for a control that is hidden or disabled. Messages that arrive
    // then light the marker whatever the loop found.
    if (!Activate()) newUnread = true;
    if (newUnread) {
        ShowUnreadMark(true);
        return;
    }
    ShowUnreadMark(false);
    Sms().MarkRead(std::move(ids));
}

bool MyPhoneSmsUI::UpdateUnreadIndicator() {
    const std::vector<phonedata::SmsInfo*> records = Sms().Snapshot();
    const bool unread = std::any_of(records.begin(), records.end(), [](const phonedata::SmsInfo* r) { return r->read == 0; });
    ShowUnreadMark(unread);
    return unread;
}

void MyPhoneSmsUI::ShowUnreadMark(bool show) {
    // The manager is null until the page belongs to a window. The marker is looked up through it
    // by name, so a window without one is fine.
    if (!m_pManager) return;
    if (CControlUI* mark = m_pManager->FindControl(L"UnreadSmsImg")) mark->SetVisible(show);
}

// ---- the sliding area ----

void MyPhoneSmsUI::SlideInThread() {
    if (!m_ui.threadArea) return;
    m_sliding = true;
    // Stops a slide still running, so that only one timer moves the area. The new slide goes on
    // from the current padding.
    m_pManager->KillTimer(this, kSlideTimer);
    RECT padding = m_ui.threadArea->GetPadding();
    // Set before the first tick, because OnSlideTick takes the direction from this flag.
    m_threadOpen = true;
    if (Activate()) {
        // A closed area is pushed out by a negative right padding, and sliding in brings it to 0.
        // At -300 there are 300 to go.
        m_slideRemaining = std::abs(padding.right);
        m_pManager->SetTimer(this, kSlideTimer, kSlidePeriodMs);
        return;
    }
    // Without animation the whole way is done in one step: -300 + 300 = 0.
    padding.right += std::abs(padding.right);
    m_ui.threadArea->SetPadding(padding);
    m_sliding = false;
}

void MyPhoneSmsUI::SlideOutThread() {
    if (!m_ui.threadArea) return;
    m_sliding = true;
    m_pManager->KillTimer(this, kSlideTimer);
    m_threadOpen = false;
    const RECT pos = m_ui.threadArea->GetPos();
    // Before the first layout the position has no width, so the fixed width stands in for it.
    const int width = pos.right > pos.left ? pos.right - pos.left : m_ui.threadArea->GetFixedWidth();
    if (Activate()) {
        m_slideRemaining = width;
        m_pManager->SetTimer(this, kSlideTimer, kSlidePeriodMs);
        return;
    }
    RECT padding = m_ui.threadArea->GetPadding();
    padding.right -= width;
    m_ui.threadArea->SetPadding(padding);
    m_sliding = false;
}

void MyPhoneSmsUI::OnSlideTick() {
    if (!m_ui.threadArea) return;
    // The rest can drop below zero, since each tick takes off a full step even when the area moved
    // less. The timer stops one tick after the last move.
    if (m_slideRemaining <= 0) {
        m_slideRemaining = 0;
        m_pManager->KillTimer(this, kSlideTimer);
        m_sliding = false;
        return;
    }
    RECT padding = m_ui.threadArea->GetPadding();
    // The step is cut to what is left, so the padding never passes 0: with a step of 40, -100
    // becomes -60, -20 and 0.
    if (m_threadOpen) padding.right += std::min<int>(kSlideStep, std::abs(padding.right));
    else padding.right -= std::min(kSlideStep, m_slideRemaining);
    m_ui.threadArea->SetPadding(padding);
    m_slideRemaining -= kSlideStep;
    m_ui.threadArea->Invalidate();
}

// ---- sent statuses ----

void MyPhoneSmsUI::OnSmsSentStatus(int32_t id, int32_t) {
    if (!m_ui.thread) return;
    m_ui.thread->EndDown();
    // Searched from the end, where the newest bubbles are, as a status mostly concerns a message
    // just sent.
    for (int i = m_ui.thread->GetCount() - 1; i >= 0; --i) {
        auto* bubble = ControlAs<SmsThreadListItemUI>(m_ui.thread->GetItemAt(i), L"SmsThread");
        if (!bubble || !bubble->GetSmsInfo() || bubble->GetSmsInfo()->id != id) continue;
        // The bubble still points at the cached record, so it is set up again in place and the
        // conversation need not be rebuilt.
        bubble->Init();
        bubble->Invalidate();
        return;
    }
}

}  // namespace kesto::pages
