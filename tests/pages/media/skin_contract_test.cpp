// The media pages' skins keep the contract with their classes.
#include "support/skin_contract.h"

#include "shell/controls/shell_controls.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace kesto::test {
namespace {

// Builds each listed skin file and checks that the controls named for it exist with the expected
// class, so a renamed or retyped control in the XML fails here. The picture and video pages share
// one list of entries made from a kind and a list name: "video" and "VideoList" give
// video_waiting, menu_refresh_video_list and VideoList_empty. The music page and the row skins
// spell out their own entries.
std::vector<SkinContract::Entry> GridPage(const std::wstring& kind, const std::wstring& list) {
    return {{kind + L"_waiting", L"GifAnim"},
            {L"menu_backup_" + kind, L"Button"},
            {L"menu_restore_" + kind, L"Button"},
            {L"menu_delete_" + kind, L"Button"},
            {L"menu_refresh_" + kind + L"_list", L"Button"},
            {list + L"_empty", L"Control"},
            {L"No_sdcard", L"Control"},
            {list, L"GroupByDateListUI"}};
}

TEST(MediaSkinsTest, EveryControlThePagesAndRowsLookUpIsThere) {
    kesto::shell::RegisterShellControls();
    DuiLib::UseHeadlessBackend();
    struct Case {
        const wchar_t* file;
        std::vector<SkinContract::Entry> entries;
    } cases[] = {
        {L"Picture.xml", GridPage(L"picture", L"PictureList")},
        {L"Video.xml", GridPage(L"video", L"VideoList")},
        {L"Music.xml",
         {{L"music_waiting", L"GifAnim"}, {L"menu_backup_music", L"Button"}, {L"menu_restore_music", L"Button"},
          {L"menu_delete_music", L"Button"}, {L"menu_refresh_music", L"Button"}, {L"select_all_musics", L"MultiCheckBox"},
          {L"MusicList_empty", L"Control"}, {L"No_sdcard", L"Control"}, {L"MusicList", L"MultiSelectListUI"}}},
        {L"grid_item.xml", {{L"thumbnail", L"Control"}, {L"grid_item_checker", L"MultiCheckBox"}}},
        {L"DigitalContentListItem.xml", {{L"item_checker", L"MultiCheckBox"}, {L"catagory_header", L"Label"}}},
    };
    for (const Case& c : cases) {
        SkinContract skin(c.file);
        // A skin that was not built has no controls to check, so this ends the test, while a
        // mismatch below still lets the remaining files be checked.
        ASSERT_TRUE(skin.Built()) << DuiLib::WideToUtf8(c.file);
        EXPECT_THAT(skin.Check(c.entries), testing::IsEmpty()) << DuiLib::WideToUtf8(c.file);
    }
}

}  // namespace
}  // namespace kesto::test
