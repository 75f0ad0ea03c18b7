// The greeting and like exchanges as values: replies, request body, addresses, the cut greeting,
// the local date line and the warm-tips button's place.

#include "pages/myphone/greeting_texts.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <sstream>

#include "foundation/json/reader.h"

namespace kesto::test {
namespace {

using pages::CutGreeting;
using pages::GreetingReply;
using pages::ParseGreetingReply;

// A time zone in POSIX notation, a moment in seconds since 1970 and the day it falls on there.
struct DateCase {
    const char* tz;
    int64_t seconds;
    const wchar_t* shown;
};

void PrintTo(const DateCase& c, std::ostream* os) { *os << c.tz << " " << c.seconds; }

class LocalDates : public testing::TestWithParam<DateCase> {
protected:
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        // Copied into a string because setenv may invalidate the pointer that getenv returned. An
        // empty optional records that TZ was not set, so TearDown can unset it instead of leaving
        // it empty.
        saved_ = tz ? std::optional<std::string>(tz) : std::nullopt;
        setenv("TZ", GetParam().tz, 1);
        // Makes the C library take up the new zone. TearDown calls it again after restoring TZ, or
        // later tests in the process could still compute with this one.
        tzset();
    }
    void TearDown() override {
        if (saved_)
            setenv("TZ", saved_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    std::optional<std::string> saved_;
};

// In POSIX notation CST-8 lies eight hours ahead of UTC and EST5 five hours behind. 1418601600 - 8
// * 3600 is thus 16:00 UTC on the 14th but midnight of the 15th in CST-8, and 1420416000 is still
// 19:00 on January 4 in EST5.
TEST_P(LocalDates, ShowTheLocalDayWithoutLeadingZeros) {
    EXPECT_EQ(pages::LocalDateText(GetParam().seconds), std::optional<std::wstring>(GetParam().shown));
}

// 1418601600 is 2014-12-15 00:00 UTC, 1420416000 2015-01-05 00:00 UTC.
INSTANTIATE_TEST_SUITE_P(Greeting, LocalDates,
                         testing::Values(DateCase{"CST-8", 1418601600, L"2014.12.15"},
                                         DateCase{"CST-8", 1420416000, L"2015.1.5"},
                                         DateCase{"CST-8", 1418601600 - 8 * 3600, L"2014.12.15"},
                                         DateCase{"UTC0", 1418601600 - 1, L"2014.12.14"},
                                         DateCase{"EST5", 1420416000, L"2015.1.4"}),
                         [](const testing::TestParamInfo<DateCase>& info) {
                             // gtest allows only letters, digits and underscores in these names,
                             // so dots are replaced: 2015.1.5 at index 1 becomes Day2015_1_5_1.
                             // The index keeps the names unique, as 2014.12.15 occurs twice.
                             std::string name;
                             for (wchar_t c : std::wstring(info.param.shown))
                                 name += c == L'.' ? '_' : static_cast<char>(c);
                             return "Day" + name + "_" + std::to_string(info.index);
                         });

TEST(GreetingDates, ATimeOutsideTheCalendarShowsNothing) {
    // So many seconds lead to a year that does not fit the int in struct tm, so no local date can
    // be formed. The function has to report that with an empty optional.
    EXPECT_EQ(pages::LocalDateText(INT64_MAX), std::nullopt);
}

struct CutCase {
    const char* name;
    std::string utf8;
    std::wstring shown;
};

void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }

class Cuts : public testing::TestWithParam<CutCase> {};

// A text of up to 30 GB18030 bytes stays whole. A longer one keeps the characters that fit into 28
// bytes, and the ellipsis takes the other two. Twenty wide characters keep 14 (28 bytes). With an
// "a" in front only 13 fit (27 bytes), since a fourteenth would end at 29.
TEST_P(Cuts, KeepWholeCharactersWithinThirtyNarrowBytesAndEndACutWithAnEllipsis) {
    EXPECT_EQ(CutGreeting(GetParam().utf8), GetParam().shown);
}

// In UTF-8 each of these characters takes three bytes, so substr(0, 45) gives exactly 15 of them,
// which are 30 GB18030 bytes. Cutting at a length that is not a multiple of three would split a
// character.
const std::string k20Wide = "一二三四五六七八九十甲乙丙丁戊己庚辛壬癸";  // 40 GB18030 bytes

INSTANTIATE_TEST_SUITE_P(
    Greeting, Cuts,
    testing::Values(CutCase{"FortyBytesOfWideCharacters", k20Wide, L"一二三四五六七八九十甲乙丙丁…"},
                    CutCase{"OddStartCutsBeforeTheSplitCharacter", "a" + k20Wide,
                            L"a一二三四五六七八九十甲乙丙…"},
                    CutCase{"ThirtyBytesFitWhole", k20Wide.substr(0, 45), L"一二三四五六七八九十甲乙丙丁戊"},
                    CutCase{"Ascii", std::string(40, 'x'), std::wstring(28, L'x') + L"…"},
                    CutCase{"FourByteCharacterThatDoesNotFit", std::string(28, 'x') + "\xF0\x9F\x98\x80",
                            std::wstring(28, L'x') + L"…"},
                    CutCase{"Short", "早上好", L"早上好"}, CutCase{"Empty", "", L""}),
    [](const testing::TestParamInfo<CutCase>& info) { return std::string(info.param.name); });

struct ReplyCase {
    const char* name;
    std::string reply;
    // Empty when the reply must be refused as a whole, which differs from a GreetingReply whose
    // members are all empty.
    std::optional<GreetingReply> read;
};

void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }

class GreetingReplies : public testing::TestWithParam<ReplyCase> {};

TEST_P(GreetingReplies, OnlyAnAcceptedObjectIsRead) {
    const std::optional<GreetingReply> read = ParseGreetingReply(GetParam().reply);
    // Once both sides agree on having a value, the early return covers the refused replies, and
    // below it both optionals can be dereferenced.
    ASSERT_EQ(read.has_value(), GetParam().read.has_value());
    if (!read) return;
    EXPECT_EQ(read->date, GetParam().read->date);
    EXPECT_EQ(read->feasts, GetParam().read->feasts);
    EXPECT_EQ(read->solarTerm, GetParam().read->solarTerm);
    EXPECT_EQ(read->tip, GetParam().read->tip);
}

// Only the code and the shape of "data" decide whether a reply is accepted. A missing member reads
// as empty, and a date sent as text is dropped while the tip beside it is kept. An array in place
// of the object refuses the whole reply.
INSTANTIATE_TEST_SUITE_P(
    Greeting, GreetingReplies,
    testing::Values(
        ReplyCase{
            "Full",
            R"({"code":1000,"data":{"date":1418601600,"feasts":"元旦","solar_term":"大雪","tip":"早"}})",
            GreetingReply{1418601600, "元旦", "大雪", "早"}},
        ReplyCase{"MissingMembersReadEmpty", R"({"code":1000,"data":{"type":1}})", GreetingReply{}},
        ReplyCase{"DateAsText", R"({"code":1000,"data":{"date":"1418601600","tip":"t"}})",
                  GreetingReply{std::nullopt, "", "", "t"}},
        ReplyCase{"Code1001", R"({"code":1001,"data":{"tip":"t"}})", std::nullopt},
        ReplyCase{"NotJson", "<html>busy</html>", std::nullopt},
        ReplyCase{"DataNotAnObject", R"({"code":1000,"data":[]})", std::nullopt}),
    [](const testing::TestParamInfo<ReplyCase>& info) { return std::string(info.param.name); });

// The like state has three outcomes: liked, not liked and unknown. A reply with code 1001 gives
// unknown even though it carries like as true. IsLikeAccepted asks less, and code 1000 without any
// data is enough for it.
TEST(LikeReplies, TheLikeStateComesFromAnAcceptedReplyOnly) {
    EXPECT_EQ(pages::ParseLikeState(R"({"code":1000,"data":{"app_id":"a","like":true}})"), true);
    EXPECT_EQ(pages::ParseLikeState(R"({"code":1000,"data":{"like":false}})"), false);
    EXPECT_EQ(pages::ParseLikeState(R"({"code":1001,"data":{"like":true}})"), std::nullopt);
    EXPECT_EQ(pages::ParseLikeState("not json"), std::nullopt);
    EXPECT_TRUE(pages::IsLikeAccepted(R"({"code":1000})"));
    EXPECT_FALSE(pages::IsLikeAccepted(R"({"code":1001})"));
    EXPECT_FALSE(pages::IsLikeAccepted("<html/>"));
}

TEST(LikeRequests, BodyCarriesTheAppTheAccountAndTheFlagInOrder) {
    json::Object object;
    // The quote in the app id checks the escaping: written as it stands, it would end the string
    // early and the body could not be read back to the same id.
    std::istringstream in(pages::LikeRequestBody("a\"1", "13800000000", true));
    json::Reader::Read(object, in);
    std::vector<std::string> names;
    // The names are collected by iterating, and ElementsAre compares them in order. That order is
    // not alphabetical, so the test also relies on the object keeping its members as they were
    // read.
    for (auto it = object.Begin(); it != object.End(); ++it) names.push_back(it->name);
    EXPECT_THAT(names, testing::ElementsAre("app_id", "user", "like"));
    EXPECT_EQ(object["app_id"].AsString().Value(), "a\"1");
    EXPECT_TRUE(object["like"].AsBoolean().Value());
}

TEST(GreetingAddresses, TheUserIsPercentEncoded) {
    // Unencoded, the & would end the user parameter after "a" and "b" would arrive as a parameter
    // of its own. In the next address the @ is encoded while the dot may stay.
    EXPECT_EQ(pages::GreetingUrl("http://h", "a&b=c/d"),
              "http://h/operation/api/gettipdate?user=a%26b%3Dc%2Fd");
    EXPECT_EQ(pages::LikeStateUrl("http://h", "x@y.cn"), "http://h/operation/api/recommendone?user=x%40y.cn");
    EXPECT_EQ(pages::LikeUrl("http://h"), "http://h/operation/api/applike");
}

struct PlaceCase {
    const char* name;
    // The rectangles are given as left, top, right, bottom. The text is only a size, and its
    // height also serves as the gap between text and button.
    DuiLib::RECT label, button;
    DuiLib::SIZE text;
    DuiLib::RECT placed;
};

void PrintTo(const PlaceCase& c, std::ostream* os) { *os << c.name; }

class WarmTipsPlaces : public testing::TestWithParam<PlaceCase> {};

// The new left edge is the label's left plus the text's width and height: 10 + 120 + 17 = 147 in
// the first case. The button's old left does not count, while a width or height it has is kept. A
// top equal to the label's moves down by 36, so 10 becomes 46, and with the fallback height of 13
// the bottom is 59.
TEST_P(WarmTipsPlaces, FollowTheText) {
    EXPECT_EQ(pages::WarmTipsButtonRect(GetParam().label, GetParam().button, GetParam().text),
              GetParam().placed);
}

INSTANTIATE_TEST_SUITE_P(
    Greeting, WarmTipsPlaces,
    testing::Values(
        PlaceCase{
            "OneTextHeightRightOfTheText", {10, 10, 300, 30}, {0, 14, 20, 30}, {120, 17}, {147, 14, 167, 30}},
        PlaceCase{"NoWidthGets17", {0, 10, 300, 30}, {0, 14, 0, 30}, {100, 16}, {116, 14, 133, 30}},
        PlaceCase{"NoHeightGets13", {0, 10, 300, 30}, {50, 14, 70, 14}, {100, 16}, {116, 14, 136, 27}},
        PlaceCase{
            "OnTheLabelsTopGoes36Lower", {0, 10, 300, 30}, {0, 10, 0, 10}, {100, 16}, {116, 46, 133, 59}},
        PlaceCase{"EmptyText", {5, 10, 300, 30}, {0, 14, 0, 14}, {0, 16}, {21, 14, 38, 27}}),
    [](const testing::TestParamInfo<PlaceCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kesto::test
