// The one-field dialogs' field and buttons.
#include "pages/contacts/one_field_dialog.h"

namespace kesto::pages {

// Looks up the text field when the window is set up and routes button clicks to the subclass's
// OnOk and OnCancel. FieldText returns an empty string until InitWindow has found the field, and
// also when the skin lacks it.
void OneFieldDialog::InitWindow() {
    edit_ = m_PaintManager.FindControlAs<DuiLib::CEditUI>(L"content_edit");
    if (!edit_) return;
    edit_->SetFocus();
    edit_->SetMaxChar(static_cast<DuiLib::UINT>(maxLength_));
}

void OneFieldDialog::Notify(DuiLib::TNotifyUI& msg) {
    if (msg.sType != DuiLib::DUI_MSGTYPE_CLICK || !msg.pSender) return;
    const DuiLib::CDuiString name = msg.pSender->GetName();
    if (name == L"ok_button") OnOk();
    else if (name == L"close_button" || name == L"cancel_button") OnCancel();
}

std::wstring OneFieldDialog::FieldText() const { return edit_ ? std::wstring(edit_->GetText()) : std::wstring(); }

}  // namespace kesto::pages
