// The contact editor in a real window under a private Xvfb: a contact with its photo, three
// numbers, an added e-mail row and the group menu open, kept in build/test-artifacts.
#include "edit_contact_test_support.h"

#include "../contact_crop/crop_test_support.h"
#include "platform/ui/ui_test_support.h"
#include "shell/controls/group_menu_wnd.h"
#include "support/gui_support.h"
#include "support/xvfb_environment.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace kesto::pages {
namespace {

using namespace DuiLib;
using kesto::phonesim::SimContact;
using kesto::phonesim::SimGroup;

// Draws the editor in a real window and checks the result on screen, leaving a screenshot behind.
// The environment registered here sets up the display before the tests run, and the fixture turns
// Headless() off so that the base SetUp keeps that backend. The test fills the simulated phone,
// syncs the manager's cache from it, opens the editor by contact id, and only then adds a row and
// opens the group menu, so both are up when the picture is taken.
const auto* g_env = ::testing::AddGlobalTestEnvironment(new kesto::test::XvfbUiEnvironment());

class EditContactGui : public kesto::test::EditContactTest {
protected:
    bool Headless() const override { return false; }
    void TearDown() override {
        // The menu is a window of its own, so it is told to close before the base TearDown closes
        // the editor.
        CGroupMenuWnd::BroadcastFrom(0, kMenuCloseAll);
        EditContactTest::TearDown();
    }
    kesto::test::TempDir pictures_{"kesto-edit-gui"};
};

TEST_F(EditContactGui, TheEditorShowsTheContactItsRowsAndTheGroupMenu) {
    phone.PutGroup(SimGroup{1, "家人"});
    phone.PutGroup(SimGroup{2, "朋友"});
    phone.PutGroup(SimGroup{3, "同事"});
    kesto::test::WritePatternPicture(pictures_ / "face.jpg", 160, 160, "jpeg");
    std::ifstream in(pictures_ / "face.jpg", std::ios::binary);
    SimContact c;
    c.rawId = 7;
    c.lastName = "王小明";
    c.numbers = {{2, "13800000001", "", true}, {1, "010-1234567", "", false}, {0, "555", "工地", false}};
    c.emails = {{1, "xiaoming@example.org", "", false}};
    c.organizations = {{1, "绿叶科技", "", false}};
    c.note = "大学同学，喜欢踢足球";
    c.photo.assign(std::istreambuf_iterator<char>(in), {});
    c.groups = {2};
    phone.Put(c);
    Sync();

    EditContactDialog* dialog = OpenEditor(EditContactDialog::kEdit, 7);
    ASSERT_NE(dialog, nullptr);
    dialog->AddRow(RowKind::kEmail, L"单位", L"wang@greenleaf.example");
    ASSERT_TRUE(kesto::test::RunUntil([&] { return dialog->GetPaintManager()->PaintCount() > 1; }));
    Click(L"group_button");
    const HWND menu = FindWindow(L"GroupMenuWnd", nullptr);
    ASSERT_NE(menu, 0u);
    // The condition is never true, so this only keeps messages running until the limit of 400 is
    // used up, which gives the menu time to draw.
    kesto::test::RunUntil([] { return false; }, 400);

    // Control positions count from the window's corner and the screenshot from the screen's, so
    // the two are added: a window at (100, 50) with the button at (20, 30) is sampled at (156,
    // 116).
    RECT window{};
    GetWindowRect(window_, &window);
    const RECT photo = Control(L"photo_button")->GetPos();
    GdkPixbuf* screen = kesto::test::Screenshot();
    // The photo button shows the contact's picture, not the empty avatar's pale panel.
    EXPECT_NE(kesto::test::PixelAt(screen, window.left + photo.left + 36, window.top + photo.top + 36), 0xFFF2F4F0u);
    g_object_unref(screen);
    kesto::test::SaveScreenshot("contact_edit_dialog.png");
}

}  // namespace
}  // namespace kesto::pages
