// The production skins of the greeting tips and update dialogs hold every control their classes
// look up, of a class the code can use, inside the visible part of the popup.

#include "platform/ui/UIlib.h"
#include "shell/controls/controls_test_support.h"
#include "shell/controls/popup_dialog_impl_base.h"
#include "support/skin_contract.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace kesto::test {
namespace {

// The shadow takes kShadowMargin on each side, so a popup needs more than twice that to show
// anything: with a margin of 10, a width of 20 would fail. The caption must have some height and
// start no higher than the shadow's inner edge.
void ExpectPopupShape(SkinContract& skin) {
    const DuiLib::SIZE size = skin.Manager().GetInitSize();
    const DuiLib::RECT caption = skin.Manager().GetCaptionRect();
    const int margin = shell::PopupDialogImplBase::kShadowMargin;
    EXPECT_GT(size.cx, 2 * margin);
    EXPECT_GT(size.cy, 2 * margin);
    EXPECT_GT(caption.bottom, caption.top);
    EXPECT_GE(caption.top, margin);
}

TEST(TipsUpdateSkins, WarmTipsDialog) {
    UseProgramSkins();
    SkinContract skin(L"WarmTipsDialog.xml");
    ASSERT_TRUE(skin.Built());
    EXPECT_THAT(skin.Check({{L"save", L"Button"},
                            {L"clear", L"Button"},
                            {L"close", L"Button"},
                            {L"chkAutoUpdate", L"CheckBox"},
                            {L"chkCustom", L"CheckBox"},
                            {L"cbxTime", L"Combo"},
                            {L"edtAutoText", L"Edit"},
                            {L"labSta", L"Label"}}),
                testing::IsEmpty());
    ExpectPopupShape(skin);
    // The slot picker lists the three slots in slot order.
    auto* slots = static_cast<DuiLib::CComboUI*>(skin.Find(L"cbxTime"));
    // Fatal, because the loop below dereferences the item at each of the three indexes.
    ASSERT_EQ(slots->GetCount(), 3);
    const wchar_t* starts[] = {L"上午 (06:00", L"下午 (12:00", L"晚上 (19:00"};
    // Searching backwards from position 0 can match only at the start, so this is a prefix test
    // and the rest of the label stays free. The order matters because slots are picked by index: 2
    // is the evening.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(slots->GetItemAt(i)->GetText().rfind(starts[i], 0), 0u) << i;
}

TEST(TipsUpdateSkins, UpdateDialogs) {
    // Both update skins must hold these controls; each skin's own entries come on top.
    const std::vector<SkinContract::Entry> progress{
        {L"upgrade", L"Button"}, {L"progress_area", L"Container"}, {L"progress_percent", L"Label"},
        {L"progress", L"Progress"}, {L"closebtn", L"Button"}};
    const struct {
        const wchar_t* file;
        std::vector<SkinContract::Entry> own;
    } skins[] = {
        {L"UpgradeDlg.xml", {{L"new_version", L"Label"}, {L"version_info", L"Label"}, {L"cancel", L"Button"}}},
        {L"UpgradeForceDlg.xml", {{L"note_area", L"Container"}, {L"download_area", L"Container"}, {L"downloadLabel", L"Label"}}},
    };
    UseProgramSkins();
    for (const auto& s : skins) {
        SCOPED_TRACE(DuiLib::WideToUtf8(s.file));
        SkinContract skin(s.file);
        ASSERT_TRUE(skin.Built());
        // A fresh copy for each skin, so that the optional dialog's entries are not demanded of
        // the forced one.
        std::vector<SkinContract::Entry> entries = progress;
        entries.insert(entries.end(), s.own.begin(), s.own.end());
        EXPECT_THAT(skin.Check(entries), testing::IsEmpty());
        ExpectPopupShape(skin);
        // Hidden by the skin itself, before any dialog code has run.
        EXPECT_FALSE(skin.Find(L"progress_area")->IsVisible());
    }
}

}  // namespace
}  // namespace kesto::test
