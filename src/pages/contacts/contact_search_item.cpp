/*
 * Draws a contact row whose matched name or number part stands out. SetHit and SetMatch only store
 * the hit's kind and range; at each paint DrawItemText asks NameMarkup and NumbersMarkup for the
 * text, and the kind decides which of them applies the range.
 */
#include "pages/contacts/contact_search_item.h"

#include "pages/contacts/contact_list_text.h"
#include "shell/controls/multi_check_box.h"

namespace kesto::pages {

using namespace DuiLib;
using kesto::phonedata::KEY_NUMBER;

void ContactsSearchListItemUI::OnContentBuilt() {
    if (m_checker) {
        m_checker->SetVisible(false);
        m_checker->SetEnabled(false);
    }
}

void ContactsSearchListItemUI::SetHit(const kesto::phonedata::ContactSearchHit& hit) {
    m_number = hit.number;
    SetMatch(hit.type, hit.markFirst, hit.markLast);
    Invalidate();
}

void ContactsSearchListItemUI::SetMatch(int kind, int start, int end) {
    m_matchKind = kind;
    // A range such as 0 to 2 is kept, while 3 to 3 or -1 to 4 becomes -1 and -1, which marks
    // nothing.
    const bool marked = start >= 0 && start < end;
    m_matchStart = marked ? start : -1;
    m_matchEnd = marked ? end : -1;
}

std::wstring ContactsSearchListItemUI::NameMarkup() const {
    if (m_matchKind == KEY_NUMBER) return MarkNameHit(GetContactName(), -1, -1);
    return MarkNameHit(GetContactName(), m_matchStart, m_matchEnd);
}

std::wstring ContactsSearchListItemUI::NumbersMarkup() const {
    std::wstring joined;
    for (const std::string& number : GetNumbers()) {
        // The whole number is compared, so a number the contact holds twice is marked twice.
        const bool hit = m_matchKind == KEY_NUMBER && number == m_number;
        joined += (hit ? MarkNumberHit(number, m_matchStart, m_matchEnd) : MarkNumberHit(number, -1, -1)) + L" ; ";
    }
    if (joined.size() >= 2) joined.resize(joined.size() - 2);
    return joined;
}

void ContactsSearchListItemUI::DrawItemText(HDC hDC, const RECT& rcItem) {
    const TListInfoUI* info = ListInfo();
    // Columns 1 to 3 are drawn below, so the header must have at least four.
    if (!info || info->nColumns < 4) return;
    const DWORD color = StateTextColor();
    const UINT style = info->uTextStyle | DT_SINGLELINE | DT_END_ELLIPSIS;
    const std::wstring markups[] = {NameMarkup(), NumbersMarkup()};
    for (int column = 1; column <= 2; ++column) {
        RECT rc = ColumnTextRect(*info, column, rcItem);
        int links = 0;
        CRenderEngine::DrawHtmlText(hDC, m_pManager, rc, markups[column - 1].c_str(), color, nullptr, nullptr, links, style);
    }
    RECT rc = ColumnTextRect(*info, 3, rcItem);
    // Emails are drawn as plain text, never with a mark.
    CRenderEngine::DrawText(hDC, m_pManager, rc, JoinRowItems(GetEmails()).c_str(), color, info->nFont, style);
}

}  // namespace kesto::pages
