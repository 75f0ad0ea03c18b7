// The download manager dialog with stand-in pages that list a given number of items: the menu's
// counters, choosing entries (tabs, the branch that opens and closes, the usage reports), and the
// count messages of the pages.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "connection/bus/window_message_ids.h"
#include "pages/downloads/counted_page.h"
#include "pages/downloads/download_manager_dialog.h"
#include "pages/downloads/download_manager_panel.h"
#include "pages/register_pages.h"
#include "shell/controls/shell_controls.h"
#include "shell/controls/sider_bar_item.h"
#include "shell/controls/sider_bar_list.h"
#include "shell/controls/sider_bar_node.h"
#include "support/skin_contract.h"
#include "support/temp_dirs.h"

#include <map>

namespace kesto::test {
namespace {

using namespace DuiLib;
using kesto::pages::DownLoadManagerUI;

std::map<std::wstring, int> g_counts;

// A page of a tab that lists g_counts[its tag] items.
template <const wchar_t* Tag>
class CountedStandIn : public CControlUI, public kesto::pages::IDownloadCountedPage {
public:
    // The tag serves as class name and interface name too, so each instantiation is a distinct
    // control to the factory.
    DUI_DECLARE_CONTROL(CountedStandIn, CControlUI, Tag, Tag, kesto::pages::IDownloadCountedPage)
    int GetItemCount() const override { return g_counts[Tag]; }
};

// Named arrays are needed here: a string literal cannot be a template argument, while an array
// with static storage can.
constexpr wchar_t kDownloading[] = L"DownLoading";
constexpr wchar_t kSoftware[] = L"DownloadedSoftware";
constexpr wchar_t kGame[] = L"DownloadedGame";
constexpr wchar_t kMusic[] = L"DownloadedMusic";

class DownloadManagerDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        kesto::shell::RegisterShellControls();
        kesto::pages::RegisterPages();
        auto& factory = CControlFactory::Instance();
        factory.Register<CountedStandIn<kDownloading>>(kDownloading);
        factory.Register<CountedStandIn<kSoftware>>(kSoftware);
        factory.Register<CountedStandIn<kGame>>(kGame);
        factory.Register<CountedStandIn<kMusic>>(kMusic);
        UseHeadlessBackend();
        CPaintManagerUI::SetInstancePath(Utf8ToWide(StagedProgramDir().string()).c_str());
        // Set before the dialog is created, because the menu's first selection is already reported
        // while it opens.
        kesto::pages::SetDownloadModuleReporter([this](const std::string& module, const std::string& action) {
            reports.push_back(module + ":" + action);
        });
        // The counts must be in place before Create, as the opening dialog reads them for its
        // first counters.
        g_counts = {{kDownloading, 3}, {kSoftware, 2}, {kGame, 1}, {kMusic, 4}};
        dialog = static_cast<kesto::pages::DownloadManagerDialog*>(kesto::pages::MakeDownloadManagerDialog());
        window = dialog->Create(0, L"下载管理");
        ASSERT_NE(window, 0u);
        dialog->ShowWindow(true);
        Pump();
        panel = dynamic_cast<DownLoadManagerUI*>(dialog->GetPaintManager()->FindControl(L"DownloadManagerPanel"));
        ASSERT_NE(panel, nullptr);
        ASSERT_NE(panel->Menu(), nullptr);
    }
    // A test may have closed the window itself, hence the check. Pumping lets the dialog finish
    // going away before the reporter, which captures this fixture, is removed and the real pages
    // are registered again.
    void TearDown() override {
        if (IsWindow(hwnd())) DestroyWindow(hwnd());
        Pump();
        kesto::pages::SetDownloadModuleReporter({});
        kesto::shell::RegisterShellControls();
        kesto::pages::RegisterPages();
    }
    // The dialog deletes itself with its window.
    HWND hwnd() const { return window; }
    void Pump() {
        while (bus::PumpPendingMessages()) {
        }
    }
    std::wstring TextOf(int value) { return panel->Node(value)->GetData().text; }
    // Reads the number at the end of each menu text, for nodes 0 to 4. In "<f 2>正在下载 3</f>" the
    // last "</f>" marks the end and the last space before it the start, which leaves "3"; the
    // space inside "<f 2>" lies further left and is not taken.
    std::vector<std::wstring> Counters() {
        std::vector<std::wstring> texts;
        for (int value = 0; value < 5; ++value) {
            const std::wstring& text = TextOf(value);
            const size_t end = text.rfind(L"</f>");
            const size_t start = text.rfind(L' ', end);
            texts.push_back(text.substr(start + 1, end - start - 1));
        }
        return texts;
    }
    // The list selects by position, so the node's row is first turned into its index. Pumping
    // afterwards handles whatever the selection posted.
    void Choose(int value) {
        kesto::shell::SiderBarList* menu = panel->Menu();
        menu->SelectItem(menu->GetItemIndex(panel->Node(value)->GetData().row), true);
        Pump();
    }

    std::vector<std::string> reports;
    // Not to be used once the window is destroyed, since the dialog is deleted with it; the handle
    // below can still be asked about.
    kesto::pages::DownloadManagerDialog* dialog = nullptr;
    HWND window = 0;
    DownLoadManagerUI* panel = nullptr;
};

