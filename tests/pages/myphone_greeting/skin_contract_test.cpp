// The summary skin keeps the contract of the greeting and the advert strips: the controls the
// code looks up are there and of a usable class, and the warm-tips button floats beside the motto.

#include "support/skin_contract.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "pages/myphone/my_phone_ui.h"
#include "pages/register_pages.h"
#include "shell/controls/shell_controls.h"

namespace kesto::test {
namespace {

TEST(GreetingSkin, TheGreetingAndTheAdvertStripsAreThere) {
    shell::RegisterShellControls();
    pages::RegisterPages();
    DuiLib::UseHeadlessBackend();
    SkinContract skin(L"MyPhoneSum.xml");
    ASSERT_TRUE(skin.Built());
    EXPECT_THAT(skin.Check({{L"MottoLabelUI", L"WrapLabel"},
                            {L"DateLabelUI", L"Label"},
                            {L"LunarLabelUI", L"Label"},
                            {L"NationalFestivalLabelUI", L"Label"},
                            {L"btnWarmTips", L"Button"},
                            {L"like", L"Button"},
                            {L"comment", L"Button"},
                            {L"web_adv_v", L"UIWebAdvV"},
                            {L"web_adv_h", L"UIWebAdvH"}}),
                testing::IsEmpty());
    DuiLib::CControlUI* motto = skin.Find(L"MottoLabelUI");
    DuiLib::CControlUI* button = skin.Find(L"btnWarmTips");
    EXPECT_TRUE(motto->IsFloat());
    EXPECT_TRUE(button->IsFloat());
    EXPECT_EQ(motto->GetParent(), button->GetParent());  // one coordinate space for the placement
    EXPECT_NE(button->GetFixedXY().cy, motto->GetFixedXY().cy);
}

}  // namespace
}  // namespace kesto::test
