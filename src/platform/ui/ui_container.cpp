#include "platform/ui/ui_container.h"

#include "platform/ui/ui_builder.h"
#include "platform/ui/ui_kit_helpers.h"
#include "platform/ui/ui_manager.h"
#include "platform/ui/ui_render.h"

#include <algorithm>
#include <cwchar>

namespace DuiLib {

namespace {
using kit::Is;
int Clamp(int v, int lo, int hi) { return std::max(lo, std::min(v, hi)); }
}  // namespace

// ---------------------------------------------------------------- scroll bar

CScrollBarUI::CScrollBarUI() { m_cxyFixed = SIZE{kDefaultSize, kDefaultSize}; }

LPCTSTR CScrollBarUI::GetClass() const { return L"ScrollBarUI"; }

void* CScrollBarUI::GetInterface(LPCTSTR pstrName) {
    if (Is(pstrName, L"ScrollBar")) return this;
    return CControlUI::GetInterface(pstrName);
}

void CScrollBarUI::SetHorizontal(bool bHorizontal) { m_bHorizontal = bHorizontal; }

void CScrollBarUI::SetScrollRange(int nRange) {
    nRange = std::max(0, nRange);
    if (m_nRange == nRange) return;
    m_nRange = nRange;
    m_nScrollPos = Clamp(m_nScrollPos, 0, m_nRange);
    SetPos(m_rcItem, true);
}

void CScrollBarUI::SetScrollPos(int nPos) {
    nPos = Clamp(nPos, 0, m_nRange);
    if (m_nScrollPos == nPos) return;
    m_nScrollPos = nPos;
    SetPos(m_rcItem, true);
}

void CScrollBarUI::SetPos(RECT rc, bool bNeedInvalidate) {
    CControlUI::SetPos(rc, bNeedInvalidate);
    int length = m_bHorizontal ? RectWidth(rc) : RectHeight(rc);
    int thumb = length;
    if (m_nRange > 0 && length > 0) thumb = std::max(length * length / (length + m_nRange), std::min(16, length));
    int offset = (m_nRange > 0 && length > thumb) ? static_cast<int>(static_cast<long long>(length - thumb) * m_nScrollPos / m_nRange) : 0;
    if (m_bHorizontal)
        m_rcThumb = RECT{rc.left + offset, rc.top, rc.left + offset + thumb, rc.bottom};
    else
        m_rcThumb = RECT{rc.left, rc.top + offset, rc.right, rc.top + offset + thumb};
}

void CScrollBarUI::DoEvent(TEventUI& event) {
    if (kit::PassOnMouseEvent(*this, event, m_pOwner, [] {})) return;
    switch (event.Type) {
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_DBLCLICK:
        if (!IsEnabled()) return;
        if (PtInRect(m_rcThumb, event.ptMouse)) {
            m_uThumbState |= UISTATE_CAPTURED | UISTATE_PUSHED;
            ptLastMouse = event.ptMouse;
            m_nLastScrollPos = m_nScrollPos;
        } else if (m_pOwner) {
            bool before = m_bHorizontal ? event.ptMouse.x < m_rcThumb.left : event.ptMouse.y < m_rcThumb.top;
            if (m_bHorizontal) before ? m_pOwner->PageLeft() : m_pOwner->PageRight();
            else before ? m_pOwner->PageUp() : m_pOwner->PageDown();
        }
        return;
    case UIEVENT_BUTTONUP:
        m_uThumbState &= ~(UISTATE_CAPTURED | UISTATE_PUSHED);
        Invalidate();
        return;
    case UIEVENT_MOUSEMOVE:
        if ((m_uThumbState & UISTATE_CAPTURED) && m_pOwner) {
            int length = m_bHorizontal ? GetWidth() : GetHeight();
            int thumb = m_bHorizontal ? RectWidth(m_rcThumb) : RectHeight(m_rcThumb);
            int moved = m_bHorizontal ? event.ptMouse.x - ptLastMouse.x : event.ptMouse.y - ptLastMouse.y;
            if (length > thumb) {
                int pos = m_nLastScrollPos + static_cast<int>(static_cast<long long>(moved) * m_nRange / (length - thumb));
                SIZE sz = m_pOwner->GetScrollPos();
                if (m_bHorizontal) sz.cx = pos; else sz.cy = pos;
                m_pOwner->SetScrollPos(sz);
            }
        }
        return;
    case UIEVENT_SCROLLWHEEL:
        if (m_pOwner) m_pOwner->DoEvent(event);
        return;
    case UIEVENT_MOUSEENTER:
        m_uThumbState |= UISTATE_HOT;
        Invalidate();
        return;
    case UIEVENT_MOUSELEAVE:
        m_uThumbState &= ~UISTATE_HOT;
        Invalidate();
        return;
    default:
        if (m_pOwner) m_pOwner->DoEvent(event);
    }
}

void CScrollBarUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    std::wstring_view n(pstrName);
    if (n == L"linesize") m_nLineSize = std::wcstol(pstrValue, nullptr, 10);
    else if (n == L"range") SetScrollRange(std::wcstol(pstrValue, nullptr, 10));
    else if (n == L"value") SetScrollPos(std::wcstol(pstrValue, nullptr, 10));
    else if (n == L"hor") SetHorizontal(ParseBool(pstrValue));
    else if (n == L"thumbcolor") m_dwThumbColor = ParseColor(pstrValue);
    else if (n == L"thumbnormalimage") m_sThumbNormalImage = pstrValue;
    else if (n == L"thumbhotimage") m_sThumbHotImage = pstrValue;
    else if (n == L"thumbpushedimage") m_sThumbPushedImage = pstrValue;
    else if (n == L"railnormalimage") m_sRailImage = pstrValue;
    else if (n == L"bknormalimage") m_sBkNormalImage = pstrValue;
    else CControlUI::SetAttribute(pstrName, pstrValue);
}

