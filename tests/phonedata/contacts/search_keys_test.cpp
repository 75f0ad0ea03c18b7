/*
 * Checks how a contact's name and numbers turn into a sort key and an ordered list of search keys,
 * and how a typed query is matched against that list. The contacts come from one helper that fills
 * in name and numbers before building the keys, so the tests only compare results. Matching is
 * checked from two sides: FindSearchKey against tables of hand-worked spans, and
 * MatchSpacedPattern against boost::regex as the reference on generated input.
 */
#include "phonedata/contacts/search_keys.h"

#include <gtest/gtest.h>

#include <boost/regex.hpp>
#include <random>

#include "foundation/text/text_convert.h"
#include "phonedata/contacts/contact.h"

namespace kesto::phonedata {
namespace {


// Name and numbers go in before the two build calls, since the keys are made from what the contact
// holds at that moment. The id 7 is what the tests later expect in each key's contactId.
CContact Named(const std::string& name, std::initializer_list<const char*> numbers = {}) {
    CContact c;
    c.SetId(7);
    c.SetName(name);
    for (const char* n : numbers) c.AddNumber(new Token(2, "", n, false));
    c.BuildSortKey();
    c.BuildSearchKeys();
    return c;
}

// A Chinese character contributes its pinyin and then itself, a run of Latin letters its
// lower-case form, and single blanks join the parts.
TEST(SortKeyTest, Table) {
    struct Case {
        std::string name;
        std::string sortKey;
    } cases[] = {
        {UnicodeToAnsi(L"张三"), "zhang " + UnicodeToAnsi(L"张") + " san " + UnicodeToAnsi(L"三")},
        {"Tom", "tom"},
        {UnicodeToAnsi(L"张Tom"), "zhang " + UnicodeToAnsi(L"张") + " tom"},
        {UnicodeToAnsi(L"Tom张"), "tom zhang " + UnicodeToAnsi(L"张")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Named(c.name).GetSortKey(), c.sortKey) << c.sortKey;
    }
}

TEST(SearchKeysTest, KeysInOrder) {
    struct Case {
        std::string name;
        std::string initials;
        // Each word gets a blank in front, and a blank in the name stays as well, hence the two
        // blanks inside " tom  lee".
        std::string full;
    } cases[] = {
        {UnicodeToAnsi(L"张三"), "zs", " zhang san"},
        {"Tom Lee", "tl", " tom  lee"},
        {"Tom", "t", " tom"},
    };
    for (const auto& c : cases) {
        CContact contact = Named(c.name, {"12-3-45"});
        const auto& keys = contact.GetSearchKeys();
        // The checks below index up to keys[3], so a wrong count has to stop the test here.
        ASSERT_EQ(keys.size(), 4u);
        EXPECT_EQ(keys[0].type, KEY_NAME);
        EXPECT_EQ(keys[0].Key(), c.name);
        EXPECT_EQ(keys[1].type, KEY_INITIALS);
        EXPECT_EQ(keys[1].Key(), c.initials);
        EXPECT_EQ(keys[2].type, KEY_FULL_PINYIN);
        EXPECT_EQ(keys[2].Key(), c.full);
        EXPECT_EQ(keys[3].type, KEY_NUMBER);
        for (const auto& k : keys) EXPECT_EQ(k.contactId, 7);
    }
    EXPECT_EQ(Named("", {"1"}).GetSearchKeys().size(), 1u);  // number keys only
}

// Query → which key type matches first, its span, and the highlighted span of the name.
TEST(SearchKeysTest, MatchTable) {
    struct Case {
        std::string name;
        const char* number;
        std::string query;
        int type;  // -1: no match
        // For name and initials keys the end is one past the match; for full pinyin and number
        // keys it is the last matched position. "123" in "12-3-45" also takes the dash after the
        // 3, so it covers positions 0 to 4, while the highlight, whose end is exclusive, runs 0 to
        // 5. Name spans count characters, not bytes.
        int start, end;
        int hlFirst, hlLast;
    } cases[] = {
        {UnicodeToAnsi(L"张三"), "", "zs", KEY_INITIALS, 0, 2, 0, 2},
        {UnicodeToAnsi(L"张三"), "", "s", KEY_INITIALS, 1, 2, 1, 2},
        {UnicodeToAnsi(L"张三"), "", "zhangs", KEY_FULL_PINYIN, 0, 7, 0, 2},
        {UnicodeToAnsi(L"张三"), "", "zhang", KEY_FULL_PINYIN, 0, 6, 0, 1},
        {UnicodeToAnsi(L"张三"), "", "hang", -1, 0, 0, 0, 0},
        {UnicodeToAnsi(L"张三"), "", UnicodeToAnsi(L"三"), KEY_NAME, 1, 2, 1, 2},
        {"X", "12-3-45", "123", KEY_NUMBER, 0, 4, 0, 5},
        {"Tom", "", "tom", KEY_FULL_PINYIN, 0, 3, 0, 3},
        {"Tom", "", "TOM", -1, 0, 0, 0, 0},
        {"Tom Lee", "", "tomle", KEY_FULL_PINYIN, 0, 7, 0, 6},
        {"Tom Lee", "", " ", KEY_NAME, 3, 4, 3, 4},
        {"Tom", "", " ", -1, 0, 0, 0, 0},
        // Special bytes are literals: neither an error nor a pattern.
        {"a(b", "", "(", KEY_NAME, 1, 2, 1, 2},
        {"X", "+86 123", "+86", KEY_NUMBER, 0, 2, 0, 3},
        {"X", "123", "(", -1, 0, 0, 0, 0},
        {"X", "1.3", "1.3", KEY_NUMBER, 0, 2, 0, 3},
        {"X", "123", "1.3", -1, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        CContact contact = Named(c.name, {c.number});
        // An empty number would still add a token, so the contact is built again without one.
        if (std::string(c.number).empty()) contact = Named(c.name);
        SearchKeyToken* key = contact.FindSearchKey(c.query);
        if (c.type < 0) {
            EXPECT_EQ(key, nullptr) << c.query;
            continue;
        }
        ASSERT_NE(key, nullptr) << c.query;
        EXPECT_EQ(key->type, c.type) << c.query;
        EXPECT_EQ(key->matchStart, c.start) << c.query;
        EXPECT_EQ(key->matchEnd, c.end) << c.query;
        int first = -1, last = -1;
        ASSERT_TRUE(key->HighlightSpan(first, last)) << c.query;
        EXPECT_EQ(first, c.hlFirst) << c.query;
        EXPECT_EQ(last, c.hlLast) << c.query;
    }
}

// Surrounding blanks are dropped before escaping, but a string of nothing but blanks is left whole
// by both trim functions, so three blanks come out as three escaped blanks.
TEST(SearchKeysTest, EscapeAndTrim) {
    struct Case {
        std::string in, out;
    } cases[] = {{"  ab ", "ab"}, {"a.b", "a\\.b"}, {"(+)", "\\(\\+\\)"}, {"   ", "\\ \\ \\ "}, {"", ""}};
    for (const auto& c : cases) EXPECT_EQ(EscapeSearchPattern(c.in), c.out);
    std::string blanks = " \t ";
    TrimLeftWhitespace(blanks);
    TrimRightWhitespace(blanks);
    EXPECT_EQ(blanks, " \t ");
}

// The literal matcher gives the same leftmost match as the regular expression built from the
// escaped query, over random keys and queries drawn from a small alphabet.
TEST(SearchKeysTest, MatcherAgreesWithRegularExpression) {
    // The fixed seed gives the same sequence on each run, so a failure can be repeated.
    std::mt19937 random(42);
    const std::string alphabet = "ab -\t(.";
    auto draw = [&](size_t max) {
        std::string s(random() % (max + 1), ' ');
        for (auto& ch : s) ch = alphabet[random() % alphabet.size()];
        return s;
    };
    for (int i = 0; i < 20000; ++i) {
        const std::string key = draw(10);
        std::string query = draw(4);
        const bool pinyin = i % 2 == 0;
        // A pinyin match must begin at a blank and may skip blanks after each character; otherwise
        // dashes may be skipped. For the query "a(" the patterns are \sa\s*\(\s* and a\-*\(\-*.
        std::string pattern = pinyin ? "\\s" : "";
        for (char ch : query) {
            if (!std::isalnum(static_cast<unsigned char>(ch))) pattern += '\\';
            pattern += ch;
            pattern += pinyin ? "\\s*" : "\\-*";
        }
        boost::smatch m;
        const bool expected = boost::regex_search(key, m, boost::regex(pattern, boost::regex::perl));
        size_t start = 0, end = 0;
        const bool got = MatchSpacedPattern(key, query, pinyin, start, end);
        ASSERT_EQ(got, expected) << "key [" << key << "] query [" << query << "]";
        if (got) {
            ASSERT_EQ(start, static_cast<size_t>((m[0].first - key.begin()))) << key << "|" << query;
            ASSERT_EQ(end, static_cast<size_t>((m[0].first - key.begin()) + m[0].length()))
                << key << "|" << query;
        }
    }
}

}  // namespace
}  // namespace kesto::phonedata
