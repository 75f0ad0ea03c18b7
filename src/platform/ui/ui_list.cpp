#include "platform/ui/ui_list.h"

#include "platform/ui/ui_builder.h"
#include "platform/ui/ui_kit_helpers.h"
#include "platform/ui/ui_manager.h"
#include "platform/ui/ui_window.h"

#include <algorithm>
#include <cwchar>

namespace DuiLib {

namespace {
using kit::Is;
IListItemUI* AsItem(CControlUI* c) { return c ? static_cast<IListItemUI*>(c->GetInterface(L"ListItem")) : nullptr; }

// Gives the rows of a list or combo from `from` on their index again.
void RenumberRows(const CContainerUI& rows, int from) {
    for (int i = std::max(0, from); i < rows.GetCount(); ++i)
        if (IListItemUI* it = AsItem(rows.GetItemAt(i))) it->SetIndex(i);
}

// Unselects the current row of a list or combo (`curSel` is its index, -1 after) and returns the row
// at `index` when it can take the selection (it exists, is visible and enabled), else null.
IListItemUI* ReleaseSelection(const CContainerUI& owner, int& curSel, int index) {
    if (curSel >= 0) {
        if (IListItemUI* it = AsItem(owner.GetItemAt(curSel))) {
            curSel = -1;
            it->Select(false);
        }
        curSel = -1;
    }
    if (index < 0) return nullptr;
    CControlUI* c = owner.GetItemAt(index);
    if (!c || !c->IsVisible() || !c->IsEnabled()) return nullptr;
    return AsItem(c);
}

// Keeps the selected index on its row when the row at `removed` goes.
void SelectionAfterRemoval(int& curSel, int removed) {
    if (removed == curSel) curSel = -1;
    else if (removed < curSel) --curSel;
}

bool ListInfoAttribute(TListInfoUI& info, std::wstring_view n, LPCTSTR v) {
    if (n == L"itemfont") info.nFont = static_cast<int>(std::wcstol(v, nullptr, 10));
    else if (n == L"itemalign") {
        info.uTextStyle &= ~(DT_LEFT | DT_CENTER | DT_RIGHT);
        if (std::wcsstr(v, L"center")) info.uTextStyle |= DT_CENTER;
        else if (std::wcsstr(v, L"right")) info.uTextStyle |= DT_RIGHT;
    } else if (n == L"itemendellipsis") {
        if (ParseBool(v)) info.uTextStyle |= DT_END_ELLIPSIS;
        else info.uTextStyle &= ~DT_END_ELLIPSIS;
    } else if (n == L"itemtextpadding") info.rcTextPadding = ParseRect(v);
    else if (n == L"itemtextcolor") info.dwTextColor = ParseColor(v);
    else if (n == L"itembkcolor") info.dwBkColor = ParseColor(v);
    else if (n == L"itembkimage") info.sBkImage = v;
    else if (n == L"itemaltbk") info.bAlternateBk = ParseBool(v);
    else if (n == L"itemselectedtextcolor") info.dwSelectedTextColor = ParseColor(v);
    else if (n == L"itemselectedbkcolor") info.dwSelectedBkColor = ParseColor(v);
    else if (n == L"itemselectedimage") info.sSelectedImage = v;
    else if (n == L"itemhottextcolor") info.dwHotTextColor = ParseColor(v);
    else if (n == L"itemhotbkcolor") info.dwHotBkColor = ParseColor(v);
    else if (n == L"itemhotimage") info.sHotImage = v;
    else if (n == L"itemdisabledtextcolor") info.dwDisabledTextColor = ParseColor(v);
    else if (n == L"itemdisabledbkcolor") info.dwDisabledBkColor = ParseColor(v);
    else if (n == L"itemdisabledimage") info.sDisabledImage = v;
    else if (n == L"itemlinecolor") info.dwLineColor = ParseColor(v);
    else if (n == L"itemshowhtml") info.bShowHtml = ParseBool(v);
    else return false;
    return true;
}

void DrawRowText(HDC hDC, CControlUI* item, IListOwnerUI* owner, const RECT& rcItem, bool hot, bool selected) {
    if (!owner || item->GetText().empty()) return;
    TListInfoUI* info = owner->GetListInfo();
    DWORD color = info->dwTextColor;
    if (hot) color = info->dwHotTextColor;
    if (selected) color = info->dwSelectedTextColor;
    if (!item->IsEnabled()) color = info->dwDisabledTextColor;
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
}  // namespace

void DrawListItemBk(HDC hDC, CControlUI* item, IListOwnerUI* owner, const RECT& rc, bool hot, bool selected, int index) {
    if (!owner) return;
    TListInfoUI* info = owner->GetListInfo();
    DWORD bk = 0;
    if (hot) bk = info->dwHotBkColor;
    if (selected) bk = info->dwSelectedBkColor;
    if (!item->IsEnabled()) bk = info->dwDisabledBkColor;
    if (bk == 0 && info->dwBkColor && (!info->bAlternateBk || index % 2 == 0)) bk = info->dwBkColor;
    if (bk) CRenderEngine::DrawColor(hDC, rc, item->GetAdjustColor(bk));
    CDuiString* img = nullptr;
    if (!item->IsEnabled()) img = &info->sDisabledImage;
    else if (selected) img = &info->sSelectedImage;
    else if (hot) img = &info->sHotImage;
    CPaintManagerUI* pm = item->GetManager();
    if (img && !img->empty()) {
        if (CRenderEngine::DrawImageString(hDC, pm, rc, rc, img->c_str())) return;
        img->clear();
    }
    if (!info->sBkImage.empty() && !CRenderEngine::DrawImageString(hDC, pm, rc, rc, info->sBkImage.c_str())) info->sBkImage.clear();
    if (info->dwLineColor) CRenderEngine::DrawLine(hDC, RECT{rc.left, rc.bottom - 1, rc.right, rc.bottom - 1}, 1, item->GetAdjustColor(info->dwLineColor));
}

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

void CListUI::Renumber(int from) { RenumberRows(*m_pList, from); }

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
    if (IListItemUI* item = AsItem(pControl)) {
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
    if (IListItemUI* item = AsItem(pControl)) item->SetOwner(this);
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
    SelectionAfterRemoval(m_iCurSel, iIndex);
    return true;
}

void CListUI::RemoveAll() {
    m_iCurSel = -1;
    m_pList->RemoveAll();
}

bool CListUI::SelectItem(int iIndex, bool bTakeFocus) {
    if (iIndex == m_iCurSel) return true;
    int old = m_iCurSel;
    IListItemUI* it = ReleaseSelection(*this, m_iCurSel, iIndex);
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
    if (ListInfoAttribute(m_ListInfo, n, pstrValue)) Invalidate();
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

// ---------------------------------------------------------------- list elements

template <typename Base>
void CListItemUIBase<Base>::SetOwner(CControlUI* pOwner) {
    m_pOwner = pOwner ? static_cast<IListOwnerUI*>(pOwner->GetInterface(L"IListOwner")) : nullptr;
}
template <typename Base>
void CListItemUIBase<Base>::SetVisible(bool bVisible) {
    Base::SetVisible(bVisible);
    if (!this->IsVisible() && m_bSelected) {
        m_bSelected = false;
        if (m_pOwner) m_pOwner->SelectItem(-1);
    }
}
template <typename Base>
void CListItemUIBase<Base>::SetEnabled(bool bEnable) {
    CControlUI::SetEnabled(bEnable);
    if (!this->IsEnabled()) m_uButtonState = 0;
}
template <typename Base>
bool CListItemUIBase<Base>::Select(bool bSelect) {
    if (!this->IsEnabled()) return false;
    if (bSelect == m_bSelected) return true;
    m_bSelected = bSelect;
    if (bSelect && m_pOwner) m_pOwner->SelectItem(m_iIndex);
    this->Invalidate();
    return true;
}
template <typename Base>
bool CListItemUIBase<Base>::Activate() {
    if (!Base::Activate()) return false;
    if (this->m_pManager) this->m_pManager->SendNotify(this, L"itemactivate");
    return true;
}
template <typename Base>
void CListItemUIBase<Base>::DrawItemBk(HDC hDC, const RECT& rcItem) {
    DrawListItemBk(hDC, this, m_pOwner, rcItem, (m_uButtonState & UISTATE_HOT) != 0, m_bSelected, m_iIndex);
}

template <typename Base>
bool CListItemUIBase<Base>::PassOnMouseEvent(TEventUI& event) {
    return kit::PassOnMouseEvent(*this, event, m_pOwner, [&] { Base::DoEvent(event); });
}
template <typename Base>
bool CListItemUIBase<Base>::DoActivateEvent(TEventUI& event) {
    if (event.Type == UIEVENT_DBLCLICK) {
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
            if (this->m_pManager) this->m_pManager->SendNotify(this, L"itemclick");
            Select();
            this->Invalidate();
        }
        return true;
    case UIEVENT_MOUSEMOVE:
    case UIEVENT_BUTTONUP:
        return true;
    case UIEVENT_MOUSEENTER:
        if (this->IsEnabled()) {
            m_uButtonState |= UISTATE_HOT;
            this->Invalidate();
        }
        return true;
    case UIEVENT_MOUSELEAVE:
        if (m_uButtonState & UISTATE_HOT) {
            m_uButtonState &= ~UISTATE_HOT;
            this->Invalidate();
        }
        return true;
    default:
        return false;
    }
}
template <typename Base>
void CListItemUIBase<Base>::PassToOwner(TEventUI& event) {
    if (m_pOwner) m_pOwner->DoEvent(event);
    else Base::DoEvent(event);
}

template class CListItemUIBase<CControlUI>;
template class CListItemUIBase<CContainerUI>;

LPCTSTR CListElementUI::GetClass() const { return L"ListElementUI"; }
void* CListElementUI::GetInterface(LPCTSTR pstrName) {
    if (Is(pstrName, L"ListItem")) return static_cast<IListItemUI*>(this);
    if (Is(pstrName, L"ListElement")) return static_cast<CListElementUI*>(this);
    return CControlUI::GetInterface(pstrName);
}
void CListElementUI::DoEvent(TEventUI& event) {
    if (PassOnMouseEvent(event) || DoActivateEvent(event)) return;
    PassToOwner(event);
}

LPCTSTR CListLabelElementUI::GetClass() const { return L"ListLabelElementUI"; }
void* CListLabelElementUI::GetInterface(LPCTSTR pstrName) {
    if (Is(pstrName, L"ListLabelElement")) return this;
    return CListElementUI::GetInterface(pstrName);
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
        sz.cy = (f ? f->tmHeight : 16) + 8 + info->rcTextPadding.top + info->rcTextPadding.bottom;
    }
    (void)szAvailable;
    return sz;
}
void CListLabelElementUI::DoPaint(HDC hDC, const RECT& rcPaint) {
    if (!IntersectRect(&m_rcPaint, &rcPaint, &m_rcItem)) return;
    cairo_save(hDC);
    cairo_rectangle(hDC, m_rcPaint.left, m_rcPaint.top, RectWidth(m_rcPaint), RectHeight(m_rcPaint));
    cairo_clip(hDC);
    DrawItemBk(hDC, m_rcItem);
    DrawItemText(hDC, m_rcItem);
    cairo_restore(hDC);
}
void CListLabelElementUI::DrawItemText(HDC hDC, const RECT& rcItem) {
    DrawRowText(hDC, this, m_pOwner, rcItem, (m_uButtonState & UISTATE_HOT) != 0, m_bSelected);
}

LPCTSTR CListContainerElementUI::GetClass() const { return L"ListContainerElementUI"; }
void* CListContainerElementUI::GetInterface(LPCTSTR pstrName) {
    if (Is(pstrName, L"ListItem")) return static_cast<IListItemUI*>(this);
    if (Is(pstrName, L"ListContainerElement")) return static_cast<CListContainerElementUI*>(this);
    return CContainerUI::GetInterface(pstrName);
}
void CListContainerElementUI::DoEvent(TEventUI& event) {
    if (PassOnMouseEvent(event) || DoActivateEvent(event) || DoSelectEvent(event)) return;
    PassToOwner(event);
}
void CListContainerElementUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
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
    cairo_restore(hDC);
    CContainerUI::DoPaint(hDC, rcPaint);
}
void CListContainerElementUI::DrawItemText(HDC, const RECT&) {}

