#include "platform/ui/ui_list.h"

#include "platform/ui/ui_builder.h"
#include "platform/ui/ui_kit_helpers.h"
#include "platform/ui/ui_list_rows.h"
#include "platform/ui/ui_manager.h"

#include <algorithm>
#include <cwchar>

namespace DuiLib {

namespace {
using kit::Is;
}  // namespace

// ---------------------------------------------------------------- body and header

CListBodyUI::CListBodyUI(CControlUI* pOwner) : m_pOwner(pOwner) {}
LPCTSTR CListBodyUI::GetClass() const { return L"ListBodyUI"; }

void CListBodyUI::SetScrollPos(SIZE szPos) {
    CVerticalLayoutUI::SetScrollPos(szPos);
    if (m_pOwner) m_pOwner->Invalidate();
}

// The list handles every event of its body, mouse input or not.
void CListBodyUI::DoEvent(TEventUI& event) {
    if (m_pOwner) m_pOwner->DoEvent(event);
    else CVerticalLayoutUI::DoEvent(event);
}

CListHeaderUI::CListHeaderUI() = default;
LPCTSTR CListHeaderUI::GetClass() const { return L"ListHeaderUI"; }
void* CListHeaderUI::GetInterface(LPCTSTR pstrName) {
    if (Is(pstrName, L"ListHeader")) return this;
    return CHorizontalLayoutUI::GetInterface(pstrName);
}
SIZE CListHeaderUI::EstimateSize(SIZE szAvailable) {
    SIZE sz = m_cxyFixed;
    if (sz.cy == 0) {
        for (int i = 0; i < GetCount(); ++i) sz.cy = std::max(sz.cy, GetItemAt(i)->EstimateSize(szAvailable).cy);
    }
    return sz;
}

CListHeaderItemUI::CListHeaderItemUI() = default;
LPCTSTR CListHeaderItemUI::GetClass() const { return L"ListHeaderItemUI"; }
void* CListHeaderItemUI::GetInterface(LPCTSTR pstrName) {
    if (Is(pstrName, L"ListHeaderItem")) return this;
    return CControlUI::GetInterface(pstrName);
}
UINT CListHeaderItemUI::GetControlFlags() const { return IsEnabled() ? UIFLAG_SETCURSOR : 0; }

void CListHeaderItemUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    std::wstring_view n(pstrName);
    if (n == L"font") SetFont(static_cast<int>(std::wcstol(pstrValue, nullptr, 10)));
    else if (n == L"textcolor") SetTextColor(ParseColor(pstrValue));
    else if (n == L"textpadding") m_rcTextPadding = ParseRect(pstrValue);
    else if (n == L"showhtml") m_bShowHtml = ParseBool(pstrValue);
    else if (n == L"normalimage") m_sNormalImage = pstrValue;
    else if (n == L"hotimage") m_sHotImage = pstrValue;
    else if (n == L"pushedimage") m_sPushedImage = pstrValue;
    else if (n == L"sepimage") m_sSepImage = pstrValue;
    else if (n == L"align") {
        m_uTextStyle &= ~(DT_LEFT | DT_CENTER | DT_RIGHT);
        if (std::wcsstr(pstrValue, L"center")) m_uTextStyle |= DT_CENTER;
        else if (std::wcsstr(pstrValue, L"right")) m_uTextStyle |= DT_RIGHT;
    } else CControlUI::SetAttribute(pstrName, pstrValue);
}

void CListHeaderItemUI::DoEvent(TEventUI& event) {
    if (kit::PassOnMouseEvent(*this, event, m_pParent, [] {})) return;
    switch (event.Type) {
    case UIEVENT_BUTTONDOWN:
        if (IsEnabled()) {
            m_uButtonState |= UISTATE_PUSHED;
            Invalidate();
        }
        return;
    case UIEVENT_BUTTONUP:
        if (m_uButtonState & UISTATE_PUSHED) {
            m_uButtonState &= ~UISTATE_PUSHED;
            Invalidate();
            if (PtInRect(m_rcItem, event.ptMouse) && m_pManager) m_pManager->SendNotify(this, L"headerclick");
        }
        return;
    case UIEVENT_MOUSEENTER:
        if (IsEnabled()) { m_uButtonState |= UISTATE_HOT; Invalidate(); }
        return;
    case UIEVENT_MOUSELEAVE:
        m_uButtonState &= ~UISTATE_HOT;
        Invalidate();
        return;
    default:
        CControlUI::DoEvent(event);
    }
}

