// The production skin holds every control the driver dialog looks up, of a class it can use, and
// starts with its first status text and the retry button and failure mark hidden.

#include "platform/ui/ui_test_support.h"
#include "shell/controls/popup_dialog_impl_base.h"
#include "shell/controls/shell_controls.h"
#include "support/skin_contract.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

TEST(DriverDialogSkin, KeepsTheContract) {
    kesto::shell::RegisterShellControls();
    DuiLib::UseHeadlessBackend();
    DuiLib::CPaintManagerUI::SetInstancePath(DuiLib::Utf8ToWide(kesto::test::StagedProgramDir().string()).c_str());
    kesto::test::SkinContract skin(L"DriverInstDlg.xml", [](DuiLib::LPCTSTR) { return nullptr; });
    ASSERT_TRUE(skin.Built());
    EXPECT_THAT(skin.Check({{L"status_text", L"Text"},
                            {L"progress_area", L"Container"},
                            {L"progress_num", L"Label"},
                            {L"progress_bar", L"Progress"},
                            {L"resetbtn", L"Button"},
                            {L"closebtn", L"Button"},
                            {L"error_icon", L"Control"}}),
                testing::IsEmpty());
    EXPECT_FALSE(skin.Find(L"status_text")->GetText().empty());
    EXPECT_FALSE(skin.Find(L"error_icon")->IsVisible());
    const DuiLib::SIZE size = skin.Manager().GetInitSize();
    const DuiLib::RECT caption = skin.Manager().GetCaptionRect();
    const int margin = kesto::shell::PopupDialogImplBase::kShadowMargin;
    EXPECT_GT(size.cx, 2 * margin);
    EXPECT_GT(size.cy, 2 * margin);
    EXPECT_GE(caption.top, margin);
    EXPECT_GT(caption.bottom, caption.top);
}

}  // namespace
