#pragma once
// The window of a group menu: a popup kept above its owner, built from a skin of "GroupMenu" and
// "GroupMenuElement" tags (or, for a sub-menu, from its owner entry's nested entries). Every open
// group menu listens to the group-menu observer (apart from the one of ordinary menus): code 1
// closes them all, code 2 closes those owned, directly or not, by the sending window. The window
// deletes itself once closed.

#include "platform/ui/UIlib.h"
#include "shell/controls/group_menu_callback.h"

#include <string>

namespace DuiLib {

class CGroupMenuElementUI;

using GroupMenuObserver = ObserverImpl<int, ContextMenuParam>;

class CGroupMenuWnd : public CWindowWnd, public ReceiverImpl<int, ContextMenuParam> {
public:
    CGroupMenuWnd(IGroupMenuCallBack* callback, HWND parent);
    ~CGroupMenuWnd() override;

    static GroupMenuObserver& GetGroupMenuObserver();
    // Broadcasts `code` (kMenuCloseAll or kMenuCloseOthers) from the window `from`.
    static void BroadcastFrom(HWND from, WPARAM code);

    // Opens the menu: a top-level menu from the skin `xml` (of `skinType`) at the screen point
    // (x, y), or, with an owner entry, that entry's sub-menu beside it.
    void Init(LPCTSTR skinType, CGroupMenuElementUI* owner, STRINGorID xml, int x, int y);

    LPCTSTR GetWindowClassName() const override { return L"GroupMenuWnd"; }
    CPaintManagerUI* GetPaintManager() override { return &m_pm; }
    // The menu's root control (for a sub-menu its list); null before the window is built.
    CControlUI* GetLayout() const { return m_pLayout; }
    // The owner entry is going away: its nested entries are not touched again.
    void DetachOwner();

    bool Receive(ContextMenuParam param) override;
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    void OnFinalMessage(HWND hWnd) override;

private:
    LRESULT OnCreateMenu();
    LRESULT OnCreateSubMenu();
    // The screen rectangle of a sub-menu of the given size beside its owner entry.
    RECT PlaceSubMenu(SIZE size) const;
    void ReturnOwnerEntries();

    HWND m_hParent;
    POINT m_basePoint{};
    std::wstring m_xml;
    std::wstring m_skinType;
    CPaintManagerUI m_pm;
    CGroupMenuElementUI* m_pOwner = nullptr;
    CControlUI* m_pLayout = nullptr;
    IGroupMenuCallBack* m_pCallback;
};

}  // namespace DuiLib
