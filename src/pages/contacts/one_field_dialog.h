#pragma once
// The base of the contact dialogs that ask for one text: the field "content_edit" takes the focus
// and a length limit in UTF-16 units; "ok_button" runs OnOk, "cancel_button" and "close_button" run
// OnCancel.

#include "shell/controls/kesto_base_popup_dialog.h"

#include <string>

namespace kesto::pages {

class OneFieldDialog : public kesto::shell::KestoBasePopupDialog {
public:
    explicit OneFieldDialog(int maxLength) : maxLength_(maxLength) {}

    void InitWindow() override;
    void Notify(DuiLib::TNotifyUI& msg) override;

protected:
    virtual void OnOk() = 0;
    virtual void OnCancel() = 0;
    // The field's text (empty when the skin has no field).
    std::wstring FieldText() const;

private:
    int maxLength_;
    DuiLib::CEditUI* edit_ = nullptr;
};

}  // namespace kesto::pages
