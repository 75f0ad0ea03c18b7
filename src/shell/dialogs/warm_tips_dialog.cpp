/*
 * Keeps the settings twice, as last loaded or saved and as currently edited; the difference
 * between the two enables "save" and selects what is sent. Loading and saving run on workers that
 * know only the window handle, and their messages come back through MessageHandler. A load fills
 * both copies in ApplyTips. A successful save starts another load, so the saved texts and ids are
 * again those of the server. The edit also displays a hint, which m_hintShown keeps apart from a
 * real text.
 */
#include "shell/dialogs/warm_tips_dialog.h"

#include <memory>
#include <thread>

#include "connection/bus/window_message_ids.h"
#include "platform/os/encoding.h"
#include "shell/controls/popup_dialog.h"
#include "shell/dialogs/passport_workers.h"

namespace kesto::shell {

using namespace DuiLib;
using platform::Charset;

namespace {

// This limit alone does not ensure kMaxTipBytes: 15 double-byte characters make 30 bytes, but some
// characters take four bytes in GB18030. Save therefore checks the bytes as well.
constexpr UINT kMaxTipCharacters = 15;  // UTF-16 units, as the edit counts them
constexpr DWORD kHintColor = 0xFFD4D4D4;
constexpr DWORD kTextColor = 0xFF000000;
constexpr wchar_t kHintText[] = L"不能输入超过15个字符...";
constexpr wchar_t kLoadFailedText[] = L"亲， 网络不给力, 请重试";
constexpr wchar_t kSavingText[] = L"正在提交......";
constexpr wchar_t kSavedText[] = L"保存成功.";
constexpr wchar_t kSaveFailedText[] = L"网络异常,请稍后重试!";

// Accepts a null control, so callers need not check whether the skin has it.
template <class Control>
void Enable(Control* control, bool enable) {
    if (control) control->SetEnabled(enable);
}

}  // namespace

void CWarmTipsDialog::InitWindow() {
    m_save = m_PaintManager.FindControlAs<CButtonUI>(L"save");
    m_clear = m_PaintManager.FindControlAs<CButtonUI>(L"clear");
    m_close = m_PaintManager.FindControlAs<CButtonUI>(L"close");
    m_auto = m_PaintManager.FindControlAs<CCheckBoxUI>(L"chkAutoUpdate");
    m_custom = m_PaintManager.FindControlAs<CCheckBoxUI>(L"chkCustom");
    m_slots = m_PaintManager.FindControlAs<CComboUI>(L"cbxTime");
    m_edit = m_PaintManager.FindControlAs<CEditUI>(L"edtAutoText");
    m_status = m_PaintManager.FindControlAs<CLabelUI>(L"labSta");
    if (m_auto) m_auto->SetCheck(false);
    if (m_custom) m_custom->SetCheck(false);
    if (m_edit) {
        m_edit->SetMaxChar(kMaxTipCharacters);
        // The custom box has just been unticked, so the edit starts disabled. It opens when a load
        // reports custom mode or the user picks it.
        m_edit->SetEnabled(m_custom && m_custom->GetCheck());
    }
    if (m_slots && m_slots->GetCurSel() < 0) m_slots->SelectItem(0);  // the picker starts at the morning
    StartLoad();
}

void CWarmTipsDialog::StartLoad() {
    // Passes the handle instead of this, because the dialog can be closed before the answer
    // arrives.
    StartPassportWorker([window = static_cast<WindowHandle>(m_hWnd)] { LoadTips(window); });
}

void CWarmTipsDialog::Notify(TNotifyUI& msg) {
    // A message without a sender gets an empty name, which matches none of the controls below.
    const CDuiString name = msg.pSender ? msg.pSender->GetName() : CDuiString();
    if (msg.sType == DUI_MSGTYPE_CLICK) {
        if (name == L"clear" || name == L"close") Close(1);
        else if (name == L"save") Save();
        else if (name == L"chkAutoUpdate") OnModeClicked(kTipsModeAutomatic);
        else if (name == L"chkCustom") OnModeClicked(kTipsModeCustom);
    } else if (msg.sType == DUI_MSGTYPE_ITEMSELECT && name == L"cbxTime") {
        ShowSlotText();
    } else if (msg.sType == DUI_MSGTYPE_SETFOCUS || msg.sType == DUI_MSGTYPE_KILLFOCUS) {
        // The sender does not matter, since OnEditFocus asks the edit itself whether it has the
        // focus.
        OnEditFocus();
    } else if (msg.sType == DUI_MSGTYPE_TEXTCHANGED && name == L"edtAutoText") {
        OnTyped();  // typed, pasted, or composed by an input method
    }
}

LRESULT CWarmTipsDialog::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) {
    // Messages other than the two worker results are reported as not handled.
    bHandled = false;
    if (uMsg == kesto::ASYNC_UM_WARM_TIPS_LOADED) {
        bHandled = true;
        OnTipsLoaded(wParam, lParam);
    } else if (uMsg == kesto::ASYNC_UM_WARM_TIPS_SAVE_RESULT) {
        bHandled = true;
        OnSaveResult(lParam == 1);
    }
    return 0;
}

