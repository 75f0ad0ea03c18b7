// The music centre's skins keep the contract with the page, its rows and its menu.
#include "support/skin_contract.h"

#include "pages/register_pages.h"
#include "shell/controls/shell_controls.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace kesto::test {
namespace {

// Each entry pairs a control's name with the class the code expects to find under it. A control
// that is renamed or changes its class in a skin shows up here by name.
TEST(MusicCentreSkinsTest, EveryControlThePageAndItsRowsLookUpIsThere) {
    // Registration comes before any skin is built, because the builder can only create the shell's
    // own controls once their classes are known.
    kesto::shell::RegisterShellControls();
    DuiLib::UseHeadlessBackend();
    struct Case {
        const wchar_t* file;
        std::vector<SkinContract::Entry> entries;
    } cases[] = {
        {L"MusicCenterUI.xml",
         {{L"offline_music_waiting", L"GifAnim"}, {L"OfflineMusicList", L"List"}, {L"play", L"Button"},
          {L"pause", L"Button"}, {L"song", L"Label"}, {L"songer", L"Label"}, {L"duration", L"Label"},
          {L"volume", L"Slider"}, {L"progress", L"Slider"}, {L"album_image", L"Control"}, {L"empty", L"Control"},
          {L"disconnected", L"Control"}}},
        {L"OfflineMusicListItem.xml", {{L"song_info", L"Label"}, {L"duration", L"Label"}, {L"set_ringtone_btn", L"Button"}}},
        {L"MusicCenterUI_menu.xml",
         {{L"menu_set_calling_ringtone", L"MenuElement"}, {L"menu_set_message_ringtone", L"MenuElement"},
          {L"menu_delete_single", L"MenuElement"}}},
    };
    for (const Case& c : cases) {
        SkinContract skin(c.file);
        // A skin that could not be built ends the test here, as its controls could not be looked
        // up at all.
        ASSERT_TRUE(skin.Built()) << DuiLib::WideToUtf8(c.file);
        EXPECT_THAT(skin.Check(c.entries), testing::IsEmpty()) << DuiLib::WideToUtf8(c.file);
    }
}

// The page's arithmetic takes these ranges for granted: volume steps 0 to 99 index the volume
// table, and progress is counted in thousandths of the song. With another maximum in the skin, say
// 100 for progress, dragging to the end would seek to a tenth of the song, though each lookup
// still succeeds.
TEST(MusicCentreSkinsTest, TheSlidersStayWithinTheirRanges) {
    kesto::shell::RegisterShellControls();
    DuiLib::UseHeadlessBackend();
    SkinContract skin(L"MusicCenterUI.xml");
    ASSERT_TRUE(skin.Built());
    auto* volume = DuiLib::ControlAs<DuiLib::CSliderUI>(skin.Find(L"volume"), L"volume");
    auto* progress = DuiLib::ControlAs<DuiLib::CSliderUI>(skin.Find(L"progress"), L"progress");
    ASSERT_TRUE(volume && progress);
    EXPECT_EQ(std::make_pair(volume->GetMinValue(), volume->GetMaxValue()), std::make_pair(0, 99));
    EXPECT_EQ(std::make_pair(progress->GetMinValue(), progress->GetMaxValue()), std::make_pair(0, 1000));
}

}  // namespace
}  // namespace kesto::test
