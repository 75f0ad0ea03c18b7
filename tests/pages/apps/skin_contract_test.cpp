// The apps page's skins keep the contract with their classes.
#include "support/skin_contract.h"

#include "pages/register_pages.h"
#include "shell/controls/shell_controls.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace kesto::test {
namespace {

// Pairs each control name with the interface it must answer to, 37 entries in all: 12 fixed ones,
// 8 for the modes, 10 buttons and 7 labels. A control the page starts to look up by name belongs
// here too.
std::vector<SkinContract::Entry> AppsManagerControls() {
    std::vector<SkinContract::Entry> entries = {
        {L"AppModeDropdown_list", L"VerticalLayout"}, {L"appModeTextBtn", L"Button"}, {L"appModeBtn", L"Button"},
        {L"waiting", L"GifAnim"}, {L"app_detail_icon", L"Control"}, {L"app_detail_panel", L"VerticalLayout"},
        {L"AppListTab", L"TabLayout"}, {L"AppListEmptyTab", L"TabLayout"},
        {L"CommonApplicationList", L"MultiSelectListUI"}, {L"SysApplicationList", L"MultiSelectListUI"},
        {L"CommonAppListCheckAll", L"MultiCheckBox"}, {L"SysAppListCheckAll", L"MultiCheckBox"}};
    // Each mode gives two entries, a button and a label named after it: appModeAll and
    // appModeAllText.
    for (const wchar_t* mode : {L"appModeAll", L"appModeInstalled", L"appModeSystem", L"appModeUpdate"}) {
        entries.push_back({mode, L"Button"});
        entries.push_back({std::wstring(mode) + L"Text", L"Label"});
    }
    // These names are matched against the skin as they are spelt, odd spellings included, so a
    // rename has to be made in the skin, the page and here together.
    for (const wchar_t* button : {L"app_menu_install", L"app_menu_uninstalll", L"app_menu_update", L"app_menu_refresh",
                                  L"app_menu_export", L"app_menu_moveto_s", L"app_menu_moveto_f", L"app_datail_link",
                                  L"app_detail_uninstall", L"app_detail_update"})
        entries.push_back({button, L"Button"});
    for (const wchar_t* label : {L"app_detail_name", L"app_detail_size", L"app_detail_version", L"app_detail_new_version",
                                 L"app_detail_date", L"app_detail_location", L"app_detail_status"})
        entries.push_back({label, L"Label"});
    return entries;
}

// Registration comes before any skin is built, because the builder can only create the page's and
// the shell's own control classes once they are known. The second case covers the skin of a single
// row, whose controls are looked up per item.
TEST(AppsSkinsTest, EveryControlThePageAndItsRowsLookUpIsThere) {
    kesto::shell::RegisterShellControls();
    kesto::pages::RegisterPages();
    DuiLib::UseHeadlessBackend();
    struct Case {
        const wchar_t* file;
        std::vector<SkinContract::Entry> entries;
    } cases[] = {
        {L"apps_manager.xml", AppsManagerControls()},
        {L"AppManagerItem.xml",
         {{L"item_checker", L"MultiCheckBox"}, {L"item_image", L"Control"}, {L"install_progress", L"Progress"},
          {L"app_item_btn_uninstall", L"FriendButton"}, {L"app_item_btn_update", L"FriendButton"},
          {L"app_item_btn_cancel", L"FriendButton"}}},
    };
    for (const Case& c : cases) {
        SkinContract skin(c.file);
        // Fatal, since there are no controls to check in a skin that was not built; it also ends
        // the test before later skins are tried.
        ASSERT_TRUE(skin.Built()) << DuiLib::WideToUtf8(c.file);
        // Check returns the entries that fail, so the matcher prints them all at once, and the
        // loop still goes on to the next skin.
        EXPECT_THAT(skin.Check(c.entries), testing::IsEmpty()) << DuiLib::WideToUtf8(c.file);
    }
}

}  // namespace
}  // namespace kesto::test
