/*
 * Paints list rows in the style their owner holds and turns input on a row into selection and
 * activation. An event runs through a chain of handlers that return true once they have taken it:
 * the hand-over for rows without mouse input, then activation and, in label and container rows,
 * selection. What nobody takes goes to the owner. Colours, images and padding are read from the
 * owner's TListInfoUI at paint time, so a changed style shows at the next paint. A row needs
 * SetOwner before it can draw a background or text, since both do nothing without an owner.
 */
#include "platform/ui/ui_list_items.h"

#include "platform/ui/ui_kit_helpers.h"
#include "platform/ui/ui_manager.h"
#include "platform/ui/ui_render.h"

namespace DuiLib {

DWORD RowTextColor(const TListInfoUI& info, bool hot, bool selected, bool enabled) {
    if (!enabled) return info.dwDisabledTextColor;
    if (selected) return info.dwSelectedTextColor;
    return hot ? info.dwHotTextColor : info.dwTextColor;
}

void DrawRowText(HDC hDC, CControlUI* item, IListOwnerUI* owner, const RECT& rcItem, bool hot, bool selected) {
    if (!owner || item->GetText().empty()) return;
    // GetListInfo has to return a real style here and in DrawListItemBk, as both use it at once.
    TListInfoUI* info = owner->GetListInfo();
    const DWORD color = RowTextColor(*info, hot, selected, item->IsEnabled());
    // The padding moves each edge inwards: a row 0,0,200,30 with padding 4,2,4,2 leaves 4,2,196,28
    // for the text.
    RECT rc{rcItem.left + info->rcTextPadding.left, rcItem.top + info->rcTextPadding.top,
            rcItem.right - info->rcTextPadding.right, rcItem.bottom - info->rcTextPadding.bottom};
    CPaintManagerUI* pm = item->GetManager();
    CDuiString text = item->GetText();
    if (info->bShowHtml) {
        int n = 0;
        CRenderEngine::DrawHtmlText(hDC, pm, rc, text.c_str(), color, nullptr, nullptr, n, DT_SINGLELINE | info->uTextStyle);
    } else {
        CRenderEngine::DrawText(hDC, pm, rc, text.c_str(), color, info->nFont, DT_SINGLELINE | info->uTextStyle);
    }
}

void DrawListItemBk(HDC hDC, CControlUI* item, IListOwnerUI* owner, const RECT& rc, bool hot, bool selected, int index) {
    if (!owner) return;
    TListInfoUI* info = owner->GetListInfo();
    DWORD bk = 0;
    // Later tests overwrite earlier ones, so disabled beats selected and selected beats hot. A
    // colour of 0 counts as not set.
    if (hot) bk = info->dwHotBkColor;
    if (selected) bk = info->dwSelectedBkColor;
    if (!item->IsEnabled()) bk = info->dwDisabledBkColor;
    // Rows with no state colour fall back to the plain one. With alternation on, rows 0, 2 and 4
    // get it and rows 1 and 3 stay unpainted.
    if (bk == 0 && info->dwBkColor && (!info->bAlternateBk || index % 2 == 0)) bk = info->dwBkColor;
    if (bk) CRenderEngine::DrawColor(hDC, rc, item->GetAdjustColor(bk));
    CDuiString* img = nullptr;
    // The state is picked before its image is looked at: a disabled row without a disabled image
    // falls back to sBkImage, not to the selected or hot image.
    if (!item->IsEnabled()) img = &info->sDisabledImage;
    else if (selected) img = &info->sSelectedImage;
    else if (hot) img = &info->sHotImage;
    CPaintManagerUI* pm = item->GetManager();
    if (img && !img->empty()) {
        // A state image that was drawn ends the painting, so neither sBkImage nor the separator
        // line is laid over it.
        if (CRenderEngine::DrawImageString(hDC, pm, rc, rc, img->c_str())) return;
        // The name is cleared in the owner's shared style, so one failed draw stops the attempts
        // for all its rows until the image is set again.
        img->clear();
    }
    if (!info->sBkImage.empty() && !CRenderEngine::DrawImageString(hDC, pm, rc, rc, info->sBkImage.c_str())) info->sBkImage.clear();
    // The line takes the last pixel row inside the item: for a row from 0 to 30 it lies at y = 29.
    if (info->dwLineColor) CRenderEngine::DrawLine(hDC, RECT{rc.left, rc.bottom - 1, rc.right, rc.bottom - 1}, 1, item->GetAdjustColor(info->dwLineColor));
}

// ---------------------------------------------------------------- list elements

template <typename Base>
void CListItemUIBase<Base>::SetOwner(CControlUI* pOwner) {
    m_pOwner = pOwner ? static_cast<IListOwnerUI*>(pOwner->GetInterface(L"IListOwner")) : nullptr;
}
template <typename Base>
void CListItemUIBase<Base>::SetVisible(bool bVisible) {
    Base::SetVisible(bVisible);
    if (!this->IsVisible() && m_bSelected) {
        // Cleared before the owner is told: if the owner answers with Select(false), that call
        // finds nothing to change and returns.
        m_bSelected = false;
        if (m_pOwner) m_pOwner->SelectItem(-1);
    }
}
template <typename Base>
void CListItemUIBase<Base>::SetEnabled(bool bEnable) {
    // Names CControlUI outright, so a SetEnabled that Base may have is not run for container rows.
    CControlUI::SetEnabled(bEnable);
    // Without the reset, a row disabled under the mouse would still be marked hot when enabled
    // again.
    if (!this->IsEnabled()) m_uButtonState.Reset();
}
template <typename Base>
bool CListItemUIBase<Base>::Select(bool bSelect) {
    // A disabled row keeps its selection state either way. True means the row now has the state
    // asked for, even if nothing changed.
    if (!this->IsEnabled()) return false;
    if (bSelect == m_bSelected) return true;
    // Set before SelectItem, so an owner that calls Select(true) back on this row ends at the
    // equality test instead of looping. Unselecting does not tell the owner.
    m_bSelected = bSelect;
    if (bSelect && m_pOwner) m_pOwner->SelectItem(m_iIndex);
    this->Invalidate();
    return true;
}
template <typename Base>
bool CListItemUIBase<Base>::Activate() {
    if (!Base::Activate()) return false;
    if (this->m_pManager) this->m_pManager->SendNotify(this, DUI_MSGTYPE_ITEMACTIVATE);
    return true;
}
template <typename Base>
void CListItemUIBase<Base>::DrawItemBk(HDC hDC, const RECT& rcItem) {
    DrawListItemBk(hDC, this, m_pOwner, rcItem, m_uButtonState.Has(UISTATE_HOT), m_bSelected, m_iIndex);
}

template <typename Base>
bool CListItemUIBase<Base>::PassOnMouseEvent(TEventUI& event) {
    return kit::PassOnMouseEvent(*this, event, m_pOwner, [&] { Base::DoEvent(event); });
}
template <typename Base>
bool CListItemUIBase<Base>::DoActivateEvent(TEventUI& event) {
    if (event.Type == UIEVENT_DBLCLICK) {
        // A disabled row still takes the double click, so the owner does not see it. Return on a
        // disabled row is not taken and goes on.
        if (this->IsEnabled()) {
            Activate();
            this->Invalidate();
        }
        return true;
    }
    if (event.Type == UIEVENT_KEYDOWN && event.chKey == VK_RETURN && this->IsEnabled()) {
        Activate();
        this->Invalidate();
        return true;
    }
    return false;
}
template <typename Base>
bool CListItemUIBase<Base>::DoSelectEvent(TEventUI& event) {
    switch (event.Type) {
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_RBUTTONDOWN:
        if (this->IsEnabled()) {
            // The notification goes out before Select, so a listener called at once still sees the
            // previous selection.
            if (this->m_pManager) this->m_pManager->SendNotify(this, DUI_MSGTYPE_ITEMCLICK);
            Select();
            this->Invalidate();
        }
        return true;
    case UIEVENT_MOUSEMOVE:
    case UIEVENT_BUTTONUP:
        return true;
    case UIEVENT_MOUSEENTER:
    case UIEVENT_MOUSELEAVE:
        return m_uButtonState.TrackHover(event);
    default:
        return false;
    }
}
template <typename Base>
void CListItemUIBase<Base>::PassToOwner(TEventUI& event) {
    if (m_pOwner) m_pOwner->DoEvent(event);
    else Base::DoEvent(event);
}

// The member bodies live here, so a row built on another base needs its own instantiation here and
// a matching extern line in the header, or it will not link.
template class CListItemUIBase<CControlUI>;
template class CListItemUIBase<CContainerUI>;

void CListElementUI::DoEvent(TEventUI& event) {
    if (PassOnMouseEvent(event) || DoActivateEvent(event)) return;
    PassToOwner(event);
}

void CListLabelElementUI::DoEvent(TEventUI& event) {
    if (PassOnMouseEvent(event) || DoSelectEvent(event)) return;
    CListElementUI::DoEvent(event);
}
SIZE CListLabelElementUI::EstimateSize(SIZE szAvailable) {
    if (!m_pOwner) return SIZE{0, 0};
    SIZE sz = m_cxyFixed;
    if (sz.cy == 0 && m_pManager) {
        TListInfoUI* info = m_pOwner->GetListInfo();
        TFontInfo* f = m_pManager->GetFontInfo(info->nFont);
        // With a font height of 16 and a padding of 2 above and below, the row is 16 + 8 + 2 + 2 =
        // 28 high. A fixed height takes precedence.
        sz.cy = (f ? f->tmHeight : 16) + 8 + info->rcTextPadding.top + info->rcTextPadding.bottom;
    }
    (void)szAvailable;
    return sz;
}
void CListLabelElementUI::DoPaint(HDC hDC, const RECT& rcPaint) {
    if (!IntersectRect(&m_rcPaint, &rcPaint, &m_rcItem)) return;
    // Save and restore enclose the clip, which would otherwise also cut off whatever is painted
    // next on this context.
    cairo_save(hDC);
    cairo_rectangle(hDC, m_rcPaint.left, m_rcPaint.top, RectWidth(m_rcPaint), RectHeight(m_rcPaint));
    cairo_clip(hDC);
    DrawItemBk(hDC, m_rcItem);
    DrawItemText(hDC, m_rcItem);
    cairo_restore(hDC);
}
void CListLabelElementUI::DrawItemText(HDC hDC, const RECT& rcItem) {
    DrawRowText(hDC, this, m_pOwner, rcItem, m_uButtonState.Has(UISTATE_HOT), m_bSelected);
}

void CListContainerElementUI::DoEvent(TEventUI& event) {
    if (PassOnMouseEvent(event) || DoActivateEvent(event) || DoSelectEvent(event)) return;
    PassToOwner(event);
}
void CListContainerElementUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    // Goes through Select, so a row that is already disabled ignores the attribute, and selecting
    // also informs an owner that is set.
    if (std::wstring_view(pstrName) == L"selected") Select(ParseBool(pstrValue));
    else CContainerUI::SetAttribute(pstrName, pstrValue);
}
void CListContainerElementUI::DoPaint(HDC hDC, const RECT& rcPaint) {
    RECT clip;
    if (!IntersectRect(&clip, &rcPaint, &m_rcItem)) return;
    cairo_save(hDC);
    cairo_rectangle(hDC, clip.left, clip.top, RectWidth(clip), RectHeight(clip));
    cairo_clip(hDC);
    DrawItemBk(hDC, m_rcItem);
    // The clip ends with the background. The child controls are then painted on top with the
    // caller's original rcPaint.
    cairo_restore(hDC);
    CContainerUI::DoPaint(hDC, rcPaint);
}
// Empty because IListItemUI demands the method, while this row's content comes from its child
// controls.
void CListContainerElementUI::DrawItemText(HDC, const RECT&) {}

}  // namespace DuiLib
