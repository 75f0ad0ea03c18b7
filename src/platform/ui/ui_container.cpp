/*
 * Keeps an ordered list of child controls, places, paints and searches them, and scrolls them with
 * two optional bars held outside the list. InnerRect, the area left by the inset and the visible
 * bars, is shared by layout, painting and hit testing, so the three agree on where ordinary
 * children can appear. Scroll commands end in SetScrollPos, which lays the children out again only
 * when a bar really moved. List changes made through calls qualified with CContainerUI:: bypass
 * overrides, so a subclass that tracks its children has to override each entry point.
 */
#include "platform/ui/ui_container.h"

#include "platform/ui/ui_kit_helpers.h"
#include "platform/ui/ui_manager.h"
#include "platform/ui/ui_render.h"

#include <algorithm>
#include <cwchar>

namespace DuiLib {

namespace {
using kit::Clamp;
}  // namespace

// ---------------------------------------------------------------- container

CContainerUI::CContainerUI() = default;

// Turning delayed destruction off makes RemoveAll delete the children at once instead of queueing
// them with the manager. Inside a destructor the call reaches this class's RemoveAll, not a
// subclass's. The scroll bars are not in the list and need their own delete.
CContainerUI::~CContainerUI() {
    m_bDelayedDestroy = false;
    RemoveAll();
    delete m_pVerticalScrollBar;
    delete m_pHorizontalScrollBar;
}

// An index out of range gives null, which lets callers pass -1 for "no selection".
CControlUI* CContainerUI::GetItemAt(int iIndex) const {
    if (iIndex < 0 || iIndex >= static_cast<int>(m_items.size())) return nullptr;
    return m_items[iIndex];
}

int CContainerUI::GetItemIndex(CControlUI* pControl) const {
    auto it = std::find(m_items.begin(), m_items.end(), pControl);
    return it == m_items.end() ? -1 : static_cast<int>(it - m_items.begin());
}

// The new index counts positions after the control has been taken out. In A B C D, moving A to 2
// gives B C A D. The control is only moved, so its parent and manager stay as they are.
bool CContainerUI::SetItemIndex(CControlUI* pControl, int iIndex) {
    int old = CContainerUI::GetItemIndex(pControl);
    if (old < 0 || iIndex < 0 || iIndex >= static_cast<int>(m_items.size())) return false;
    m_items.erase(m_items.begin() + old);
    m_items.insert(m_items.begin() + iIndex, pControl);
    NeedUpdate();
    return true;
}

int CContainerUI::GetCount() const { return static_cast<int>(m_items.size()); }

// Runs this class's AddAt even when a subclass overrides it, which is why the combo overrides
// both.
bool CContainerUI::Add(CControlUI* pControl) { return CContainerUI::AddAt(pControl, static_cast<int>(m_items.size())); }

bool CContainerUI::AddAt(CControlUI* pControl, int iIndex) {
    CheckUIThread();
    // An index equal to the count appends. On false nothing has been inserted, and the control
    // still belongs to the caller.
    if (!pControl || iIndex < 0 || iIndex > static_cast<int>(m_items.size())) return false;
    m_items.insert(m_items.begin() + iIndex, pControl);
    // With a manager the child is initialised through it; without one only the parent link is set,
    // and SetManager passes the manager down later.
    if (m_pManager)
        m_pManager->InitControls(pControl, this);
    else
        pControl->SetManager(nullptr, this, false);
    // A child added to a hidden container is hidden with it and needs no layout yet.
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
    // The child leaves the list before it is destroyed, so the list does not hold a dead pointer
    // meanwhile.
    m_items.erase(m_items.begin() + iIndex);
    // Without auto-destroy the control survives and the caller must look after it. Otherwise, with
    // delayed destruction on and a manager present, the manager frees it later, so a control can
    // be removed while its own event is still running.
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
    // Swapping first makes the container empty before the first child is destroyed, so code
    // reached from a child's destructor finds no half-deleted list.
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
    if (TakeFocusEvent(event, false)) return;
    // The vertical bar has priority: while it is visible and enabled, the wheel and the scroll
    // keys drive it. The horizontal bar gets the wheel only when the vertical one is not usable,
    // and it gets no keys.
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
    // Children receive IsVisible(), not bVisible, because this container may still be hidden
    // through its parent.
    for (CControlUI* c : m_items) c->SetInternVisible(IsVisible());
}

void CContainerUI::SetInternVisible(bool bVisible) {
    CControlUI::SetInternVisible(bVisible);
    if (m_items.empty()) return;
    for (CControlUI* c : m_items) c->SetInternVisible(IsVisible());
}

// The flag goes to the scroll bars and this control, not to the children.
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

// Looks for a usable child from iIndex in the given direction, then turns back the other way from
// the start. With five children of which only 1 and 4 are usable, forward from 2 gives 4, and
// backward from 0 finds nothing there and gives 1. Returns -1 when no child qualifies.
int CContainerUI::FindSelectable(int iIndex, bool bForward) const {
    if (m_items.empty()) return -1;
    auto selectable = [&](int i) {
        CControlUI* c = m_items[i];
        return c->GetInterface(L"ListItem") != nullptr && c->IsVisible() && c->IsEnabled();
    };
    auto plain = [&](int i) { return m_items[i]->IsVisible() && m_items[i]->IsEnabled(); };
    // One list item among the children is enough to rule out those that are not, such as
    // separators between rows.
    bool anyListItems = false;
    for (CControlUI* c : m_items)
        if (c->GetInterface(L"ListItem")) { anyListItems = true; break; }
    auto ok = [&](int i) { return anyListItems ? selectable(i) : plain(i); };
    int count = static_cast<int>(m_items.size());
    // Lets callers pass "current - 1" or "current + 1" without checking the ends.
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
    // Depth first in child order, so the first match wins; this container's own name is not
    // tested.
    for (CControlUI* c : m_items)
        if (CControlUI* r = Walk::Find(c, pstrSubControlName)) return r;
    return nullptr;
}

// Only visible bars take up room. A 200 wide area at 0 with an inset of 5 and a 16 wide vertical
// bar ends at 200 - 5 - 16 = 179. An area smaller than its inset comes out inverted, as nothing is
// clamped here.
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
    // The plain container stacks its children: each one placed here gets the whole inner area less
    // its own padding. Subclasses override SetPos to arrange them differently.
    PlaceChildren([inner](int, CControlUI* c) { FillWith(c, inner); });
}