// ---------------------------------------------------------------- combo

class CComboWnd : public CWindowWnd, public INotifyUI {
public:
    explicit CComboWnd(CComboUI* owner) : m_pOwner(owner) {}
    LPCTSTR GetWindowClassName() const override { return L"ComboWnd"; }
    CPaintManagerUI* GetPaintManager() override { return &m_pm; }
    void Notify(TNotifyUI&) override {}
    void OnFinalMessage(HWND) override {
        if (m_pOwner) m_pOwner->m_pWindow = nullptr;
        delete this;
    }
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override {
        if (uMsg == WM_CREATE) {
            m_pm.Init(m_hWnd);
            m_pm.UseParentResource(m_pOwner->GetManager());
            m_pLayout = new CVerticalLayoutUI();
            m_pLayout->SetAutoDestroy(false);
            m_pLayout->SetBkColor(0xFFFFFFFF);
            m_pLayout->SetBorderColor(0xFFC6C7D2);
            m_pLayout->SetBorderSize(1);
            m_pLayout->SetInset(RECT{1, 1, 1, 1});
            m_pLayout->EnableScrollBar(true, false);
            if (!m_pOwner->m_sDropBoxAttributes.empty()) m_pLayout->ApplyAttributeList(m_pOwner->m_sDropBoxAttributes.c_str());
            for (int i = 0; i < m_pOwner->GetCount(); ++i) m_pLayout->Add(m_pOwner->GetItemAt(i));
            m_pm.AttachDialog(m_pLayout);
            return 0;
        }
        if (uMsg == WM_KILLFOCUS) {
            if (m_hWnd != static_cast<HWND>(wParam)) Close(IDCANCEL);
        } else if (uMsg == WM_KEYDOWN && wParam == VK_ESCAPE) {
            Close(IDCANCEL);
            return 0;
        } else if (uMsg == WM_DESTROY) {
            // Give the rows back to the combo.
            for (int i = 0; i < m_pOwner->GetCount(); ++i) {
                CControlUI* c = m_pOwner->GetItemAt(i);
                m_pm.ReapObjects(c);
                c->SetManager(m_pOwner->GetManager(), m_pOwner, false);
            }
            m_pLayout->RemoveAll();
            if (m_pOwner->GetManager()) m_pOwner->GetManager()->SetFocus(m_pOwner);
        }
        LRESULT lRes = 0;
        if (m_pm.MessageHandler(uMsg, wParam, lParam, lRes)) return lRes;
        return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
    }
    CComboUI* m_pOwner;
    CPaintManagerUI m_pm;
    CVerticalLayoutUI* m_pLayout = nullptr;
};

