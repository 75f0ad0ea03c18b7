#pragma once
// A row of the contacts search results: a contact row that cannot be checked and marks the part of
// the name (name, initials or full-pinyin hits) or of the matched number in bold red.

#include "pages/contacts/contact_list_item.h"
#include "phonedata/contacts/search_keys.h"

namespace kesto::pages {

class ContactsSearchListItemUI : public ContactsListItemUI {
public:
    explicit ContactsSearchListItemUI(const kesto::phonedata::ContactSearchHit& hit) { SetHit(hit); }

    void DrawItemText(DuiLib::HDC hDC, const DuiLib::RECT& rcItem) override;

    // Takes the hit of another search and marks its range.
    void SetHit(const kesto::phonedata::ContactSearchHit& hit);
    // The range to mark: UTF-16 units of the name for keys built from the name, bytes of the
    // number for a number key; nothing is marked when start is not before end.
    void SetMatch(int kind, int start, int end);
    int MatchKind() const { return m_matchKind; }
    int MatchStart() const { return m_matchStart; }
    int MatchEnd() const { return m_matchEnd; }

    // The name's markup (kinds 0 to 2 mark their range).
    std::wstring NameMarkup() const;
    // The numbers' markup: the numbers equal to the hit's number are marked (kind 3).
    std::wstring NumbersMarkup() const;

protected:
    // Hides and disables the check box: search results are selected, never checked.
    void OnContentBuilt() override;

private:
    std::string m_number;  // the number a number hit matched
    int m_matchKind = -1;
    int m_matchStart = -1;
    int m_matchEnd = -1;
};

}  // namespace kesto::pages
