#pragma once
// Row bookkeeping shared by the list and the combo box (sources of the UI kit only).

#include "platform/ui/ui_list.h"

#include <string_view>

namespace DuiLib {

namespace kit {

// The row interface of a control; null when it is none.
IListItemUI* AsItem(CControlUI* c);

// Gives the rows of a list or combo from `from` on their index again.
void RenumberRows(const CContainerUI& rows, int from);

// Unselects the current row of a list or combo (`curSel` is its index, -1 after) and returns the row
// at `index` when it can take the selection (it exists, is visible and enabled), else null.
IListItemUI* ReleaseSelection(const CContainerUI& owner, int& curSel, int index);

// Keeps the selected index on its row when the row at `removed` goes.
void SelectionAfterRemoval(int& curSel, int removed);

// The row-style attributes (item fonts, colours, images, alignment) shared by lists and combos;
// false when `n` is none of them.
bool ListInfoAttribute(TListInfoUI& info, std::wstring_view n, LPCTSTR v);

}  // namespace kit

}  // namespace DuiLib
