#pragma once
// The custom label dialog of the contact editor: one label of at most 4 UTF-16 units for the row
// whose combo box chose "custom". OK puts the label into the combo box (SetComboLabel); cancel
// selects the combo box's first item.
//
//     PopupDialogImplBase::ShowPopup(editorWindow, new CustomizeLabelContactItemDialog(editorWindow, combo), true);

#include "pages/contacts/one_field_dialog.h"

#include <string>

namespace kesto::pages {

class CustomizeLabelContactItemDialog : public OneFieldDialog {
public:
    static constexpr int kMaxLabelLength = 4;

    // The combo box is not owned and outlives the dialog; the owner window is the one
    // ShowPopup is given.
    CustomizeLabelContactItemDialog(DuiLib::HWND /*owner*/, DuiLib::CComboUI* combo)
        : OneFieldDialog(kMaxLabelLength), combo_(combo) {}

    DuiLib::LPCTSTR GetWindowClassName() const override { return L"CustomizeLabelContactItemDialog"; }

protected:
    DuiLib::CDuiString GetSkinFile() override { return L"CustomizeLabelContactItemDialog.xml"; }
    bool IsModalOnly() const override { return true; }
    void OnOk() override;
    void OnCancel() override;

private:
    DuiLib::CComboUI* combo_;
    std::wstring label_;
};

}  // namespace kesto::pages