void CScrollBarUI::DoPaint(HDC hDC, const RECT& rcPaint) {
    if (!IntersectRect(&m_rcPaint, &rcPaint, &m_rcItem)) return;
    cairo_save(hDC);
    cairo_rectangle(hDC, m_rcPaint.left, m_rcPaint.top, RectWidth(m_rcPaint), RectHeight(m_rcPaint));
    cairo_clip(hDC);
    PaintBkColor(hDC);
    if (!m_sBkNormalImage.empty() && !DrawImage(hDC, m_sBkNormalImage.c_str())) m_sBkNormalImage.clear();
    const CDuiString& img = (m_uThumbState & UISTATE_PUSHED) && !m_sThumbPushedImage.empty() ? m_sThumbPushedImage
                            : (m_uThumbState & UISTATE_HOT) && !m_sThumbHotImage.empty()    ? m_sThumbHotImage
                                                                                           : m_sThumbNormalImage;
    bool drawn = false;
    if (!img.empty()) {
        wchar_t dest[64];
        std::swprintf(dest, 64, L"dest='%d,%d,%d,%d'", m_rcThumb.left - m_rcItem.left, m_rcThumb.top - m_rcItem.top,
                      m_rcThumb.right - m_rcItem.left, m_rcThumb.bottom - m_rcItem.top);
        drawn = DrawImage(hDC, img.c_str(), dest);
    }
    if (!drawn && m_nRange > 0) {
        RECT rc = m_rcThumb;
        if (m_bHorizontal) { rc.top += 1; rc.bottom -= 1; } else { rc.left += 1; rc.right -= 1; }
        CRenderEngine::DrawColor(hDC, rc, GetAdjustColor(m_dwThumbColor));
    }
    cairo_restore(hDC);
}

// ---------------------------------------------------------------- container

CContainerUI::CContainerUI() = default;

CContainerUI::~CContainerUI() {
    m_bDelayedDestroy = false;
    RemoveAll();
    delete m_pVerticalScrollBar;
    delete m_pHorizontalScrollBar;
}

LPCTSTR CContainerUI::GetClass() const { return L"ContainerUI"; }

void* CContainerUI::GetInterface(LPCTSTR pstrName) {
    if (Is(pstrName, L"IContainer")) return static_cast<IContainerUI*>(this);
    if (Is(pstrName, L"Container")) return static_cast<CContainerUI*>(this);
    return CControlUI::GetInterface(pstrName);
}

CControlUI* CContainerUI::GetItemAt(int iIndex) const {
    if (iIndex < 0 || iIndex >= static_cast<int>(m_items.size())) return nullptr;
    return m_items[iIndex];
}

int CContainerUI::GetItemIndex(CControlUI* pControl) const {
    auto it = std::find(m_items.begin(), m_items.end(), pControl);
    return it == m_items.end() ? -1 : static_cast<int>(it - m_items.begin());
}

bool CContainerUI::SetItemIndex(CControlUI* pControl, int iIndex) {
    int old = CContainerUI::GetItemIndex(pControl);
    if (old < 0 || iIndex < 0 || iIndex >= static_cast<int>(m_items.size())) return false;
    m_items.erase(m_items.begin() + old);
    m_items.insert(m_items.begin() + iIndex, pControl);
    NeedUpdate();
    return true;
}

int CContainerUI::GetCount() const { return static_cast<int>(m_items.size()); }

bool CContainerUI::Add(CControlUI* pControl) { return CContainerUI::AddAt(pControl, static_cast<int>(m_items.size())); }

bool CContainerUI::AddAt(CControlUI* pControl, int iIndex) {
    CheckUIThread();
    if (!pControl || iIndex < 0 || iIndex > static_cast<int>(m_items.size())) return false;
    m_items.insert(m_items.begin() + iIndex, pControl);
    if (m_pManager)
        m_pManager->InitControls(pControl, this);
    else
        pControl->SetManager(nullptr, this, false);
    if (IsVisible()) NeedUpdate();
    else pControl->SetInternVisible(false);
    return true;
}