void CWarmTipsDialog::OnTipsLoaded(WPARAM result, LPARAM answer) {
    // Any other result counts as a failed load. The dialog then closes after the popup, whatever
    // is chosen there, as it has no settings to edit.
    if (result == kTipsLoaded) {
        // The answer text is a heap object sent with the message; the unique_ptr frees it once it
        // is applied.
        if (std::unique_ptr<std::string> text = TakePayload<std::string>(answer)) ApplyTips(*text);
        return;
    }
    int choice = 1;
    PopupDialogImplBase::ShowPopup(m_hWnd, new PopupDialog(&choice, kLoadFailedText, PopupDialog::kQuestion), true);
    Close(1);
}

void CWarmTipsDialog::ApplyTips(const std::string& answer) {
    const std::optional<TipsSettings> settings = ReadTipsAnswer(answer);
    if (!settings) return;  // the load worker passes only answers that read
    m_slotIds = settings->ids;
    m_savedTexts = settings->texts;
    m_savedMode = settings->mode;
    SetStatus(L"");
    // The current values must be set before the calls that display them: ShowMode reads
    // m_currentMode and ShowSlotText reads m_currentTexts.
    m_currentMode = m_savedMode;
    Enable(m_auto, true);
    Enable(m_custom, true);
    ShowMode();
    m_currentTexts = m_savedTexts;
    ShowSlotText();
}

// Mode 0 leaves the check boxes as they are.
void CWarmTipsDialog::ShowMode() {
    if (m_currentMode != kTipsModeAutomatic && m_currentMode != kTipsModeCustom) return;
    const bool custom = m_currentMode == kTipsModeCustom;
    if (m_auto) m_auto->SetCheck(!custom);
    if (m_custom) m_custom->SetCheck(custom);
    // Automatic mode changes nothing here, as the edit is already disabled at the start and after
    // a click on the automatic box.
    if (custom) EnableEditing(true);
}

void CWarmTipsDialog::EnableEditing(bool enable) {
    Enable(m_edit, enable);
    Enable(m_slots, enable);
}

// Texts typed so far stay in m_currentTexts when the user switches to automatic, so a save sends
// them along with the mode. Going back to the saved mode disables "save" again if no text differs.
void CWarmTipsDialog::OnModeClicked(int mode) {
    m_currentMode = mode;
    EnableEditing(mode == kTipsModeCustom);
    UpdateSaveButton();
}

// Gives -1 for a missing picker, no selection or an index beyond the slots, so a result of 0 or
// more is a valid index into the three-element arrays.
int CWarmTipsDialog::SelectedSlot() const {
    const int slot = m_slots ? m_slots->GetCurSel() : -1;
    return slot >= 0 && slot < kTipSlotCount ? slot : -1;
}

