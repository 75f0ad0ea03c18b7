// Every control the music tab and its rows look up is in their skins, of a usable kind.
#include <gmock/gmock.h>

#include "../downloads_tabs/download_tabs_support.h"
#include "pages/register_pages.h"
#include "shell/controls/shell_controls.h"
#include "support/skin_contract.h"

namespace kesto::test {
namespace {

using namespace DuiLib;

TEST(DownloadedMusicSkins, KeepTheirContracts) {
    // The control classes are registered before a skin is built, since the builder makes controls
    // from the tags it finds.
    kesto::shell::RegisterShellControls();
    kesto::pages::RegisterPages();
    UseHeadlessBackend();
    // Each skin file is paired with the names looked up in it and the class each name must have.
    const std::pair<const wchar_t*, std::vector<SkinContract::Entry>> skins[] = {
        {L"DownloadedMusic.xml",
         {{L"select_all_musics", L"CheckBox"}, {L"download_music_upload", L"Button"}, {L"download_music_delete", L"Button"},
          {L"download_music_openfolder", L"Button"}, {L"DownloadDoneMusicList", L"MultiSelectListUI"},
          {L"DownloadDoneMusicListEmpty", L"Control"}}},
        {L"DownloadedMusicListItem.xml",
         {{L"item_checker", L"MultiCheckBox"}, {L"upload_music", L"Button"}, {L"delete_music", L"Button"}}},
    };
    for (const auto& [file, entries] : skins) {
        // DownloadPageControls is handed over as the callback that makes controls for tags.
        SkinContract contract(file, &DownloadPageControls);
        // Stops at a skin that did not build, because its lookups would mean nothing; the file
        // name tells which of the two it was.
        ASSERT_TRUE(contract.Built()) << DuiLib::WideToUtf8(file);
        EXPECT_THAT(contract.Check(entries), testing::IsEmpty()) << DuiLib::WideToUtf8(file);
    }
}

}  // namespace
}  // namespace kesto::test