bool CContainerUI::Remove(CControlUI* pControl) {
    int i = CContainerUI::GetItemIndex(pControl);
    if (i < 0) return false;
    return CContainerUI::RemoveAt(i);
}

bool CContainerUI::RemoveAt(int iIndex) {
    CheckUIThread();
    if (iIndex < 0 || iIndex >= static_cast<int>(m_items.size())) return false;
    CControlUI* pControl = m_items[iIndex];
    m_items.erase(m_items.begin() + iIndex);
    if (m_bAutoDestroy) {
        if (m_bDelayedDestroy && m_pManager)
            m_pManager->AddDelayedCleanup(pControl);
        else
            delete pControl;
    }
    NeedUpdate();
    return true;
}

void CContainerUI::RemoveAll() {
    std::vector<CControlUI*> items;
    items.swap(m_items);
    for (CControlUI* c : items) {
        if (!m_bAutoDestroy) continue;
        if (m_bDelayedDestroy && m_pManager)
            m_pManager->AddDelayedCleanup(c);
        else
            delete c;
    }
    NeedUpdate();
}

void CContainerUI::DoEvent(TEventUI& event) {
    if (kit::PassOnMouseEvent(*this, event, m_pParent, [&] { CControlUI::DoEvent(event); })) return;
    if (event.Type == UIEVENT_SETFOCUS) {
        m_bFocused = true;
        return;
    }
    if (event.Type == UIEVENT_KILLFOCUS) {
        m_bFocused = false;
        return;
    }
    if (m_pVerticalScrollBar && m_pVerticalScrollBar->IsVisible() && m_pVerticalScrollBar->IsEnabled()) {
        if (event.Type == UIEVENT_KEYDOWN) {
            switch (event.chKey) {
            case VK_DOWN: LineDown(); return;
            case VK_UP: LineUp(); return;
            case VK_NEXT: PageDown(); return;
            case VK_PRIOR: PageUp(); return;
            case VK_HOME: HomeUp(); return;
            case VK_END: EndDown(); return;
            default: break;
            }
        } else if (event.Type == UIEVENT_SCROLLWHEEL) {
            switch (LOWORD(event.wParam)) {
            case 0: LineUp(); return;
            case 1: LineDown(); return;
            default: break;
            }
        }
    } else if (m_pHorizontalScrollBar && m_pHorizontalScrollBar->IsVisible() && m_pHorizontalScrollBar->IsEnabled()) {
        if (event.Type == UIEVENT_SCROLLWHEEL) {
            switch (LOWORD(event.wParam)) {
            case 0: LineLeft(); return;
            case 1: LineRight(); return;
            default: break;
            }
        }
    }
    CControlUI::DoEvent(event);
}

void CContainerUI::SetVisible(bool bVisible) {
    if (m_bVisible == bVisible) return;
    CControlUI::SetVisible(bVisible);
    for (CControlUI* c : m_items) c->SetInternVisible(IsVisible());
}

void CContainerUI::SetInternVisible(bool bVisible) {
    CControlUI::SetInternVisible(bVisible);
    if (m_items.empty()) return;
    for (CControlUI* c : m_items) c->SetInternVisible(IsVisible());
}

void CContainerUI::SetMouseEnabled(bool bEnabled) {
    if (m_pVerticalScrollBar) m_pVerticalScrollBar->SetMouseEnabled(bEnabled);
    if (m_pHorizontalScrollBar) m_pHorizontalScrollBar->SetMouseEnabled(bEnabled);
    CControlUI::SetMouseEnabled(bEnabled);
}

void CContainerUI::SetInset(RECT rcInset) {
    m_rcInset = rcInset;
    NeedUpdate();
}

void CContainerUI::SetChildPadding(int iPadding) {
    m_iChildPadding = iPadding;
    NeedUpdate();
}

int CContainerUI::FindSelectable(int iIndex, bool bForward) const {
    if (m_items.empty()) return -1;
    auto selectable = [&](int i) {
        CControlUI* c = m_items[i];
        return c->GetInterface(L"ListItem") != nullptr && c->IsVisible() && c->IsEnabled();
    };
    auto plain = [&](int i) { return m_items[i]->IsVisible() && m_items[i]->IsEnabled(); };
    bool anyListItems = false;
    for (CControlUI* c : m_items)
        if (c->GetInterface(L"ListItem")) { anyListItems = true; break; }
    auto ok = [&](int i) { return anyListItems ? selectable(i) : plain(i); };
    int count = static_cast<int>(m_items.size());
    iIndex = Clamp(iIndex, 0, count - 1);
    if (bForward) {
        for (int i = iIndex; i < count; ++i) if (ok(i)) return i;
        for (int i = iIndex - 1; i >= 0; --i) if (ok(i)) return i;
    } else {
        for (int i = iIndex; i >= 0; --i) if (ok(i)) return i;
        for (int i = iIndex + 1; i < count; ++i) if (ok(i)) return i;
    }
    return -1;
}

