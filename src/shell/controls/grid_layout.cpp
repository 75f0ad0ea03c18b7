/*
 * Keeps the cells of a tile grid selectable by index. The selection maps an index to its cell, so
 * a change that shifts positions follows a fixed order: change the container, renumber the cells,
 * then rebuild the map's keys from the cells' own indexes. The current index is corrected
 * separately by the method that caused the shift. SelectItem records the cell, calls its Select,
 * scrolls to it and notifies; m_selecting stops the call the cell makes in answer from running all
 * that again.
 */
#include "shell/controls/grid_layout.h"

#include "shell/controls/mouse_forwarding.h"

#include <string_view>

namespace kesto::shell {

using namespace DuiLib;

namespace {

// The cell-style attribute `name` set in `info`; false when it is none of them.
bool GridInfoAttribute(TGridInfoUI& info, std::wstring_view name, LPCTSTR value) {
    struct Colour {
        std::wstring_view name;
        DWORD TGridInfoUI::*field;
    };
    static constexpr Colour colours[] = {
        {L"itemtextcolor", &TGridInfoUI::dwTextColor},
        {L"itembkcolor", &TGridInfoUI::dwBkColor},
        {L"itemselectedtextcolor", &TGridInfoUI::dwSelectedTextColor},
        {L"itemselectedbkcolor", &TGridInfoUI::dwSelectedBkColor},
        {L"itemhottextcolor", &TGridInfoUI::dwHotTextColor},
        {L"itemhotbkcolor", &TGridInfoUI::dwHotBkColor},
        {L"itemdisabledtextcolor", &TGridInfoUI::dwDisabledTextColor},
        {L"itemdisabledbkcolor", &TGridInfoUI::dwDisabledBkColor},
    };
    struct Image {
        std::wstring_view name;
        CDuiString TGridInfoUI::*field;
    };
    static const Image images[] = {
        {L"itembkimage", &TGridInfoUI::sBkImage},
        {L"itemselectedimage", &TGridInfoUI::sSelectedImage},
        {L"itemhotimage", &TGridInfoUI::sHotImage},
        {L"itemdisabledimage", &TGridInfoUI::sDisabledImage},
    };
    // The comma expression stores the value through the member pointer and then yields true. A
    // null image value becomes an empty string; a colour value goes to ParseColor as it is.
    for (const Colour& c : colours)
        if (c.name == name) return info.*c.field = ParseColor(value), true;
    for (const Image& i : images)
        if (i.name == name) return info.*i.field = value ? value : L"", true;
    return false;
}

}  // namespace

void GridLayoutUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    if (GridInfoAttribute(m_info, pstrName, pstrValue)) Invalidate();
    else CTileLayoutUI::SetAttribute(pstrName, pstrValue);
}

// Null for a null control and for one that does not answer to the cell interface, so a grid may
// also hold plain controls; callers test the result.
IGridItemUI* GridLayoutUI::GridItemOf(CControlUI* control) {
    return control ? static_cast<IGridItemUI*>(control->GetInterface(IGridItemUI::kInterfaceName)) : nullptr;
}

// Both ends are clamped to the existing cells, so a negative `from` or a `to` past the end is
// harmless.
void GridLayoutUI::Renumber(int from, int to) {
    for (int i = std::max(from, 0); i <= to && i < GetCount(); ++i)
        if (IGridItemUI* cell = GridItemOf(GetItemAt(i))) cell->SetIndex(i);
}

// Must run after Renumber, because the new keys are read from the cells. With cells A at 2 and B
// at 5 selected, removing A gives B index 4 and leaves {4: B}. `removed` is compared as a pointer
// and not dereferenced, as the container may already have destroyed it.
void GridLayoutUI::RekeySelection(const IGridItemUI* removed) {
    Selection rekeyed;
    for (const auto& [index, cell] : m_selection)
        if (cell != removed) rekeyed.emplace(cell->GetIndex(), cell);
    m_selection.swap(rekeyed);
}

bool GridLayoutUI::Add(CControlUI* pControl) {
    if (IGridItemUI* cell = GridItemOf(pControl)) {
        cell->SetOwner(this);
        // The count before the insertion is the position the appended cell takes, so no other cell
        // needs a new index.
        cell->SetIndex(GetCount());
    }
    return CContainerUI::Add(pControl);
}

bool GridLayoutUI::AddAt(CControlUI* pControl, int iIndex) {
    if (!CContainerUI::AddAt(pControl, iIndex)) return false;
    if (IGridItemUI* cell = GridItemOf(pControl)) cell->SetOwner(this);
    Renumber(iIndex, GetCount() - 1);
    // The current cell stays the same one: with 3 current, inserting at 3 pushes it to 4.
    if (m_iCurSel >= iIndex) ++m_iCurSel;
    RekeySelection();
    return true;
}

bool GridLayoutUI::Remove(CControlUI* pControl) {
    const int index = GetItemIndex(pControl);
    return index >= 0 && RemoveAt(index);
}

bool GridLayoutUI::RemoveAt(int iIndex) {
    // Fetched before the removal, since afterwards this index belongs to the next cell.
    const IGridItemUI* removed = GridItemOf(GetItemAt(iIndex));
    if (!CContainerUI::RemoveAt(iIndex)) return false;
    Renumber(iIndex, GetCount() - 1);
    RekeySelection(removed);
    if (iIndex == m_iCurSel) {
        // When FindSelectable offers no cell, SelectItem rejects the negative index and the grid
        // stays without a current cell.
        m_iCurSel = -1;
        SelectItem(FindSelectable(iIndex - 1, false), true, false);  // the nearest cell before it, else the first
    } else if (iIndex < m_iCurSel) {
        --m_iCurSel;
    }
    return true;
}