void CContainerUI::FillWith(CControlUI* child, RECT inner) {
    RECT p = child->GetPadding();
    child->SetPos(RECT{inner.left + p.left, inner.top + p.top, inner.right - p.right, inner.bottom - p.bottom}, false);
}

// Places a floating child by its fixed offset from the container's corner, with inset and scroll
// position left out. In a container at (100, 50), an offset of (10, 20) and a size of 30 by 40
// give the rectangle 110, 70, 140, 110. Hidden and non-floating children are left alone.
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
        // An empty inner area must not end the painting, since floating children and the bars do
        // not depend on it.
        bool innerVisible = IntersectRect(&rcClip, &rcTemp, &inner);
        for (CControlUI* c : m_items) {
            if (!c->IsVisible()) continue;
            const RECT& pos = c->GetPos();
            RECT hit;
            // Floating children may cover the inset and are cut only by the container; the others
            // are cut by the inner area. Painting follows list order, so later children lie on
            // top.
            if (c->IsFloat()) {
                if (!IntersectRect(&hit, &rcTemp, &pos)) continue;
                c->DoPaint(hDC, rcTemp);
            } else {
                if (!innerVisible || !IntersectRect(&hit, &rcClip, &pos)) continue;
                c->DoPaint(hDC, rcClip);
            }
        }
    }
    // Painted last so that no child covers the bars.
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
        // Creates the bar if there is none, so the pointer below is valid. The other argument
        // repeats the horizontal bar's present state, as passing false would delete that bar.
        EnableScrollBar(true, m_pHorizontalScrollBar != nullptr);
        m_pVerticalScrollBar->ApplyAttributeList(pstrValue);
    } else if (n == L"hscrollbarstyle") {
        EnableScrollBar(m_pVerticalScrollBar != nullptr, true);
        m_pHorizontalScrollBar->ApplyAttributeList(pstrValue);
    } else if (n == L"childpadding") SetChildPadding(std::wcstol(pstrValue, nullptr, 10));
    else if (n == L"autodestroy") SetAutoDestroy(ParseBool(pstrValue));
    else CControlUI::SetAttribute(pstrName, pstrValue);
}

