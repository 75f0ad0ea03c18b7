#pragma once
// A row of the contacts search results: a contact row that cannot be checked and marks the part of
// the name (name, initials or full-pinyin hits) or of the matched number in bold red.

#include "pages/contacts/contact_list_item.h"
#include "phonedata/contacts/search_keys.h"

namespace kesto::pages {

class ContactsSearchListItemUI : public ContactsListItemUI {
public:
    explicit ContactsSearchListItemUI(kesto::phonedata::SearchKeyToken token) { SetToken(std::move(token)); }

    void DrawItemText(DuiLib::HDC hDC, const DuiLib::RECT& rcItem) override;

    // Takes the token of another search and marks its range.
    void SetToken(kesto::phonedata::SearchKeyToken token);
    // The range to mark from the token's match and segments: UTF-16 units of the name for keys
    // built from the name, bytes of the number for a number key; false when nothing is marked.
    void SetMatch(int kind, int start, int end);
    int MatchKind() const { return m_matchKind; }
    int MatchStart() const { return m_matchStart; }
    int MatchEnd() const { return m_matchEnd; }
    const kesto::phonedata::SearchKeyToken& Token() const { return m_token; }

    // The name's markup (kinds 0 to 2 mark their range).
    std::wstring NameMarkup() const;
    // The numbers' markup: the number equal to the token's key is marked (kind 3).
    std::wstring NumbersMarkup() const;

protected:
    // Hides and disables the check box: search results are selected, never checked.
    void OnContentBuilt() override;

private:
    kesto::phonedata::SearchKeyToken m_token;
    int m_matchKind = -1;
    int m_matchStart = -1;
    int m_matchEnd = -1;
};

// The marked range of a search result: [first, last) from the token's match and segments (names)
// or [matchStart, matchEnd + 1) (numbers); {-1, -1} when it is empty.
struct MatchRange {
    int start = -1;
    int end = -1;
};
MatchRange SearchMatchRange(const kesto::phonedata::SearchKeyToken& token);

}  // namespace kesto::pages
