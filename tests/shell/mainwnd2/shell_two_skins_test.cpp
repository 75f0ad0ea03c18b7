// The skins of the offer dialog and the connection menu hold what the code looks up.

#include "platform/ui/UIlib.h"
#include "shell/controls/shell_controls.h"
#include "support/skin_contract.h"
#include "support/temp_dirs.h"

#include <gmock/gmock.h>

using namespace DuiLib;
using namespace kesto::test;

namespace {

// Builds skin files without a display and checks that the controls looked up by name are there and
// of the expected kind, so that a renamed or retyped control fails here rather than in a running
// window. SetUp registers the shell's own controls, chooses the headless backend and points the
// resource paths at the staged program folder, all of which has to come before a skin is built.
// SkinContract then builds one file and Check reports what doesn't match, so an empty result means
// the skin fits.
class ShellTwoSkins : public testing::Test {
protected:
    void SetUp() override {
        kesto::shell::RegisterShellControls();
        UseHeadlessBackend();
        CPaintManagerUI::SetInstancePath(Utf8ToWide(StagedProgramDir().string() + "/").c_str());
        CPaintManagerUI::SetResourcePath(Utf8ToWide(StagedProgramDir().string() + "/skins/green/").c_str());
    }
};

TEST_F(ShellTwoSkins, ApkLinkSkinKeepsTheContract) {
    SkinContract skin(L"apk_link.xml");
    ASSERT_TRUE(skin.Built());
    EXPECT_THAT(skin.Check({{L"not_remind", L"CheckBox"}, {L"yes", L"Button"}, {L"no", L"Button"}, {L"closebtn", L"Button"},
                            {L"dialogText", L"Text"}}),
                testing::IsEmpty());
}

TEST_F(ShellTwoSkins, FeedbackSkinKeepsTheContract) {
    SkinContract skin(L"feedback.xml");
    ASSERT_TRUE(skin.Built());
    std::vector<SkinContract::Entry> controls = {
        {L"feedback_edit", L"RichEdit"}, {L"phone", L"Edit"}, {L"email", L"Edit"}, {L"submit", L"Button"}, {L"closebtn", L"Button"}};
    // Adds the nine names type0 to type8, which must stay numbered without a gap.
    for (int i = 0; i < 9; ++i) controls.push_back({L"type" + std::to_wstring(i), L"MultiCheckBox"});
    EXPECT_THAT(skin.Check(controls), testing::IsEmpty());
    // The skin itself has to start with the button disabled, before any code has looked at the
    // input.
    EXPECT_FALSE(skin.Find(L"submit")->IsEnabled());
}

TEST_F(ShellTwoSkins, CommentSkinsKeepTheContract) {
    SkinContract dialog(L"comments.xml");
    ASSERT_TRUE(dialog.Built());
    EXPECT_THAT(dialog.Check({{L"edit", L"RichEdit"}, {L"tucao", L"Button"}, {L"State", L"Label"}, {L"InLen", L"Label"},
                              {L"CommentList", L"List"}, {L"close", L"Button"}}),
                testing::IsEmpty());
    // Each list row is built from a skin of its own, so its names are checked apart from the
    // dialog's.
    SkinContract item(L"CommentListItem.xml");
    ASSERT_TRUE(item.Built());
    EXPECT_THAT(item.Check({{L"comment_list_item_container", L"VerticalLayout"}, {L"user_name", L"Label"}, {L"date", L"Label"},
                            {L"comment", L"RichEdit"}}),
                testing::IsEmpty());
}

TEST_F(ShellTwoSkins, MainSkinHasTheCommandsControls) {
    SkinContract skin(L"main.xml");
    ASSERT_TRUE(skin.Built());
    EXPECT_THAT(skin.Check({{L"btnGoMarket", L"Button"}, {L"TextPhoneModel", L"Text"}, {L"btnDownloadTasks", L"Progress"}}),
                testing::IsEmpty());
    EXPECT_EQ(std::wstring(skin.Find(L"TextPhoneModel")->GetClass()), L"TextUI");  // the caption lets it click
}

TEST_F(ShellTwoSkins, ConnectionMenuHasTheDisconnectLeaf) {
    auto* menu = new CMenuWnd(0);
    menu->Init(nullptr, L"connect_type_menu.xml", L"xml", POINT{10, 10});
    const HWND window = menu->GetHWND();
    ASSERT_TRUE(IsWindow(window));
    CControlUI* item = menu->GetPaintManager()->FindControl(L"disconnect");
    ASSERT_NE(item, nullptr);
    // GetInterface gives null for a control of another kind, so this tells a real menu entry from
    // a plain control that happens to have the name.
    EXPECT_NE(item->GetInterface(L"MenuElement"), nullptr);
    EXPECT_EQ(std::wstring(item->GetText()), L"断开连接");
    EXPECT_EQ(static_cast<CContainerUI*>(item)->GetCount(), 0);  // a leaf
    DestroyWindow(window);
    // Empties the queue so that messages left by the destroyed window are handled here and not in
    // a later test.
    while (bus::PumpPendingMessages()) {
    }
}

}  // namespace