// Passes the manager down the whole subtree, bars included, before this control takes it.
void CContainerUI::SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit) {
    for (CControlUI* c : m_items) c->SetManager(pManager, this, bInit);
    if (m_pVerticalScrollBar) m_pVerticalScrollBar->SetManager(pManager, this, bInit);
    if (m_pHorizontalScrollBar) m_pHorizontalScrollBar->SetManager(pManager, this, bInit);
    CControlUI::SetManager(pManager, pParent, bInit);
}

// A child placed wholly outside this container (a list row scrolled away) cannot be seen: the
// layout walk (UIFIND_UPDATETEST) leaves it and what it holds alone, as whatever brings it into
// sight lays it out (a container places all its children; a list body lays out a row coming into
// view). A child never placed (empty rectangle) is always visited.
namespace {
bool OutOfSight(const RECT& container, CControlUI* child) {
    const RECT& pos = child->GetPos();
    RECT seen;
    return !IsRectEmpty(pos) && !IntersectRect(&seen, &pos, &container);
}
}  // namespace

// Asks the bars, then the children, then this control, unless UIFIND_ME_FIRST puts this control at
// the front. The first control that answers ends the search. The visible and enabled flags cut off
// the whole subtree, not just this control.
CControlUI* CContainerUI::FindControl(FINDCONTROLPROC Proc, void* pData, UINT uFlags) {
    if ((uFlags & UIFIND_VISIBLE) && !IsVisible()) return nullptr;
    if ((uFlags & UIFIND_ENABLED) && !IsEnabled()) return nullptr;
    if ((uFlags & UIFIND_HITTEST)) {
        if (!PtInRect(m_rcItem, *static_cast<POINT*>(pData))) return nullptr;
        // With mouse children off, a hit can land only on a scroll bar or on the container itself.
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
        if ((uFlags & UIFIND_UPDATETEST) && OutOfSight(m_rcItem, c)) return nullptr;
        CControlUI* r = c->FindControl(Proc, pData, uFlags);
        if (!r) return nullptr;
        // A child may reach under a bar or into the inset, where it is not painted, so a hit there
        // does not count. Floating controls are painted there and are exempt.
        if ((uFlags & UIFIND_HITTEST) && !r->IsFloat() && !PtInRect(inner, *static_cast<POINT*>(pData))) return nullptr;
        return r;
    };
    // Reverse order finds the child painted last, the topmost one, first.
    if (uFlags & UIFIND_TOP_FIRST) {
        for (auto it = m_items.rbegin(); it != m_items.rend(); ++it)
            if (CControlUI* r = visit(*it)) return r;
    } else {
        for (CControlUI* c : m_items)
            if (CControlUI* r = visit(c)) return r;
    }
    // This control was already asked above if UIFIND_ME_FIRST is set.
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
        // The bar may limit the position it is given, so the distance is measured from what it
        // holds afterwards. Scrolling past the end then counts as no movement.
        cy = m_pVerticalScrollBar->GetScrollPos() - old;
    }
    if (m_pHorizontalScrollBar && m_pHorizontalScrollBar->IsVisible()) {
        int old = m_pHorizontalScrollBar->GetScrollPos();
        m_pHorizontalScrollBar->SetScrollPos(szPos.cx);
        cx = m_pHorizontalScrollBar->GetScrollPos() - old;
    }
    if (cx == 0 && cy == 0) return;
    // Laying out at the unchanged rectangle is what moves the children to the new scroll position.
    SetPos(m_rcItem, false);
    Invalidate();
}

