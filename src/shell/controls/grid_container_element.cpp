/*
 * Gives a grid cell its selection, hover and activation, and paints them in the styles the grid
 * holds for its cells. Selection lives in the cell, and changes are reported to the owner by
 * index. Events the cell does not use itself go on to the owner, or to the base control when there
 * is none. Repaints after a change are cut down to the part of the cell that its ancestors leave
 * visible.
 */
#include "shell/controls/grid_container_element.h"

#include "shell/controls/mouse_forwarding.h"

#include <cwchar>
#include <string_view>

namespace kesto::shell {

using namespace DuiLib;

namespace {

bool Is(LPCTSTR name, LPCTSTR expected) { return name && std::wcscmp(name, expected) == 0; }

// The rectangle `container` shows its children in: less its inset and its visible scroll bars.
RECT ChildArea(CContainerUI& container) {
    RECT area = container.GetPos();
    const RECT inset = container.GetInset();
    area.left += inset.left;
    area.top += inset.top;
    area.right -= inset.right;
    area.bottom -= inset.bottom;
    if (CScrollBarUI* bar = container.GetVerticalScrollBar(); bar && bar->IsVisible()) area.right -= bar->GetFixedWidth();
    if (CScrollBarUI* bar = container.GetHorizontalScrollBar(); bar && bar->IsVisible()) area.bottom -= bar->GetFixedHeight();
    return area;
}

// Draws an image of the grid's record; one that cannot be drawn is dropped from the record.
bool DrawOrForget(CControlUI& cell, HDC hDC, CDuiString& image) {
    // The record belongs to the grid, so an image that fails in one cell is no longer tried by the
    // others.
    if (image.empty()) return false;
    if (cell.DrawImage(hDC, image.c_str())) return true;
    image.clear();
    return false;
}

}  // namespace

void GridContainerElementUI::SetOwner(CControlUI* grid) {
    // Stays null for a control that does not offer the owner interface; the cell then works
    // without a grid and paints no state.
    m_pOwner = grid ? static_cast<IGridOwnerUI*>(grid->GetInterface(IGridOwnerUI::kInterfaceName)) : nullptr;
}

bool GridContainerElementUI::Select(bool select) {
    if (!IsEnabled()) return false;
    // An unchanged state succeeds without a report. As the flag is set before the grid is told, a
    // grid that calls Select back with the same value ends here.
    if (select == m_bSelected) return true;
    m_bSelected = select;
    if (m_pOwner) m_pOwner->SelectItem(m_iIndex, select, false);
    InvalidateVisiblePart();
    return true;
}

bool GridContainerElementUI::Activate() {
    if (!CControlUI::Activate()) return false;
    if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_ITEMACTIVATE);
    return true;
}

void GridContainerElementUI::SetVisible(bool bVisible) {
    CChildLayoutUI::SetVisible(bVisible);
    if (IsVisible() || !m_bSelected) return;
    // Cleared directly, since Select would refuse on a disabled cell and would report this cell's
    // index instead of -1, no cell.
    m_bSelected = false;
    if (m_pOwner) m_pOwner->SelectItem(-1, true, false);
}

void GridContainerElementUI::SetEnabled(bool bEnable) {
    CControlUI::SetEnabled(bEnable);
    // A disabled cell must not keep a hover state from before.
    if (!IsEnabled()) m_state.Reset();
}

void GridContainerElementUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    if (Is(pstrName, L"selected")) Select(true);
    else CChildLayoutUI::SetAttribute(pstrName, pstrValue);
}

void GridContainerElementUI::DoEvent(TEventUI& event) {
    if (PassOnMouseEvent(*this, event, m_pOwner, [&] { CChildLayoutUI::DoEvent(event); })) return;
    // Activation is tested before the owner gets the event, so Return on an enabled cell stays
    // with the cell, while other keys reach the grid.
    const bool activates = event.Type == UIEVENT_DBLCLICK || (event.Type == UIEVENT_KEYDOWN && event.chKey == VK_RETURN);
    if (activates && IsEnabled()) {
        Activate();
        InvalidateVisiblePart();
        return;
    }
    if (DoMouseEvent(event)) return;
    if (m_pOwner) m_pOwner->DoEvent(event);
    else CControlUI::DoEvent(event);
}

bool GridContainerElementUI::DoMouseEvent(const TEventUI& event) {
    switch (event.Type) {
    case UIEVENT_MOUSEMOVE:
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_BUTTONUP:
    case UIEVENT_RBUTTONDOWN:
        // Reported as taken, so plain moves and presses never get to the owner from here.
        return true;
    default:
        return m_state.TrackHover(event);
    }
}

void GridContainerElementUI::InvalidateVisiblePart() {
    if (!IsVisible()) return;
    auto* parent = m_pParent ? static_cast<CContainerUI*>(m_pParent->GetInterface(L"Container")) : nullptr;
    if (!parent) {
        Invalidate();
        return;
    }
    // The parent clips by its inner area, the ancestors above it by their full rectangles. A cell
    // at y 90 to 130, in an area ending at 120 under an ancestor ending at 110, repaints only 90
    // to 110; an empty intersection repaints nothing.
    const RECT area = ChildArea(*parent);
    RECT visible;
    if (!IntersectRect(&visible, &m_rcItem, &area)) return;
    for (CControlUI* ancestor = parent->GetParent(); ancestor; ancestor = ancestor->GetParent()) {
        RECT within;
        if (!IntersectRect(&within, &visible, &ancestor->GetPos())) return;
        visible = within;
    }
    if (m_pManager) m_pManager->Invalidate(visible);
}

void GridContainerElementUI::DoPaint(HDC hDC, const RECT& rcPaint) {
    if (!IntersectRect(&m_rcPaint, &rcPaint, &m_rcItem)) return;
    // PaintStateBk uses the owner unchecked, so this test is its precondition. The state goes
    // under the content that the base class paints next.
    if (m_pOwner) PaintStateBk(hDC);
    CChildLayoutUI::DoPaint(hDC, rcPaint);
}

void GridContainerElementUI::PaintStateBk(HDC hDC) {
    TGridInfoUI& info = *m_pOwner->GetGridInfo();
    // Later lines win: disabled over selected over hot. A selected cell under the mouse gets the
    // selected colour, 0xFFC1E3FF by default; 0 means no fill.
    DWORD colour = IsHot() ? info.dwHotBkColor : 0;
    if (m_bSelected) colour = info.dwSelectedBkColor;
    if (!IsEnabled()) colour = info.dwDisabledBkColor;
    if (colour != 0) CRenderEngine::DrawColor(hDC, m_rcItem, GetAdjustColor(colour));
    // Images follow the same precedence, but a missing one falls through: a selected hot cell
    // without a selected image still gets the hot image.
    if (!IsEnabled() && DrawOrForget(*this, hDC, info.sDisabledImage)) return;
    if (m_bSelected && DrawOrForget(*this, hDC, info.sSelectedImage)) return;
    if (IsHot() && DrawOrForget(*this, hDC, info.sHotImage)) return;
    // The cell's own image takes precedence over the grid's; one that cannot be drawn is cleared,
    // which leaves later paints to the grid's.
    CDuiString own = GetBkImage();
    if (!own.empty()) {
        if (!DrawImage(hDC, own.c_str())) SetBkImage(L"");
        return;
    }
    DrawOrForget(*this, hDC, info.sBkImage);
}

}  // namespace kesto::shell