CComboUI::CComboUI() { m_ListInfo.rcTextPadding = RECT{}; }
CComboUI::~CComboUI() {
    if (m_pWindow) {
        m_pWindow->m_pOwner = this;
        HWND h = m_pWindow->GetHWND();
        m_pWindow = nullptr;
        DestroyWindow(h);
    }
}
LPCTSTR CComboUI::GetClass() const { return L"ComboUI"; }
void* CComboUI::GetInterface(LPCTSTR pstrName) {
    if (Is(pstrName, L"Combo")) return static_cast<CComboUI*>(this);
    if (Is(pstrName, L"IListOwner")) return static_cast<IListOwnerUI*>(this);
    return CContainerUI::GetInterface(pstrName);
}
UINT CComboUI::GetControlFlags() const { return UIFLAG_TABSTOP | (IsEnabled() ? UIFLAG_SETCURSOR : 0); }

CDuiString CComboUI::GetText() const {
    CControlUI* c = m_iCurSel >= 0 ? GetItemAt(m_iCurSel) : nullptr;
    return c ? c->GetText() : m_sText;
}

void CComboUI::SetEnabled(bool bEnable) {
    CContainerUI::SetEnabled(bEnable);
    if (!IsEnabled()) m_uButtonState = 0;
}

void CComboUI::Renumber(int from) { RenumberRows(*this, from); }