void CContainerUI::LineUp() {
    // The 8 stands in when there is no vertical bar; SetScrollPos then has nothing to move
    // vertically.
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
    // A page is the height of the inner area: at position 500 with 300 visible, the next position
    // is 200.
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
    // The range is the largest useful position, as ProcessScrollBar sets it to the content size
    // less the visible size.
    sz.cy = GetScrollRange().cy;
    SetScrollPos(sz);
}
void CContainerUI::LineLeft() {
    SIZE sz = GetScrollPos();
    // Sideways steps are a fixed 8 and do not ask the bar for its line size.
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

// Creates or deletes each bar to match its flag; a bar that already exists is kept with its style
// and position. Both flags count on every call, so a caller changing one bar must pass the present
// state of the other.
void CContainerUI::EnableScrollBar(bool bEnableVertical, bool bEnableHorizontal) {
    if (bEnableVertical && !m_pVerticalScrollBar) {
        m_pVerticalScrollBar = new CScrollBarUI();
        m_pVerticalScrollBar->SetOwner(this);
        m_pVerticalScrollBar->SetManager(m_pManager, nullptr, false);
        // A new bar stays hidden until ProcessScrollBar finds that the content does not fit.
        m_pVerticalScrollBar->SetVisible(false);
        if (m_pManager) {
            // Defaults are applied only on creation, so a style attribute set afterwards overrides
            // them.
            if (LPCTSTR def = m_pManager->GetDefaultAttributeList(L"VScrollBar")) m_pVerticalScrollBar->ApplyAttributeList(def);
        }
    } else if (!bEnableVertical && m_pVerticalScrollBar) {
        delete m_pVerticalScrollBar;
        m_pVerticalScrollBar = nullptr;
    }
    if (bEnableHorizontal && !m_pHorizontalScrollBar) {
        m_pHorizontalScrollBar = new CScrollBarUI();
        // Set before the default attributes, so they are applied to a bar that already has its
        // direction.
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

// Shows, places or hides the bars for content of the given size. With 300 visible and 500
// required, the vertical range becomes 200. Content that fits exactly needs no bar.
void CContainerUI::ProcessScrollBar(RECT rc, int cxRequired, int cyRequired) {
    // rc is the area inside the inset, scroll bars not yet removed.
    if (m_pHorizontalScrollBar) {
        // The horizontal bar is settled first, using the vertical bar's visibility from before
        // this call. The vertical bar below then sees the horizontal one's new state.
        int width = RectWidth(rc) - (m_pVerticalScrollBar && m_pVerticalScrollBar->IsVisible() ? m_pVerticalScrollBar->GetFixedWidth() : 0);
        if (cxRequired > width) {
            int h = m_pHorizontalScrollBar->GetFixedHeight();
            m_pHorizontalScrollBar->SetScrollRange(cxRequired - width);
            m_pHorizontalScrollBar->SetPos(RECT{rc.left, rc.bottom - h, rc.left + width, rc.bottom}, false);
            if (!m_pHorizontalScrollBar->IsVisible()) m_pHorizontalScrollBar->SetVisible(true);
        } else if (m_pHorizontalScrollBar->IsVisible()) {
            // Range and position return to 0 before the bar is hidden, so it does not come back
            // later with an old offset.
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
            // The bar ends above a visible horizontal bar, leaving the corner free.
            m_pVerticalScrollBar->SetPos(RECT{rc.right - w, rc.top, rc.right, rc.top + height}, false);
            if (!m_pVerticalScrollBar->IsVisible()) m_pVerticalScrollBar->SetVisible(true);
        } else if (m_pVerticalScrollBar->IsVisible()) {
            m_pVerticalScrollBar->SetScrollRange(0);
            m_pVerticalScrollBar->SetScrollPos(0);
            m_pVerticalScrollBar->SetVisible(false);
        }
    }
}

}  // namespace DuiLib
