// The contact photo dialog in a real window under a private Xvfb: a wide picture with its bands
// and the dimmed surround, the frame dragged on a real pointer grab, the screen kept in
// build/test-artifacts.
#include "pages/contacts/contact_photo_edit_dialog.h"

#include "crop_test_support.h"
#include "support/gui_support.h"
#include "support/xvfb_environment.h"

#include <gtest/gtest.h>

namespace kesto::pages {
namespace {

using namespace DuiLib;

const auto* g_env = ::testing::AddGlobalTestEnvironment(new kesto::test::XvfbUiEnvironment());

class CropDialogGui : public kesto::test::ContactCropTest {
protected:
    bool Headless() const override { return false; }
};

TEST_F(CropDialogGui, TheCropViewShowsBandsAndDimmingAndDragsOnARealGrab) {
    kesto::test::WritePatternPicture(pictures_ / "wide.jpg", 640, 360, "jpeg");
    auto* dialog = new ContactPhotoEditDialog(kEditorWindow, (pictures_ / "wide.jpg").wstring());
    const HWND h = dialog->Create(0, L"编辑头像", WS_POPUP | WS_VISIBLE, 0, 0, 0, 0, 0);
    ASSERT_NE(h, 0u);
    dialog->CenterWindow();
    ASSERT_TRUE(kesto::test::RunUntil([&] { return dialog->IsPictureShown() && dialog->GetPaintManager()->PaintCount() > 1; }));
    kesto::test::RunUntil([] { return false; }, 300);

    const RECT e = Control(h, L"preview_edit")->GetPos();
    EXPECT_EQ(dialog->PictureRect().top - e.top, 65);  // 300 x 168 in the middle of 300 x 300
    EXPECT_EQ(e.bottom - dialog->PictureRect().bottom, 65);

    // The bottom-right handle dragged up and left: the frame shrinks and stays square, at least 50.
    const POINT corner{e.left + 200, e.top + 200};
    {
        kesto::test::ScriptedInput script(h, {{WM_MOUSEMOVE, MK_LBUTTON, {corner.x - 30, corner.y - 10}},
                                              {WM_MOUSEMOVE, MK_LBUTTON, {corner.x - 80, corner.y - 90}},
                                              {WM_LBUTTONUP, 0, {corner.x - 80, corner.y - 90}}});
        InjectButtonPress(h, corner, false);  // the drag runs on a real pointer grab until the release
        EXPECT_TRUE(script.Done());
    }
    ASSERT_TRUE(kesto::test::RunUntil([&] { return dialog->Tracker().m_rect.right == e.left + 150; }));
    EXPECT_EQ(dialog->Tracker().m_rect, (RECT{e.left + 100, e.top + 100, e.left + 150, e.top + 150}));
    EXPECT_EQ(GetCapture(), 0u);
    // A larger frame again for the picture a user sees.
    {
        const POINT to{e.left + 240, e.top + 190};
        kesto::test::ScriptedInput script(h, {{WM_MOUSEMOVE, MK_LBUTTON, to}, {WM_LBUTTONUP, 0, to}});
        InjectButtonPress(h, POINT{e.left + 150, e.top + 150}, false);
        EXPECT_TRUE(script.Done());
    }
    ASSERT_TRUE(kesto::test::RunUntil([&] { return dialog->Tracker().m_rect.right == e.left + 190; }));
    kesto::test::RunUntil([] { return false; }, 300);

    RECT window{};
    GetWindowRect(h, &window);
    GdkPixbuf* screen = kesto::test::Screenshot();
    EXPECT_EQ(kesto::test::PixelAt(screen, window.left + e.left + 150, window.top + e.top + 20), 0xFF020202u);  // band
    EXPECT_EQ(kesto::test::PixelAt(screen, window.left + e.left + 10, window.top + e.top + 290), 0xFF020202u);
    g_object_unref(screen);
    kesto::test::SaveScreenshot("contact_photo_crop.png");
    Click(h, L"cancel_button");
    kesto::test::RunUntil([&] { return !IsWindow(h); });
}

}  // namespace
}  // namespace kesto::pages
