// The wizards' production skins hold every control their dialogs look up or handle, of a class
// the code can use, in a window large enough for the dialog's outline.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "shell/controls/popup_dialog_impl_base.h"
#include "support/skin_contract.h"
#include "wizard_test_support.h"

using namespace DuiLib;

namespace kesto::test {
namespace {

struct SkinCase {
    const wchar_t* file;
    std::vector<SkinContract::Entry> controls;
    SIZE atLeast;  // the outline's extent (shaped windows) or the shadow margins (popups)
};

TEST(WizardSkins, HoldTheirControlsAndFitTheirOutlines) {
    UseWizardSkins();
    // The shadow margin counts twice because it lies on both sides of a popup; the sum serves for
    // the width and the height alike.
    const int margin = 2 * shell::PopupDialogImplBase::kShadowMargin;
    // The first two windows are shaped and give their outlines as sums, 204 by 185 and 217 by 89.
    // The other four are popups and must merely exceed their margins.
    const SkinCase cases[] = {
        {L"WizardConnectUSBDialog.xml",
         {{L"closebtn", L"Button"}, {L"confirm", L"Button"}},
         {194 + 10, 172 + 13}},
        {L"WizardQRcodeDialog.xml",
         {{L"QRcode", L"Control"}, {L"closebtn", L"Button"}, {L"SetupQR", L"Button"}},
         {209 + 8, 75 + 14}},
        {L"WizardDialogOffline.xml",
         {{L"closebtn", L"Button"}, {L"confirm", L"Button"}, {L"open_debug", L"Button"}},
         {margin, margin}},
        {L"WizardDialog.xml",
         {{L"wizard_dialog_root", L"Control"},
          {L"closebtn", L"Button"},
          {L"close_button", L"Button"},
          {L"i_know_button", L"Button"},
          {L"button_3_2", L"Button"},
          {L"button_4_0", L"Button"},
          {L"button_4_2", L"Button"}},
         {margin, margin}},
        {L"ConnectAuthenticationDlg.xml",
         {{L"closebtn", L"Button"}, {L"retry", L"Button"}, {L"confirm", L"Button"}},
         {margin, margin}},
        {L"WizardDialogSetupQR.xml", {{L"closebtn", L"Button"}}, {margin, margin}},
    };
    for (const SkinCase& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.file));
        SkinContract skin(c.file);
        // A skin that can't be built has no controls or size to check, so the test ends here and
        // the skins later in the table are not looked at.
        ASSERT_TRUE(skin.Built());
        EXPECT_THAT(skin.Check(c.controls), testing::IsEmpty());
        const SIZE size = skin.Manager().GetInitSize();
        // Strictly greater: a popup exactly as wide as its two margins would have no room for
        // content between them.
        EXPECT_GT(size.cx, c.atLeast.cx);
        EXPECT_GT(size.cy, c.atLeast.cy);
    }
}

// The table above names controls and sizes but no images, so the guide's page images are looked
// for on disk here.
TEST(WizardSkins, TheGuidesPagesAreInTheSkinFolder) {
    for (const char* page :
         {"wizard_background_3_2.png", "wizard_background_4_0.png", "wizard_background_4_2.png"})
        EXPECT_TRUE(std::filesystem::exists(StagedProgramDir() / "skins" / "green" / page)) << page;
}

}  // namespace
}  // namespace kesto::test
