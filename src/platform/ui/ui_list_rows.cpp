/*
 * Keeps row indexes and the selected index in step with the children of a container, and reads the
 * row style attributes into a TListInfoUI. The selection is held twice, as the owner's curSel and
 * as a flag in the row. ReleaseSelection undoes the old one and checks the new candidate, but
 * leaves it to the caller to select it and store its index. After a removal both
 * SelectionAfterRemoval and RenumberRows are needed.
 */
#include "platform/ui/ui_list_rows.h"

#include "platform/ui/ui_render.h"

#include <algorithm>
#include <cwchar>

namespace DuiLib {

namespace kit {

IListItemUI* AsItem(CControlUI* c) { return c ? static_cast<IListItemUI*>(c->GetInterface(L"ListItem")) : nullptr; }

void RenumberRows(const CContainerUI& rows, int from) {
    // A child that is no row is skipped but still uses up a number. After row 2 of five goes, a
    // call from 2 gives the former rows 3 and 4 the indexes 2 and 3.
    for (int i = std::max(0, from); i < rows.GetCount(); ++i)
        if (IListItemUI* it = AsItem(rows.GetItemAt(i))) it->SetIndex(i);
}

IListItemUI* ReleaseSelection(const CContainerUI& owner, int& curSel, int index) {
    if (curSel >= 0) {
        if (IListItemUI* it = AsItem(owner.GetItemAt(curSel))) {
            // Reset before Select(false), so code reached from that call already finds no current
            // row.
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

void SelectionAfterRemoval(int& curSel, int removed) {
    // With row 5 selected, removing row 2 gives 4, removing row 5 gives -1, and removing row 7
    // changes nothing.
    if (removed == curSel) curSel = -1;
    else if (removed < curSel) --curSel;
}

bool ListInfoAttribute(TListInfoUI& info, std::wstring_view n, LPCTSTR v) {
    // Text without a number reads as 0, which is the first font added, not the default font.
    if (n == L"itemfont") info.nFont = static_cast<int>(std::wcstol(v, nullptr, 10));
    else if (n == L"itemalign") {
        // The three alignment bits are cleared before one is set, so the last "itemalign" wins;
        // other style bits stay.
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


}  // namespace kit

}  // namespace DuiLib
