// ApkUtils.xml holds every control KestoApkUtilsWnd looks up, of a class the code can use, and
// the helper popup's size with its caption band inside the visible part.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/os/encoding.h"
#include "shell/controls/popup_dialog_impl_base.h"
#include "support/skin_contract.h"
#include "support/temp_dirs.h"

namespace kesto::apkutils {
namespace {

TEST(SkinContracts, ApkUtils) {
    DuiLib::UseHeadlessBackend();
    DuiLib::CPaintManagerUI::SetInstancePath(platform::WideFromPath(test::StagedProgramDir()).c_str());
    test::SkinContract skin(L"ApkUtils.xml");
    ASSERT_TRUE(skin.Built());
    EXPECT_THAT(skin.Check({{L"appInfoPanel", L"TabLayout"},
                            {L"installStatusPanel", L"TabLayout"},
                            {L"choose_phone", L"List"},
                            {L"phone_list", L"Control"},
                            {L"empty", L"Label"},
                            {L"apkIcon", L"Control"},
                            {L"apkName", L"Label"},
                            {L"apkDetail", L"Label"},
                            {L"failReason", L"Label"},
                            {L"btnYes", L"Button"},
                            {L"retry", L"Button"},
                            {L"confirm", L"Button"},
                            {L"cancel", L"Button"},
                            {L"close", L"Button"}}),
                testing::IsEmpty());
    const DuiLib::SIZE size = skin.Manager().GetInitSize();
    EXPECT_EQ(size.cx, 382);
    EXPECT_EQ(size.cy, 233);
    EXPECT_GE(skin.Manager().GetCaptionRect().top, shell::PopupDialogImplBase::kShadowMargin);
    // Four pages each, in the order the status codes select them.
    EXPECT_EQ(static_cast<DuiLib::CContainerUI*>(skin.Find(L"appInfoPanel"))->GetCount(), 4);
    EXPECT_EQ(static_cast<DuiLib::CContainerUI*>(skin.Find(L"installStatusPanel"))->GetCount(), 4);
}

}  // namespace
}  // namespace kesto::apkutils
