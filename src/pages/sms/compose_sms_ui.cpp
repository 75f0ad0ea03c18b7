/*
 * Collects recipients and a text, and passes them to a second window that sends them. The
 * recipient box's text is the one record of the recipients: picked contacts are appended to it as
 * tokens, and Send reads the numbers back out of it. Popups run until they close before the code
 * after them goes on, so that code first checks that this window still exists.
 */
#include "pages/sms/compose_sms_ui.h"

#include <cwchar>
#include <vector>

#include "pages/sms/choose_contact_ui.h"
#include "pages/sms/compose_sms_sending_ui.h"
#include "pages/sms/recipient_grammar.h"
#include "platform/ui/ui_edit_core.h"
#include "shell/controls/popup_dialog.h"

namespace kesto::pages {

using namespace DuiLib;

ComposeSmsUI::ComposeSmsUI(std::wstring recipients, SmsPageServices services)
    : m_initialRecipients(std::move(recipients)), m_services(std::move(services)) {}

std::wstring ComposeSmsUI::CounterText(int characters, int recipients) {
    // The fixed text and two numbers of at most 11 characters each come to fewer than 40
    // characters, well within the buffer.
    wchar_t text[96];
    std::swprintf(text, std::size(text), L"已输入%d个字符，已添加%d位联系人。", characters, recipients);
    return text;
}

void ComposeSmsUI::InitWindow() {
    m_area1 = m_PaintManager.FindControl(L"area_1");
    m_receipt = m_PaintManager.FindControlAs<CRichEditUI>(L"sms_receipt");
    m_autoComplete = m_PaintManager.FindControl(L"contact_auto_complete");
    m_area2 = m_PaintManager.FindControl(L"area_2");
    m_edit = m_PaintManager.FindControlAs<CRichEditUI>(L"sms_edit");
    m_wordCount = m_PaintManager.FindControl(L"sms_word_count");
    // Set as passed in; only text that comes back from the picker goes through
    // NormalizeRecipients.
    if (m_receipt) m_receipt->SetText(m_initialRecipients.c_str());
}

void ComposeSmsUI::Notify(TNotifyUI& msg) {
    const CDuiString name = msg.pSender ? msg.pSender->GetName() : CDuiString();
    if (msg.sType == DUI_MSGTYPE_CLICK) {
        if (name == L"sms_send") Send();
        else if (name == L"sms_receipt_picker") PickRecipients();
        else if (name == L"closebtn") Close(1);
    } else if (msg.sType == DUI_MSGTYPE_USER_DISCONNECTED) {
        Close(1);
    } else if (msg.sType == DUI_MSGTYPE_TEXTCHANGED && (msg.pSender == m_edit || msg.pSender == m_receipt)) {
        UpdateCounter();  // typed, pasted, undone or composed by an input method
    } else if (msg.sType == DUI_MSGTYPE_KILLFOCUS && msg.pSender == m_receipt) {
        if (m_autoComplete) m_autoComplete->SetVisible(false);
        if (m_edit) m_edit->SetMouseEnabled(true);
    } else if (msg.sType == DUI_MSGTYPE_ITEMCLICK && m_autoComplete && msg.pSender && msg.pSender->GetParent() &&
               m_autoComplete == msg.pSender->GetParent()->GetParent()) {
        // A list row's parent is the list's inner body, so the list itself is found two levels up.
        InsertCompletion(msg.pSender);
    }
}

void ComposeSmsUI::UpdateCounter() {
    if (!m_wordCount || !m_edit || !m_receipt) return;
    m_wordCount->SetText(CounterText(Utf16Length(std::wstring(m_edit->GetText())), CountRecipients(std::wstring(m_receipt->GetText()))).c_str());
}

void ComposeSmsUI::Notice(const wchar_t* text) {
    // The dialog gets the address of this local, which stays valid because ShowPopup returns only
    // after the dialog has closed.
    int answer = 1;
    shell::PopupDialogImplBase::ShowPopup(GetHWND(), new shell::PopupDialog(&answer, text, shell::PopupDialog::kNotice), true);
}

// Recipients are checked before the text, so at most one notice appears per attempt, and the
// window stays open with its contents after either.
void ComposeSmsUI::Send() {
    std::vector<std::wstring> numbers = RecipientNumbers(m_receipt ? std::wstring(m_receipt->GetText()) : L"");
    if (numbers.empty()) {
        Notice(L"请输入有效的联系人并用 ; 隔开！");
        return;
    }
    const std::wstring text = m_edit ? std::wstring(m_edit->GetText()) : L"";
    if (text.empty()) {
        Notice(L"请输入短信内容后再发送！");
        return;
    }
    // Kept in a local because a disconnect can close this window while the popup runs; afterwards
    // the handle can be tested without touching a member.
    const HWND self = GetHWND();
    shell::PopupDialogImplBase::ShowPopup(self, new ComposeSmsSendingUI(std::move(numbers), text, m_services), true);
    if (IsWindow(self)) Close(1);
}

void ComposeSmsUI::PickRecipients() {
    std::vector<std::wstring> picked;
    const HWND self = GetHWND();
    shell::PopupDialogImplBase::ShowPopup(self, new ChooseContactUI(&picked, m_services.contacts), true);
    // The window test comes first: if the window has gone, m_receipt must not be read.
    if (!IsWindow(self) || !m_receipt) return;
    std::wstring text = m_receipt->GetText();
    for (const std::wstring& token : picked) text += token;
    m_receipt->SetText(NormalizeRecipients(text).c_str());
    GrowRecipientBox();
    UpdateCounter();
}

// Moves the text box's spare height to the recipient box once that has two lines. With a text box
// of 150 and a minimum of 100, the recipient box and area_1 gain 50, and the text box and area_2
// lose 50, so the total stays the same. The next call finds no spare height and does nothing, so
// the boxes change only once.
void ComposeSmsUI::GrowRecipientBox() {
    if (!m_receipt || !m_edit || m_receipt->GetLineCount() < 2) return;
    const int spare = m_edit->GetFixedHeight() - m_edit->GetMinHeight();
    if (spare < 1) return;
    if (m_area1) m_area1->SetFixedHeight(m_area1->GetFixedHeight() + spare);
    m_receipt->SetFixedHeight(m_receipt->GetFixedHeight() + spare);
    m_edit->SetFixedHeight(m_edit->GetMinHeight());
    if (m_area2) m_area2->SetFixedHeight(m_area2->GetFixedHeight() - spare);
}

void ComposeSmsUI::InsertCompletion(CControlUI* row) {
    long start = 0, end = 0;
    m_receipt->GetSel(start, end);
    const std::wstring text = m_receipt->GetText();
    // Selects from the start of the token being typed, so that the completion replaces the part
    // already typed instead of following it. The true passed below lets the user undo it.
    m_receipt->SetSel(static_cast<long>(TokenStart(text, static_cast<size_t>(start))), end);
    m_receipt->ReplaceSel(row->GetUserData().c_str(), true);
    GrowRecipientBox();
    if (m_autoComplete) m_autoComplete->SetVisible(false);
}

}  // namespace kesto::pages
