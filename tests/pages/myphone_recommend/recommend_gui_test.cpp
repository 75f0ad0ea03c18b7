// The summary page on screen under a private Xvfb with the operator's content: the greeting with
// date, festival and solar term, twelve upgradable apps in the strip, seven recommended apps and
// the highlighted app with its stars. The screen is
// kept in build/test-artifacts/myphone_summary_recommendations.png; the hovered cell's install
// button in myphone_summary_recommend_hover.png.

#include <gtest/gtest.h>

#include "connection/bus/window_message_ids.h"
#include "connection/socket/phone_info.h"
#include "recommend_test_support.h"
#include "support/fake_http/fake_greeting_routes.h"
#include "support/gui_support.h"
#include "support/xvfb_environment.h"

using namespace DuiLib;

namespace kesto::test {
namespace {

// GoogleTest takes ownership of the environment and deletes it, so nothing here may free it.
// Registering during static initialization puts its SetUp before the first test.
const auto* g_env = ::testing::AddGlobalTestEnvironment(new XvfbUiEnvironment());

// The strip, the seven-app list and the greeting are filled by separate sources, so the test waits
// for each before it takes a picture.
class RecommendGui : public RecommendPageTest {
protected:
    void SetUp() override {
        // POSIX offsets count westwards, so CST-8 is eight hours ahead of UTC. The greeting's
        // 1418601600 is midnight UTC on 2014-12-15, 08:00 here; a zone west of UTC would show the
        // 14th.
        setenv("TZ", "CST-8", 1);  // the greeting's date in local time
        tzset();
        // Set before the base SetUp, so that the answer is in place before anything there can ask
        // for it.
        greeting_.Greet(GreetingAnswer({1418601600, "元旦", "大雪", "早上好，愿你今天心情愉快"}));
        RecommendPageTest::SetUp();
    }
    void TearDown() override {
        // The base goes first, so its teardown still runs under the test's time zone.
        RecommendPageTest::TearDown();
        unsetenv("TZ");
        tzset();
    }

    FakeGreetingRoutes greeting_{server_};
};

TEST_F(RecommendGui, TheSummaryPageWithTheOperatorsContent) {
    const char* names[] = {"天气通", "记账本", "地图导航", "音乐盒", "阅读器", "相机大师", "日历"};
    std::vector<RecommendedAppEntry> apps;
    for (int i = 0; i < 7; ++i) {
        const std::string id = "gui" + std::to_string(i);
        apps.push_back({id, names[i], "com.gui." + id, recommend_.addIcon(id + ".png", IconBytes(i * 2)), "https://store.example/" + id});
    }
    recommend_.setList(RecommendListReply(apps));
    TheOneEntry one{"gui-one", "Kesto 文件快传", "com.gui.one", recommend_.addIcon("one.png", IconBytes(11)),
                    "https://store.example/one", "电脑和手机之间快速传送照片、视频和文档，无需数据线。"};
    recommend_.setTheOne(TheOneReply(one));
    Open();
    ASSERT_TRUE(WaitFor([&] {
        return Cells(L"recommand_list").size() == 7 && !Text(L"app_name").empty() && Text(L"DateLabelUI") == L"2014.12.15" &&
               Text(L"MottoLabelUI") == L"早上好，愿你今天心情愉快";
    }));

    std::vector<PhoneApp> phoneApps;
    for (int i = 0; i < 12; ++i) {
        const std::string package = "com.phone.up" + std::to_string(i);
        phoneApps.push_back({package, L"资讯客户端", 2, IconFile(package, i), {}});
    }
    SetPhoneApps(phoneApps);
    Connect();
    connection::PhoneInfoResponse reply;
    reply.properties.phoneModel = "Kesto X1";
    reply.externalStorage = {3072, 1048576, 2072};
    Page().UpdatePhoneInfo(reply);
    Page().UpdateStorageInfo(reply);
    Post(ASYNC_UM_APP_UPDATES_CHANGED, 0, 1);
    // The condition is never true, so this runs for its whole limit and lets the posted message
    // take effect before the cells are counted.
    RunUntil([] { return false; }, 400);
    EXPECT_EQ(Cells(L"update_apps").size(), 8u);
    SaveScreenshot("myphone_summary_recommendations.png");

    pages::UpgradeAppGridElementUI* cell = Cells(L"recommand_list")[4];
    const RECT box = cell->GetPos();
    TEventUI enter{};
    enter.Type = UIEVENT_MOUSEENTER;
    enter.pSender = cell;
    // The centre of the fifth cell, which exists because the wait above required seven.
    enter.ptMouse = {(box.left + box.right) / 2, (box.top + box.bottom) / 2};
    cell->DoEvent(enter);
    RunUntil([] { return false; }, 300);
    EXPECT_TRUE(cell->GetInstallButton()->IsVisible());
    SaveScreenshot("myphone_summary_recommend_hover.png");
}

}  // namespace
}  // namespace kesto::test
