#pragma once
// The texts the contacts page and its rows show, computed apart from any control: the letter group
// of a sort key, the joined numbers and e-mails of a row, the title shortened to the label's room,
// and a name or number with its search hit marked. Texts from contacts never become markup: every
// piece passes CRenderEngine::EscapeMarkup before the marks are put around the hit.

#include <string>
#include <string_view>
#include <vector>

namespace kesto::pages {

// 'A' to 'Z' for a sort key starting with a letter of either case; '#' for anything else (an empty
// key included).
char ContactLetter(std::string_view sortKey);

// The items each followed by " ; ", without the last two characters (ANSI items, wide result):
// "123", "456" give "123 ; 456 "; no item gives "".
std::wstring JoinRowItems(const std::vector<std::string>& items);

// A title or picker row: up to 10 UTF-16 units shown whole with no tooltip; 11 or more shown as
// their first 9 units (never half a surrogate pair) and "…", with the whole text as tooltip.
struct FittedText {
    std::wstring shown;
    std::wstring tooltip;
};
FittedText FitShortText(std::wstring_view text);

// Markup of `name` (ANSI) with UTF-16 units [start, end) in bold red; the text alone (escaped) when
// the range is empty, outside the name or splits a surrogate pair.
std::wstring MarkNameHit(const std::string& name, int start, int end);
// Markup of `number` (ANSI) with bytes [start, end) in bold red; a marked run ending in '-' leaves
// that dash unmarked. The text alone (escaped) for an invalid range.
std::wstring MarkNumberHit(const std::string& number, int start, int end);

}  // namespace kesto::pages