SIZE CListHeaderItemUI::EstimateSize(SIZE) {
    if (m_cxyFixed.cy == 0 && m_pManager) {
        TFontInfo* f = m_pManager->GetFontInfo(m_iFont);
        return SIZE{m_cxyFixed.cx, (f ? f->tmHeight : 16) + 14};
    }
    return m_cxyFixed;
}

void CListHeaderItemUI::PaintStatusImage(HDC hDC) {
    CDuiString& img = (m_uButtonState & UISTATE_PUSHED) && !m_sPushedImage.empty() ? m_sPushedImage
                      : (m_uButtonState & UISTATE_HOT) && !m_sHotImage.empty()    ? m_sHotImage
                                                                                  : m_sNormalImage;
    if (!img.empty() && !DrawImage(hDC, img.c_str())) img.clear();
    if (!m_sSepImage.empty()) {
        wchar_t modify[64];
        std::swprintf(modify, 64, L"dest='%d,0,%d,%d'", GetWidth() - 1, GetWidth(), GetHeight());
        if (!DrawImage(hDC, m_sSepImage.c_str(), modify)) m_sSepImage.clear();
    }
}

void CListHeaderItemUI::PaintText(HDC hDC) {
    if (m_sText.empty()) return;
    DWORD color = m_dwTextColor ? m_dwTextColor : (m_pManager ? m_pManager->GetDefaultFontColor() : 0xFF000000);
    RECT rc{m_rcItem.left + m_rcTextPadding.left, m_rcItem.top + m_rcTextPadding.top, m_rcItem.right - m_rcTextPadding.right,
            m_rcItem.bottom - m_rcTextPadding.bottom};
    if (m_bShowHtml) {
        int n = 0;
        CRenderEngine::DrawHtmlText(hDC, m_pManager, rc, m_sText.c_str(), color, nullptr, nullptr, n, m_uTextStyle);
    } else {
        CRenderEngine::DrawText(hDC, m_pManager, rc, m_sText.c_str(), color, m_iFont, m_uTextStyle);
    }
}

// ---------------------------------------------------------------- list

CListUI::CListUI() {
    m_pList = new CListBodyUI(this);
    m_pHeader = new CListHeaderUI();
    CVerticalLayoutUI::Add(m_pHeader);
    CVerticalLayoutUI::Add(m_pList);
    m_ListInfo.rcTextPadding = RECT{};
}

LPCTSTR CListUI::GetClass() const { return L"ListUI"; }
void* CListUI::GetInterface(LPCTSTR pstrName) {
    if (Is(pstrName, L"List")) return static_cast<CListUI*>(this);
    if (Is(pstrName, L"IList")) return static_cast<IListUI*>(this);
    if (Is(pstrName, L"IListOwner")) return static_cast<IListOwnerUI*>(this);
    return CVerticalLayoutUI::GetInterface(pstrName);
}
UINT CListUI::GetControlFlags() const { return UIFLAG_TABSTOP; }

CControlUI* CListUI::GetItemAt(int iIndex) const { return m_pList->GetItemAt(iIndex); }
int CListUI::GetItemIndex(CControlUI* pControl) const {
    if (pControl && pControl->GetInterface(L"ListHeader")) return CVerticalLayoutUI::GetItemIndex(pControl);
    return m_pList->GetItemIndex(pControl);
}
int CListUI::GetCount() const { return m_pList->GetCount(); }

void CListUI::Renumber(int from) { kit::RenumberRows(*m_pList, from); }

bool CListUI::SetItemIndex(CControlUI* pControl, int iIndex) {
    int old = m_pList->GetItemIndex(pControl);
    if (old < 0) return false;
    if (old == iIndex) return true;
    CControlUI* selected = m_iCurSel >= 0 ? m_pList->GetItemAt(m_iCurSel) : nullptr;
    if (!m_pList->SetItemIndex(pControl, iIndex)) return false;
    Renumber(std::min(old, iIndex));
    if (selected) m_iCurSel = m_pList->GetItemIndex(selected);
    return true;
}

