// The custom label dialog.
#include "pages/contacts/customize_label_dialog.h"

#include "pages/contacts/combo_label.h"

namespace kesto::pages {

void CustomizeLabelContactItemDialog::OnOk() {
    label_ = FieldText();
    SetComboLabel(combo_, label_);
    Close(1);
}

// Moves the combo box off the "custom" item that opened this dialog; a null combo box is skipped.
void CustomizeLabelContactItemDialog::OnCancel() {
    if (combo_) combo_->SelectItem(0, false);
    Close(1);
}

}  // namespace kesto::pages
