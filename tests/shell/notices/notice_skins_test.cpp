// The production skins of the notice dialogs and the progress window hold every control the
// code looks up or clicks, of a class the code can use, with the caption band inside the part
// that shows.

#include "shell/controls/controls_test_support.h"
#include "shell/controls/popup_dialog_impl_base.h"
#include "support/skin_contract.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace kesto::test;

namespace {

struct SkinCase {
    const wchar_t* file;
    std::vector<SkinContract::Entry> entries;
};

const SkinCase kSkins[] = {
    {L"NotifyDialog.xml", {{L"closebtn", L"Button"}, {L"ok", L"Button"}}},
    {L"error_dialog.xml", {{L"closebtn", L"Button"}, {L"confirm", L"Button"}}},
    {L"OneKeyInstallTipDialog.xml", {{L"btnIKnow", L"Button"}, {L"btnClose", L"Button"}}},
    {L"AppNoticeDlg.xml", {{L"closebtn", L"Button"}, {L"okBtn", L"Button"}}},
    {L"about.xml", {{L"closebtn", L"Button"}, {L"version", L"Label"}}},
    {L"activate.xml", {{L"closebtn", L"Button"}, {L"login_passport", L"Button"}}},
    {L"import_progress_wnd.xml",
     {{L"import_progress_bar", L"Progress"},
      {L"label_wnd_title", L"Label"},
      {L"text_import_progress", L"Label"},
      {L"text_label_import_sms", L"Label"},
      {L"text_label_repeat_sms", L"Label"},
      {L"button_cancel", L"Button"}}},
};

TEST(NoticeSkins, KeepTheirContracts) {
    UseProgramSkins();
    const int margin = kesto::shell::PopupDialogImplBase::kShadowMargin;
    for (const SkinCase& c : kSkins) {
        SCOPED_TRACE(DuiLib::WideToUtf8(c.file));
        SkinContract skin(c.file);
        ASSERT_TRUE(skin.Built());
        EXPECT_THAT(skin.Check(c.entries), testing::IsEmpty());
        const DuiLib::SIZE size = skin.Manager().GetInitSize();
        const DuiLib::RECT caption = skin.Manager().GetCaptionRect();
        EXPECT_GT(size.cx, 2 * margin);
        EXPECT_GT(size.cy, 2 * margin);
        EXPECT_GE(caption.top, margin);
        EXPECT_GT(caption.bottom, caption.top);
    }
}

}  // namespace