CControlUI* CContainerUI::FindSubControl(LPCTSTR pstrSubControlName) {
    if (m_pManager) return m_pManager->FindSubControlByName(this, pstrSubControlName);
    // Without a manager: a plain walk.
    struct Walk {
        static CControlUI* Find(CControlUI* c, LPCTSTR name) {
            if (c->GetName() == name) return c;
            auto* cont = static_cast<CContainerUI*>(c->GetInterface(L"Container"));
            if (!cont) return nullptr;
            for (int i = 0; i < cont->GetCount(); ++i)
                if (CControlUI* r = Find(cont->GetItemAt(i), name)) return r;
            return nullptr;
        }
    };
    for (CControlUI* c : m_items)
        if (CControlUI* r = Walk::Find(c, pstrSubControlName)) return r;
    return nullptr;
}

RECT CContainerUI::InnerRect(RECT rc) const {
    rc.left += m_rcInset.left;
    rc.top += m_rcInset.top;
    rc.right -= m_rcInset.right;
    rc.bottom -= m_rcInset.bottom;
    if (m_pVerticalScrollBar && m_pVerticalScrollBar->IsVisible()) rc.right -= m_pVerticalScrollBar->GetFixedWidth();
    if (m_pHorizontalScrollBar && m_pHorizontalScrollBar->IsVisible())
        rc.bottom -= m_pHorizontalScrollBar->GetFixedHeight();
    return rc;
}

void CContainerUI::SetPos(RECT rc, bool bNeedInvalidate) {
    CControlUI::SetPos(rc, bNeedInvalidate);
    if (m_items.empty()) return;
    RECT inner = InnerRect(m_rcItem);
    for (size_t i = 0; i < m_items.size(); ++i) {
        CControlUI* c = m_items[i];
        if (!c->IsVisible()) continue;
        if (c->IsFloat()) {
            SetFloatPos(static_cast<int>(i));
        } else {
            RECT p = c->GetPadding();
            c->SetPos(RECT{inner.left + p.left, inner.top + p.top, inner.right - p.right, inner.bottom - p.bottom}, false);
        }
    }
}

void CContainerUI::SetFloatPos(int iIndex) {
    if (iIndex < 0 || iIndex >= static_cast<int>(m_items.size())) return;
    CControlUI* c = m_items[iIndex];
    if (!c || !c->IsVisible() || !c->IsFloat()) return;
    SIZE xy = c->GetFixedXY();
    SIZE sz{c->GetFixedWidth(), c->GetFixedHeight()};
    RECT rc{m_rcItem.left + xy.cx, m_rcItem.top + xy.cy, m_rcItem.left + xy.cx + sz.cx, m_rcItem.top + xy.cy + sz.cy};
    c->SetPos(rc, false);
}

void CContainerUI::DoPaint(HDC hDC, const RECT& rcPaint) {
    RECT rcTemp;
    if (!IntersectRect(&rcTemp, &rcPaint, &m_rcItem)) return;
    CControlUI::DoPaint(hDC, rcPaint);
    if (!m_items.empty()) {
        RECT inner = InnerRect(m_rcItem);
        RECT rcClip;
        bool innerVisible = IntersectRect(&rcClip, &rcTemp, &inner);
        for (CControlUI* c : m_items) {
            if (!c->IsVisible()) continue;
            const RECT& pos = c->GetPos();
            RECT hit;
            if (c->IsFloat()) {
                if (!IntersectRect(&hit, &rcTemp, &pos)) continue;
                c->DoPaint(hDC, rcTemp);
            } else {
                if (!innerVisible || !IntersectRect(&hit, &rcClip, &pos)) continue;
                c->DoPaint(hDC, rcClip);
            }
        }
    }
    if (m_pVerticalScrollBar && m_pVerticalScrollBar->IsVisible()) m_pVerticalScrollBar->DoPaint(hDC, rcTemp);
    if (m_pHorizontalScrollBar && m_pHorizontalScrollBar->IsVisible()) m_pHorizontalScrollBar->DoPaint(hDC, rcTemp);
}

void CContainerUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    std::wstring_view n(pstrName);
    if (n == L"inset") SetInset(ParseRect(pstrValue));
    else if (n == L"mousechild") SetMouseChildEnabled(ParseBool(pstrValue));
    else if (n == L"vscrollbar") EnableScrollBar(ParseBool(pstrValue), m_pHorizontalScrollBar != nullptr);
    else if (n == L"hscrollbar") EnableScrollBar(m_pVerticalScrollBar != nullptr, ParseBool(pstrValue));
    else if (n == L"vscrollbarstyle") {
        EnableScrollBar(true, m_pHorizontalScrollBar != nullptr);
        m_pVerticalScrollBar->ApplyAttributeList(pstrValue);
    } else if (n == L"hscrollbarstyle") {
        EnableScrollBar(m_pVerticalScrollBar != nullptr, true);
        m_pHorizontalScrollBar->ApplyAttributeList(pstrValue);
    } else if (n == L"childpadding") SetChildPadding(std::wcstol(pstrValue, nullptr, 10));
    else if (n == L"autodestroy") SetAutoDestroy(ParseBool(pstrValue));
    else CControlUI::SetAttribute(pstrName, pstrValue);
}

