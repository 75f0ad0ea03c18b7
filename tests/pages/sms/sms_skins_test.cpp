// The SMS skins keep the contract with the classes that build them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "pages/sms/my_phone_sms_ui.h"
#include "pages/sms/sms_thread_list_item.h"
#include "shell/controls/shell_controls.h"
#include "support/skin_contract.h"

namespace kesto::test {
namespace {

using Entries = std::vector<SkinContract::Entry>;

// Each case names a skin file, the factory for its custom controls and the entries it must
// contain. An entry pairs a control name with the class expected under that name, so renaming a
// control in a skin or changing its class has to be matched here.
TEST(SmsSkinsTest, EveryControlTheSmsWindowsLookUpIsThere) {
    // Registration and the headless backend come before the first SkinContract, so the skins are
    // built with the shell's controls known and without a real display.
    shell::RegisterShellControls();
    DuiLib::UseHeadlessBackend();
    // Lives outside the table because the factory for SmsThreadListItem.xml captures it by
    // reference and calls its CreateControl while the skin is being built.
    pages::SmsThreadListItemUI bubble;
    struct Case {
        const wchar_t* file;
        // Left empty, as {}, for the skins that are built here without a custom factory.
        SkinContract::Factory factory;
        Entries entries;
    } cases[] = {
        {L"Sms.xml", pages::MyPhoneSmsUI::CreateSkinControl,
         {{L"sms_waiting", L"GifAnim"}, {L"new_sms", L"Button"}, {L"refresh_sms", L"Button"}, {L"backup_sms", L"Button"},
          {L"restore_sms", L"Button"}, {L"delete_sms", L"Button"}, {L"return", L"Button"}, {L"SelectAll", L"MultiCheckBox"},
          {L"sms_thread_area", L"VerticalLayout"}, {L"SmsList", L"MultiSelectListUI"}, {L"SmsThread", L"List"},
          {L"SmsThreadHeader", L"ListHeaderItem"}, {L"sms_edit", L"RichEdit"}, {L"sms_word_count", L"Label"},
          {L"sms_send", L"Button"}, {L"search_btn", L"Button"}, {L"search_remove_btn", L"Button"}, {L"search_edit", L"Edit"},
          {L"search_result_count", L"Label"}, {L"SmsList_empty", L"Control"}, {L"create_new_sms", L"Button"}}},
        {L"SmsThreadListItem.xml", [&](DuiLib::LPCTSTR c) { return bubble.CreateControl(c); },
         {{L"sms_datetime", L"Label"}, {L"space_left", L"Control"}, {L"sms_left_operation_area", L"WrapVerticalLayout"},
          {L"sms_right_operation_area", L"WrapVerticalLayout"}, {L"space_delete_left", L"Control"},
          {L"sms_delete_left", L"Button"}, {L"sms_delete_right", L"Button"}, {L"sms_resend", L"WrapButton"},
          {L"sms_content", L"StaticText"}, {L"space_right", L"Control"}}},
        {L"ComposeSms.xml", {},
         {{L"area_1", L"Control"}, {L"sms_receipt", L"RichEdit"}, {L"sms_receipt_picker", L"Button"},
          {L"contact_auto_complete", L"List"}, {L"area_2", L"Control"}, {L"sms_edit", L"RichEdit"},
          {L"sms_word_count", L"Label"}, {L"sms_send", L"Button"}, {L"closebtn", L"Button"}}},
        {L"ComposeSmsSending.xml", {},
         {{L"sms_sending_progress_text", L"Label"}, {L"sms_sending_progress", L"Progress"}, {L"sms_sending_list", L"List"},
          {L"sms_sending_cancel", L"Button"}, {L"closebtn", L"Button"}}},
        {L"SmsSendingListItem.xml", {},
         {{L"sending_list_item", L"Control"}, {L"status_image", L"Control"}, {L"status_image_gif", L"GifAnim"},
          {L"receipt_name", L"Label"}, {L"receipt_number", L"Label"}, {L"status_text", L"Label"}}},
        {L"ChooseContactDlg.xml", {},
         {{L"contact_search", L"Edit"}, {L"contact_list", L"MultiSelectListUI"}, {L"choose_ok", L"Button"},
          {L"choose_cancel", L"Button"}, {L"SelectAll", L"MultiCheckBox"}, {L"closebtn", L"Button"}}},
        {L"CheckLabelListItem.xml", {}, {{L"item_checker", L"MultiCheckBox"}, {L"catagory_header", L"Label"}}},
    };
    for (const Case& c : cases) {
        SkinContract skin(c.file, c.factory);
        // A skin that did not build ends the whole test, since its entries could not be looked up;
        // the later files are then not checked. The file name in the message tells which case it
        // was.
        ASSERT_TRUE(skin.Built()) << DuiLib::WideToUtf8(c.file);
        // Check returns the entries that break the contract, so an empty result means agreement. A
        // mismatch is reported and the loop goes on to the next skin.
        EXPECT_THAT(skin.Check(c.entries), testing::IsEmpty()) << DuiLib::WideToUtf8(c.file);
    }
    EXPECT_EQ(SkinContract(L"ComposeSmsSending.xml").Find(L"sms_send"), nullptr);  // the batch loop has no button to run it
    // Built a second time, outside the loop, because the number of columns is not something an
    // entry of the table can express.
    SkinContract chooser(L"ChooseContactDlg.xml");
    auto* list = static_cast<DuiLib::CListUI*>(chooser.Find(L"contact_list"));
    // The contact list's header must have exactly three items; adding or removing a column in the
    // skin changes this number.
    EXPECT_EQ(list->GetHeader()->GetCount(), 3);
}

}  // namespace
}  // namespace kesto::test