bool CListUI::Add(CControlUI* pControl) {
    if (!pControl) return false;
    if (pControl->GetInterface(L"ListHeader")) {
        if (m_pHeader != pControl) {
            CVerticalLayoutUI::Remove(m_pHeader);
            m_pHeader = static_cast<CListHeaderUI*>(pControl);
            return CVerticalLayoutUI::AddAt(pControl, 0);
        }
        return true;
    }
    if (std::wcsstr(pControl->GetClass(), L"ListHeaderItemUI")) return m_pHeader->Add(pControl);
    if (IListItemUI* item = kit::AsItem(pControl)) {
        item->SetOwner(this);
        item->SetIndex(GetCount());
    }
    return m_pList->Add(pControl);
}

bool CListUI::AddAt(CControlUI* pControl, int iIndex) {
    if (!pControl) return false;
    if (pControl->GetInterface(L"ListHeader")) return Add(pControl);
    if (std::wcsstr(pControl->GetClass(), L"ListHeaderItemUI")) return m_pHeader->AddAt(pControl, iIndex);
    if (!m_pList->AddAt(pControl, iIndex)) return false;
    if (IListItemUI* item = kit::AsItem(pControl)) item->SetOwner(this);
    Renumber(iIndex);
    if (m_iCurSel >= iIndex) ++m_iCurSel;
    return true;
}

bool CListUI::Remove(CControlUI* pControl) {
    if (!pControl) return false;
    if (pControl->GetInterface(L"ListHeader")) return CVerticalLayoutUI::Remove(pControl);
    if (std::wcsstr(pControl->GetClass(), L"ListHeaderItemUI")) return m_pHeader->Remove(pControl);
    int i = m_pList->GetItemIndex(pControl);
    if (i < 0) return false;
    return RemoveAt(i);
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
    IListItemUI* it = kit::ReleaseSelection(*this, m_iCurSel, iIndex);
    if (!it) return false;
    m_iCurSel = iIndex;
    if (!it->Select(true)) {
        m_iCurSel = -1;
        return false;
    }
    EnsureVisible(m_iCurSel);
    if (bTakeFocus) GetItemAt(iIndex)->SetFocus();
    if (m_pManager) m_pManager->SendNotify(this, L"itemselect", m_iCurSel, old);
    return true;
}

void CListUI::EnsureVisible(int iIndex) {
    CControlUI* c = GetItemAt(iIndex);
    if (!c) return;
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
    if (item.top < body.top) dy = item.top - body.top;
    else if (item.bottom > body.bottom) dy = item.bottom - body.bottom;
    Scroll(0, dy);
}

void CListUI::Scroll(int dx, int dy) {
    if (dx == 0 && dy == 0) return;
    SIZE sz = m_pList->GetScrollPos();
    m_pList->SetScrollPos(SIZE{sz.cx + dx, sz.cy + dy});
}

void CListUI::SetItemShowHtml(bool b) {
    if (m_ListInfo.bShowHtml == b) return;
    m_ListInfo.bShowHtml = b;
    NeedUpdate();
}

void CListUI::SetPos(RECT rc, bool bNeedInvalidate) {
    CVerticalLayoutUI::SetPos(rc, bNeedInvalidate);
    if (!m_pHeader) return;
    m_ListInfo.nColumns = std::min(m_pHeader->GetCount(), UILIST_MAX_COLUMNS);
    if (!m_pHeader->IsVisible()) {
        // Columns still come from the header widths.
        int x = m_pList->GetPos().left;
        for (int i = 0; i < m_ListInfo.nColumns; ++i) {
            CControlUI* h = m_pHeader->GetItemAt(i);
            int w = h->GetFixedWidth();
            if (w == 0) w = RectWidth(m_pList->GetPos()) - (x - m_pList->GetPos().left);
            m_ListInfo.rcColumn[i] = RECT{x, m_rcItem.top, x + w, m_rcItem.bottom};
            x += w;
        }
    } else {
        for (int i = 0; i < m_ListInfo.nColumns; ++i) {
            RECT r = m_pHeader->GetItemAt(i)->GetPos();
            m_ListInfo.rcColumn[i] = RECT{r.left, m_rcItem.top, r.right, m_rcItem.bottom};
        }
    }
}

