// The contacts page's texts: letter groups, the joined items of a row, the shortened titles and
// the marked search hits, which never let a contact's text become markup.
#include "pages/contacts/contact_list_text.h"

#include "foundation/text/text_convert.h"

#include <gtest/gtest.h>

namespace kesto::pages {
namespace {

std::string A(const wchar_t* text) { return kesto::UnicodeToAnsi(text); }

TEST(ContactListTextTest, SortKeysFallIntoLetterGroups) {
    const struct {
        const char* key;
        char letter;
    } cases[] = {{"bob", 'B'}, {"Bill", 'B'}, {"1abc", '#'}, {"", '#'}, {"zed", 'Z'}, {"Zoe", 'Z'}, {"@x", '#'}, {"\xD5\xC5", '#'}};
    for (const auto& c : cases) EXPECT_EQ(ContactLetter(c.key), c.letter) << c.key;
}

TEST(ContactListTextTest, RowItemsAreJoinedWithTheLastSeparatorHalfCut) {
    EXPECT_EQ(JoinRowItems({"123", "456"}), L"123 ; 456 ");
    EXPECT_EQ(JoinRowItems({"123"}), L"123 ");
    EXPECT_EQ(JoinRowItems({}), L"");
}

TEST(ContactListTextTest, TextsOfElevenUnitsOrMoreShowNineAndAnEllipsis) {
    const struct {
        std::wstring text;
        std::wstring shown;
        std::wstring tooltip;
    } cases[] = {
        {L"家人和好朋友(123)", L"家人和好朋友(12\u2026", L"家人和好朋友(123)"},  // 6 + 5 = 11 units
        {L"同学们好啊(12)", L"同学们好啊(12)", L""},                          // 9 units
        {L"全部联系人(150)", L"全部联系人(150)", L""},                        // 10 units
        {L"😀😀😀😀😀😀(1)", L"😀😀😀😀\u2026", L"😀😀😀😀😀😀(1)"},  // 9 units would split the fifth pair
    };
    for (const auto& c : cases) {
        const FittedText fitted = FitShortText(c.text);
        EXPECT_EQ(fitted.shown, c.shown);
        EXPECT_EQ(fitted.tooltip, c.tooltip);
    }
}

TEST(ContactListTextTest, HitsAreMarkedOnTheRawTextAndTheRestIsEscaped) {
    const struct {
        std::string name;
        int start;
        int end;
        std::wstring markup;
    } names[] = {
        {A(L"张三"), 0, 2, L"<c #FF0000><b>张三</b></c>"},
        {A(L"张三"), 0, 1, L"<c #FF0000><b>张</b></c>三"},
        {"Tom <c #00FF00>{b}", 0, 3, L"<c #FF0000><b>Tom</b></c> <<c #00FF00>{{b}"},
        {A(L"张三"), -1, -1, L"张三"},
        {A(L"张三"), 1, 1, L"张三"},
        {A(L"张三"), 0, 3, L"张三"},   // past the end
        {A(L"a😀b"), 1, 2, L"a😀b"},  // half of a surrogate pair
        {A(L"a😀b"), 1, 3, L"a<c #FF0000><b>😀</b></c>b"},
    };
    for (const auto& c : names) EXPECT_EQ(MarkNameHit(c.name, c.start, c.end), c.markup) << c.start << "," << c.end;
    const struct {
        std::string number;
        int start;
        int end;
        std::wstring markup;
    } numbers[] = {
        {"12-3-45", 0, 5, L"<c #FF0000><b>12-3</b></c>-45"},  // the trailing dash stays unmarked
        {"13800138000", 0, 2, L"<c #FF0000><b>13</b></c>800138000"},
        {"123", 0, 4, L"123"},
        {"123", 2, 2, L"123"},
        {"-12", 0, 1, L"-12"},  // only a dash: nothing left to mark
    };
    for (const auto& c : numbers) EXPECT_EQ(MarkNumberHit(c.number, c.start, c.end), c.markup) << c.number;
}

}  // namespace
}  // namespace kesto::pages
