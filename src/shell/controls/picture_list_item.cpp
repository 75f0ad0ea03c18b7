/*
 * Narrows a date-grouped row to its date label: text goes to m_date, presses and double clicks
 * bypass the base handler, and no item text is drawn.
 */
#include "shell/controls/picture_list_item.h"

namespace kesto::shell {

using namespace DuiLib;

void PictureListItemUI::SetText(LPCTSTR pstrText) {
    // Text set while m_date is null is dropped, not kept for later.
    if (m_date) m_date->SetText(pstrText);
}

void PictureListItemUI::DoEvent(TEventUI& event) {
    switch (event.Type) {
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_RBUTTONDOWN:
    case UIEVENT_DBLCLICK:
        PassToOwner(event);
        return;
    default:
        GroupByDateListItemUI::DoEvent(event);
    }
}

void PictureListItemUI::DrawItemText(HDC, const RECT&) {}

}  // namespace kesto::shell