bool CComboUI::SelectItem(int iIndex, bool bTakeFocus) {
    if (iIndex == m_iCurSel) {
        CloseDrop();
        return true;
    }
    int old = m_iCurSel;
    IListItemUI* it = ReleaseSelection(*this, m_iCurSel, iIndex);
    if (!it) return false;
    m_iCurSel = iIndex;
    it->Select(true);
    if (bTakeFocus) SetFocus();
    if (m_pManager) m_pManager->SendNotify(this, L"itemselect", m_iCurSel, old);
    Invalidate();
    CloseDrop();
    return true;
}

bool CComboUI::Add(CControlUI* pControl) {
    if (IListItemUI* it = AsItem(pControl)) {
        it->SetOwner(this);
        it->SetIndex(GetCount());
    }
    return CContainerUI::Add(pControl);
}
bool CComboUI::AddAt(CControlUI* pControl, int iIndex) {
    if (!CContainerUI::AddAt(pControl, iIndex)) return false;
    if (IListItemUI* it = AsItem(pControl)) it->SetOwner(this);
    Renumber(iIndex);
    if (m_iCurSel >= iIndex) ++m_iCurSel;
    return true;
}
bool CComboUI::Remove(CControlUI* pControl) {
    int i = GetItemIndex(pControl);
    return i >= 0 && RemoveAt(i);
}
bool CComboUI::RemoveAt(int iIndex) {
    CloseDrop();
    if (!CContainerUI::RemoveAt(iIndex)) return false;
    Renumber(iIndex);
    SelectionAfterRemoval(m_iCurSel, iIndex);
    return true;
}
void CComboUI::RemoveAll() {
    CloseDrop();
    m_iCurSel = -1;
    CContainerUI::RemoveAll();
}

