// Selecting or adding a row label in a combo box.
#include "pages/contacts/combo_label.h"

namespace kesto::pages {

void SetComboLabel(DuiLib::CComboUI* combo, const std::wstring& label) {
    if (!combo) return;
    if (label.empty()) {
        combo->SelectItem(0, false);
        return;
    }
    // A label added earlier is found here, so setting it again makes no duplicate.
    for (int i = 0; i < combo->GetCount(); ++i) {
        if (combo->GetItemAt(i)->GetText() == label.c_str()) {
            combo->SelectItem(i, false);
            return;
        }
    }
    auto* item = new DuiLib::CListLabelElementUI();
    item->SetText(label.c_str());
    // With three items the new one takes index 2 and the last moves to 3; an empty combo gets it
    // at 0.
    const int at = combo->GetCount() > 0 ? combo->GetCount() - 1 : 0;
    combo->AddAt(item, at);
    combo->SelectItem(at, false);
}

}  // namespace kesto::pages
