// Every control the download tabs and their rows look up is in their skins, of a usable kind.
#include <gmock/gmock.h>

#include "download_tabs_support.h"
#include "pages/register_pages.h"
#include "shell/controls/shell_controls.h"
#include "support/skin_contract.h"

namespace kesto::test {
namespace {

using namespace DuiLib;

// One row of the table below: a skin and the controls that must be found in it. A control newly
// looked up in one of these skins is covered only once it has an entry here.
struct Skin {
    const wchar_t* file;
    // Each entry pairs a control's name with the kind it must be usable as, so both a renamed
    // control and one of the wrong kind should fail the check.
    std::vector<SkinContract::Entry> entries;
};

TEST(DownloadTabSkins, KeepTheirContracts) {
    // Both registrations come before the first SkinContract is constructed, since the skins name
    // control classes of the shell and the pages.
    kesto::shell::RegisterShellControls();
    kesto::pages::RegisterPages();
    UseHeadlessBackend();
    const std::vector<SkinContract::Entry> downloaded = {
        {L"DownloadDoneList", L"MultiSelectListUI"}, {L"DownloadDoneListEmpty", L"Control"}, {L"DownloadedListCheckAll", L"CheckBox"}};
    // Takes the tab's own buttons by value, so it can append the three shared entries and return
    // the result: four buttons for DownloadedSoftware.xml give seven entries.
    auto withButtons = [&](std::vector<SkinContract::Entry> buttons) {
        buttons.insert(buttons.end(), downloaded.begin(), downloaded.end());
        return buttons;
    };
    const Skin skins[] = {
        {L"Downloading.xml",
         {{L"DownloadingTasksList", L"MultiSelectListUI"}, {L"DownloadingListEmpty", L"Control"}, {L"downloading_openfolder", L"Button"},
          {L"download_start", L"Button"}, {L"download_pause", L"Button"}, {L"download_terminate", L"Button"},
          {L"DownloadingListCheckAll", L"CheckBox"}}},
        {L"DownloadingListItem.xml",
         {{L"item_checker", L"MultiCheckBox"}, {L"item_image", L"Control"}, {L"download_task_name", L"Label"},
          {L"download_task_modal", L"Label"}, {L"download_task_size", L"Label"}, {L"DownloadTaskProgress", L"Progress"},
          {L"DownloadSpeed", L"Label"}, {L"DownloadStatus", L"Control"}, {L"download_status_icon", L"Control"},
          {L"download_status_text", L"Label"}, {L"DownloadingListItemOperationsLayout", L"Control"},
          {L"btn_app_download_operation", L"Button"}, {L"btn_app_download_remove", L"Button"}}},
        {L"DownloadedSoftware.xml",
         withButtons({{L"download_install", L"Button"}, {L"download_delete", L"Button"}, {L"download_software_openfolder", L"Button"},
                      {L"download_refresh", L"Button"}})},
        {L"DownloadedGame.xml",
         withButtons({{L"downloaded_game_install", L"Button"}, {L"downloaded_game_delete", L"Button"},
                      {L"downloaded_game_openfolder", L"Button"}, {L"downloaded_game_refresh", L"Button"}})},
        {L"DownloadedAppsListItem.xml",
         {{L"item_checker", L"MultiCheckBox"}, {L"item_image", L"Control"}, {L"install_progress", L"Progress"},
          {L"btn_downloaded_app_install", L"Button"}, {L"btn_downloaded_app_delete", L"Button"}}},
    };
    for (const Skin& skin : skins) {
        SkinContract contract(skin.file, &DownloadPageControls);
        // A skin that did not build ends the whole test here, leaving later skins unchecked,
        // because looking up controls in it would mean nothing.
        ASSERT_TRUE(contract.Built()) << DuiLib::WideToUtf8(skin.file);
        // Check returns what breaks the contract, so empty means a pass; a mismatch is printed and
        // the loop goes on to the next skin.
        EXPECT_THAT(contract.Check(skin.entries), testing::IsEmpty()) << DuiLib::WideToUtf8(skin.file);
    }
}

}  // namespace
}  // namespace kesto::test
