/*
 * Turns one SMS record into a chat bubble: Init rebuilds the control tree, sets the text, arranges
 * the bubble by the record's type and derives the row's height from the measured text. The record
 * has to be set before Init and stay alive while the row uses it. Build finds the text control,
 * which FillReceived and FillSent then use without a check. Afterwards DoEvent and Select only
 * switch the delete button.
 */
#include "pages/sms/sms_thread_list_item.h"

#include <cwchar>
#include <string>

#include "foundation/text/text_convert.h"
#include "pages/control_name.h"
#include "pages/sms/sms_dates.h"
#include "pages/sms/sms_types.h"
#include "pages/sms/static_text.h"
#include "pages/sms/wrap_vertical_layout.h"
#include "phonedata/cache/sms_info.h"
#include "shell/controls/wrap_button.h"
#include "shell/controls/wrap_label.h"

namespace kesto::pages {

using namespace DuiLib;

namespace {

// The padding has to be in place before the text is measured, since StaticTextUI counts it into
// the size it caches.
void SetBubbleLook(StaticTextUI& content, LPCTSTR image, RECT padding) {
    content.SetBkImage(image);
    content.SetTextPadding(padding);
}
}  // namespace

CControlUI* SmsThreadListItemUI::CreateControl(LPCTSTR pstrClass) {
    if (Is(pstrClass, L"WrapLabel")) return new shell::WrapLabel();
    if (Is(pstrClass, L"WrapButton")) return new shell::WrapButton();
    if (Is(pstrClass, L"StaticText")) return new StaticTextUI();
    if (Is(pstrClass, L"WrapVerticalLayout")) return new WrapVerticalLayout();
    return nullptr;
}

CControlUI* SmsThreadListItemUI::Part(const wchar_t* name) const {
    return const_cast<SmsThreadListItemUI*>(this)->FindSubControl(name);
}

bool SmsThreadListItemUI::Build() {
    CDialogBuilder builder;
    CControlUI* content = builder.Create(kSkinFile, L"xml", this, nullptr, nullptr);
    // Cleared before RemoveAll, so that it never points into the tree being taken down.
    m_content = nullptr;
    RemoveAll();
    if (!content) return false;
    Add(content);
    m_content = ControlAs<StaticTextUI>(FindSubControl(L"sms_content"), L"sms_content");
    return m_content != nullptr;
}

void SmsThreadListItemUI::SetShown(std::initializer_list<const wchar_t*> names, bool shown) {
    for (const wchar_t* name : names)
        if (CControlUI* part = Part(name)) part->SetVisible(shown);
}

void SmsThreadListItemUI::FillReceived() {
    if (CControlUI* time = Part(L"sms_datetime")) time->SetAttribute(L"align", L"left");
    SetShown({L"sms_left_operation_area", L"space_left", L"space_delete_left", L"sms_delete_left", L"sms_resend"}, false);
    SetShown({L"sms_right_operation_area", L"space_right"}, true);
    SetShown({L"sms_delete_right"}, false);
    SetBubbleLook(*m_content, L"file='a_sms_bg_recv.png' corner='18,24,4,4' ", RECT{18, 8, 10, 8});
    // The button carries its message's id as text, so the button alone tells which record it
    // belongs to.
    if (CControlUI* button = Part(L"sms_delete_right")) button->SetUserData(std::to_wstring(m_sms->id).c_str());
}

void SmsThreadListItemUI::FillSent() {
    if (CControlUI* time = Part(L"sms_datetime")) time->SetAttribute(L"align", L"right");
    SetShown({L"space_left", L"sms_left_operation_area", L"space_delete_left"}, true);
    SetShown({L"sms_delete_left", L"sms_resend", L"sms_right_operation_area", L"sms_delete_right", L"space_right"}, false);
    SetBubbleLook(*m_content, L"file='a_sms_bg_sent.png' corner='10,24,18,4'", RECT{10, 8, 18, 8});
    if (CControlUI* button = Part(L"sms_delete_left")) button->SetUserData(std::to_wstring(m_sms->id).c_str());
    // The resend button was hidden above with the others and comes back only for a failed message.
    // It carries the bubble's text, so Init has to set that text before calling this.
    if (m_sms->type != kSmsFailed) return;
    if (CControlUI* resend = Part(L"sms_resend")) {
        resend->SetVisible(true);
        resend->SetUserData(m_content->GetText().c_str());
    }
}

void SmsThreadListItemUI::Init() {
    CListContainerElementUI::Init();
    if (!m_sms || !m_pManager) return;
    if (!Build()) {
        RemoveAll();
        m_content = nullptr;
        return;
    }
    m_content->SetText(kesto::AnsiToUnicode(m_sms->body).c_str());
    // Any type but kSmsReceived lands on the sent side, so kSmsFailed (5) and kSmsSentBeforeReply
    // (7) do too.
    if (m_sms->type == kSmsReceived) FillReceived();
    else FillSent();
    CControlUI* time = Part(L"sms_datetime");
    if (time) time->SetText(SmsBubbleTime(m_sms->sentDate).c_str());
    if (m_content->GetEstimatedSize().cy == 0) m_content->EstimateSize(kContentRoom);
    const RECT timePad = time ? time->GetPadding() : RECT{};
    const RECT textPad = m_content->GetPadding();
    // The measured text height already includes the text padding; only the outer paddings are
    // added. A time label of 20 with padding 5 and 5, and a text of 48 with padding 4 and 4, give
    // 20 + 10 + 48 + 8 = 86.
    SetFixedHeight((time ? time->GetFixedHeight() : 0) + timePad.top + timePad.bottom + m_content->GetEstimatedSize().cy +
                   textPad.top + textPad.bottom);
}

CControlUI* SmsThreadListItemUI::DeleteButton() const {
    return Part(m_sms && m_sms->type == kSmsReceived ? L"sms_delete_right" : L"sms_delete_left");
}

void SmsThreadListItemUI::ShowDeleteButton(bool show) {
    if (CControlUI* button = DeleteButton()) button->SetVisible(show);
}

void SmsThreadListItemUI::DoEvent(TEventUI& event) {
    // The base class goes first because it updates the hot flag; the button is then set from the
    // new state after each event, whatever its kind.
    CListContainerElementUI::DoEvent(event);
    ShowDeleteButton(IsEnabled() && m_uButtonState.Has(UISTATE_HOT));
}

bool SmsThreadListItemUI::Select(bool bSelect) {
    if (!IsEnabled()) return false;
    if (bSelect == m_bSelected) return true;
    // Set before the owner is told, so that a Select which SelectItem makes on this same row ends
    // at the check above instead of going round again.
    m_bSelected = bSelect;
    if (bSelect && m_pOwner) m_pOwner->SelectItem(m_iIndex, false);
    ShowDeleteButton(bSelect);
    Invalidate();
    return true;
}

}  // namespace kesto::pages
