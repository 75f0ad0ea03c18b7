/*
 * Keeps m_selection and m_iCurSel on their rows as rows come and go, and offers mouse input to the
 * forwarding helper and the eased wheel before CListUI. Within a batch, AddAt inserts and sets the
 * owner itself, leaving the numbering to EndRowBatch.
 */
#include "shell/controls/selecting_list.h"

#include "shell/controls/mouse_forwarding.h"
#include "shell/controls/selection_indexes.h"

#include <algorithm>

namespace kesto::shell {

using namespace DuiLib;

bool SelectingListUI::AddAt(CControlUI* pControl, int iIndex) {
    // Header parts take the base path even within a batch, and they never shift the selection.
    if (m_batchDepth > 0 && pControl && !IsHeaderPart(pControl)) {
        if (!m_pList->AddAt(pControl, iIndex)) return false;
        if (auto* item = static_cast<IListItemUI*>(pControl->GetInterface(L"ListItem"))) item->SetOwner(this);
        if (m_iCurSel >= iIndex) ++m_iCurSel;
        // Keeps the lowest index used: inserts at 7 and then 3 leave 3, so rows above it need no
        // renumbering.
        m_batchFrom = m_batchFrom < 0 ? iIndex : std::min(m_batchFrom, iIndex);
    } else {
        if (!CListUI::AddAt(pControl, iIndex)) return false;
        if (IsHeaderPart(pControl)) return true;
    }
    ShiftForInsertedRow(m_selection, iIndex);
    return true;
}

void SelectingListUI::EndRowBatch() {
    // Batches nest, and only the outermost end renumbers; an unmatched call or a batch without
    // rows does nothing.
    if (m_batchDepth == 0 || --m_batchDepth > 0 || m_batchFrom < 0) return;
    Renumber(m_batchFrom);
    m_batchFrom = -1;
}

bool SelectingListUI::RemoveAt(int iIndex) {
    // Noted first, because the base call may change m_iCurSel.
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
