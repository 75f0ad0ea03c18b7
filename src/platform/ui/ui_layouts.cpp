/*
 * Places the children of the container layouts. The vertical and horizontal layouts run from
 * SetPos through SetPosInLine, LayoutScrolled and LayoutInLine to LayoutLinear, which hands each
 * rectangle to PlaceInLine. The tile layout shares LayoutScrolled but computes a grid of its own.
 * LayoutScrolled feeds the length the children needed to the scroll bar and lays out again if that
 * changed the bar or the offset. The tab layout keeps one selected page visible and places only
 * that one, while the child layout fills itself from a file in Init.
 */
#include "platform/ui/ui_layouts.h"

#include "platform/ui/ui_builder.h"
#include "platform/ui/ui_kit_helpers.h"
#include "platform/ui/ui_manager.h"
#include "platform/ui/ui_render.h"

#include <algorithm>
#include <vector>

namespace DuiLib {

namespace {
using kit::Clamp;

// Shared by the vertical and horizontal layouts: `vertical` picks the main axis; `place` gives each
// child its rectangle.
template <typename Place>
void LayoutLinear(std::vector<CControlUI*>& items, RECT rc, int childPadding, bool vertical, SIZE scroll, int* needed,
                  Place place) {
    // Works in two loops: the first adds up what is fixed, the second shares out the rest and
    // places. A child whose main size is 0 is adjustable. EstimateSize should answer alike in both
    // loops, or the count of adjustable children no longer matches and the remainder goes astray.
    auto main = [&](SIZE s) { return vertical ? s.cy : s.cx; };
    auto cross = [&](SIZE s) { return vertical ? s.cx : s.cy; };
    SIZE avail{RectWidth(rc), RectHeight(rc)};
    int nAdjustables = 0, fixedSum = 0, nEstimate = 0;
    for (CControlUI* c : items) {
        // Hidden and floating children take no room and no gap. Both loops have to skip the same
        // ones.
        if (!c->IsVisible() || c->IsFloat()) continue;
        SIZE sz = c->EstimateSize(avail);
        RECT p = c->GetPadding();
        int m = main(sz);
        if (m == 0) {
            ++nAdjustables;
        } else {
            int lo = vertical ? c->GetMinHeight() : c->GetMinWidth();
            int hi = vertical ? c->GetMaxHeight() : c->GetMaxWidth();
            fixedSum += Clamp(m, lo, hi);
        }
        fixedSum += vertical ? p.top + p.bottom : p.left + p.right;
        ++nEstimate;
    }
    if (nEstimate > 1) fixedSum += (nEstimate - 1) * childPadding;
    int room = main(avail) - fixedSum;
    // With 301 of height, children of 50, 0 and 0 and a gap of 10, fixedSum is 50 + 20 = 70 and
    // room is 231. Each adjustable child gets 115, and the remainder of 1 goes to the last, making
    // 116. If the fixed part already overflows, both shares are 0.
    int expand = nAdjustables > 0 ? std::max(0, room / nAdjustables) : 0;
    int remainder = nAdjustables > 0 ? std::max(0, room - expand * nAdjustables) : 0;
    // The scroll offset moves only the positions; total is counted apart from it, so the length
    // needed does not vary with scrolling.
    int pos = (vertical ? rc.top - scroll.cy : rc.left - scroll.cx);
    int total = 0, adjustSeen = 0;
    bool first = true;
    for (size_t i = 0; i < items.size(); ++i) {
        CControlUI* c = items[i];
        if (!c->IsVisible()) continue;
        if (c->IsFloat()) continue;
        if (!first) {
            pos += childPadding;
            total += childPadding;
        }
        first = false;
        SIZE sz = c->EstimateSize(avail);
        RECT p = c->GetPadding();
        int m = main(sz);
        int lo = vertical ? c->GetMinHeight() : c->GetMinWidth();
        int hi = vertical ? c->GetMaxHeight() : c->GetMaxWidth();
        if (m == 0) {
            ++adjustSeen;
            m = expand + (adjustSeen == nAdjustables ? remainder : 0);
        }
        // Limits are applied after the sharing, so an adjustable child held at its minimum can
        // push total past the available length. That excess is what the caller learns through
        // needed.
        m = Clamp(m, lo, hi);
        int crossAvail = vertical ? avail.cx - p.left - p.right : avail.cy - p.top - p.bottom;
        int x = cross(sz);
        // A cross size of 0 means fill the room between the child's paddings. A child with its own
        // size keeps it, even when it is larger than that room.
        if (x == 0) x = crossAvail;
        int clo = vertical ? c->GetMinWidth() : c->GetMinHeight();
        int chi = vertical ? c->GetMaxWidth() : c->GetMaxHeight();
        x = Clamp(x, clo, chi);
        RECT r;
        if (vertical) {
            int left = rc.left + p.left - scroll.cx;
            r = RECT{left, pos + p.top, left + x, pos + p.top + m};
            pos += p.top + m + p.bottom;
            total += p.top + m + p.bottom;
        } else {
            int top = rc.top + p.top - scroll.cy;
            r = RECT{pos + p.left, top, pos + p.left + m, top + x};
            pos += p.left + m + p.right;
            total += p.left + m + p.right;
        }
        place(c, r);
    }
    *needed = total;
}
}  // namespace

// ---------------------------------------------------------------- children in line

void CContainerUI::LayoutScrolled(bool vertical, const std::function<int(RECT inner)>& layout) {
    // The area inside the inset, handed to ProcessScrollBar. The children get InnerRect instead,
    // asked for afresh in each pass because the bar can change it.
    RECT content{m_rcItem.left + m_rcInset.left, m_rcItem.top + m_rcInset.top, m_rcItem.right - m_rcInset.right,
                 m_rcItem.bottom - m_rcInset.bottom};
    // A reference to the member rather than a copy, so the check after ProcessScrollBar reads the
    // pointer as it then stands.
    CScrollBarUI* const& bar = vertical ? m_pVerticalScrollBar : m_pHorizontalScrollBar;
    // The children are placed again when the bar came or went (the room changed) or when the
    // offset they were placed at no longer stands: content that shrank below it clamps it.
    for (int pass = 0; pass < 2; ++pass) {
        const bool before = bar && bar->IsVisible();
        const SIZE placedAt = CContainerUI::GetScrollPos();
        const int needed = layout(InnerRect(m_rcItem));
        if (vertical) {
            ProcessScrollBar(content, 0, needed);
        } else {
            ProcessScrollBar(content, needed, 0);
        }
        const bool after = bar && bar->IsVisible();
        const SIZE now = CContainerUI::GetScrollPos();
        // Usually one pass is enough. When content 320 high meets a room of 300, the bar appears
        // and the second pass uses the new room. Two passes are the limit, so a bar that comes and
        // goes with the layout cannot loop forever.
        if (before == after && placedAt.cx == now.cx && placedAt.cy == now.cy) break;
    }
}

void CContainerUI::SetPosInLine(RECT rc, bool bNeedInvalidate, bool vertical) {
    // Must come first: LayoutScrolled works from m_rcItem, which has to hold the new rectangle by
    // then.
    CControlUI::SetPos(rc, bNeedInvalidate);
    LayoutScrolled(vertical, [this, vertical](RECT inner) { return LayoutInLine(inner, vertical); });
}

int CContainerUI::LayoutInLine(RECT inner, bool vertical) {
    int needed = 0;
    // The container's own scroll position: a list frame answers GetScrollPos with its body's,
    // which must not move the frame's header and body themselves.
    LayoutLinear(m_items, inner, m_iChildPadding, vertical, CContainerUI::GetScrollPos(), &needed,
                 [this](CControlUI* c, RECT r) { PlaceInLine(c, r); });
    // Floating children are placed on their own after the line and add nothing to the length
    // returned.
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i]->IsFloat()) SetFloatPos(static_cast<int>(i));
    return needed;
}

