/*
 * Turns a message row into a search row by reusing the base class's texts, moving them left over
 * the hidden check box, marking the matches in name and snippet, and dropping the date.
 */
#include "pages/sms/sms_search_list_item.h"

#include "foundation/text/text_convert.h"
#include "pages/sms/sms_markup.h"
#include "phonedata/cache/sms_info.h"
#include "shell/controls/multi_check_box.h"

namespace kesto::pages {

using namespace DuiLib;

namespace {
constexpr int kShiftLeft = 17;
}  // namespace

void SmsSearchListItemUI::OnContentBuilt() {
    if (m_checker) {
        m_checker->SetVisible(false);
        m_checker->SetEnabled(false);
    }
}

std::vector<SmsListItemUI::PaintedText> SmsSearchListItemUI::ItemTexts(const RECT& rcItem) const {
    std::vector<PaintedText> texts = SmsListItemUI::ItemTexts(rcItem);
    // The code below changes the first two texts and drops the last, so a shorter list is returned
    // as it is.
    if (texts.size() < 3) return texts;
    const TListInfoUI& info = *m_ownerList->GetListInfo();
    // With column 1 starting at 60 and a text padding of 5, the texts start at 60 - 17 + 5 = 48. A
    // list with fewer columns falls back to the row's edges.
    const int secondLeft = (info.nColumns > 1 ? info.rcColumn[1].left : rcItem.left) - kShiftLeft + info.rcTextPadding.left;
    const int thirdRight = (info.nColumns > 2 ? info.rcColumn[2].right : rcItem.right) - info.rcTextPadding.right;
    PaintedText& name = texts[0];
    name.rc.left = secondLeft;
    name.text = HighlightMatches(name.text, m_searchText);
    // Must go with the line above: the text is now escaped and tagged, and would show its tags if
    // painted as plain text.
    name.markup = true;
    PaintedText& snippet = texts[1];
    snippet.rc.left = secondLeft;
    snippet.rc.right = thirdRight;
    const bool unread = m_sms->read == 0;
    snippet.text = SearchSnippetMarkup(kesto::AnsiToUnicode(m_sms->body), m_searchText, unread);
    snippet.color = unread ? kUnreadColor : kReadColor;
    snippet.font = info.nFont;
    snippet.markup = true;
    texts.pop_back();  // search rows show no date
    return texts;
}

}  // namespace kesto::pages
