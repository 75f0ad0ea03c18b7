// Tab selection by key against a main-window stand-in: the key table, the select and background
// loads, and the cases that load nothing.
#include "webview/show_tab_page.h"

#include <gtest/gtest.h>

#include "tab_page_standin.h"
#include "tabs_host_window.h"

namespace kesto::webview {
namespace {

using kesto::test::TabPageStandIn;

class ShowTabPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        kesto::test::UseWebviewTestSkins();
        kesto::test::RegisterTabPageStandIns();
        Open();
    }
    void TearDown() override { Close(); }
    void Open() {
        window = std::make_unique<kesto::test::TabsHostWindow>(L"tabs_host.xml");
        ASSERT_NE(window->Create(0, L"host", DuiLib::WS_POPUP | DuiLib::WS_VISIBLE, 0), 0u);
        window->pm().LayoutIfNeeded();
    }
    // Destroys the window, then empties the message queue, so that nothing posted by this window
    // is still waiting when the next one opens.
    void Close() {
        window.reset();
        while (DuiLib::bus::PumpPendingMessages()) {
        }
    }
    TabPageStandIn* Page(const wchar_t* name) {
        return static_cast<TabPageStandIn*>(window->pm().FindControl(name));
    }
    bool Selected(const wchar_t* option) { return window->Find<DuiLib::COptionUI>(option)->IsSelected(); }

    std::unique_ptr<kesto::test::TabsHostWindow> window;
};

TEST_F(ShowTabPageTest, KeysReachTheirPages) {
    const struct {
        const char* key;
        bool force;
        bool select;
        const wchar_t* page;      // null: nothing happens anywhere
        const char* located;      // what the page loads
        const wchar_t* selected;  // the option selected afterwards
    } cases[] = {
        {"software", true, true, L"AppCenterPanel", "https://s/x|1", L"OptionAppCenter"},
        {"app_center", true, true, L"AppCenterPanel", "https://s/x|1", L"OptionAppCenter"},
        {"game", false, true, L"AppCenterPanel", "https://s/x|0", L"OptionAppCenter"},
        {"music", true, true, L"MusicCenterPanel", "https://s/x|1", L"OptionMusicCenter"},
        {"talvo", true, true, L"TalvoPanel", "https://s/x|1", L"OptionBusinessOffice"},
        {"music", true, false, L"MusicCenterPanel", "https://s/x|1", L"OptionMyPhone"},
        {"myphone", true, true, nullptr, "", L"OptionMyPhone"},
        {"activity", true, true, nullptr, "", L"OptionMyPhone"},
        {"App_Center", true, true, nullptr, "", L"OptionMyPhone"},
    };
    for (const auto& c : cases) {
        // Each case needs a new window, with empty records and OptionMyPhone selected; a selection
        // left by the case before would change the outcome.
        Close();
        Open();
        ShowTabPage(&window->pm(), c.key, "https://s/x", c.force, c.select);
        for (const wchar_t* name :
             {L"AppCenterPanel", L"MusicCenterPanel", L"TalvoPanel", L"AntiVirusPanel"}) {
            // Pages other than the target are checked too, so an address sent to the wrong tab, or
            // loaded twice, fails the case.
            TabPageStandIn* page = Page(name);
            const bool target = c.page && std::wstring(name) == c.page;
            EXPECT_EQ(page->located,
                      target ? std::vector<std::string>{c.located} : std::vector<std::string>{})
                << c.key;
            // The force flag lasts for one load: it is back at 0 even after a forced one.
            EXPECT_EQ(page->GetForceLocate(), 0) << c.key;
            // Selected: the pending address is cleared; loaded in the background: it stays.
            EXPECT_EQ(page->GetLocateUrl(), target && !c.select ? "https://s/x" : "") << c.key;
        }
        EXPECT_TRUE(Selected(c.selected)) << c.key;
    }
}

TEST_F(ShowTabPageTest, AnEmptyAddressChangesNothing) {
    ShowTabPage(&window->pm(), "app_center", "", true, true);
    EXPECT_TRUE(Page(L"AppCenterPanel")->located.empty());
    EXPECT_TRUE(Selected(L"OptionMyPhone"));
}

TEST_F(ShowTabPageTest, AHiddenOptionLoadsNothingAndForgetsTheAddress) {
    ShowTabPage(&window->pm(), "antivirus", "https://s/x", true, true);
    EXPECT_TRUE(Page(L"AntiVirusPanel")->located.empty());
    // Had the address stayed pending, the next selection of this tab would load it.
    EXPECT_EQ(Page(L"AntiVirusPanel")->GetLocateUrl(), "");
    EXPECT_TRUE(Selected(L"OptionMyPhone"));
}

TEST_F(ShowTabPageTest, ATabShownAlreadyLoadsTheAddressToo) {
    window->Find<DuiLib::COptionUI>(L"OptionAppCenter")->Selected(true);
    ShowTabPage(&window->pm(), "game", "https://s/y", true, true);
    EXPECT_EQ(Page(L"AppCenterPanel")->located, (std::vector<std::string>{"https://s/y|1"}));
}

}  // namespace
}  // namespace kesto::webview