void CComboUI::CloseDrop() {
    if (m_pWindow) m_pWindow->Close(IDCANCEL);
}

bool CComboUI::Activate() {
    if (!CControlUI::Activate()) return false;
    if (m_pWindow || !m_pManager) return true;
    m_pWindow = new CComboWnd(this);
    POINT pt{m_rcItem.left, m_rcItem.bottom};
    ClientToScreen(m_pManager->GetPaintWindow(), &pt);
    int h = 2;
    for (int i = 0; i < GetCount(); ++i) h += std::max(1, GetItemAt(i)->EstimateSize(SIZE{GetWidth(), 0}).cy);
    if (m_szDropBox.cy > 0) h = std::min(h, m_szDropBox.cy);
    int w = m_szDropBox.cx > 0 ? m_szDropBox.cx : GetWidth();
    HWND hwnd = m_pWindow->Create(m_pManager->GetPaintWindow(), L"", WS_POPUP, WS_EX_TOOLWINDOW, pt.x, pt.y, w, h);
    if (!hwnd) {
        m_pWindow = nullptr;
        return false;
    }
    m_pWindow->ShowWindow(true, true);
    if (m_pManager) m_pManager->SendNotify(this, L"dropdown");
    return true;
}

void CComboUI::SetPos(RECT rc, bool bNeedInvalidate) { CControlUI::SetPos(rc, bNeedInvalidate); }

