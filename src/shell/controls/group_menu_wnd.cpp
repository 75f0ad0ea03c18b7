/*
 * Runs the popup windows of a group menu. With an owner entry the window is a sub-menu that
 * borrows the entry's nested entries; without one it is a top-level menu built from a skin. The
 * windows reach each other through one shared observer, whose broadcasts close all menus or just
 * those below a given window. A window registers in Init, gives borrowed entries back before it
 * goes, and deletes itself in its final message, so it must be created with new.
 */
#include "shell/controls/group_menu_wnd.h"

#include "shell/controls/group_menu_element.h"
#include "shell/controls/group_menu_ui.h"

#include <algorithm>

namespace DuiLib {

namespace {

bool IsGroupMenuWindow(HWND h) { return h && bus::GetWindowClass(h) == L"GroupMenuWnd"; }

template <typename Fn>
void ForEachNestedEntry(CGroupMenuElementUI& owner, Fn fn) {
    // Walks by index, so `fn` must not add entries to the owner or remove them from it.
    for (int i = 0; i < owner.GetCount(); ++i) {
        CControlUI* c = owner.GetItemAt(i);
        if (c->GetInterface(CGroupMenuElementUI::kInterfaceName)) fn(c);
    }
}

}  // namespace

CGroupMenuWnd::CGroupMenuWnd(IGroupMenuCallBack* callback, HWND parent) : m_hParent(parent), m_pCallback(callback) {}

CGroupMenuWnd::~CGroupMenuWnd() { GetGroupMenuObserver().RemoveReceiver(this); }

GroupMenuObserver& CGroupMenuWnd::GetGroupMenuObserver() {
    // Allocated once and not freed, so a menu destroyed late in the program's exit can still
    // unregister.
    static auto* observer = new GroupMenuObserver();
    return *observer;
}

void CGroupMenuWnd::BroadcastFrom(HWND from, WPARAM code) {
    ContextMenuParam param;
    param.wParam = code;
    param.hWnd = from;
    GetGroupMenuObserver().Broadcast(param);
}

void CGroupMenuWnd::Init(LPCTSTR skinType, CGroupMenuElementUI* owner, STRINGorID xml, int x, int y) {
    m_basePoint = POINT{x, y};
    // Set before Create, because WM_CREATE arrives inside that call and the owner decides which
    // kind of menu is built.
    m_pOwner = owner;
    m_pLayout = nullptr;
    if (skinType && *skinType) m_skinType = skinType;
    m_xml = xml.m_lpstr;
    GetGroupMenuObserver().AddReceiver(this);
    const HWND ownerWindow = m_pOwner ? m_pOwner->GetMenuHWND() : m_hParent;
    // A window that cannot be built is destroyed inside Create; its final message deletes this.
    if (!Create(ownerWindow, L"", WS_POPUP, WS_EX_TOOLWINDOW | WS_EX_TOPMOST, 0, 0, 0, 0)) return;
    DuiLib::ShowWindow(m_hWnd, SW_SHOW);
    // A top-level menu takes the keyboard, so that Escape and losing the focus close it.
    if (!m_pOwner) SetForegroundWindow(m_hWnd);
}

bool CGroupMenuWnd::Receive(ContextMenuParam param) {
    if (!m_hWnd) return true;
    if (param.wParam == kMenuCloseAll) {
        Close();
    } else if (param.wParam == kMenuCloseOthers) {
        // The walk starts at the parent, so the sender itself stays open. If A opened B and B
        // opened C, a broadcast from A closes B and C, and one from B closes C alone.
        for (HWND p = GetParent(m_hWnd); p; p = GetParent(p)) {
            if (p != param.hWnd) continue;
            Close();
            break;
        }
    }
    return true;
}

LRESULT CGroupMenuWnd::OnCreateMenu() {
    m_pm.Init(m_hWnd);
    CGroupMenuBuilderCallback builderCallback;
    CDialogBuilder builder;
    CControlUI* root = builder.Create(m_xml.c_str(), m_skinType.empty() ? L"xml" : m_skinType.c_str(),
                                      &builderCallback, &m_pm);
    // -1 in answer to WM_CREATE makes the window's creation fail.
    if (!root) return -1;
    m_pLayout = root;
    // Called before the layout is measured, so entries the callback adds or hides count in the
    // window's size.
    if (m_pCallback) m_pCallback->OnGroupMenuCreated(root);
    m_pm.AttachDialog(root);
    const RECT work = GetWorkArea();
    const SIZE size = root->EstimateSize(SIZE{RectWidth(work), RectHeight(work)});
    m_pm.SetInitSize(size.cx, size.cy);
    SetWindowPos(m_hWnd, 0, m_basePoint.x, m_basePoint.y, size.cx, size.cy, SWP_NOZORDER | SWP_SHOWWINDOW);
    return 0;
}

LRESULT CGroupMenuWnd::OnCreateSubMenu() {
    SetWindowStyle(m_hWnd, (GetWindowStyle(m_hWnd) & ~WS_CAPTION) | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
    m_pm.Init(m_hWnd);
    CPaintManagerUI* ownerPm = m_pOwner->GetManager();
    // Lets the sub-menu draw with the resources of the menu it came from, as it has no skin of its
    // own to load them.
    m_pm.UseParentResource(ownerPm);
    auto* list = new CGroupMenuUI();
    m_pLayout = list;
    list->SetManager(&m_pm, nullptr, true);
    if (LPCTSTR defaults = ownerPm ? ownerPm->GetDefaultAttributeList(L"GroupMenu") : nullptr)
        list->ApplyAttributeList(defaults);
    list->SetBkColor(0xFFFFFFFF);
    list->SetBorderColor(0xFF85E4FF);
    list->SetBorderSize(0);
    // The list only borrows the entries: they still belong to the owner entry, and destroying them
    // here would leave it with dangling children.
    list->GetList()->SetAutoDestroy(false);
    list->EnableScrollBar(true, false);
    SIZE size{0, 0};
    ForEachNestedEntry(*m_pOwner, [&](CControlUI* entry) {
        // Added before measuring, because an entry's text can be measured only once it has a list
        // and a paint manager.
        list->Add(entry);
        const SIZE sz = entry->EstimateSize(SIZE{0, 0});
        size.cx = std::max(size.cx, sz.cx);
        size.cy += sz.cy;
    });
    m_pm.AttachDialog(list);
    // Three entries 25 high give 75 + 4 = 79.
    const RECT rc = PlaceSubMenu(SIZE{size.cx + 4, size.cy + 4});
    SetWindowPos(m_hWnd, 0, rc.left, rc.top, RectWidth(rc), RectHeight(rc), SWP_NOZORDER | SWP_NOACTIVATE);
    return 0;
}

RECT CGroupMenuWnd::PlaceSubMenu(SIZE size) const {
    const RECT work = GetWorkArea();
    RECT parent{};
    GetWindowRect(m_hParent, &parent);
    POINT ownerTop{m_pOwner->GetPos().left, m_pOwner->GetPos().top};
    ClientToScreen(m_hParent, &ownerTop);
    const int cx = size.cx + 2;
    // Opens to the right of the parent, level with the owner entry. With the work area ending at
    // 1000, an entry at 950 and a height of 79, the bottom would be 1029, so the menu moves to 871
    // to 950.
    RECT rc{parent.right, ownerTop.y, parent.right + cx, ownerTop.y + size.cy};
    if (rc.bottom > work.bottom) OffsetRect(&rc, 0, -size.cy);  // flips up: its bottom at its old top
    if (rc.right > work.right) rc = RECT{parent.left - cx, rc.top, parent.left, rc.bottom};
    // If flipping up went past the top, the menu returns to the entry's height; likewise one that
    // went past the left edge returns to the right side.
    if (rc.top < work.top) OffsetRect(&rc, 0, ownerTop.y - rc.top);
    if (rc.left < work.left) rc = RECT{parent.right, rc.top, parent.right + cx, rc.bottom};
    return rc;
}

void CGroupMenuWnd::ReturnOwnerEntries() {
    if (!m_pOwner) return;
    CPaintManagerUI* ownerPm = m_pOwner->GetManager();
    ForEachNestedEntry(*m_pOwner, [&](CControlUI* entry) {
        // The sub-menu's paint manager must drop its references to the entry before the entry goes
        // back to the owner's manager.
        m_pm.ReapObjects(entry);
        entry->SetManager(ownerPm, m_pOwner, false);
        entry->SetInternVisible(false);
        if (auto* item = static_cast<IListItemUI*>(entry->GetInterface(L"ListItem"))) item->SetOwner(nullptr);
    });
    // The cast holds because a window with an owner has a CGroupMenuUI as its layout. RemoveAll
    // empties the list without destroying the entries, as automatic destruction is off.
    if (auto* list = static_cast<CGroupMenuUI*>(m_pLayout)) list->RemoveAll();
}

// With the owner null, the WM_DESTROY and final message that follow leave the entry alone.
void CGroupMenuWnd::DetachOwner() {
    ReturnOwnerEntries();
    m_pOwner = nullptr;
}

LRESULT CGroupMenuWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    switch (uMsg) {
    case WM_CREATE:
        return m_pOwner ? OnCreateSubMenu() : OnCreateMenu();
    // Right clicks are swallowed, so they neither reach the entries nor open a context menu.
    case WM_CONTEXTMENU:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
        return 0;
    case WM_KILLFOCUS:
        // wParam is the window gaining the focus. Moving between menus of the chain keeps them
        // open; any other window, or none, closes them all.
        if (IsGroupMenuWindow(static_cast<HWND>(wParam))) break;
        BroadcastFrom(m_hWnd, kMenuCloseAll);
        return 0;
    case WM_CLOSE:
        if (m_pOwner) m_pOwner->SetFocus();
        // The layout still exists at this point, so the callback can read the check marks.
        if (m_pCallback) m_pCallback->OnGroupMenuClose(m_pLayout);
        break;
    case WM_KEYDOWN:
        if (wParam != VK_ESCAPE) break;
        Close();
        return 0;
    case WM_DESTROY:
        // Last chance to return the entries while the layout and its paint manager are alive.
        if (m_pOwner) ReturnOwnerEntries();
        break;
    default:
        break;
    }
    LRESULT result = 0;
    if (m_pm.MessageHandler(uMsg, wParam, lParam, result)) return result;
    return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

void CGroupMenuWnd::OnFinalMessage(HWND) {
    GetGroupMenuObserver().RemoveReceiver(this);
    if (m_pOwner) {
        // Lets the entry open a sub-menu again, since CreateMenuWnd does nothing while this
        // pointer is set.
        m_pOwner->SetMenuWnd(nullptr);
        m_pOwner->ClearPushed();
    }
    delete this;
}

}  // namespace DuiLib
