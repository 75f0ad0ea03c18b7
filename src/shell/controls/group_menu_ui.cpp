/*
 * Restricts a menu's list to menu entries and sizes it for display. Each added entry has its own
 * nested entries hidden, so that they take no room in the row until a sub-menu shows them. The
 * builder callback creates both kinds of control when a skin is read.
 */
#include "shell/controls/group_menu_ui.h"

#include "shell/controls/group_menu_element.h"

#include <algorithm>
#include <string_view>

namespace DuiLib {

namespace {

bool IsMenuElement(CControlUI* c) { return c && c->GetInterface(CGroupMenuElementUI::kInterfaceName); }

// Uses the internal visibility, which leaves the visibility set by the skin or the program
// untouched.
void HideOwnEntries(CControlUI* element) {
    auto* container = static_cast<CContainerUI*>(element->GetInterface(L"Container"));
    if (!container) return;
    for (int i = 0; i < container->GetCount(); ++i) {
        CControlUI* child = container->GetItemAt(i);
        if (IsMenuElement(child)) child->SetInternVisible(false);
    }
}

}  // namespace

CGroupMenuUI::CGroupMenuUI() { GetHeader()->SetVisible(false); }

bool CGroupMenuUI::Add(CControlUI* pControl) {
    if (!IsMenuElement(pControl)) return false;
    HideOwnEntries(pControl);
    return CListUI::Add(pControl);
}

bool CGroupMenuUI::AddAt(CControlUI* pControl, int iIndex) {
    if (!IsMenuElement(pControl)) return false;
    HideOwnEntries(pControl);
    return CListUI::AddAt(pControl, iIndex);
}

// A control that is not a menu entry is answered with -1 here and does not reach the list.
int CGroupMenuUI::GetItemIndex(CControlUI* pControl) const {
    return IsMenuElement(pControl) ? CListUI::GetItemIndex(pControl) : -1;
}

bool CGroupMenuUI::SetItemIndex(CControlUI* pControl, int iIndex) {
    return IsMenuElement(pControl) && CListUI::SetItemIndex(pControl, iIndex);
}

bool CGroupMenuUI::Remove(CControlUI* pControl) { return IsMenuElement(pControl) && CListUI::Remove(pControl); }

// The width covers the rows beyond the limit too, so scrolling does not reveal a wider entry.
// Twelve visible entries 25 high give 10 * 25 + 6 = 256.
SIZE CGroupMenuUI::EstimateSize(SIZE szAvailable) {
    int cx = 0;
    int cy = 0;
    for (int i = 0; i < GetCount(); ++i) {
        CControlUI* c = GetItemAt(i);
        if (!c->IsVisible()) continue;
        const SIZE sz = c->EstimateSize(szAvailable);
        cx = std::max(cx, static_cast<int>(sz.cx));
        if (i < kVisibleRows) cy += sz.cy;
    }
    return SIZE{cx + 16, cy + 6};
}

CControlUI* CGroupMenuBuilderCallback::CreateControl(LPCTSTR pstrClass) {
    // A null tag is treated as an empty one, as a view must not be built from a null pointer.
    const std::wstring_view tag = pstrClass ? pstrClass : L"";
    if (tag == L"GroupMenu") return new CGroupMenuUI();
    if (tag == L"GroupMenuElement") return new CGroupMenuElementUI();
    return nullptr;
}

}  // namespace DuiLib