void CContainerUI::PlaceInLine(CControlUI* child, RECT rc) { child->SetPos(rc, false); }

// ---------------------------------------------------------------- vertical layout

void CVerticalLayoutUI::SetPos(RECT rc, bool bNeedInvalidate) { SetPosInLine(rc, bNeedInvalidate, true); }

// ---------------------------------------------------------------- horizontal layout

void CHorizontalLayoutUI::SetPos(RECT rc, bool bNeedInvalidate) { SetPosInLine(rc, bNeedInvalidate, false); }

// ---------------------------------------------------------------- tile layout

void CTileLayoutUI::SetItemSize(SIZE szItem) {
    m_szItem = szItem;
    NeedUpdate();
}

void CTileLayoutUI::SetColumns(int nCols) {
    // Zero and negative counts are ignored, so this setter cannot go back to automatic columns
    // once a count is fixed.
    if (nCols <= 0) return;
    m_nColumnsFixed = nCols;
    m_nColumns = nCols;
    NeedUpdate();
}

void CTileLayoutUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    std::wstring_view n(pstrName);
    if (n == L"itemsize") SetItemSize(ParseSize(pstrValue));
    else if (n == L"columns") SetColumns(std::wcstol(pstrValue, nullptr, 10));
    else CContainerUI::SetAttribute(pstrName, pstrValue);
}

