/*
 * Keeps a list's rows, their numbers and the single selection in step. Rows live in the body
 * m_pList, while m_iCurSel holds the selected position, so each insertion, move or removal
 * renumbers the rows and corrects that index. Keys reach MoveSelection from the frame and end in
 * SelectItem, which scrolls the row into view and then notifies.
 */
#include "platform/ui/ui_list.h"

#include "platform/ui/ui_kit_helpers.h"
#include "platform/ui/ui_list_rows.h"
#include "platform/ui/ui_manager.h"

#include <algorithm>

namespace DuiLib {

CListUI::CListUI() : CListFrameUI(new CListBodyUI(this)) {}

void CListUI::Renumber(int from) { kit::RenumberRows(*m_pList, from); }

bool CListUI::SetItemIndex(CControlUI* pControl, int iIndex) {
    int old = m_pList->GetItemIndex(pControl);
    if (old < 0) return false;
    if (old == iIndex) return true;
    // The selection follows the control, not the position: with row 2 selected, moving row 0 to 4
    // makes it row 1.
    CControlUI* selected = m_iCurSel >= 0 ? m_pList->GetItemAt(m_iCurSel) : nullptr;
    if (!m_pList->SetItemIndex(pControl, iIndex)) return false;
    Renumber(std::min(old, iIndex));
    if (selected) m_iCurSel = m_pList->GetItemIndex(selected);
    return true;
}

bool CListUI::Add(CControlUI* pControl) {
    if (!pControl) return false;
    if (IListItemUI* item = IsHeaderPart(pControl) ? nullptr : kit::AsItem(pControl)) {
        item->SetOwner(this);
        // The row will be appended, so the count before adding is its index.
        item->SetIndex(GetCount());
    }
    return CListFrameUI::Add(pControl);
}

bool CListUI::AddAt(CControlUI* pControl, int iIndex) {
    if (!pControl) return false;
    if (IsHeaderPart(pControl)) return CListFrameUI::AddAt(pControl, iIndex);
    if (!m_pList->AddAt(pControl, iIndex)) return false;
    if (IListItemUI* item = kit::AsItem(pControl)) item->SetOwner(this);
    Renumber(iIndex);
    // Inserting at or before the selected row pushes it down: selection 3 becomes 4 after an
    // insert at 3.
    if (m_iCurSel >= iIndex) ++m_iCurSel;
    return true;
}

bool CListUI::RemoveAt(int iIndex) {
    if (!m_pList->RemoveAt(iIndex)) return false;
    Renumber(iIndex);
    kit::SelectionAfterRemoval(m_iCurSel, iIndex);
    return true;
}

void CListUI::RemoveAll() {
    m_iCurSel = -1;
    m_pList->RemoveAll();
}

bool CListUI::SelectItem(int iIndex, bool bTakeFocus) {
    if (iIndex == m_iCurSel) return true;
    int old = m_iCurSel;
    IListItemUI* it = kit::ReleaseSelection(*m_pList, m_iCurSel, iIndex);
    if (!it) return false;
    m_iCurSel = iIndex;
    if (!it->Select(true)) {
        // A row that refuses leaves the list with no selection; the old one is not restored.
        m_iCurSel = -1;
        return false;
    }
    EnsureVisible(m_iCurSel);
    if (bTakeFocus) GetItemAt(iIndex)->SetFocus();
    if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_ITEMSELECT, m_iCurSel, old);
    return true;
}

void CListUI::EnsureVisible(int iIndex) {
    CControlUI* c = GetItemAt(iIndex);
    if (!c) return;
    // Positions may be out of date after rows were added or moved, so a pending layout runs before
    // they are read.
    if (m_pManager) m_pManager->LayoutIfNeeded();
    RECT item = c->GetPos();
    RECT body = m_pList->GetPos();
    RECT inset = m_pList->GetInset();
    body.left += inset.left;
    body.top += inset.top;
    body.right -= inset.right;
    body.bottom -= inset.bottom;
    if (CScrollBarUI* h = m_pList->GetHorizontalScrollBar(); h && h->IsVisible()) body.bottom -= h->GetFixedHeight();
    int dy = 0;
    // A row ending at 330 in a body ending at 300 scrolls by 30. The top is tested first, so a row
    // sticking out both ways shows its top.
    if (item.top < body.top) dy = item.top - body.top;
    else if (item.bottom > body.bottom) dy = item.bottom - body.bottom;
    Scroll(0, dy);
}

void CListUI::MoveSelection(UINT key) {
    switch (key) {
    // If the search answers the row already selected, SelectItem returns at once without
    // notifying.
    case VK_UP: SelectItem(FindSelectable(m_iCurSel - 1, false), true); return;
    case VK_DOWN: SelectItem(FindSelectable(m_iCurSel + 1, true), true); return;
    case VK_HOME: SelectItem(FindSelectable(0, false), true); return;
    case VK_END: SelectItem(FindSelectable(GetCount() - 1, true), true); return;
    case VK_PRIOR: PageUp(); return;
    case VK_NEXT: PageDown(); return;
    default: return;
    }
}

}  // namespace DuiLib
