// The summary page's greeting in a real window on a private Xvfb: the server's greeting with the
// warm-tips button behind it, the date, the festival and the solar term, and the like button of a
// signed-in user who liked the highlighted app. Kept as build/test-artifacts/myphone_greeting.png.

#include <gtest/gtest.h>

#include "greeting_fixture.h"
#include "support/gui_support.h"
#include "support/xvfb_environment.h"

using namespace DuiLib;

namespace kesto::test {
namespace {

const auto* g_env = ::testing::AddGlobalTestEnvironment(new XvfbUiEnvironment());

class GreetingGui : public GreetingTest {
protected:
    GreetingGui() {
        routes_.Greet(GreetingAnswer({kDecember15, "元旦", "大雪", "早上好，愿你今天心情愉快"}));
    }
};

TEST_F(GreetingGui, TheGreetingWithDateFestivalAndSolarTerm) {
    ASSERT_TRUE(WaitText(L"MottoLabelUI", L"早上好，愿你今天心情愉快"));
    RunUntil([] { return false; }, 400);
    SaveScreenshot("myphone_greeting.png");

    const RECT motto = Find(L"MottoLabelUI")->GetPos();
    const RECT button = Find(L"btnWarmTips")->GetPos();
    EXPECT_TRUE(Find(L"btnWarmTips")->IsVisible());
    EXPECT_GT(button.left, motto.left);
    EXPECT_EQ(button.right - button.left, 17);
    EXPECT_EQ(button.bottom - button.top, 13);
    const RECT date = Find(L"DateLabelUI")->GetPos();
    EXPECT_LE(button.right, date.left);  // the button stays clear of the date column
}

}  // namespace
}  // namespace kesto::test