void CTileLayoutUI::SetPos(RECT rc, bool bNeedInvalidate) {
    CControlUI::SetPos(rc, bNeedInvalidate);
    LayoutScrolled(true, [this](RECT inner) {
        int width = RectWidth(inner);
        // The gap is added to the width because the last column has none after it: width 320,
        // tiles of 100 and a gap of 10 give 330 / 110 = 3 columns. Even a width too small for one
        // tile keeps one column.
        if (m_szItem.cx > 0 && m_nColumnsFixed == 0)
            m_nColumns = std::max(1, (width + m_iChildPadding) / (m_szItem.cx + m_iChildPadding));
        // Without a tile width the columns share the room: (320 - 2 * 10) / 3 = 100.
        int cellW = m_szItem.cx > 0 ? m_szItem.cx : (width - (m_nColumns - 1) * m_iChildPadding) / std::max(1, m_nColumns);
        SIZE scroll = GetScrollPos();
        int x = 0, y = inner.top - scroll.cy, rowH = 0, col = 0, needed = 0;
        PlaceChildren([&](int, CControlUI* c) {
            SIZE sz = c->EstimateSize(SIZE{cellW, RectHeight(inner)});
            // Height comes from the tile size, else from the child's own estimate, else the cell
            // is square.
            int h = m_szItem.cy > 0 ? m_szItem.cy : (sz.cy > 0 ? sz.cy : cellW);
            RECT p = c->GetPadding();
            x = inner.left + col * (cellW + m_iChildPadding);
            // Padding is cut out of the cell, unlike in the line layouts, where it adds to the
            // length.
            c->SetPos(RECT{x + p.left, y + p.top, x + cellW - p.right, y + h - p.bottom}, false);
            rowH = std::max(rowH, h);
            if (++col >= m_nColumns) {
                col = 0;
                // A row is as high as its tallest cell, so the next one can start only once the
                // row is full.
                y += rowH + m_iChildPadding;
                needed += rowH + m_iChildPadding;
                rowH = 0;
            }
        });
        needed += rowH;
        // A full last row has counted a gap that nothing follows. Six tiles 50 high in 3 columns
        // with a gap of 10 count 120, less 10 is 110; a seventh gives 120 + 50 = 170, with nothing
        // to take off.
        if (col == 0 && needed > 0 && rowH == 0) needed -= m_iChildPadding;
        return needed;
    });
}

// ---------------------------------------------------------------- tab layout

bool CTabLayoutUI::Add(CControlUI* pControl) { return AddAt(pControl, GetCount()); }

