/*
 * Shows how far a batch send has come and paces the worker that does it. InitWindow starts the
 * worker, and its records and the sent statuses arrive in HandleCustomMessage. Records become
 * rows, while statuses mark rows and raise m_results; a status whose row is not found is not
 * counted. When the count reaches the number handed over so far, the window signals the worker to
 * go on.
 */
#include "pages/sms/compose_sms_sending_ui.h"

#include <cwchar>

#include "foundation/log.h"
#include "pages/sms/run_long_poster.h"
#include "pages/sms/sms_batch_sender.h"
#include "pages/sms/sms_sending_item.h"
#include "pages/sms/sms_types.h"
#include "phonedata/sms/sms_db_manager.h"

namespace kesto::pages {

using namespace DuiLib;

ComposeSmsSendingUI::ComposeSmsSendingUI(std::vector<std::wstring> numbers, std::wstring text, SmsPageServices services)
    : m_state(std::make_shared<SmsBatchState>(std::move(numbers), std::move(text))), m_services(std::move(services)) {}

// However the window went, the worker stops waiting.
ComposeSmsSendingUI::~ComposeSmsSendingUI() { m_state->Cancel(); }

void ComposeSmsSendingUI::InitWindow() {
    m_progressText = m_PaintManager.FindControl(L"sms_sending_progress_text");
    m_progress = m_PaintManager.FindControlAs<CProgressUI>(L"sms_sending_progress");
    m_list = m_PaintManager.FindControlAs<CListUI>(L"sms_sending_list");
    m_cancel = m_PaintManager.FindControl(L"sms_sending_cancel");
    ShowProgress();
    m_services = WithProgramServices(std::move(m_services));
    // Started here and not in the constructor, because the worker's messages need the window
    // handle, and after the services have been settled, because it takes the SMS manager from
    // them.
    StartBatchWorker(m_state, m_services.sms, RunLongPoster(GetHWND()));
}

void ComposeSmsSendingUI::CancelAndClose() {
    // Cancelled before the window starts to close; the destructor's second call covers the ways of
    // closing that do not come through here.
    m_state->Cancel();
    Close(1);
}

void ComposeSmsSendingUI::Notify(TNotifyUI& msg) {
    const bool closing = msg.sType == DUI_MSGTYPE_USER_DISCONNECTED ||
                         (msg.sType == DUI_MSGTYPE_CLICK && msg.pSender &&
                          (msg.pSender->GetName() == L"sms_sending_cancel" || msg.pSender->GetName() == L"closebtn"));
    if (closing) CancelAndClose();
}

LRESULT ComposeSmsSendingUI::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    // Stays false for other messages and for SMS events with codes not used here, so they count as
    // unhandled.
    bHandled = FALSE;
    if (uMsg != WM_SMS_EVENT) return 0;
    if (wParam == ASYNC_UM_SMS_SEND_QUEUED) {
        bHandled = TRUE;
        if (auto records = TakePayload<std::vector<std::unique_ptr<phonedata::SmsInfo>>>(lParam)) AddRows(std::move(*records));
    } else if (wParam == ASYNC_UM_SMS_SENT_STATUS) {
        bHandled = TRUE;
        if (auto status = TakePayload<phonedata::SmsSentStatus>(lParam)) {
            KLOG_DEBUG("ComposeSmsSendingUI: sent status of sms %d", status->id);
            OnSmsSent(status->id, status->result);
        }
    }
    return 0;
}

void ComposeSmsSendingUI::AddRows(std::vector<std::unique_ptr<phonedata::SmsInfo>> records) {
    if (!m_list) return;
    for (std::unique_ptr<phonedata::SmsInfo>& record : records) {
        // Read before the record moves into its row, which leaves the pointer null.
        const int32_t id = record->id;
        const int32_t type = record->type;
        const int32_t status = record->status;
        auto* row = new SmsSendingItemUI(std::move(record), m_services.contacts);
        row->SetInternVisible(false);
        if (!m_list->Add(row)) {
            m_list->RemoveAll();
            return;
        }
        row->SetInternVisible(true);
        // Such a record already has its outcome, so it is counted now. This has to follow Add,
        // because OnSmsSent looks for the row in the list.
        if (type == kSmsSentBeforeReply || type == kSmsFailed) OnSmsSent(id, status);
    }
    m_list->Invalidate();
}

// With 45 numbers in batches of 20, the 20th and the 40th result each release the next batch. The
// 45th equals the total, so it changes the button's text and signals nothing.
void ComposeSmsSendingUI::OnSmsSent(int32_t id, int32_t status) {
    for (int i = m_list ? m_list->GetCount() - 1 : -1; i >= 0; --i) {
        auto* row = ControlAs<SmsSendingItemUI>(m_list->GetItemAt(i), L"sms_sending_list");
        // Rows of another type or without a record are passed over.
        if (!row || !row->GetSmsInfo() || row->GetSmsInfo()->id != id) continue;
        row->SetStatus(status == phonedata::kSmsSentOk ? SmsSendingItemUI::kSent : SmsSendingItemUI::kFailed);
        ++m_results;
        ShowProgress();
        const int total = static_cast<int>(m_state->Numbers().size());
        if (m_results == total) {
            if (m_cancel) m_cancel->SetText(L"完成");
        } else if (m_results == m_state->HandedOver()) {
            m_state->SignalBatchDone();
        }
        return;
    }
    KLOG_DEBUG("don't found the sent SMS! - %d", id);
}

void ComposeSmsSendingUI::ShowProgress() {
    const int total = static_cast<int>(m_state->Numbers().size());
    wchar_t text[48];
    std::swprintf(text, std::size(text), L"%d/%d", m_results, total);
    if (m_progressText) m_progressText->SetText(text);
    // Multiplying first keeps the integer division from giving 0: 7 of 45 is 700 / 45, shown as
    // 15. An empty number list skips the division.
    if (m_progress && total > 0) m_progress->SetValue(m_results * 100 / total);
}

}  // namespace kesto::pages