void CWarmTipsDialog::ShowSlotText() {
    const int slot = SelectedSlot();
    if (slot < 0 || !m_edit) return;
    if (m_currentTexts[slot].empty()) {
        ShowHint();
        OnEditFocus();  // an edit with the focus shows no hint
        return;
    }
    // Without this, the next focus change would take the text for the hint and OnEditFocus would
    // overwrite it.
    m_hintShown = false;
    m_edit->SetTextColor(kTextColor);  // a text shown after the hint is no hint
    m_edit->SetText(platform::DecodeToWide(m_currentTexts[slot], Charset::Gb18030).c_str());
}

void CWarmTipsDialog::ShowHint() {
    if (!m_edit) return;
    m_edit->SetText(kHintText);
    m_edit->SetTextColor(kHintColor);
    m_hintShown = true;
}

// Gaining the focus empties the edit but leaves m_hintShown true, so leaving without typing brings
// the hint back. Once a letter is typed, OnTyped clears the flag and later focus changes leave the
// text alone.
void CWarmTipsDialog::OnEditFocus() {
    if (!m_edit || !m_hintShown) return;
    if (m_edit->IsFocused()) m_edit->SetText(L"");
    else ShowHint();
}

void CWarmTipsDialog::OnTyped() {
    // Text set by the program while the focus is elsewhere, such as the hint, must not be recorded
    // as the user's input.
    if (!m_edit || !m_edit->IsFocused()) return;
    const CDuiString text = m_edit->GetText();
    // Deleting everything makes the flag true again, so the hint returns when the edit loses the
    // focus.
    m_hintShown = text.empty();
    if (!text.empty()) m_edit->SetTextColor(kTextColor);
    // Stored in the same encoding as the loaded texts, so that IsChanged can compare the bytes
    // directly.
    if (const int slot = SelectedSlot(); slot >= 0) m_currentTexts[slot] = platform::EncodeFromWide(text, Charset::Gb18030);
    UpdateSaveButton();
}

// Compares contents and does not remember edits: typing a letter and deleting it again leaves
// nothing to save.
bool CWarmTipsDialog::IsChanged() const { return m_currentMode != m_savedMode || m_currentTexts != m_savedTexts; }

void CWarmTipsDialog::UpdateSaveButton() { Enable(m_save, IsChanged()); }

void CWarmTipsDialog::SetStatus(const wchar_t* text) {
    if (m_status) m_status->SetText(text);
}

// A changed text over the byte limit is refused as a whole: nothing is sent and "save" stays
// enabled, so the user shortens the text and saves again.
void CWarmTipsDialog::Save() {
    if (!IsChanged()) return;
    TipsSaveRequest request{m_currentMode, {}};
    for (int slot = 0; slot < kTipSlotCount; ++slot) {
        // Only slots that differ are sent. If just the afternoon text changed, the request holds
        // one entry, with slot 1 and its id; if only the mode changed, it holds none.
        if (m_currentTexts[slot] == m_savedTexts[slot]) continue;
        // size() counts bytes. Eight four-byte characters make 32 and are refused, although the
        // edit accepts them.
        if (m_currentTexts[slot].size() > kMaxTipBytes) {
            SetStatus(kHintText);
            Enable(m_save, true);
            return;
        }
        request.changes.push_back(TipChange{slot, m_slotIds[slot], m_currentTexts[slot]});
    }
    SetStatus(kSavingText);
    Enable(m_save, false);
    // The lambda is mutable because the captured request is const otherwise and could not be moved
    // into SaveTips.
    StartPassportWorker([request = std::move(request), window = static_cast<WindowHandle>(m_hWnd)]() mutable {
        SaveTips(std::move(request), window);
    });
}

void CWarmTipsDialog::OnSaveResult(bool saved) {
    // The saved copies stay as they were after a failure, so IsChanged still holds and another
    // click sends the same changes.
    if (!saved) {
        Enable(m_save, true);
        SetStatus(kSaveFailedText);
        return;
    }
    Enable(m_save, false);
    PostToMainWindow(kesto::ASYNC_UM_WARM_TIP_SAVED, 0, 0);
    SetStatus(kSavedText);
    // Only the mode is taken over here; the saved texts and ids follow when the new load reaches
    // ApplyTips.
    m_savedMode = m_currentMode;
    StartLoad();
}

}  // namespace kesto::shell