bool CTabLayoutUI::AddAt(CControlUI* pControl, int iIndex) {
    if (!CContainerUI::AddAt(pControl, iIndex)) return false;
    // The first page added while visible becomes the selection; a page that does not is hidden, so
    // pages do not show on top of each other.
    if (m_iCurSel == -1 && pControl->IsVisible()) {
        m_iCurSel = GetItemIndex(pControl);
    } else {
        if (iIndex <= m_iCurSel && m_iCurSel >= 0 && GetItemAt(m_iCurSel) != pControl) ++m_iCurSel;
        pControl->SetVisible(false);
    }
    return true;
}

bool CTabLayoutUI::Remove(CControlUI* pControl) {
    // Looked up before the removal, since the page has no index afterwards.
    int index = GetItemIndex(pControl);
    if (!CContainerUI::Remove(pControl)) return false;
    if (m_iCurSel == index) {
        if (GetCount() > 0) {
            // The first page takes over when the selected one goes. No tab-select notification is
            // sent for this.
            m_iCurSel = 0;
            GetItemAt(0)->SetVisible(true);
        } else {
            m_iCurSel = -1;
        }
        NeedParentUpdate();
    } else if (m_iCurSel > index) {
        // A page before the selected one has gone: selection 3 becomes 2 when page 1 is removed.
        --m_iCurSel;
    }
    return true;
}

void CTabLayoutUI::RemoveAll() {
    m_iCurSel = -1;
    CContainerUI::RemoveAll();
    NeedParentUpdate();
}

bool CTabLayoutUI::SelectItem(int iIndex) {
    if (iIndex < 0 || iIndex >= GetCount()) return false;
    if (iIndex == m_iCurSel) return true;
    int old = m_iCurSel;
    m_iCurSel = iIndex;
    // Sets every page, not just the old and new ones, so that exactly one is left visible.
    for (int i = 0; i < GetCount(); ++i) GetItemAt(i)->SetVisible(i == iIndex);
    NeedParentUpdate();
    if (m_pManager) {
        m_pManager->SetNextTabControl();
        // Sent last, when selection and visibility already agree, so a handler reads the new
        // state. It carries the new index and the old one, which is -1 if nothing was selected.
        m_pManager->SendNotify(this, DUI_MSGTYPE_TABSELECT, m_iCurSel, old);
    }
    return true;
}

bool CTabLayoutUI::SelectItem(CControlUI* pControl) {
    int i = GetItemIndex(pControl);
    return i >= 0 && SelectItem(i);
}

void CTabLayoutUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    // The page must already exist: SelectItem refuses an index out of range and the request is not
    // kept for later.
    if (std::wstring_view(pstrName) == L"selectedid") SelectItem(static_cast<int>(std::wcstol(pstrValue, nullptr, 10)));
    else CContainerUI::SetAttribute(pstrName, pstrValue);
}

void CTabLayoutUI::SetPos(RECT rc, bool bNeedInvalidate) {
    CControlUI::SetPos(rc, bNeedInvalidate);
    RECT inner = InnerRect(m_rcItem);
    PlaceChildren([this, inner](int i, CControlUI* c) {
        // Other pages keep whatever rectangle they had, which is why SelectItem asks the parent
        // for a new layout.
        if (i == m_iCurSel) FillWith(c, inner);
    });
}

// ---------------------------------------------------------------- child layout

void CChildLayoutUI::Init() {
    CContainerUI::Init();
    // Children already present win over the file, which also keeps a second Init from loading it
    // twice. If the builder returns null, the layout just stays empty.
    if (m_pstrXMLFile.empty() || GetCount() > 0) return;
    CDialogBuilder builder;
    CControlUI* child = builder.Create(m_pstrXMLFile.c_str(), L"xml", nullptr, nullptr, nullptr);
    if (child) Add(child);
}

void CChildLayoutUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    // Only stores the name. Init does the loading, so the attribute has to be set before it runs.
    if (std::wstring_view(pstrName) == L"xmlfile") SetChildLayoutXML(pstrValue);
    else CContainerUI::SetAttribute(pstrName, pstrValue);
}

}  // namespace DuiLib