void CContainerUI::SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit) {
    for (CControlUI* c : m_items) c->SetManager(pManager, this, bInit);
    if (m_pVerticalScrollBar) m_pVerticalScrollBar->SetManager(pManager, this, bInit);
    if (m_pHorizontalScrollBar) m_pHorizontalScrollBar->SetManager(pManager, this, bInit);
    CControlUI::SetManager(pManager, pParent, bInit);
}

CControlUI* CContainerUI::FindControl(FINDCONTROLPROC Proc, void* pData, UINT uFlags) {
    if ((uFlags & UIFIND_VISIBLE) && !IsVisible()) return nullptr;
    if ((uFlags & UIFIND_ENABLED) && !IsEnabled()) return nullptr;
    if ((uFlags & UIFIND_HITTEST)) {
        if (!PtInRect(m_rcItem, *static_cast<POINT*>(pData))) return nullptr;
        if (!m_bMouseChildEnabled) {
            CControlUI* r = nullptr;
            if (m_pVerticalScrollBar) r = m_pVerticalScrollBar->FindControl(Proc, pData, uFlags);
            if (!r && m_pHorizontalScrollBar) r = m_pHorizontalScrollBar->FindControl(Proc, pData, uFlags);
            return r ? r : CControlUI::FindControl(Proc, pData, uFlags);
        }
    }
    if (uFlags & UIFIND_ME_FIRST) {
        if (CControlUI* r = CControlUI::FindControl(Proc, pData, uFlags)) return r;
    }
    if (m_pVerticalScrollBar)
        if (CControlUI* r = m_pVerticalScrollBar->FindControl(Proc, pData, uFlags)) return r;
    if (m_pHorizontalScrollBar)
        if (CControlUI* r = m_pHorizontalScrollBar->FindControl(Proc, pData, uFlags)) return r;
    RECT inner = InnerRect(m_rcItem);
    auto visit = [&](CControlUI* c) -> CControlUI* {
        CControlUI* r = c->FindControl(Proc, pData, uFlags);
        if (!r) return nullptr;
        if ((uFlags & UIFIND_HITTEST) && !r->IsFloat() && !PtInRect(inner, *static_cast<POINT*>(pData))) return nullptr;
        return r;
    };
    if (uFlags & UIFIND_TOP_FIRST) {
        for (auto it = m_items.rbegin(); it != m_items.rend(); ++it)
            if (CControlUI* r = visit(*it)) return r;
    } else {
        for (CControlUI* c : m_items)
            if (CControlUI* r = visit(c)) return r;
    }
    if (!(uFlags & UIFIND_ME_FIRST)) return CControlUI::FindControl(Proc, pData, uFlags);
    return nullptr;
}

SIZE CContainerUI::GetScrollPos() const {
    SIZE sz;
    if (m_pVerticalScrollBar && m_pVerticalScrollBar->IsVisible()) sz.cy = m_pVerticalScrollBar->GetScrollPos();
    if (m_pHorizontalScrollBar && m_pHorizontalScrollBar->IsVisible()) sz.cx = m_pHorizontalScrollBar->GetScrollPos();
    return sz;
}

SIZE CContainerUI::GetScrollRange() const {
    SIZE sz;
    if (m_pVerticalScrollBar && m_pVerticalScrollBar->IsVisible()) sz.cy = m_pVerticalScrollBar->GetScrollRange();
    if (m_pHorizontalScrollBar && m_pHorizontalScrollBar->IsVisible())
        sz.cx = m_pHorizontalScrollBar->GetScrollRange();
    return sz;
}

void CContainerUI::SetScrollPos(SIZE szPos) {
    int cx = 0, cy = 0;
    if (m_pVerticalScrollBar && m_pVerticalScrollBar->IsVisible()) {
        int old = m_pVerticalScrollBar->GetScrollPos();
        m_pVerticalScrollBar->SetScrollPos(szPos.cy);
        cy = m_pVerticalScrollBar->GetScrollPos() - old;
    }
    if (m_pHorizontalScrollBar && m_pHorizontalScrollBar->IsVisible()) {
        int old = m_pHorizontalScrollBar->GetScrollPos();
        m_pHorizontalScrollBar->SetScrollPos(szPos.cx);
        cx = m_pHorizontalScrollBar->GetScrollPos() - old;
    }
    if (cx == 0 && cy == 0) return;
    SetPos(m_rcItem, false);
    Invalidate();
}

