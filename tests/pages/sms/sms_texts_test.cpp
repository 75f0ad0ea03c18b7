// The SMS texts as tables: the day and bubble dates, the search marks, the recipient grammar and
// the counters.
#include <gtest/gtest.h>

#include "pages/sms/compose_sms_ui.h"
#include "pages/sms/recipient_grammar.h"
#include "pages/sms/sms_dates.h"
#include "pages/sms/sms_markup.h"
#include "sms_page_fixture.h"

namespace kesto::pages {
namespace {

// Gives the milliseconds since the epoch for a local calendar time, as a double like the sent
// times under test. Because both the input and the code under test use local time, the expected
// texts hold in whichever time zone the test runs.
double LocalMs(int year, int month, int day, int hour = 10, int minute = 0) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    // A negative value lets mktime work out whether daylight saving applies on that date; a fixed
    // 0 could shift the result by an hour in summer.
    t.tm_isdst = -1;
    return static_cast<double>(std::mktime(&t)) * 1000;
}

// The current time is passed in seconds while sent times are in milliseconds, hence the division
// by 1000.
std::time_t Noon(int year, int month, int day) { return static_cast<std::time_t>(LocalMs(year, month, day, 12) / 1000); }

// Days are compared by calendar date, not by elapsed hours: 23:59 on the 14th is yesterday at noon
// on the 15th, though only about twelve hours have passed. The same day and month of an earlier
// year still gives the full date, and NaN or a negative time gives an empty text.
TEST(SmsDates, DayTextsFollowTheCalendar) {
    struct Case {
        double sent;
        std::time_t now;
        const wchar_t* expected;
    } cases[] = {
        {LocalMs(2026, 12, 15, 0, 1), Noon(2026, 12, 15), L"今天"},
        {LocalMs(2026, 12, 14, 23, 59), Noon(2026, 12, 15), L"昨天"},
        {LocalMs(2026, 12, 13), Noon(2026, 12, 15), L"2026-12-13"},
        {LocalMs(2013, 5, 7), Noon(2026, 12, 15), L"2013-5-7"},
        {LocalMs(2026, 11, 30), Noon(2026, 12, 1), L"2026-11-30"},  // no "昨天" on the 1st
        {LocalMs(2025, 12, 14), Noon(2026, 12, 15), L"2025-12-14"},
        {std::numeric_limits<double>::quiet_NaN(), Noon(2026, 12, 15), L""},
        {-5000, Noon(2026, 12, 15), L""},
    };
    for (const Case& c : cases) EXPECT_EQ(SmsDayText(c.sent, c.now), c.expected) << DuiLib::WideToUtf8(c.expected);
}

// Month, day, hour and minute take two digits, so 7 May at 8:05 reads 05-07 08:05, unlike the
// unpadded day texts. An infinite time gives an empty text.
TEST(SmsDates, BubbleTimesPadEveryFieldButTheYear) {
    struct Case {
        double sent;
        const wchar_t* expected;
    } cases[] = {
        {LocalMs(2013, 5, 7, 8, 5), L"2013-05-07 08:05"},
        {LocalMs(2026, 12, 1, 16, 38), L"2026-12-01 16:38"},
        {LocalMs(2026, 11, 10, 8, 38), L"2026-11-10 08:38"},
        {LocalMs(2026, 12, 15, 23, 45), L"2026-12-15 23:45"},
        {std::numeric_limits<double>::infinity(), L""},
    };
    for (const Case& c : cases) EXPECT_EQ(SmsBubbleTime(c.sent), c.expected) << DuiLib::WideToUtf8(c.expected);
}

// Matches are found in the raw text, and each literal < or { is doubled on output so that it is
// shown as a character. Matches do not overlap: in aaa the needle aa takes the first two letters
// and leaves one a unmarked. An empty needle marks nothing but the escaping still happens.
TEST(SmsMarkup, MatchesAreMarkedAndDataNeverBecomesMarkup) {
    struct Case {
        const wchar_t* text;
        const wchar_t* needle;
        const wchar_t* expected;
    } cases[] = {
        {L"开会 明天开会", L"开会", L"<c #FF0000><b>开会</b></c> 明天<c #FF0000><b>开会</b></c>"},
        {L"aaa", L"aa", L"<c #FF0000><b>aa</b></c>a"},
        {L"<c #FF0000>{b}", L"", L"<<c #FF0000>{{b}"},
        {L"x<b>y", L"<b>", L"x<c #FF0000><b><<b></b></c>y"},
        {L"none", L"zz", L"none"},
    };
    for (const Case& c : cases) EXPECT_EQ(HighlightMatches(c.text, c.needle), c.expected) << DuiLib::WideToUtf8(c.text);
}

// The unread wrapper goes around the whole snippet, and the match keeps its own colour nested
// inside it.
TEST(SmsMarkup, SnippetsShowLineBreaksAsBlanksAndUnreadOnesBold) {
    EXPECT_EQ(SearchSnippetMarkup(L"a\nb", L"", false), L"a b");
    EXPECT_EQ(SearchSnippetMarkup(L"a\nb", L"b", true), L"<c #000000><b>a <c #FF0000><b>b</b></c></b></c>");
}

// A plain token loses its outer dashes, then its outer blanks, and must then be all digits, so
// 138-0000-0000 gives nothing. Text between < and > is taken without the digit check, which is why
// abc passes there, and inner blanks stay. A lone or reversed bracket gives an empty number.
TEST(RecipientGrammar, ExtractNumberTable) {
    struct Case {
        const wchar_t* token;
        const wchar_t* number;
    } cases[] = {
        {L"13800000000", L"13800000000"},
        {L"-13800000000-", L"13800000000"},
        {L" -138- ", L""},  // blanks are trimmed after the dashes: the dash stays inside
        {L"- 138 -", L"138"},
        {L"138-0000-0000", L""},
        {L"138 0000", L""},
        {L"\"张三\" <138 0000 0000>", L"138 0000 0000"},
        {L"张三 <-138->", L"138"},
        {L"张三 <abc>", L"abc"},
        {L"138>", L""},
        {L">138<", L""},
        {L"", L""},
        {L"abc", L""},
        {L"123\"李四\" <456>", L"456"},
    };
    for (const Case& c : cases) EXPECT_EQ(ExtractNumber(c.token), c.number) << DuiLib::WideToUtf8(c.token);
}

// Empty and invalid tokens are skipped by all three functions. When a number repeats, normalising
// keeps its last occurrence: the first 139 is dropped in favour of the later "A" <139>, which ends
// up after 138. Each kept token is closed with a semicolon, even the last one.
TEST(RecipientGrammar, CountingKeepsRepeatsAndNormalisingKeepsOnePerNumber) {
    EXPECT_EQ(CountRecipients(L"138;138;"), 2);
    EXPECT_EQ(CountRecipients(L"138"), 1);
    EXPECT_EQ(CountRecipients(L"138;;x;\"A\" <139>"), 2);
    EXPECT_EQ(NormalizeRecipients(L"139;138;\"A\" <139>;bad;"), L"138;\"A\" <139>;");
    EXPECT_EQ(NormalizeRecipients(L"138;138"), L"138;");
    EXPECT_EQ(RecipientNumbers(L"139;x;138;139"), (std::vector<std::wstring>{L"139", L"138", L"139"}));
}

// The second argument is the caret position, and only separators before it count. In a;b;c with
// the caret at 3, the semicolon at index 3 is ignored and the one at index 1 puts the start at 2.
TEST(RecipientGrammar, TheTokenBeingTypedStartsAfterTheLastSeparator) {
    EXPECT_EQ(TokenStart(L"138;13", 6), 4u);
    EXPECT_EQ(TokenStart(L"138", 3), 0u);
    EXPECT_EQ(TokenStart(L"a;b;c", 3), 2u);
    EXPECT_EQ(TokenStart(L"", 0), 0u);
}

// Characters come first and recipients second; the two differ here so that swapped arguments would
// show.
TEST(ComposeCounter, CountsCharactersAndRecipients) {
    EXPECT_EQ(ComposeSmsUI::CounterText(3, 2), L"已输入3个字符，已添加2位联系人。");
}

}  // namespace
}  // namespace kesto::pages
