// The apps manager page in a real window under a private Xvfb, as a user sees it: all apps with
// their icons and one selected with its details, and the upgradable mode with both versions. The
// screens are kept in build/test-artifacts.
#include "apps_test_support.h"

#include "connection/bus/window_message_ids.h"
#include "support/gui_support.h"
#include "support/temp_dirs.h"
#include "support/xvfb_environment.h"

namespace kesto::test {
namespace {

using namespace DuiLib;

const auto* g_env = ::testing::AddGlobalTestEnvironment(new XvfbUiEnvironment());

class AppsPagesGui : public AppsPageTest {
protected:
    bool Headless() const override { return false; }
    void Settle() {
        host->pm().NeedUpdate();
        RunUntil([] { return false; }, 400);
    }
    std::vector<AppRecord> WithIcons() {
        const std::wstring icon = Utf8ToWide((StagedProgramDir() / "skins/green/demo_icon_app.png").string());
        std::vector<AppRecord> apps = TwelveApps();
        int64_t size = 1500;
        for (AppRecord& app : apps) {
            app.icon = icon;
            app.size = size *= 7;
            app.installedMs = 1765756800000.0;
        }
        apps[4].phonePath = "/mnt/asec/u1.apk";
        return apps;
    }
};

TEST_F(AppsPagesGui, AllAppsWithOneSelected) {
    Fill(WithIcons());
    ShowMode(1);
    Check(5, true);
    Settle();
    SaveScreenshot("apps_page_all.png");
    EXPECT_TRUE(Visible(L"app_detail_panel"));
}

TEST_F(AppsPagesGui, TheUpgradableApps) {
    Fill(WithIcons());
    ShowMode(4);
    Settle();
    SaveScreenshot("apps_page_upgradable.png");
    EXPECT_EQ(Rows().size(), 2u);
}

}  // namespace
}  // namespace kesto::test
