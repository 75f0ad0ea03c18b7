// The contacts page's skins keep the contract with the classes that look their controls up.
#include "support/skin_contract.h"

#include "shell/controls/shell_controls.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace kesto::test {
namespace {

// Builds each skin the contacts page and its menus use and compares it with a table of control
// names and the class each must have. The table mirrors what the code looks up by name, so
// renaming a control or changing its class in a skin has to be matched here and in that code.
TEST(ContactsSkinsTest, EveryControlThePageAndItsMenusLookUpIsThere) {
    // Registered before any skin is built, as the skins use the program's own control classes,
    // such as MultiCheckBox and HotHorizontalLayout, besides the library's.
    kesto::shell::RegisterShellControls();
    DuiLib::UseHeadlessBackend();
    struct Case {
        const wchar_t* file;
        std::vector<SkinContract::Entry> entries;
    } cases[] = {
        {L"Contacts.xml",
         {{L"contacts_menu_new", L"Button"}, {L"contacts_menu_delete", L"Button"}, {L"contacts_menu_refresh", L"Button"},
          {L"contacts_menu_export", L"Button"}, {L"contacts_menu_import", L"Button"}, {L"Allcontact", L"Button"},
          {L"select_all_btn", L"MultiCheckBox"}, {L"search_edit", L"RichEdit"}, {L"search_contact_btn", L"Button"},
          {L"search_remove_btn", L"Button"}, {L"return_contact", L"Button"}, {L"search_contact_result_count", L"Label"},
          {L"ContactsList", L"MultiSelectListUI"}, {L"list_header", L"ListHeader"}, {L"contacts_waiting", L"GifAnim"},
          {L"no_contact_background_layout", L"Container"}, {L"big_add_contact_button", L"Button"},
          {L"contact_detail", L"Container"}, {L"button_photo", L"Button"}, {L"name_label", L"Label"},
          {L"groups_label", L"Label"}, {L"button_edit", L"Button"}}},
        {L"ContactDetailItemLayout.xml",
         {{L"label", L"Label"}, {L"data", L"Label"}, {L"rich", L"RichEdit"}, {L"contact_detail_send_sms", L"Button"}}},
        {L"MenuFloatWnd.xml",
         {{L"hbtnabout", L"HotHorizontalLayout"}, {L"hbtnlink_apk", L"HotHorizontalLayout"}, {L"hbtnfeedback", L"HotHorizontalLayout"}}},
        {L"ContactMenuFloatWnd.xml", {{L"ConcantList", L"List"}}},
    };
    for (const Case& c : cases) {
        SkinContract skin(c.file);
        // A skin that was not built has no controls to compare, so the test stops here.
        ASSERT_TRUE(skin.Built()) << DuiLib::WideToUtf8(c.file);
        // Check answers a list of mismatches, and the matcher prints them all when it is not
        // empty.
        EXPECT_THAT(skin.Check(c.entries), testing::IsEmpty()) << DuiLib::WideToUtf8(c.file);
    }
}

}  // namespace
}  // namespace kesto::test