// The selection goes first, because ClearSelection calls into the cells and they must still exist.
void GridLayoutUI::RemoveAll() {
    ClearSelection();
    CContainerUI::RemoveAll();
}

bool GridLayoutUI::SetItemIndex(CControlUI* pControl, int iIndex) {
    const int old = GetItemIndex(pControl);
    if (old < 0) return false;
    if (old == iIndex) return true;
    // The current cell is remembered by pointer: a move can shift its index either way or be a
    // move of that very cell.
    CControlUI* current = m_iCurSel >= 0 ? GetItemAt(m_iCurSel) : nullptr;
    if (!CContainerUI::SetItemIndex(pControl, iIndex)) return false;
    // Positions outside the span are unaffected: moving a cell from 1 to 4 renumbers 1 to 4.
    Renumber(std::min(old, iIndex), std::max(old, iIndex));
    if (current) m_iCurSel = GetItemIndex(current);
    RekeySelection();
    return true;
}

// Hidden or disabled controls and those that are not cells are refused before any state changes.
// Unselecting also makes the cell the current one.
bool GridLayoutUI::SelectItem(int index, bool select, bool takeFocus) {
    if (index < 0) return false;
    if (index == m_selecting) return true;  // the cell reporting the change SelectItem asked of it
    CControlUI* control = GetItemAt(index);
    IGridItemUI* cell = control && control->IsVisible() && control->IsEnabled() ? GridItemOf(control) : nullptr;
    if (!cell) return false;
    if (select) m_selection.emplace(index, cell);
    else m_selection.erase(index);
    m_iCurSel = index;
    // Set just for the duration of the call, so that a cell calling SelectItem for the same index
    // gets true at once.
    m_selecting = index;
    const bool accepted = cell->Select(select);
    m_selecting = -1;
    if (!accepted) {
        m_iCurSel = -1;
        return false;
    }
    EnsureVisible(index);
    if (takeFocus) control->SetFocus();
    if (m_pManager && !m_selectingAll)
        m_pManager->SendNotify(this, DUI_MSGTYPE_ITEMSELECT, static_cast<WPARAM>(m_iCurSel), 0);
    return true;
}

void GridLayoutUI::ClearSelection() {
    // The entry is erased before the cell is told, so the loop advances even if the cell refuses.
    // The first entry is looked up anew each round because a cell may call back into SelectItem
    // and change the map.
    while (!m_selection.empty()) {
        IGridItemUI* cell = m_selection.begin()->second;
        m_selection.erase(m_selection.begin());
        cell->Select(false);
    }
    // Reset last, since a cell calling back into SelectItem would have made itself current.
    m_iCurSel = -1;
}

// One "itemselect" once every cell is selected: a listener that counts the selection (a day's box)
// would otherwise see a partial one and undo it while the cells are still being selected.
void GridLayoutUI::SelectAllItems() {
    m_selectingAll = true;
    for (int i = 0; i < GetCount(); ++i) SelectItem(i, true, false);
    m_selectingAll = false;
    if (m_pManager && m_iCurSel >= 0)
        m_pManager->SendNotify(this, DUI_MSGTYPE_ITEMSELECT, static_cast<WPARAM>(m_iCurSel), 0);
}

RECT GridLayoutUI::VisibleRect() const {
    RECT visible = m_rcItem;
    visible.left += m_rcInset.left;
    visible.top += m_rcInset.top;
    visible.right -= m_rcInset.right;
    visible.bottom -= m_rcInset.bottom;
    if (m_pHorizontalScrollBar && m_pHorizontalScrollBar->IsVisible()) visible.bottom -= m_pHorizontalScrollBar->GetFixedHeight();
    return visible;
}

// Positions are read after any pending layout, or a cell just added would be judged by an outdated
// rectangle. With 0 to 100 visible, a cell at 120 to 160 scrolls by 60, and one at -30 to 10 by
// -30.
void GridLayoutUI::EnsureVisible(int index) {
    if (m_iCurSel < 0) return;
    CControlUI* control = GetItemAt(index);
    if (!control) return;
    if (m_pManager) m_pManager->LayoutIfNeeded();
    const RECT cell = control->GetPos();
    const RECT visible = VisibleRect();
    if (cell.top >= visible.top && cell.bottom < visible.bottom) return;
    Scroll(cell.bottom > visible.bottom ? cell.bottom - visible.bottom : cell.top - visible.top);
}

void GridLayoutUI::Scroll(int dy) {
    if (dy == 0) return;
    const SIZE pos = GetScrollPos();
    SetScrollPos(SIZE{pos.cx, pos.cy + dy});
}

void GridLayoutUI::DoEvent(TEventUI& event) {
    // The first handler to return true ends the event. PassOnMouseEvent receives the tile layout's
    // own handling as a callback, so it can run that itself.
    if (PassOnMouseEvent(*this, event, m_pParent, [&] { CTileLayoutUI::DoEvent(event); })) return;
    if (m_wheel.DoEvent(*this, *this, event)) return;
    CTileLayoutUI::DoEvent(event);
}

}  // namespace kesto::shell
