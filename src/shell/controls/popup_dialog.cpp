/*
 * Runs a message box with one text and up to two answers. The constructor only stores the caller's
 * pointers, InitWindow finds the skin's parts by name and shows the buttons the flags ask for, and
 * Notify turns a click into 0 or 1 and closes the box.
 */
#include "shell/controls/popup_dialog.h"

#include "foundation/log.h"
#include "foundation/text/text_convert.h"
#include "shell/controls/wrap_button.h"

#include <cwchar>

namespace kesto::shell {

using namespace DuiLib;

PopupDialog::PopupDialog(int* result, const wchar_t* text, unsigned flags)
    : m_flags(flags), m_result(result), m_text(text) {}

void PopupDialog::TellLeftUndone(DuiLib::HWND parent, const wchar_t* text) {
    if (!parent || !DuiLib::IsWindow(parent) || !text) return;
    KLOG_INFO("the phone went: the user is told \"%s\"", kesto::UnicodeToUtf8(text).c_str());
    // A local is enough here: the modal ShowPopup returns only once the notice is deleted, and
    // nobody reads the answer.
    int answer = 1;
    auto* notice = new PopupDialog(&answer, text, kNotice);
    notice->SetCloseWithOthers(false);
    ShowPopup(parent, notice, true);
}

void PopupDialog::InitWindow() {
    m_textLabel = m_PaintManager.FindControl(L"dialogText");
    if (m_textLabel) m_textLabel->SetText(m_text ? m_text : L"");
    m_yesButton = m_PaintManager.FindControlAs<CButtonUI>(L"btnYes");
    m_noButton = m_PaintManager.FindControlAs<CButtonUI>(L"btnNo");
    m_closeButton = m_PaintManager.FindControlAs<CButtonUI>(L"closebtn");
    // For example kNotice is 1, so 1 & 2 gives 0 and "no" is hidden; kQuestion is 3 and shows
    // both.
    if (m_yesButton) m_yesButton->SetVisible((m_flags & kYesButton) != 0);
    if (m_noButton) m_noButton->SetVisible((m_flags & kNoButton) != 0);
}

// The answer is written only while the caller waits in ShowPopup's modal loop; shown any other
// way the caller's variable may be gone, so nothing is written.
void PopupDialog::Notify(TNotifyUI& msg) {
    if (msg.sType != DUI_MSGTYPE_CLICK || !msg.pSender) return;
    int answer = 0;
    if (msg.pSender == m_yesButton) answer = 0;
    else if (msg.pSender == m_noButton || msg.pSender == m_closeButton) answer = 1;
    else return;
    if (m_result && IsShownModally()) *m_result = answer;
    // The close code is 1 for either answer, so only *m_result tells them apart.
    Close(1);
}

CControlUI* PopupDialog::CreateControl(LPCTSTR pstrClass) {
    if (pstrClass && std::wcscmp(pstrClass, L"WrapButton") == 0) return new WrapButton();
    return nullptr;
}

}  // namespace kesto::shell
