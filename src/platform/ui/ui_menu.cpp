/*
 * Runs popup menus as a chain of windows in which a sub-menu's window has the menu that opened it
 * as its parent. CMenuWnd::Init registers the window with one global observer and creates it;
 * WM_CREATE then builds the content, from a skin for a top-level menu or by borrowing the owner
 * element's children for a sub-menu. Elements turn hovering, clicks and Return into sub-menus or a
 * choice, and broadcast codes on which the windows close themselves. Borrowed elements go back on
 * WM_DESTROY, and the window deletes itself in its final message.
 */
#include "platform/ui/ui_menu.h"

#include "platform/ui/ui_builder.h"
#include "platform/ui/ui_kit_helpers.h"
#include "platform/ui/ui_manager.h"

#include <algorithm>
#include <cwchar>

namespace DuiLib {

namespace {
// The name must match CMenuWnd::GetWindowClassName. A null handle counts as no menu.
bool IsMenuWindow(HWND h) { return h && bus::GetWindowClass(h) == L"MenuWnd"; }

}  // namespace

// ---------------------------------------------------------------- menu

CMenuUI::CMenuUI() {
    GetHeader()->SetVisible(false);
    m_ListInfo.dwHotBkColor = 0xFFE9F5FF;
    m_ListInfo.rcTextPadding = RECT{24, 0, 12, 0};
}
// As wide as the widest visible item and as high as all visible items together, plus the insets of
// the inner list and of the menu. Items of 80x25 and 120x25 without insets give 120x50.
SIZE CMenuUI::EstimateSize(SIZE szAvailable) {
    int cx = 0, cy = 0;
    for (int i = 0; i < GetCount(); ++i) {
        CControlUI* c = GetItemAt(i);
        if (!c->IsVisible()) continue;
        SIZE sz = c->EstimateSize(szAvailable);
        cx = std::max(cx, sz.cx);
        cy += sz.cy;
    }
    RECT inset = GetList()->GetInset();
    return SIZE{cx + inset.left + inset.right + m_rcInset.left + m_rcInset.right,
                cy + inset.top + inset.bottom + m_rcInset.top + m_rcInset.bottom};
}

// ---------------------------------------------------------------- window

CMenuWnd::CMenuWnd(HWND hParent) : m_hParent(hParent) {}

// Covers a window that got no final message; removing a receiver that has already left does
// nothing.
CMenuWnd::~CMenuWnd() { GetGlobalContextMenuObserver().RemoveReceiver(this); }

ContextMenuObserver& CMenuWnd::GetGlobalContextMenuObserver() {
    // Not destroyed at exit, so a menu that goes away late can still unregister.
    static auto* observer = new ContextMenuObserver();
    return *observer;
}

// The members are set before Create because WM_CREATE arrives inside it and reads them. The window
// starts with no size; the build methods place it.
void CMenuWnd::Init(CMenuElementUI* pOwner, STRINGorID xml, LPCTSTR pSkinType, POINT point) {
    m_BasedPoint = point;
    m_pOwner = pOwner;
    m_pLayout = nullptr;
    m_xml = xml.m_lpstr;
    if (pSkinType) m_sType = pSkinType;
    GetGlobalContextMenuObserver().AddReceiver(this);
    HWND owner = m_pOwner && m_pOwner->GetManager() ? m_pOwner->GetManager()->GetPaintWindow() : m_hParent;
    // A window that cannot be built is destroyed inside Create; its final message deletes this.
    if (!Create(owner, L"", WS_POPUP, WS_EX_TOOLWINDOW | WS_EX_TOPMOST, 0, 0, 0, 0)) return;
    DuiLib::ShowWindow(m_hWnd, SW_SHOW);
}

// For kMenuCloseOthers the window walks up its parents and closes if it finds param.hWnd there.
// With A opening B and B opening C, hWnd = A closes B and C but not A. The other codes are ignored
// here.
bool CMenuWnd::Receive(ContextMenuParam param) {
    if (!m_hWnd) return true;
    if (param.wParam == kMenuCloseAll) {
        Close();
    } else if (param.wParam == kMenuCloseOthers) {
        for (HWND p = GetParent(m_hWnd); p; p = GetParent(p)) {
            if (p == param.hWnd) {
                Close();
                break;
            }
        }
    }
    return true;
}

// A sub-menu shows its owner element's elements beside the owner, on the side that fits.
void CMenuWnd::BuildSubMenu(const RECT& work) {
    m_pm.UseParentResource(m_pOwner->GetManager());
    m_pLayout = new CMenuUI();
    m_pLayout->SetBkColor(0xFFFFFFFF);
    m_pLayout->SetBorderColor(0xFFC6C7D2);
    m_pLayout->SetBorderSize(1);
    // The elements still belong to the owner element, so removing them from this list must not
    // delete them.
    m_pLayout->GetList()->SetAutoDestroy(false);
    m_pLayout->EnableScrollBar(true, false);
    // Applied after the colours and border above, so a default for "Menu" in the skin can override
    // them.
    if (CPaintManagerUI* opm = m_pOwner->GetManager())
        if (LPCTSTR def = opm->GetDefaultAttributeList(L"Menu")) m_pLayout->ApplyAttributeList(def);
    for (int i = 0; i < m_pOwner->GetCount(); ++i) {
        CControlUI* c = m_pOwner->GetItemAt(i);
        // Other children, such as a label inside the owner element, stay where they are.
        if (!c->GetInterface(CMenuElementUI::kInterfaceName)) continue;
        // Undoes the hiding done by CMenuElementUI::AddAt.
        c->SetInternVisible(true);
        m_pLayout->Add(c);
    }
    // Attached before measuring, since an element without a manager cannot measure its text.
    m_pm.AttachDialog(m_pLayout);
    SIZE sz = m_pLayout->EstimateSize(SIZE{RectWidth(work), RectHeight(work)});
    sz.cx += 4;
    sz.cy += 4;
    RECT owner = m_pOwner->GetPos();
    POINT pt{owner.right, owner.top};
    ClientToScreen(m_pOwner->GetManager()->GetPaintWindow(), &pt);
    // Flips to the owner's left side when the right has no room. With the owner at 300 to 500 on
    // screen, a width of 150 and a work area ending at 600, 650 is too far, so x becomes 300 - 150
    // = 150.
    if (pt.x + sz.cx > work.right) {
        POINT left{owner.left, owner.top};
        ClientToScreen(m_pOwner->GetManager()->GetPaintWindow(), &left);
        pt.x = left.x - sz.cx;
    }
    // Moves up just far enough to fit; a menu higher than the work area starts at its top.
    if (pt.y + sz.cy > work.bottom) pt.y = std::max(work.top, work.bottom - sz.cy);
    SetWindowPos(m_hWnd, 0, pt.x, pt.y, sz.cx, sz.cy, SWP_NOZORDER | SWP_NOACTIVATE);
}

// A top-level menu is built from its skin at the point it was opened at, kept on the work area,
// and announced to the observers (kMenuBuilt). False when the skin has no menu.
bool CMenuWnd::BuildTopMenu(const RECT& work) {
    CDialogBuilder builder;
    CControlUI* root = builder.Create(m_xml.c_str(), m_sType.c_str(), nullptr, &m_pm);
    m_pLayout = ControlAs<CMenuUI>(root, L"menu root");
    if (!m_pLayout) {
        // A root of another type has not been attached to the manager yet, so it is freed here.
        delete root;
        return false;
    }
    m_pm.AttachDialog(m_pLayout);
    SIZE sz = m_pm.GetInitSize();
    // The skin's own size counts only if both sides are positive; otherwise the content decides.
    if (sz.cx <= 0 || sz.cy <= 0) sz = m_pLayout->EstimateSize(SIZE{RectWidth(work), RectHeight(work)});
    POINT pt = m_BasedPoint;
    // The menu flips to the other side of the point: at x = 950 with a width of 100 and a right
    // edge of 1000 it opens at 850.
    if (pt.x + sz.cx > work.right) pt.x = std::max(work.left, pt.x - sz.cx);
    if (pt.y + sz.cy > work.bottom) pt.y = std::max(work.top, pt.y - sz.cy);
    SetWindowPos(m_hWnd, 0, pt.x, pt.y, sz.cx, sz.cy, SWP_NOZORDER | SWP_NOACTIVATE);
    ContextMenuParam built;
    built.wParam = kMenuBuilt;
    built.hWnd = m_hWnd;
    built.pControl = m_pLayout;
    // This runs inside Create, before Init shows the window, so receivers see the menu while it is
    // still hidden.
    GetGlobalContextMenuObserver().Broadcast(built);
    return true;
}

// Focus leaving the menus (for a window that is no menu) closes them all.
void CMenuWnd::CloseAllUnlessMenu(HWND focusTo) {
    // Opening a sub-menu moves the focus to another menu window, which must not close the chain.
    // Focus going to no window at all does close it.
    if (IsMenuWindow(focusTo)) return;
    ContextMenuParam p;
    p.wParam = kMenuCloseAll;
    p.hWnd = m_hWnd;
    GetGlobalContextMenuObserver().Broadcast(p);
}

// The sub-menu's elements go back to their owner element, hidden again.
void CMenuWnd::ReturnElementsToOwner() {
    for (int i = 0; i < m_pOwner->GetCount(); ++i) {
        CControlUI* c = m_pOwner->GetItemAt(i);
        if (!c->GetInterface(CMenuElementUI::kInterfaceName)) continue;
        // This window's manager has to let go of the element before the owner's manager takes it
        // over.
        m_pm.ReapObjects(c);
        c->SetManager(m_pOwner->GetManager(), m_pOwner, false);
        c->SetInternVisible(false);
        // The list owner was this window's layout, which is about to go away.
        if (auto* item = static_cast<IListItemUI*>(c->GetInterface(L"ListItem"))) item->SetOwner(nullptr);
    }
    // Only empties the list, as its auto-destroy was switched off in BuildSubMenu.
    if (m_pLayout) m_pLayout->RemoveAll();
}

LRESULT CMenuWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    switch (uMsg) {
    case WM_CREATE:
        m_pm.Init(m_hWnd);
        if (m_pOwner) BuildSubMenu(GetWorkArea());
        else if (!BuildTopMenu(GetWorkArea())) return -1;
        return 0;
    case WM_KILLFOCUS:
        CloseAllUnlessMenu(static_cast<HWND>(wParam));
        return 0;
    case WM_KEYDOWN:
        if (wParam == VK_ESCAPE) {
            Close();
            return 0;
        }
        break;
    // Right-button messages stop here, so the controls in the menu do not see them.
    case WM_CONTEXTMENU:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
        return 0;
    case WM_DESTROY:
        // The elements must leave before the layout is torn down. The message then still goes on
        // to the manager and the base class.
        if (m_pOwner) ReturnElementsToOwner();
        break;
    default:
        break;
    }
    LRESULT lRes = 0;
    if (m_pm.MessageHandler(uMsg, wParam, lParam, lRes)) return lRes;
    return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

// Called by the owner's destructor. Clearing m_pOwner makes WM_DESTROY and OnFinalMessage leave
// the dying owner alone.
void CMenuWnd::DetachOwner() {
    if (m_pLayout && m_pOwner) m_pLayout->RemoveAll();
    m_pOwner = nullptr;
}

void CMenuWnd::OnFinalMessage(HWND) {
    GetGlobalContextMenuObserver().RemoveReceiver(this);
    if (m_pOwner) {
        // Clears the owner's pointer, so that CreateMenuWnd can open the sub-menu again later.
        m_pOwner->SetMenuWnd(nullptr);
        m_pOwner->Invalidate();
    }
    // Nothing may touch the object after this.
    delete this;
}

// ---------------------------------------------------------------- element

CMenuElementUI::CMenuElementUI() {
    m_cxyFixed.cy = 25;
    m_bMouseChildEnabled = false;
}

CMenuElementUI::~CMenuElementUI() {
    if (m_pWindow) {
        CMenuWnd* w = m_pWindow;
        m_pWindow = nullptr;
        // Must precede DestroyWindow, whose WM_DESTROY would otherwise hand the elements back to
        // an owner that is half destroyed.
        w->DetachOwner();
        DestroyWindow(w->GetHWND());
    }
}

bool CMenuElementUI::Add(CControlUI* pControl) { return AddAt(pControl, GetCount()); }

bool CMenuElementUI::AddAt(CControlUI* pControl, int iIndex) {
    if (!CListContainerElementUI::AddAt(pControl, iIndex)) return false;
    // Nested menu elements appear only in the sub-menu's window, so they are kept hidden within
    // this row.
    if (pControl->GetInterface(L"MenuElement")) pControl->SetInternVisible(false);
    return true;
}

bool CMenuElementUI::HasSubMenu() const {
    for (CControlUI* c : m_items)
        if (c->GetInterface(L"MenuElement")) return true;
    return false;
}

HWND CMenuElementUI::GetMenuHWND() const { return m_pManager ? m_pManager->GetPaintWindow() : 0; }

// Does nothing while the sub-menu is open. The broadcast first closes whatever is open below this
// menu, so a sibling's sub-menu does not stay beside the new one.
void CMenuElementUI::CreateMenuWnd() {
    if (m_pWindow) return;
    ContextMenuParam p;
    p.wParam = kMenuCloseOthers;
    p.hWnd = GetMenuHWND();
    CMenuWnd::GetGlobalContextMenuObserver().Broadcast(p);
    // Stored before Init, because a failed creation resets it through SetMenuWnd(nullptr) and
    // frees the window; it must not be used after Init without a check.
    m_pWindow = new CMenuWnd(GetMenuHWND());
    m_pWindow->Init(this, L"", L"", POINT{});
}

// The choice is announced before the menus close, while the element is still in place. No member
// is used after the first broadcast, since a receiver may already tear the menu down.
void CMenuElementUI::Choose() {
    HWND h = GetMenuHWND();
    ContextMenuParam p;
    p.wParam = kMenuItemChosen;
    p.hWnd = h;
    p.pControl = this;
    CMenuWnd::GetGlobalContextMenuObserver().Broadcast(p);
    p.wParam = kMenuCloseAll;
    p.pControl = nullptr;
    CMenuWnd::GetGlobalContextMenuObserver().Broadcast(p);
}

bool CMenuElementUI::Activate() {
    if (!CControlUI::Activate()) return false;
    if (HasSubMenu()) CreateMenuWnd();
    else Choose();
    return true;
}

void CMenuElementUI::DoEvent(TEventUI& event) {
    switch (event.Type) {
    case UIEVENT_MOUSEENTER:
        CListContainerElementUI::DoEvent(event);
        // An open sub-menu stays open when the mouse comes back to its owner.
        if (m_pWindow || !IsEnabled()) return;
        if (HasSubMenu()) {
            Select();
            CreateMenuWnd();
        } else {
            ContextMenuParam p;
            // An element without a sub-menu still closes the one a sibling left open.
            p.wParam = kMenuCloseOthers;
            p.hWnd = GetMenuHWND();
            CMenuWnd::GetGlobalContextMenuObserver().Broadcast(p);
            Select();
        }
        return;
    case UIEVENT_BUTTONDOWN:
        if (IsEnabled()) m_bPressed = true;
        CListContainerElementUI::DoEvent(event);
        return;
    case UIEVENT_BUTTONUP:
        // A click counts only if it was pressed on this element and released inside it, both while
        // enabled.
        if (m_bPressed && IsEnabled() && PtInRect(m_rcItem, event.ptMouse)) {
            // Reset first, because Choose may lead to the end of this element.
            m_bPressed = false;
            if (HasSubMenu()) CreateMenuWnd();
            else Choose();
            return;
        }
        m_bPressed = false;
        return;
    case UIEVENT_KEYDOWN:
        if (event.chKey == VK_RETURN && IsEnabled()) {
            Activate();
            return;
        }
        break;
    default:
        break;
    }
    CListContainerElementUI::DoEvent(event);
}

// A fixed width or height wins; a zero one is worked out from the text and font. Text 60 wide with
// padding of 24 and 12 gives 60 + 24 + 12 + 20 = 116. Without a manager a zero stays zero.
SIZE CMenuElementUI::EstimateSize(SIZE szAvailable) {
    SIZE sz{m_cxyFixed.cx, m_cxyFixed.cy};
    if (sz.cx == 0 && m_pManager) {
        TListInfoUI* info = m_pOwner ? m_pOwner->GetListInfo() : nullptr;
        int font = info ? info->nFont : -1;
        RECT pad = info ? info->rcTextPadding : RECT{};
        SIZE text = CRenderEngine::GetTextSize(m_pManager->GetPaintDC(), m_pManager, m_sText.c_str(), font, DT_SINGLELINE);
        sz.cx = text.cx + pad.left + pad.right + 20;
    }
    if (sz.cy == 0 && m_pManager) {
        TFontInfo* f = m_pManager->GetFontInfo(-1);
        sz.cy = (f ? f->tmHeight : 16) + 8;
    }
    (void)szAvailable;
    return sz;
}

void CMenuElementUI::DoPaint(HDC hDC, const RECT& rcPaint) {
    RECT clip;
    if (!IntersectRect(&clip, &rcPaint, &m_rcItem)) return;
    CListContainerElementUI::DoPaint(hDC, rcPaint);
    // Save and restore keep the clip and the arrow's colour from leaking into whatever is painted
    // next.
    cairo_save(hDC);
    cairo_rectangle(hDC, clip.left, clip.top, RectWidth(clip), RectHeight(clip));
    cairo_clip(hDC);
    DrawItemText(hDC, m_rcItem);
    if (HasSubMenu()) {
        // A small arrow marks a sub-menu.
        double cx = m_rcItem.right - 10, cy = (m_rcItem.top + m_rcItem.bottom) / 2.0;
        // In an item spanning 0 to 200 by 0 to 25, cx is 190 and cy 12.5, so the tip lies at (192,
        // 12.5) and the base at x = 187.
        cairo_set_source_rgb(hDC, 0.35, 0.35, 0.35);
        cairo_move_to(hDC, cx - 3, cy - 4);
        cairo_line_to(hDC, cx + 2, cy);
        cairo_line_to(hDC, cx - 3, cy + 4);
        cairo_close_path(hDC);
        cairo_fill(hDC);
    }
    cairo_restore(hDC);
}

void CMenuElementUI::DrawItemText(HDC hDC, const RECT& rcItem) {
    // Colours, font and padding come from the owning list, so an element outside a menu draws no
    // text.
    if (m_sText.empty() || !m_pOwner) return;
    TListInfoUI* info = m_pOwner->GetListInfo();
    DWORD color = info->dwTextColor;
    // Later tests win: disabled beats selected, and selected beats hot.
    if (m_uButtonState & UISTATE_HOT) color = info->dwHotTextColor;
    if (m_bSelected) color = info->dwSelectedTextColor;
    if (!IsEnabled()) color = info->dwDisabledTextColor;
    RECT rc{rcItem.left + info->rcTextPadding.left, rcItem.top + info->rcTextPadding.top,
            rcItem.right - info->rcTextPadding.right, rcItem.bottom - info->rcTextPadding.bottom};
    if (info->bShowHtml) {
        int n = 0;
        CRenderEngine::DrawHtmlText(hDC, m_pManager, rc, m_sText.c_str(), color, nullptr, nullptr, n, DT_SINGLELINE | info->uTextStyle);
    } else {
        CRenderEngine::DrawText(hDC, m_pManager, rc, m_sText.c_str(), color, info->nFont, DT_SINGLELINE | info->uTextStyle);
    }
}

}  // namespace DuiLib
