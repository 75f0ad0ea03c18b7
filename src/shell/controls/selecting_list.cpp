#include "shell/controls/selecting_list.h"

#include "shell/controls/mouse_forwarding.h"
#include "shell/controls/selection_indexes.h"

namespace kesto::shell {

using namespace DuiLib;

bool SelectingListUI::AddAt(CControlUI* pControl, int iIndex) {
    if (!CListUI::AddAt(pControl, iIndex)) return false;
    if (IsHeaderPart(pControl)) return true;
    ShiftForInsertedRow(m_selection, iIndex);
    return true;
}

bool SelectingListUI::RemoveAt(int iIndex) {
    const bool wasCurrent = iIndex == m_iCurSel;
    if (!CListUI::RemoveAt(iIndex)) return false;  // renumbers the rows below, moves the current index with its row
    ShiftForRemovedRow(m_selection, iIndex);
    if (wasCurrent) m_iCurSel = CurrentAfterRemoval();
    return true;
}

void SelectingListUI::RemoveAll() {
    m_selection.clear();
    CListUI::RemoveAll();
}

void SelectingListUI::DoEvent(TEventUI& event) {
    if (PassOnMouseEvent(*this, event, m_pParent, [&] { CListUI::DoEvent(event); })) return;
    if (m_wheel.DoEvent(*this, *this, event)) return;
    CListUI::DoEvent(event);
}

void SelectingListUI::Notify(LPCTSTR type, int wParam, int lParam) {
    if (m_pManager) m_pManager->SendNotify(this, type, static_cast<WPARAM>(wParam), static_cast<LPARAM>(lParam));
}

}  // namespace kesto::shell
