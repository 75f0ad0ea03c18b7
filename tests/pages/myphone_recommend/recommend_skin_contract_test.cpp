// The skins of the summary page's strip, recommendation grid and highlighted app keep the
// contract with the page and its grid cells.

#include "support/skin_contract.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "pages/myphone/my_phone_ui.h"
#include "pages/myphone/upgrade_app_grid_element.h"
#include "pages/register_pages.h"
#include "shell/controls/shell_controls.h"

namespace kesto::test {
namespace {

TEST(RecommendSkins, EveryControlThePageAndTheCellsLookUpIsThere) {
    // Both registrations come before the first skin is built, because the builder can make custom
    // tags only from classes it already knows.
    shell::RegisterShellControls();
    pages::RegisterPages();
    DuiLib::UseHeadlessBackend();
    // The cell's builder callback makes the icon control.
    auto cellTags = [](DuiLib::LPCTSTR tag) { return pages::UpgradeAppGridElementUI().CreateControl(tag); };
    struct Case {
        const wchar_t* file;
        // Makes the tags the builder does not know by itself. The page's case leaves it empty,
        // while the two cell skins share cellTags.
        SkinContract::Factory factory;
        // The control names the code looks up, each with the kind of control that must answer to
        // it.
        std::vector<SkinContract::Entry> entries;
    };
    // Both cell skins are held to the same three names and the same factory, so the cell class can
    // work with either. A control renamed in a skin needs the same change here and in the code
    // that looks it up.
    const Case cases[] = {
        {L"MyPhoneSum.xml",
         {},
         {{L"update_apps", L"Grid"}, {L"recommand_list", L"Grid"}, {L"star_level", L"TabLayout"},
          {L"update_Sec", L"Container"}, {L"labAppIco", L"Control"}, {L"labTip1", L"Label"}, {L"labTip2", L"Label"},
          {L"goto_appsec", L"Button"}, {L"summary_info", L"Label"}, {L"update_count", L"Label"},
          {L"update_count_info", L"Label"}, {L"UpdateAppText", L"Label"}, {L"one_key_install", L"Button"},
          {L"show_more", L"Button"}, {L"one_app_icon_button", L"Button"}, {L"app_name", L"Label"},
          {L"app_size", L"Label"}, {L"descrition", L"Label"}, {L"install", L"Button"}, {L"like", L"Button"},
          {L"comment", L"Button"}, {L"theOneError", L"Label"}, {L"theOneDefaultImage", L"Control"},
          {L"ErrorImage", L"Control"}, {L"ErrorPrompt", L"Label"}}},
        {L"upgrade_app_grid_item.xml", cellTags, {{L"thumbnail", L"Control"}, {L"text", L"Label"}, {L"InstallBtn", L"Button"}}},
        {L"recommand_list_app_item.xml", cellTags, {{L"thumbnail", L"Control"}, {L"text", L"Label"}, {L"InstallBtn", L"Button"}}},
    };
    for (const Case& c : cases) {
        SkinContract skin(c.file, c.factory);
        // A skin that was not built ends the test here, since lookups in it would tell nothing
        // about its names.
        ASSERT_TRUE(skin.Built()) << DuiLib::WideToUtf8(c.file);
        // Check returns the entries that do not match, so one run reports all the mismatches of a
        // skin.
        EXPECT_THAT(skin.Check(c.entries), testing::IsEmpty()) << DuiLib::WideToUtf8(c.file);
    }
    // The page is built again because the contracts in the loop end with their round. The star
    // pages must cover the highest rating: "5" selects page 4, which exists only with five pages.
    SkinContract page(L"MyPhoneSum.xml");
    auto* stars = DuiLib::ControlAs<DuiLib::CTabLayoutUI>(page.Find(L"star_level"), L"star_level");
    ASSERT_NE(stars, nullptr);
    EXPECT_EQ(stars->GetCount(), 5);  // one page a rating
}

}  // namespace
}  // namespace kesto::test