void CContainerUI::LineUp() {
    int line = m_pVerticalScrollBar ? m_pVerticalScrollBar->GetLineSize() : 8;
    SIZE sz = GetScrollPos();
    sz.cy -= line;
    SetScrollPos(sz);
}
void CContainerUI::LineDown() {
    int line = m_pVerticalScrollBar ? m_pVerticalScrollBar->GetLineSize() : 8;
    SIZE sz = GetScrollPos();
    sz.cy += line;
    SetScrollPos(sz);
}
void CContainerUI::PageUp() {
    SIZE sz = GetScrollPos();
    RECT inner = InnerRect(m_rcItem);
    sz.cy -= RectHeight(inner);
    SetScrollPos(sz);
}
void CContainerUI::PageDown() {
    SIZE sz = GetScrollPos();
    RECT inner = InnerRect(m_rcItem);
    sz.cy += RectHeight(inner);
    SetScrollPos(sz);
}
void CContainerUI::HomeUp() {
    SIZE sz = GetScrollPos();
    sz.cy = 0;
    SetScrollPos(sz);
}
void CContainerUI::EndDown() {
    SIZE sz = GetScrollPos();
    sz.cy = GetScrollRange().cy;
    SetScrollPos(sz);
}
void CContainerUI::LineLeft() {
    SIZE sz = GetScrollPos();
    sz.cx -= 8;
    SetScrollPos(sz);
}
void CContainerUI::LineRight() {
    SIZE sz = GetScrollPos();
    sz.cx += 8;
    SetScrollPos(sz);
}
void CContainerUI::PageLeft() {
    SIZE sz = GetScrollPos();
    sz.cx -= RectWidth(InnerRect(m_rcItem));
    SetScrollPos(sz);
}
void CContainerUI::PageRight() {
    SIZE sz = GetScrollPos();
    sz.cx += RectWidth(InnerRect(m_rcItem));
    SetScrollPos(sz);
}
void CContainerUI::HomeLeft() {
    SIZE sz = GetScrollPos();
    sz.cx = 0;
    SetScrollPos(sz);
}
void CContainerUI::EndRight() {
    SIZE sz = GetScrollPos();
    sz.cx = GetScrollRange().cx;
    SetScrollPos(sz);
}

void CContainerUI::EnableScrollBar(bool bEnableVertical, bool bEnableHorizontal) {
    if (bEnableVertical && !m_pVerticalScrollBar) {
        m_pVerticalScrollBar = new CScrollBarUI();
        m_pVerticalScrollBar->SetOwner(this);
        m_pVerticalScrollBar->SetManager(m_pManager, nullptr, false);
        m_pVerticalScrollBar->SetVisible(false);
        if (m_pManager) {
            if (LPCTSTR def = m_pManager->GetDefaultAttributeList(L"VScrollBar")) m_pVerticalScrollBar->ApplyAttributeList(def);
        }
    } else if (!bEnableVertical && m_pVerticalScrollBar) {
        delete m_pVerticalScrollBar;
        m_pVerticalScrollBar = nullptr;
    }
    if (bEnableHorizontal && !m_pHorizontalScrollBar) {
        m_pHorizontalScrollBar = new CScrollBarUI();
        m_pHorizontalScrollBar->SetHorizontal(true);
        m_pHorizontalScrollBar->SetOwner(this);
        m_pHorizontalScrollBar->SetManager(m_pManager, nullptr, false);
        m_pHorizontalScrollBar->SetVisible(false);
        if (m_pManager) {
            if (LPCTSTR def = m_pManager->GetDefaultAttributeList(L"HScrollBar")) m_pHorizontalScrollBar->ApplyAttributeList(def);
        }
    } else if (!bEnableHorizontal && m_pHorizontalScrollBar) {
        delete m_pHorizontalScrollBar;
        m_pHorizontalScrollBar = nullptr;
    }
    NeedUpdate();
}

void CContainerUI::ProcessScrollBar(RECT rc, int cxRequired, int cyRequired) {
    // rc is the area inside the inset, scroll bars not yet removed.
    if (m_pHorizontalScrollBar) {
        int width = RectWidth(rc) - (m_pVerticalScrollBar && m_pVerticalScrollBar->IsVisible() ? m_pVerticalScrollBar->GetFixedWidth() : 0);
        if (cxRequired > width) {
            int h = m_pHorizontalScrollBar->GetFixedHeight();
            m_pHorizontalScrollBar->SetScrollRange(cxRequired - width);
            m_pHorizontalScrollBar->SetPos(RECT{rc.left, rc.bottom - h, rc.left + width, rc.bottom}, false);
            if (!m_pHorizontalScrollBar->IsVisible()) m_pHorizontalScrollBar->SetVisible(true);
        } else if (m_pHorizontalScrollBar->IsVisible()) {
            m_pHorizontalScrollBar->SetScrollRange(0);
            m_pHorizontalScrollBar->SetScrollPos(0);
            m_pHorizontalScrollBar->SetVisible(false);
        }
    }
    if (m_pVerticalScrollBar) {
        int height = RectHeight(rc) - (m_pHorizontalScrollBar && m_pHorizontalScrollBar->IsVisible() ? m_pHorizontalScrollBar->GetFixedHeight() : 0);
        if (cyRequired > height) {
            int w = m_pVerticalScrollBar->GetFixedWidth();
            m_pVerticalScrollBar->SetScrollRange(cyRequired - height);
            m_pVerticalScrollBar->SetPos(RECT{rc.right - w, rc.top, rc.right, rc.top + height}, false);
            if (!m_pVerticalScrollBar->IsVisible()) m_pVerticalScrollBar->SetVisible(true);
        } else if (m_pVerticalScrollBar->IsVisible()) {
            m_pVerticalScrollBar->SetScrollRange(0);
            m_pVerticalScrollBar->SetScrollPos(0);
            m_pVerticalScrollBar->SetVisible(false);
        }
    }
}

