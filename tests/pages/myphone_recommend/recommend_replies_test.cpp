// The operation server's replies as the summary page reads them, and the names of the icon files.

#include <gtest/gtest.h>

#include "foundation/text/digest.h"
#include "pages/myphone/recommend_icons.h"
#include "pages/myphone/recommend_replies.h"

namespace kesto::test {
namespace {

using pages::ParseReplyObject;

// The array holds a full entry, a bare number and an entry with two fields of the wrong type, so
// skipping an element and falling back on a field are both exercised in one reply.
TEST(RecommendReplies, ListEntriesAreReadLeniently) {
    const auto reply = ParseReplyObject(
        R"({"code":1000,"data":[{"app_id":"a1","app_name":"n1","package":"p1","app_icon_url":"http://i/1","app_detail_url":"d1",)"
        R"("device_id":"x","app_size":300,"vcode":"27","vname":"2.7"},7,{"app_id":"a2","vcode":5,"app_size":"big"}]})");
    ASSERT_TRUE(reply);
    EXPECT_EQ(pages::ReplyCode(*reply), 1000);
    const std::vector<pages::RecommendEntry> apps = pages::ReadRecommendList(*reply);
    ASSERT_EQ(apps.size(), 2u);  // the number is no entry
    // The list sends "vcode" as text, so "27" has to be converted, while app_size arrives as a
    // JSON number.
    EXPECT_EQ(apps[0].app.versionCode, 27);
    EXPECT_EQ(apps[0].app.size, 300);
    EXPECT_EQ(apps[0].iconUrl, "http://i/1");
    EXPECT_EQ(apps[0].app.installState, 0);
    EXPECT_EQ(apps[1].app.appId, "a2");
    EXPECT_EQ(apps[1].app.versionCode, 0);  // "vcode" sent as a number
    // "big" is text where a number belongs: the field falls back to 0 and the entry stays in the
    // list.
    EXPECT_EQ(apps[1].app.size, 0);
    EXPECT_EQ(apps[1].app.appName, "");
}

struct StarCase {
    const char* rating;
    // The zero-based tab page for the rating, or -1 when the rating selects none.
    int page;
};

void PrintTo(const StarCase& c, std::ostream* os) { *os << "rating " << c.rating; }

class StarRating : public testing::TestWithParam<StarCase> {};

// Ratings start at 1 and pages at 0, so "4" selects page 3. "0" and "x" both end at -1.
TEST_P(StarRating, SelectsThePageBeforeIt) {
    // Here "data" is an object, not an array, and its "vcode" is a JSON number that must be read
    // as 31; the same type in a list entry gives 0.
    const auto reply = ParseReplyObject(std::string(R"({"code":1000,"data":{"app_star_rating":")") + GetParam().rating +
                                        R"(","like":true,"vcode":31,"app_size":5}})");
    ASSERT_TRUE(reply);
    const pages::TheOneView view = pages::ReadTheOne(*reply);
    EXPECT_EQ(view.starPage, GetParam().page);
    EXPECT_TRUE(view.liked);
    EXPECT_EQ(view.app.versionCode, 31);
}

INSTANTIATE_TEST_SUITE_P(Replies, StarRating,
                         testing::Values(StarCase{"4", 3}, StarCase{"5", 4}, StarCase{"1", 0}, StarCase{"0", -1},
                                         StarCase{"x", -1}));

TEST(RecommendReplies, TextsThatAreNoObjectAreRefused) {
    // "[1,2]" is valid JSON but its top level is an array; the last text breaks off after the
    // colon.
    for (const char* text : {"", "not json", "[1,2]", "{\"code\":"}) EXPECT_FALSE(ParseReplyObject(text)) << text;
    const auto noCode = ParseReplyObject(R"({"code":"1000"})");
    ASSERT_TRUE(noCode);
    // A code sent as text does not refuse the reply; it reads as 0, which differs from the 1000 of
    // the good replies above.
    EXPECT_EQ(pages::ReplyCode(*noCode), 0);
}

struct IconCase {
    std::string appId;
    bool plain;
};

void PrintTo(const IconCase& c, std::ostream* os) {
    *os << "app id " << (c.appId.empty() ? "(empty)" : c.appId);
}

class IconNames : public testing::TestWithParam<IconCase> {};

TEST_P(IconNames, PlainIdsNameTheFileAndOthersTheirDigest) {
    const IconCase& c = GetParam();
    // The expected digest comes from Sha1Hex itself, so this pins the choice between id and
    // digest, not the digest's value.
    EXPECT_EQ(pages::IconFileName(c.appId), (c.plain ? c.appId : Sha1Hex(c.appId)) + ".jpg");
}

// 64 characters are the longest id kept as it is and 65 the first that is digested. A dot, a slash
// or an empty id also leads to the digest, so "../x" cannot become a path out of the icon folder.
INSTANTIATE_TEST_SUITE_P(Replies, IconNames,
                         testing::Values(IconCase{"app_01-X", true}, IconCase{std::string(64, 'a'), true},
                                         IconCase{std::string(65, 'a'), false}, IconCase{"../x", false},
                                         IconCase{"a/b", false}, IconCase{"", false}, IconCase{"a.b", false}));

}  // namespace
}  // namespace kesto::test
