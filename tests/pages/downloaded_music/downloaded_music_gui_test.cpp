// The music tab in a real window under a private Xvfb: with songs (one by an unknown singer, one
// selected) and empty. The screens are kept in build/test-artifacts.
#include <gtest/gtest.h>

#include "downloaded_music_support.h"
#include "shell/controls/multi_select_list.h"
#include "shell/controls/sider_bar_item.h"
#include "shell/controls/sider_bar_list.h"
#include "shell/controls/sider_bar_node.h"
#include "support/gui_support.h"
#include "support/xvfb_environment.h"

namespace kesto::test {
namespace {

using namespace DuiLib;
using kesto::pages::DownLoadManagerUI;

const auto* g_env = ::testing::AddGlobalTestEnvironment(new XvfbUiEnvironment());

class DownloadedMusicGui : public DownloadedMusicTest {
protected:
    bool Headless() const override { return false; }
    void Show() { RunUntil([] { return false; }, 600); }
    // "已下载" opens its branch, then "音乐", as a user picks them.
    void ShowMusicTab() {
        ASSERT_TRUE(RunUntil([&] { return panel->Node(DownLoadManagerUI::kMusicNode) != nullptr; }));  // the menu is built
        for (int node : {DownLoadManagerUI::kDownloadedNode, DownLoadManagerUI::kMusicNode})
            panel->Menu()->SelectItem(panel->Menu()->GetItemIndex(panel->Node(node)->GetData().row), true);
        ASSERT_TRUE(RunUntil([&] { return panel->CurrentTab() == DownLoadManagerUI::kMusicTab; }));
    }
};

TEST_F(DownloadedMusicGui, MusicTabWithSongs) {
    phoneReady = true;
    ListSongs({FinishedSong("g1", L"麦田晚风", L"林小川"), FinishedSong("g2", L"城市灯火", L"<unknown>"),
               FinishedSong("g3", L"远方的路（电影《归途》主题曲）", L"陈一舟")},
              4 * 1048576 + 123456);
    OpenDialog();
    ASSERT_TRUE(RunUntil([&] { return Music()->GetItemCount() == 3; }));
    ShowMusicTab();
    SelectRows(Music()->List(), {1});
    Show();
    SaveScreenshot("downloaded_music_rows.png");
    EXPECT_TRUE(Find(L"download_music_upload")->IsEnabled());
}

TEST_F(DownloadedMusicGui, EmptyMusicTab) {
    OpenDialog();
    ShowMusicTab();
    Show();
    SaveScreenshot("downloaded_music_empty.png");
    EXPECT_TRUE(Find(L"DownloadDoneMusicListEmpty")->IsVisible());
}

}  // namespace
}  // namespace kesto::test
