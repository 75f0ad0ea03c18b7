// The my-phone skins keep the contract with their classes: every control the code looks up is
// there and of a usable class.

#include "support/skin_contract.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "pages/filemanager/file_manager_panel.h"
#include "pages/filemanager/file_manager_ui.h"
#include "pages/myphone/my_phone_ui.h"
#include "shell/controls/multi_check_box.h"
#include "shell/controls/multi_select_list.h"
#include "shell/controls/sider_bar_list.h"
#include "pages/register_pages.h"
#include "shell/controls/shell_controls.h"

namespace kesto::test {
namespace {

using Entries = std::vector<SkinContract::Entry>;

// Each row pairs a skin file with the controls its code looks up. SkinContract builds the file,
// with the row's factory for tags of its own, and Check compares the listed names and classes. An
// empty result means the contract holds.
TEST(MyPhoneSkins, EveryControlThePagesLookUpIsThere) {
    // Setup runs once, ahead of the tab and the skins, so all eight cases share one registration
    // and one headless backend.
    shell::RegisterShellControls();
    pages::RegisterPages();
    DuiLib::UseHeadlessBackend();
    pages::MyPhoneUI tab;  // its builder callback makes the summary page
    // MyPhone.xml gets its page controls from the tab itself, which is how PhoneContentPanelHome
    // can be expected as a MyPhoneSum. The lambda holds the tab by reference, so the tab has to
    // stay declared before the cases that call it.
    auto pagesOfTheTab = [&tab](DuiLib::LPCTSTR tag) { return tab.CreateControl(tag); };
    // The file manager's tags, whichever of its three classes builds them.
    auto fileManagerTags = [](DuiLib::LPCTSTR tag) -> DuiLib::CControlUI* {
        // The view makes the comparisons below go by content; comparing the raw pointer with a
        // literal would compare addresses. The tag must not be null, because building the view
        // reads up to its terminator.
        const std::wstring_view name = tag;
        // Every match makes a new control and hands over the raw pointer; the lambda keeps none of
        // them.
        if (name == L"FileManagerPanel") return new pages::FileManagerPanel();
        if (name == L"FileManagerLeftPanel") return new shell::SiderBarList();
        if (name == L"FileManager") return new pages::FileManagerUI();
        // The tag and the class name in an entry can differ: CommonCIList yields a
        // MultiSelectListUI, and that is the name the FileList entry asks for.
        if (name == L"CommonCIList") return new shell::MultiSelectListUI();
        if (name == L"MultiCheckBox") return new shell::CMultiCheckBoxUI();
        // Null says that the tag is not one of these five. The same skins also expect Button,
        // TabLayout and GifAnim controls, which this factory does not make.
        return nullptr;
    };
    // A row whose skin needs no extra tags passes {} as its factory.
    struct Case {
        const wchar_t* file;
        SkinContract::Factory factory;
        Entries entries;
    };
    // Only what is listed is checked, so a page that starts to look up another control needs a new
    // entry here: the control's name first, then its class.
    const Case cases[] = {
        {L"MyPhone.xml",
         pagesOfTheTab,
         {{L"PhoneContentPanelTabs", L"TabLayout"}, {L"OptionMyPhoneHome", L"Option"}, {L"OptionMyPhoneApps", L"Option"},
          {L"OptionMyPhonePictures", L"Option"}, {L"OptionMyPhoneMusic", L"Option"}, {L"OptionMyPhoneVideo", L"Option"},
          {L"OptionMyPhoneSMS", L"Option"}, {L"OptionMyPhoneContacts", L"Option"}, {L"PhoneContentPanelHome", L"MyPhoneSum"},
          {L"PhoneContentPanelApps", L"Container"}, {L"PhoneContentPanelPictures", L"Container"},
          {L"PhoneContentPanelMusic", L"Container"}, {L"PhoneContentPanelVideo", L"Container"},
          {L"PhoneContentPanelSms", L"Container"}, {L"PhoneContentPanelContacts", L"Container"}}},
        {L"MyPhoneSum.xml",
         {},
         {{L"ConnectionStatusTab", L"TabLayout"}, {L"screenshot_shell", L"Container"}, {L"screenshot", L"Button"},
          {L"screenshot_bottom_menu", L"Control"}, {L"PhoneSumName", L"Label"}, {L"PhoneSumAbout", L"Button"},
          {L"hbtnCaptureScreen", L"Button"}, {L"hbtnSaveScreen", L"Button"}, {L"update_Sec", L"Control"},
          {L"labAppIco", L"Control"}, {L"labTip1", L"Label"}, {L"labTip2", L"Label"}, {L"goto_appsec", L"Button"},
          {L"SDCardStorage", L"Container"}, {L"ExternalSDCardStorage", L"Container"}, {L"SDCardStorageText", L"Label"},
          {L"ExternalSDCardStorageText", L"Label"}, {L"SDCardStorageProgress", L"Progress"},
          {L"ExternalSDCardStorageProgress", L"Progress"}, {L"screenshot_info", L"Label"}, {L"play_screen", L"Button"},
          {L"copy_screen_into_clipboard", L"Button"}, {L"screen_update", L"Button"}, {L"screen_option", L"Container"},
          {L"save_screen", L"Button"}, {L"backup_restore_menu", L"Container"}, {L"menu_backup_button", L"Button"},
          {L"menu_restore_button", L"Button"}, {L"backup_restore", L"Button"}, {L"FileManagerBtn", L"Button"},
          {L"PhoneSumCommonInfo", L"Container"}, {L"goto_app_center_layout", L"Container"},
          {L"goto_app_center", L"Button"}, {L"update_count", L"Label"}, {L"update_count_info", L"Label"},
          {L"show_more", L"Button"}, {L"one_key_install", L"Button"}, {L"summary_info", L"Label"},
          {L"UpdateAppText", L"Label"}, {L"MottoLabelUI", L"Label"}, {L"DateLabelUI", L"Label"},
          {L"LunarLabelUI", L"Label"}, {L"NationalFestivalLabelUI", L"Label"}, {L"one_app_icon_button", L"Button"},
          {L"app_name", L"Label"}, {L"app_size", L"Label"}, {L"descrition", L"Label"}, {L"like", L"Button"},
          {L"install", L"Button"}, {L"btnConnectPhone", L"Button"}, {L"comment", L"Button"},
          {L"theOneDefaultImage", L"Control"}, {L"theOneError", L"Label"}, {L"star_level", L"Control"},
          {L"CtlCharge", L"Control"}, {L"btnWarmTips", L"Button"}, {L"include_shell", L"Option"},
          {L"ErrorImage", L"Control"}, {L"ErrorPrompt", L"Label"}, {L"recommand_list", L"Grid"}}},
        {L"FloatPhoneInfoWnd.xml",
         {},
         {{L"PIFW_Phone_Model", L"Label"}, {L"PIFW_CPU", L"Label"}, {L"PIFW_RAM", L"Label"}, {L"PIFW_Resolution", L"Label"},
          {L"PIFW_Os_Version", L"Label"}, {L"PIFW_Kernel_Version", L"Label"}, {L"PIFW_Network_Operator", L"Label"},
          {L"PIFW_Network_Type", L"Label"}, {L"PIFW_IMEI", L"Label"}}},
        {L"DigitalContentListItem.xml", {}, {{L"item_checker", L"MultiCheckBox"}, {L"catagory_header", L"Label"}}},
        {L"FileManagerDialog.xml", fileManagerTags, {{L"closebtn", L"Button"}, {L"filemanager_panel", L"FileManagerPanel"}}},
        {L"FileManagerPanel.xml",
         fileManagerTags,
         {{L"FileManagerLeftMenuList", L"SiderBarList"}, {L"FileManagerTabs", L"TabLayout"}, {L"FileManagerPage", L"FileManager"}}},
        {L"FileManagerUI.xml",
         fileManagerTags,
         {{L"FileList", L"MultiSelectListUI"}, {L"menu_back_file", L"Button"}, {L"menu_backup_file", L"Button"},
          {L"menu_restore_file", L"Button"}, {L"menu_delete_file", L"Button"}, {L"menu_refresh_file", L"Button"},
          {L"select_all_files", L"MultiCheckBox"}, {L"file_waiting", L"GifAnim"}, {L"No_sdcard", L"Label"}}},
        {L"FileManagerUIMenu.xml",
         {},
         {{L"filemanager_menu", L"Menu"}, {L"menu_new", L"MenuElement"}, {L"menu_copy", L"MenuElement"},
          {L"menu_cut", L"MenuElement"}, {L"menu_paste", L"MenuElement"}}},
    };
    for (const Case& c : cases) {
        SkinContract skin(c.file, c.factory);
        // A skin that did not build has no controls to compare, so this ends the whole test, later
        // files included. The check below only records its failure, and the remaining files still
        // run.
        ASSERT_TRUE(skin.Built()) << DuiLib::WideToUtf8(c.file);
        // On failure the matcher prints what Check returned, so the mismatches of a file show
        // together. The file name is converted because the message stream takes narrow text.
        EXPECT_THAT(skin.Check(c.entries), testing::IsEmpty()) << DuiLib::WideToUtf8(c.file);
    }
}

}  // namespace
}  // namespace kesto::test
