/*
 * Ties a list's selection to its check-all box and to the empty view. A click moves from box to
 * rows and SyncCheckAll goes the other way, from rows to box. Null controls are tolerated
 * throughout.
 */
#include "pages/downloads/list_checks.h"

#include "shell/controls/multi_check_box.h"
#include "shell/controls/multi_select_list.h"

namespace kesto::pages {

using namespace DuiLib;

bool IsBoxChecked(CControlUI* box) {
    auto* check = box ? static_cast<CCheckBoxUI*>(box->GetInterface(L"CheckBox")) : nullptr;
    return check && check->GetCheck();
}

void SetBoxChecked(CControlUI* box, bool checked) {
    // The multi check box is tried first because it takes its state through its own SetCheckState.
    // A null box fails both tests and nothing happens.
    if (auto* multi = dynamic_cast<kesto::shell::CMultiCheckBoxUI*>(box)) multi->SetCheckState(checked);
    else if (auto* check = box ? static_cast<CCheckBoxUI*>(box->GetInterface(L"CheckBox")) : nullptr) check->SetCheck(checked);
}

void ApplyCheckAll(kesto::shell::MultiSelectListUI* list, CControlUI* box) {
    if (!list || !box) return;
    if (IsBoxChecked(box)) list->UnselectAllItems();
    else list->SelectAllItems();
    // The final true queues the notice, so its handler runs after this click is done.
    if (CPaintManagerUI* manager = box->GetManager()) manager->SendNotify(box, kCheckAllSettled, 0, 0, true);
}

void ShowListOrEmpty(kesto::shell::MultiSelectListUI* list, CControlUI* checkAll, CControlUI* empty) {
    if (!list) return;
    const bool rows = list->GetCount() > 0;
    list->SetVisible(rows);
    if (checkAll) checkAll->SetVisible(rows);  // it sits on the list's header
    if (empty) empty->SetVisible(!rows);
}

void SyncCheckAll(const kesto::shell::MultiSelectListUI* list, CControlUI* box) {
    const int rows = list ? list->GetCount() : 0;
    // Without the rows > 0 test an empty list would count as fully selected, since 0 == 0.
    SetBoxChecked(box, rows > 0 && list->GetSelectedCount() == rows);
}

}  // namespace kesto::pages