// ---------------------------------------------------------------- vertical layout

LPCTSTR CVerticalLayoutUI::GetClass() const { return L"VerticalLayoutUI"; }

void* CVerticalLayoutUI::GetInterface(LPCTSTR pstrName) {
    if (Is(pstrName, L"VerticalLayout")) return this;
    return CContainerUI::GetInterface(pstrName);
}

namespace {

// Shared by the vertical and horizontal layouts: `vertical` picks the main axis.
void LayoutLinear(CContainerUI* self, std::vector<CControlUI*>& items, RECT rc, int childPadding, bool vertical,
                  SIZE scroll, int* needed) {
    auto main = [&](SIZE s) { return vertical ? s.cy : s.cx; };
    auto cross = [&](SIZE s) { return vertical ? s.cx : s.cy; };
    SIZE avail{RectWidth(rc), RectHeight(rc)};
    int nAdjustables = 0, fixedSum = 0, nEstimate = 0;
    for (CControlUI* c : items) {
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
    int expand = nAdjustables > 0 ? std::max(0, room / nAdjustables) : 0;
    int remainder = nAdjustables > 0 ? std::max(0, room - expand * nAdjustables) : 0;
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
        m = Clamp(m, lo, hi);
        int crossAvail = vertical ? avail.cx - p.left - p.right : avail.cy - p.top - p.bottom;
        int x = cross(sz);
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
        c->SetPos(r, false);
    }
    (void)self;
    *needed = total;
}

}  // namespace

void CContainerUI::LayoutScrolled(bool vertical, const std::function<int(RECT inner)>& layout) {
    RECT content{m_rcItem.left + m_rcInset.left, m_rcItem.top + m_rcInset.top, m_rcItem.right - m_rcInset.right,
                 m_rcItem.bottom - m_rcInset.bottom};
    CScrollBarUI* const& bar = vertical ? m_pVerticalScrollBar : m_pHorizontalScrollBar;
    for (int pass = 0; pass < 2; ++pass) {
        bool before = bar && bar->IsVisible();
        int needed = layout(InnerRect(m_rcItem));
        if (vertical) {
            ProcessScrollBar(content, 0, needed);
        } else {
            ProcessScrollBar(content, needed, 0);
        }
        bool after = bar && bar->IsVisible();
        if (before == after) break;
    }
}

int CContainerUI::LayoutInLine(RECT inner, bool vertical) {
    int needed = 0;
    LayoutLinear(this, m_items, inner, m_iChildPadding, vertical, GetScrollPos(), &needed);
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i]->IsFloat()) SetFloatPos(static_cast<int>(i));
    return needed;
}

void CVerticalLayoutUI::SetPos(RECT rc, bool bNeedInvalidate) {
    CControlUI::SetPos(rc, bNeedInvalidate);
    LayoutScrolled(true, [this](RECT inner) { return LayoutInLine(inner, true); });
}

// ---------------------------------------------------------------- horizontal layout

LPCTSTR CHorizontalLayoutUI::GetClass() const { return L"HorizontalLayoutUI"; }

void* CHorizontalLayoutUI::GetInterface(LPCTSTR pstrName) {
    if (Is(pstrName, L"HorizontalLayout")) return this;
    return CContainerUI::GetInterface(pstrName);
}

void CHorizontalLayoutUI::SetPos(RECT rc, bool bNeedInvalidate) {
    CControlUI::SetPos(rc, bNeedInvalidate);
    LayoutScrolled(false, [this](RECT inner) { return LayoutInLine(inner, false); });
}

// ---------------------------------------------------------------- tile layout

LPCTSTR CTileLayoutUI::GetClass() const { return L"TileLayoutUI"; }

void* CTileLayoutUI::GetInterface(LPCTSTR pstrName) {
    if (Is(pstrName, L"TileLayout")) return this;
    return CContainerUI::GetInterface(pstrName);
}

void CTileLayoutUI::SetItemSize(SIZE szItem) {
    m_szItem = szItem;
    NeedUpdate();
}

