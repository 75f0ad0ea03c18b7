// The production skins of the shell's controls hold every control their classes look up, of a
// class the code can use.

#include "controls_test_support.h"
#include "shell/controls/group_by_date_list_item.h"
#include "shell/controls/multi_select_list_item.h"
#include "shell/controls/popup_dialog_impl_base.h"
#include "support/skin_contract.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace kesto::test;

namespace {

// Check is expected to return an empty collection: a control that is absent, or of a class the
// code cannot use, would be listed in it and so named in the failure.
TEST(SkinContracts, PopupDialog) {
    UseProgramSkins();
    SkinContract skin(L"PopupDialog.xml");
    ASSERT_TRUE(skin.Built());
    EXPECT_THAT(skin.Check({{L"dialogText", L"Label"},
                            {L"btnYes", L"WrapButton"},
                            {L"btnNo", L"WrapButton"},
                            {L"closebtn", L"Button"}}),
                testing::IsEmpty());
    const DuiLib::SIZE size = skin.Manager().GetInitSize();
    const DuiLib::RECT caption = skin.Manager().GetCaptionRect();
    const int margin = kesto::shell::PopupDialogImplBase::kShadowMargin;
    // The shadow margin is taken off on two opposite sides, so a window of exactly 2 * margin
    // would have nothing visible left; hence the strict comparison in both directions.
    EXPECT_GT(size.cx, 2 * margin);
    EXPECT_GT(size.cy, 2 * margin);
    EXPECT_GT(caption.bottom, caption.top);
    EXPECT_GE(caption.top, margin);  // the band lies inside the visible part
}

TEST(SkinContracts, CheckImageListItem) {
    UseProgramSkins();
    // The skin name is the class's own constant, so the test follows the control if it is ever
    // pointed at another file.
    SkinContract skin(kesto::shell::MultiSelectListItemUI::kSkinFile);
    ASSERT_TRUE(skin.Built());
    EXPECT_THAT(skin.Check({{L"item_checker", L"MultiCheckBox"}, {L"catagory_header", L"Label"}}), testing::IsEmpty());
}

TEST(SkinContracts, ListItemGroupByDate) {
    UseProgramSkins();
    SkinContract skin(kesto::shell::GroupByDateListItemUI::kSkinFile);
    ASSERT_TRUE(skin.Built());
    EXPECT_THAT(skin.Check({{L"item_checker", L"MultiCheckBox"}, {L"item_date", L"Label"}, {L"list_item", L"Grid"}}),
                testing::IsEmpty());
}

}  // namespace