void CListUI::DoEvent(TEventUI& event) {
    if (kit::PassOnMouseEvent(*this, event, m_pParent, [&] { CVerticalLayoutUI::DoEvent(event); })) return;
    switch (event.Type) {
    case UIEVENT_SETFOCUS:
        m_bFocused = true;
        return;
    case UIEVENT_KILLFOCUS:
        m_bFocused = false;
        return;
    case UIEVENT_KEYDOWN:
        switch (event.chKey) {
        case VK_UP: SelectItem(FindSelectable(m_iCurSel - 1, false), true); return;
        case VK_DOWN: SelectItem(FindSelectable(m_iCurSel + 1, true), true); return;
        case VK_PRIOR: PageUp(); return;
        case VK_NEXT: PageDown(); return;
        case VK_HOME: SelectItem(FindSelectable(0, false), true); return;
        case VK_END: SelectItem(FindSelectable(GetCount() - 1, true), true); return;
        case VK_RETURN:
            if (m_iCurSel >= 0) GetItemAt(m_iCurSel)->Activate();
            return;
        default: break;
        }
        break;
    case UIEVENT_SCROLLWHEEL:
        if (LOWORD(event.wParam) == 0) {
            if (m_bScrollSelect) SelectItem(FindSelectable(m_iCurSel - 1, false), true);
            else LineUp();
        } else {
            if (m_bScrollSelect) SelectItem(FindSelectable(m_iCurSel + 1, true), true);
            else LineDown();
        }
        return;
    default:
        break;
    }
    CVerticalLayoutUI::DoEvent(event);
}

int CContainerUI_FindSelectableIn(const CContainerUI* c, int i, bool f) { return c->FindSelectable(i, f); }

void CListUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    std::wstring_view n(pstrName);
    if (kit::ListInfoAttribute(m_ListInfo, n, pstrValue)) Invalidate();
    else if (n == L"header") m_pHeader->SetVisible(!EqualsNoCase(pstrValue, L"hidden"));
    else if (n == L"headerbkimage") m_pHeader->SetBkImage(pstrValue);
    else if (n == L"scrollselect") SetScrollSelect(ParseBool(pstrValue));
    else if (n == L"vscrollbar" || n == L"hscrollbar" || n == L"vscrollbarstyle" || n == L"hscrollbarstyle")
        m_pList->SetAttribute(pstrName, pstrValue);
    else if (n == L"inset") m_pList->SetAttribute(pstrName, pstrValue);
    else if (n == L"childpadding") m_pList->SetChildPadding(static_cast<int>(std::wcstol(pstrValue, nullptr, 10)));
    else CVerticalLayoutUI::SetAttribute(pstrName, pstrValue);
}

SIZE CListUI::GetScrollPos() const { return m_pList->GetScrollPos(); }
SIZE CListUI::GetScrollRange() const { return m_pList->GetScrollRange(); }
void CListUI::SetScrollPos(SIZE szPos) { m_pList->SetScrollPos(szPos); }
void CListUI::LineUp() { m_pList->LineUp(); }
void CListUI::LineDown() { m_pList->LineDown(); }
void CListUI::PageUp() { m_pList->PageUp(); }
void CListUI::PageDown() { m_pList->PageDown(); }
void CListUI::HomeUp() { m_pList->HomeUp(); }
void CListUI::EndDown() { m_pList->EndDown(); }
void CListUI::EnableScrollBar(bool v, bool h) { m_pList->EnableScrollBar(v, h); }
CScrollBarUI* CListUI::GetVerticalScrollBar() const { return m_pList->GetVerticalScrollBar(); }
CScrollBarUI* CListUI::GetHorizontalScrollBar() const { return m_pList->GetHorizontalScrollBar(); }

}  // namespace DuiLib