TEST_F(DownloadManagerDialogTest, TheCountersAddUpThePages) {
    // The second counter is the sum of the three finished tabs, 2 + 1 + 4 = 7; the 3 running
    // downloads are not part of it.
    EXPECT_EQ(Counters(), (std::vector<std::wstring>{L"3", L"7", L"2", L"1", L"4"}));
    EXPECT_EQ(TextOf(DownLoadManagerUI::kDownloadingNode), L"{x 15}{i icon_s_downloading.png}{x 8}<f 2>正在下载 3</f>");
    EXPECT_EQ(panel->CurrentTab(), DownLoadManagerUI::kDownloadingTab);
}

TEST_F(DownloadManagerDialogTest, DownloadedLandsOnSoftwareAndDownloadingClosesTheBranch) {
    EXPECT_EQ(reports, (std::vector<std::string>{"download:downloading"}));  // the menu starts there
    // Drops the opening report so that the next check sees just what the choice of the branch
    // caused.
    reports.clear();
    Choose(DownLoadManagerUI::kDownloadedNode);
    EXPECT_EQ(panel->CurrentTab(), DownLoadManagerUI::kSoftwareTab);
    EXPECT_EQ(panel->Menu()->GetCurSel(),
              panel->Menu()->GetItemIndex(panel->Node(DownLoadManagerUI::kSoftwareNode)->GetData().row));
    // One choice gives two reports, for the branch and for the tab it lands on; their order is
    // left open.
    EXPECT_THAT(reports, testing::UnorderedElementsAre("download:downloaded", "download:downloaded_software"));
    EXPECT_TRUE(panel->Node(DownLoadManagerUI::kDownloadedNode)->GetData().expanded);
    Choose(DownLoadManagerUI::kGameNode);
    EXPECT_EQ(panel->CurrentTab(), DownLoadManagerUI::kGameTab);
    Choose(DownLoadManagerUI::kDownloadingNode);
    EXPECT_EQ(panel->CurrentTab(), DownLoadManagerUI::kDownloadingTab);
    EXPECT_FALSE(panel->Node(DownLoadManagerUI::kDownloadedNode)->GetData().expanded);
    EXPECT_EQ(reports.back(), "download:downloading");
}

TEST_F(DownloadManagerDialogTest, OnlyTheCountCodesChangeTheCounters) {
    // Changes the pages' counts without telling the panel, so a counter can move only when a
    // message makes the panel read them again.
    g_counts = {{kDownloading, 5}, {kSoftware, 6}, {kGame, 0}, {kMusic, 1}};
    for (WPARAM code : {WPARAM(DOWNLOADED_TASK_SUCCEEDED), WPARAM(APP_DOWNLOAD_APPS_LOADED), WPARAM(DOWNLOAD_TICK)})
        PostMessage(hwnd(), WM_APP_DOWNLOAD_EVENT, code, 0);
    Pump();
    EXPECT_EQ(Counters(), (std::vector<std::wstring>{L"3", L"7", L"2", L"1", L"4"}));
    PostMessage(hwnd(), WM_APP_DOWNLOAD_EVENT, DOWNLOAD_DIALOG_DOWNLOADING_CHANGED, 0);
    Pump();
    // Only the first counter follows this code: 3 becomes 5 while the finished tabs keep their old
    // numbers.
    EXPECT_EQ(Counters(), (std::vector<std::wstring>{L"5", L"7", L"2", L"1", L"4"}));
    PostMessage(hwnd(), WM_APP_DOWNLOAD_EVENT, DOWNLOAD_DIALOG_DOWNLOADED_CHANGED, 0);
    Pump();
    // The sum is 7 again, now from 6 + 0 + 1, so the new counts show in the last three counters.
    EXPECT_EQ(Counters(), (std::vector<std::wstring>{L"5", L"7", L"6", L"0", L"1"}));
}

TEST_F(DownloadManagerDialogTest, CloseButtonClosesTheWindow) {
    // Activate stands for the click; TearDown then finds no window left to destroy.
    dialog->GetPaintManager()->FindControl(L"closebtn")->Activate();
    Pump();
    EXPECT_FALSE(IsWindow(hwnd()));
}

TEST(DownloadSkinsTest, EveryControlTheDialogAndPanelLookUpIsThere) {
    kesto::shell::RegisterShellControls();
    kesto::pages::RegisterPages();
    UseHeadlessBackend();
    SkinContract dialogSkin(L"DownloadManagerDialog.xml");
    ASSERT_TRUE(dialogSkin.Built());
    EXPECT_THAT(dialogSkin.Check({{L"closebtn", L"Button"}, {L"DownloadManagerPanel", L"DownLoadManager"}}), testing::IsEmpty());
    // The panel's skin uses a tag of its own for the menu, which the callback turns into a
    // SiderBarList; for other tags it returns null.
    SkinContract panelSkin(L"DownloadManager.xml", [](LPCTSTR tag) -> CControlUI* {
        return std::wstring(tag) == L"DownLoadLeftPanel" ? new kesto::shell::SiderBarList() : nullptr;
    });
    ASSERT_TRUE(panelSkin.Built());
    EXPECT_THAT(panelSkin.Check({{L"DownloadLeftMenuList", L"SiderBarList"}, {L"DownloadManagerTabs", L"TabLayout"}}),
                testing::IsEmpty());
}

}  // namespace
}  // namespace kesto::test
