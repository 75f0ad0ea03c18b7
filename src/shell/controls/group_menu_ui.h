#pragma once
// The list of a group menu (tag "GroupMenu"), which holds only group-menu entries and shows at most
// ten rows before it scrolls, and the builder callback that makes a group menu's skin.

#include "platform/ui/UIlib.h"

namespace DuiLib {

class CGroupMenuUI : public CListUI {
    DUI_DECLARE_CONTROL(CGroupMenuUI, CListUI, L"GroupMenuUI", L"GroupMenu")

public:
    static constexpr int kVisibleRows = 10;

    CGroupMenuUI();

    // Only "GroupMenuElement" controls; an element's own entries start hidden.
    bool Add(CControlUI* pControl) override;
    bool AddAt(CControlUI* pControl, int iIndex) override;
    int GetItemIndex(CControlUI* pControl) const override;
    bool SetItemIndex(CControlUI* pControl, int iIndex) override;
    bool Remove(CControlUI* pControl) override;

    // The widest entry + 16 wide; the first ten visible entries + 6 high.
    SIZE EstimateSize(SIZE szAvailable) override;
};

// Builds "GroupMenu" and "GroupMenuElement"; null for other tags.
class CGroupMenuBuilderCallback : public IDialogBuilderCallback {
public:
    CControlUI* CreateControl(LPCTSTR pstrClass) override;
};

}  // namespace DuiLib
