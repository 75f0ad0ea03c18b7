#pragma once
// The check-all boxes of the download manager's lists. A box's click arrives before the box flips,
// so it still shows the state before the click: a checked box unselects every row, an unchecked
// one selects them all. Once it has flipped, the box is told kCheckAllSettled (asynchronously) and
// the page sets it to what the rows say.

#include "platform/ui/UIlib.h"

namespace kesto::shell {
class MultiSelectListUI;
}

namespace kesto::pages {

inline constexpr const wchar_t* kCheckAllSettled = L"downloadcheckallsettled";

bool IsBoxChecked(DuiLib::CControlUI* box);
void SetBoxChecked(DuiLib::CControlUI* box, bool checked);
// The click of a check-all box: checks or unchecks every row of `list`.
void ApplyCheckAll(kesto::shell::MultiSelectListUI* list, DuiLib::CControlUI* box);
// Shows the list and its check-all box when it has rows, the empty view otherwise.
void ShowListOrEmpty(kesto::shell::MultiSelectListUI* list, DuiLib::CControlUI* checkAll, DuiLib::CControlUI* empty);
// Checked exactly when the list has rows and every one is selected.
void SyncCheckAll(const kesto::shell::MultiSelectListUI* list, DuiLib::CControlUI* box);

}  // namespace kesto::pages