void CTileLayoutUI::SetColumns(int nCols) {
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
        if (m_szItem.cx > 0 && m_nColumnsFixed == 0)
            m_nColumns = std::max(1, (width + m_iChildPadding) / (m_szItem.cx + m_iChildPadding));
        int cellW = m_szItem.cx > 0 ? m_szItem.cx : (width - (m_nColumns - 1) * m_iChildPadding) / std::max(1, m_nColumns);
        SIZE scroll = GetScrollPos();
        int x = 0, y = inner.top - scroll.cy, rowH = 0, col = 0, needed = 0;
        for (size_t i = 0; i < m_items.size(); ++i) {
            CControlUI* c = m_items[i];
            if (!c->IsVisible()) continue;
            if (c->IsFloat()) {
                SetFloatPos(static_cast<int>(i));
                continue;
            }
            SIZE sz = c->EstimateSize(SIZE{cellW, RectHeight(inner)});
            int h = m_szItem.cy > 0 ? m_szItem.cy : (sz.cy > 0 ? sz.cy : cellW);
            RECT p = c->GetPadding();
            x = inner.left + col * (cellW + m_iChildPadding);
            c->SetPos(RECT{x + p.left, y + p.top, x + cellW - p.right, y + h - p.bottom}, false);
            rowH = std::max(rowH, h);
            if (++col >= m_nColumns) {
                col = 0;
                y += rowH + m_iChildPadding;
                needed += rowH + m_iChildPadding;
                rowH = 0;
            }
        }
        needed += rowH;
        if (col == 0 && needed > 0 && rowH == 0) needed -= m_iChildPadding;
        return needed;
    });
}

// ---------------------------------------------------------------- tab layout

LPCTSTR CTabLayoutUI::GetClass() const { return L"TabLayoutUI"; }

void* CTabLayoutUI::GetInterface(LPCTSTR pstrName) {
    if (Is(pstrName, L"TabLayout")) return this;
    return CContainerUI::GetInterface(pstrName);
}

bool CTabLayoutUI::Add(CControlUI* pControl) { return AddAt(pControl, GetCount()); }

bool CTabLayoutUI::AddAt(CControlUI* pControl, int iIndex) {
    if (!CContainerUI::AddAt(pControl, iIndex)) return false;
    if (m_iCurSel == -1 && pControl->IsVisible()) {
        m_iCurSel = GetItemIndex(pControl);
    } else {
        if (iIndex <= m_iCurSel && m_iCurSel >= 0 && GetItemAt(m_iCurSel) != pControl) ++m_iCurSel;
        pControl->SetVisible(false);
    }
    return true;
}

bool CTabLayoutUI::Remove(CControlUI* pControl) {
    int index = GetItemIndex(pControl);
    if (!CContainerUI::Remove(pControl)) return false;
    if (m_iCurSel == index) {
        if (GetCount() > 0) {
            m_iCurSel = 0;
            GetItemAt(0)->SetVisible(true);
        } else {
            m_iCurSel = -1;
        }
        NeedParentUpdate();
    } else if (m_iCurSel > index) {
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
    for (int i = 0; i < GetCount(); ++i) GetItemAt(i)->SetVisible(i == iIndex);
    NeedParentUpdate();
    if (m_pManager) {
        m_pManager->SetNextTabControl();
        m_pManager->SendNotify(this, L"tabselect", m_iCurSel, old);
    }
    return true;
}

bool CTabLayoutUI::SelectItem(CControlUI* pControl) {
    int i = GetItemIndex(pControl);
    return i >= 0 && SelectItem(i);
}

void CTabLayoutUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    if (std::wstring_view(pstrName) == L"selectedid") SelectItem(static_cast<int>(std::wcstol(pstrValue, nullptr, 10)));
    else CContainerUI::SetAttribute(pstrName, pstrValue);
}

void CTabLayoutUI::SetPos(RECT rc, bool bNeedInvalidate) {
    CControlUI::SetPos(rc, bNeedInvalidate);
    RECT inner = InnerRect(m_rcItem);
    for (size_t i = 0; i < m_items.size(); ++i) {
        CControlUI* c = m_items[i];
        if (!c->IsVisible()) continue;
        if (c->IsFloat()) {
            SetFloatPos(static_cast<int>(i));
            continue;
        }
        if (static_cast<int>(i) != m_iCurSel) continue;
        RECT p = c->GetPadding();
        c->SetPos(RECT{inner.left + p.left, inner.top + p.top, inner.right - p.right, inner.bottom - p.bottom}, false);
    }
}

// ---------------------------------------------------------------- child layout

LPCTSTR CChildLayoutUI::GetClass() const { return L"ChildLayoutUI"; }

void* CChildLayoutUI::GetInterface(LPCTSTR pstrName) {
    if (Is(pstrName, L"ChildLayout")) return this;
    return CContainerUI::GetInterface(pstrName);
}

void CChildLayoutUI::Init() {
    CContainerUI::Init();
    if (m_pstrXMLFile.empty() || GetCount() > 0) return;
    CDialogBuilder builder;
    CControlUI* child = builder.Create(m_pstrXMLFile.c_str(), L"xml", nullptr, nullptr, nullptr);
    if (child) Add(child);
}

void CChildLayoutUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    if (std::wstring_view(pstrName) == L"xmlfile") SetChildLayoutXML(pstrValue);
    else CContainerUI::SetAttribute(pstrName, pstrValue);
}

}  // namespace DuiLib