void CComboUI::DoEvent(TEventUI& event) {
    if (kit::PassOnMouseEvent(*this, event, m_pParent, [&] { CContainerUI::DoEvent(event); })) return;
    switch (event.Type) {
    case UIEVENT_SETFOCUS:
    case UIEVENT_KILLFOCUS:
        m_bFocused = event.Type == UIEVENT_SETFOCUS;
        Invalidate();
        return;
    case UIEVENT_BUTTONDOWN:
        if (IsEnabled()) {
            m_uButtonState |= UISTATE_PUSHED | UISTATE_CAPTURED;
            Invalidate();
        }
        return;
    case UIEVENT_BUTTONUP:
        if (m_uButtonState & UISTATE_CAPTURED) {
            m_uButtonState &= ~(UISTATE_PUSHED | UISTATE_CAPTURED);
            Invalidate();
            if (PtInRect(m_rcItem, event.ptMouse)) Activate();
        }
        return;
    case UIEVENT_MOUSEMOVE:
        return;
    case UIEVENT_KEYDOWN:
        switch (event.chKey) {
        case VK_UP: SelectItem(FindSelectable(m_iCurSel - 1, false)); return;
        case VK_DOWN: SelectItem(FindSelectable(m_iCurSel + 1, true)); return;
        case VK_RETURN: case VK_SPACE: Activate(); return;
        default: break;
        }
        break;
    case UIEVENT_SCROLLWHEEL:
        if (!IsEnabled()) return;
        SelectItem(LOWORD(event.wParam) == 0 ? FindSelectable(m_iCurSel - 1, false) : FindSelectable(m_iCurSel + 1, true));
        return;
    case UIEVENT_MOUSEENTER:
        if (IsEnabled()) { m_uButtonState |= UISTATE_HOT; Invalidate(); }
        return;
    case UIEVENT_MOUSELEAVE:
        m_uButtonState &= ~UISTATE_HOT;
        Invalidate();
        return;
    default:
        break;
    }
    CControlUI::DoEvent(event);
}

void CComboUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    std::wstring_view n(pstrName);
    if (ListInfoAttribute(m_ListInfo, n, pstrValue)) Invalidate();
    else if (n == L"textpadding") m_rcTextPadding = ParseRect(pstrValue);
    else if (n == L"normalimage") m_sNormalImage = pstrValue;
    else if (n == L"hotimage") m_sHotImage = pstrValue;
    else if (n == L"pushedimage") m_sPushedImage = pstrValue;
    else if (n == L"disabledimage") m_sDisabledImage = pstrValue;
    else if (n == L"dropbox") m_sDropBoxAttributes = pstrValue;
    else if (n == L"dropboxsize") m_szDropBox = ParseSize(pstrValue);
    else if (n == L"itemselect" || n == L"selectedid") SelectItem(static_cast<int>(std::wcstol(pstrValue, nullptr, 10)));
    else CContainerUI::SetAttribute(pstrName, pstrValue);
}

SIZE CComboUI::EstimateSize(SIZE szAvailable) {
    if (m_cxyFixed.cy == 0 && m_pManager) {
        TFontInfo* f = m_pManager->GetFontInfo(m_ListInfo.nFont);
        return SIZE{m_cxyFixed.cx, (f ? f->tmHeight : 16) + 12};
    }
    return CControlUI::EstimateSize(szAvailable);
}

void CComboUI::DoPaint(HDC hDC, const RECT& rcPaint) {
    if (!IntersectRect(&m_rcPaint, &rcPaint, &m_rcItem)) return;
    cairo_save(hDC);
    cairo_rectangle(hDC, m_rcPaint.left, m_rcPaint.top, RectWidth(m_rcPaint), RectHeight(m_rcPaint));
    cairo_clip(hDC);
    PaintBkColor(hDC);
    PaintBkImage(hDC);
    CDuiString& img = !IsEnabled() && !m_sDisabledImage.empty()                           ? m_sDisabledImage
                      : (m_uButtonState & UISTATE_PUSHED) && !m_sPushedImage.empty() ? m_sPushedImage
                      : (m_uButtonState & UISTATE_HOT) && !m_sHotImage.empty()       ? m_sHotImage
                                                                                     : m_sNormalImage;
    if (!img.empty() && !DrawImage(hDC, img.c_str())) img.clear();
    CDuiString text = GetText();
    if (!text.empty()) {
        RECT rc{m_rcItem.left + m_rcTextPadding.left, m_rcItem.top + m_rcTextPadding.top,
                m_rcItem.right - m_rcTextPadding.right, m_rcItem.bottom - m_rcTextPadding.bottom};
        DWORD color = IsEnabled() ? m_ListInfo.dwTextColor : m_ListInfo.dwDisabledTextColor;
        CRenderEngine::DrawText(hDC, m_pManager, rc, text.c_str(), GetAdjustColor(color), m_ListInfo.nFont,
                                DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
    }
    PaintBorder(hDC);
    cairo_restore(hDC);
}

}  // namespace DuiLib
