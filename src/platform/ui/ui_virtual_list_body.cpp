/*
 * Shows a long strip of equal rows with a small ring of controls. Each layout derives the first
 * row from the scroll offset, gives position p the slot p modulo the number of controls, and binds
 * a slot only when m_slotPos says it shows another position. Writing -1 there is how a control is
 * made to bind again.
 */
#include "platform/ui/ui_virtual_list_body.h"

#include "platform/ui/ui_list_items.h"
#include "platform/ui/ui_list_rows.h"
#include "platform/ui/ui_virtual_list.h"

#include <algorithm>

namespace DuiLib {

using kit::AsItem;

CVirtualListBodyUI::CVirtualListBodyUI(CVirtualListUI* pList) : CListBodyUI(pList), m_pVList(pList) {}

void CVirtualListBodyUI::SetPos(RECT rc, bool bNeedInvalidate) {
    // Calls the CControlUI version directly, so the base body's own layout of its children does
    // not run.
    CControlUI::SetPos(rc, bNeedInvalidate);
    LayoutScrolled(true, [this](RECT inner) { return LayoutRows(inner); });
    // Making, showing and hiding row controls asked for the layout that just ran.
    m_bUpdateNeeded = false;
}

void CVirtualListBodyUI::SetScrollPos(SIZE szPos) {
    if (m_bUpdateNeeded) SetPos(m_rcItem, false);
    CListBodyUI::SetScrollPos(szPos);
}

int CVirtualListBodyUI::LayoutRows(RECT inner) {
    const int count = m_pVList->GetRowSource() ? m_pVList->GetCount() : 0;
    if (count > 0 && m_items.empty()) GrowControls(1);  // the first control gives the row height
    const int cy = m_pVList->GetRowHeight();
    const int total = count * cy;
    // 100 rows of 24 make 2400; in a view 100 high the offset stops at 2300.
    const int scroll = std::clamp(GetScrollPos().cy, 0, std::max(0, total - RectHeight(inner)));
    // The two extra controls cover rows cut at the top and bottom: 100 / 24 + 2 is 6, and at
    // offset 23 rows 0 to 5 are all partly in view.
    GrowControls(std::min(count, RectHeight(inner) / cy + 2));
    const int n = static_cast<int>(m_items.size());
    m_first = scroll / cy;
    // At offset 2300 the first row is 95 and 5 rows are left, so of 6 slots 5, 0, 1, 2 and 3 are
    // used and slot 4 is hidden. With no controls this is 0 and the modulo below is not reached.
    m_shown = std::clamp(count - m_first, 0, n);
    std::vector<char> used(n, 0);
    for (int pos = m_first; pos < m_first + m_shown; ++pos) {
        const int top = inner.top + pos * cy - scroll;
        Show(pos % n, pos, RECT{inner.left, top, inner.right, top + cy});
        used[pos % n] = 1;
    }
    for (int slot = 0; slot < n; ++slot)
        if (!used[slot]) Hide(slot);
    return total;
}

void CVirtualListBodyUI::GrowControls(int n) {
    if (n <= GetCount()) return;
    while (GetCount() < n) MakeRowControl();
    // The slot of a position depends on the number of controls: every control shows a row afresh.
    m_slotPos.assign(m_items.size(), -1);
}

CControlUI* CVirtualListBodyUI::MakeRowControl() {
    CControlUI* c = m_pVList->GetRowSource()->CreateRowControl();
    if (!c) c = new CListLabelElementUI();
    // The list needs the item interface for owner, index and selection, so any other control is
    // wrapped in a list item.
    if (!AsItem(c)) {
        auto* row = new CListContainerElementUI();
        row->Add(c);
        c = row;
    }
    AsItem(c)->SetOwner(m_pVList);
    CContainerUI::Add(c);
    if (m_cyMeasured <= 0) m_cyMeasured = c->EstimateSize(SIZE{GetWidth(), 0}).cy;
    return c;
}

void CVirtualListBodyUI::Show(int slot, int pos, RECT rc) {
    CControlUI* c = m_items[slot];
    if (!c->IsVisible()) c->SetVisible(true);
    // Scrolling moves a control without binding it again as long as its position stays the same.
    if (m_slotPos[slot] != pos) {
        m_slotPos[slot] = pos;
        m_pVList->BindRow(c, pos);
    }
    c->SetPos(rc, false);
}

void CVirtualListBodyUI::Hide(int slot) {
    m_slotPos[slot] = -1;
    CControlUI* c = m_items[slot];
    if (!c->IsVisible()) return;
    AsItem(c)->Select(false);  // so that hiding it does not take the list's selection away
    c->SetVisible(false);
}

CControlUI* CVirtualListBodyUI::ControlAt(int pos) const {
    if (pos < m_first || pos >= m_first + m_shown) return nullptr;
    const int slot = pos % GetCount();
    // After Unbind the range still covers the position but no control shows it, so the answer is
    // null until the next layout.
    return m_slotPos[slot] == pos ? m_items[slot] : nullptr;
}

int CVirtualListBodyUI::PosOfControl(CControlUI* pControl) const {
    while (pControl && pControl->GetParent() != this) pControl = pControl->GetParent();
    const int slot = pControl ? CContainerUI::GetItemIndex(pControl) : -1;
    return slot >= 0 ? m_slotPos[slot] : -1;
}

std::vector<CControlUI*> CVirtualListBodyUI::ShownControls() const {
    std::vector<CControlUI*> shown;
    for (size_t slot = 0; slot < m_slotPos.size(); ++slot)
        if (m_slotPos[slot] >= 0) shown.push_back(m_items[slot]);
    return shown;
}

int CVirtualListBodyUI::RowsInView() const {
    // At least 1, so that a page key still moves in a view lower than one row.
    return std::max(1, RectHeight(InnerRect(m_rcItem)) / m_pVList->GetRowHeight());
}

void CVirtualListBodyUI::ScrollToShow(int pos) {
    const int cy = m_pVList->GetRowHeight();
    const int height = RectHeight(InnerRect(m_rcItem));
    const int top = pos * cy;
    const SIZE scroll = GetScrollPos();
    // With rows of 24, a view of 100 and offset 0, position 5 ends at 144, so the offset becomes
    // 44. A row fully in view moves nothing.
    if (top < scroll.cy) SetScrollPos(SIZE{scroll.cx, top});
    else if (top + cy > scroll.cy + height) SetScrollPos(SIZE{scroll.cx, top + cy - height});
}

void CVirtualListBodyUI::Unbind() {
    std::fill(m_slotPos.begin(), m_slotPos.end(), -1);
    NeedUpdate();
}

void CVirtualListBodyUI::DropControls() {
    CContainerUI::RemoveAll();
    m_slotPos.clear();
    m_first = m_shown = 0;
    m_cyMeasured = 0;
}

}  // namespace DuiLib
