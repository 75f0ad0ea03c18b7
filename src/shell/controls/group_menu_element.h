#pragma once
// An entry of a group menu (tag "GroupMenuElement"): a check mark that a click toggles while the
// menu stays open; entries nested in an entry make its sub-menu.

#include "platform/ui/UIlib.h"

namespace DuiLib {

class CGroupMenuWnd;

class CGroupMenuElementUI : public CListContainerElementUI {
    DUI_DECLARE_CONTROL(CGroupMenuElementUI, CListContainerElementUI, L"GroupMenuElementUI", L"GroupMenuElement")

public:
    static constexpr int kHeight = 25;

    CGroupMenuElementUI();
    ~CGroupMenuElementUI() override;

    bool IsChecked() const { return m_bChecked; }
    void SetChecked(bool checked);

    // Opens this entry's sub-menu beside it (nothing when one is open).
    void CreateMenuWnd();
    CGroupMenuWnd* GetMenuWnd() const { return m_pSubMenu; }
    void SetMenuWnd(CGroupMenuWnd* wnd) { m_pSubMenu = wnd; }
    bool HasChildEntries() const;
    // The window of the menu this entry sits in.
    HWND GetMenuHWND() const { return m_pManager ? m_pManager->GetPaintWindow() : 0; }
    // Clears the pushed state once its sub-menu is gone.
    void ClearPushed();

    void DoEvent(TEventUI& event) override;
    bool Activate() override;
    SIZE EstimateSize(SIZE szAvailable) override;
    void DoPaint(HDC hDC, const RECT& rcPaint) override;
    void DrawItemText(HDC hDC, const RECT& rcItem) override;

private:
    void ShowChildEntries();
    void OpenSubMenu();

    CGroupMenuWnd* m_pSubMenu = nullptr;
    bool m_bChecked = false;
};

}  // namespace DuiLib
