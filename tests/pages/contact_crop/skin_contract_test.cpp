// The contact crop dialogs' skins keep the contract with their classes.
#include "support/skin_contract.h"

#include "shell/controls/shell_controls.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace kesto::test {
namespace {

TEST(ContactCropSkinsTest, EveryControlTheDialogsLookUpIsThere) {
    // The shell's own controls are registered before the first skin is built, so that the skins
    // can use them.
    kesto::shell::RegisterShellControls();
    DuiLib::UseHeadlessBackend();
    // Both text dialogs must offer the same four controls, so they share one list.
    const std::vector<SkinContract::Entry> textDialog{
        {L"content_edit", L"Edit"}, {L"ok_button", L"Button"}, {L"cancel_button", L"Button"}, {L"close_button", L"Button"}};
    struct Case {
        const wchar_t* file;
        std::vector<SkinContract::Entry> entries;
    } cases[] = {
        {L"CustomizeGroupDialog.xml", textDialog},
        {L"CustomizeLabelContactItemDialog.xml", textDialog},
        {L"ContactPhotoEditDialog.xml",
         {{L"preview_edit", L"Control"}, {L"preview_small", L"Control"}, {L"preview_big", L"Control"},
          {L"upload_button", L"Button"}, {L"reset_button", L"Button"}, {L"ok_button", L"Button"},
          {L"cancel_button", L"Button"}, {L"close_button", L"Button"}}},
    };
    for (const Case& c : cases) {
        SkinContract skin(c.file);
        // Checking entries makes sense only for a skin that was built, so a failure here ends the
        // test.
        ASSERT_TRUE(skin.Built()) << DuiLib::WideToUtf8(c.file);
        // Check has to come back empty; otherwise the matcher prints what it returned, next to the
        // skin's file name.
        EXPECT_THAT(skin.Check(c.entries), testing::IsEmpty()) << DuiLib::WideToUtf8(c.file);
    }
}

}  // namespace
}  // namespace kesto::test
