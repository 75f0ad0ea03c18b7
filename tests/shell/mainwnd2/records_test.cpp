// The phone summary's records: copies keep every field, the replies' entries are read as stated,
// and an advert's type chooses its web tab.

#include "connection/socket/phone_info.h"
#include "foundation/json/reader.h"
#include "shell/records/phone_summary_records.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace kesto;

namespace {

// Feeds short JSON texts through Parse into the shell's readers and checks the records that come
// back, then checks that copies of records lose nothing. One reader is given vcode as a JSON
// number and the other as quoted text, so each has its own sample. The advert table needs no JSON
// and calls the mapping function directly.
json::Object Parse(const std::string& text) {
    json::Object object;
    std::istringstream in(text);
    json::Reader::Read(object, in);
    return object;
}

constexpr const char* kTheOne =
    R"({"app_id":"a1","device_id":"d1","package":"com.k.one","app_name":"一号","vcode":305,"vname":"3.0.5",)"
    R"("app_icon_url":"https://i/1.png","url":"https://u/1","app_size":0})";

TEST(PhoneSummaryRecords, TheOneIsReadAndItsCopiesKeepTheInstallState) {
    shell::TheOneAppInfo app = shell::TheOneAppFromJson(Parse(kTheOne));
    EXPECT_EQ(app.appName, "一号");
    EXPECT_EQ(app.versionCode, 305);
    EXPECT_EQ(app.size, 0);  // the install button stays disabled
    EXPECT_EQ(app.installState, 0);
    // Set to 1 because a fresh record already holds 0: a copy that dropped the field would
    // otherwise go unnoticed.
    app.installState = 1;
    const shell::TheOneAppInfo copy = app;
    EXPECT_EQ(copy.installState, 1);
    EXPECT_EQ(copy.url, "https://u/1");
    EXPECT_EQ(copy.iconUrl, "https://i/1.png");
}

struct VcodeCase {
    const char* vcode;
    int32_t versionCode;
};

// googletest finds this by argument-dependent lookup and uses it to label a failing case; the
// empty text gets a word so the label isn't blank.
void PrintTo(const VcodeCase& c, std::ostream* os) { *os << "vcode " << (*c.vcode ? c.vcode : "(empty)"); }

class RecommendVcode : public testing::TestWithParam<VcodeCase> {};

TEST_P(RecommendVcode, IsADecimalText) {
    // The parameter is spliced unescaped between quotes, so "120" gives "vcode":"120" while
    // app_size stays a bare number. A case text holding a quote or backslash would break the JSON.
    const std::string text = std::string(R"({"app_id":"a","device_id":"d","app_name":"n","app_detail_url":"u","app_size":9,)") +
                             R"("package":"p","vcode":")" + GetParam().vcode + R"(","vname":"v"})";
    const shell::RecommendAppInfo app = shell::RecommendAppFromJson(Parse(text));
    EXPECT_EQ(app.versionCode, GetParam().versionCode);
    EXPECT_EQ(app.size, 9);
    EXPECT_EQ(app.installState, 0);
}

// Empty and non-numeric texts both read as 0 instead of throwing, so a bad vcode doesn't cost the
// whole entry.
INSTANTIATE_TEST_SUITE_P(Records, RecommendVcode,
                         testing::Values(VcodeCase{"", 0}, VcodeCase{"120", 120}, VcodeCase{"x", 0}));

TEST(PhoneSummaryRecords, AnEntryWithoutItsMembersIsRefused) {
    EXPECT_THROW(shell::TheOneAppFromJson(Parse(R"({"app_id":"a1"})")), json::Exception);
    // An incomplete entry throws rather than coming back half filled. This one also has a numeric
    // vcode, but its missing members alone are enough to refuse it.
    EXPECT_THROW(shell::RecommendAppFromJson(Parse(R"({"app_id":"a1","vcode":5})")), json::Exception);
}

struct AdvertCase {
    int32_t type;
    const char* tab;
};

void PrintTo(const AdvertCase& c, std::ostream* os) { *os << "type " << c.type; }

class AdvertTabs : public testing::TestWithParam<AdvertCase> {};

TEST_P(AdvertTabs, TypeChoosesTheTab) { EXPECT_STREQ(shell::AdvertTabKey(GetParam().type), GetParam().tab); }

// Only 2 and 3 have tabs of their own; 1, 0 and the out-of-range -1 all land on "software".
INSTANTIATE_TEST_SUITE_P(Records, AdvertTabs,
                         testing::Values(AdvertCase{2, "game"}, AdvertCase{3, "music"}, AdvertCase{1, "software"},
                                         AdvertCase{0, "software"}, AdvertCase{-1, "software"}));

TEST(PhoneSummaryRecords, PhonePropertiesCopiesKeepAllTwelveFields) {
    // The values follow the declaration order of the fields and all differ, so a swapped pair such
    // as 720 and 1280 shows up below. The copy is made by assignment to an existing object, not by
    // construction.
    const connection::PhoneProperties original{"K1", "SN", "arm", 2048, 720, 1280, "4.4", "3.4", "op", "4G", "860", "10.0.0.2"};
    connection::PhoneProperties copy;
    copy = original;
    EXPECT_EQ(copy.phoneModel, "K1");
    EXPECT_EQ(copy.serialNo, "SN");
    EXPECT_EQ(copy.cpu, "arm");
    EXPECT_EQ(copy.ram, 2048);
    EXPECT_EQ(copy.resolutionX, 720);
    EXPECT_EQ(copy.resolutionY, 1280);
    EXPECT_EQ(copy.osVersion, "4.4");
    EXPECT_EQ(copy.kernelVersion, "3.4");
    EXPECT_EQ(copy.networkOperator, "op");
    EXPECT_EQ(copy.networkType, "4G");
    EXPECT_EQ(copy.imei, "860");
    EXPECT_EQ(copy.deviceIp, "10.0.0.2");
}

}  // namespace
