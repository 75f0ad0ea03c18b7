// The phone's file manager in a real window on a private Xvfb: a folder with the desktop's type
// icons and the context menu open at the pointer. The screen is kept in build/test-artifacts:
// myphone_file_manager.png.

#include <gtest/gtest.h>

#include "file_manager_fixture.h"
#include "pages/filemanager/file_type_icons.h"
#include "platform/ui/ui_test_support.h"
#include "shell/controls/multi_select_list.h"
#include "support/gui_support.h"
#include "support/xvfb_environment.h"

using namespace DuiLib;

namespace kesto::test {
namespace {

// Draws one folder of mixed file types in the real dialog, opens the context menu with a right
// click and checks that the menu's top left corner lies at the pointer. The picture is saved while
// the menu is still open, so the menu may be destroyed only after it. The environment is
// registered during static initialisation, before the tests run, and GoogleTest owns the object
// from then on, so nothing here deletes it.
const auto* g_fileManagerEnv = ::testing::AddGlobalTestEnvironment(new XvfbUiEnvironment());

class FileManagerGui : public FileManagerTest {};

TEST_F(FileManagerGui, AFolderWithTypeIconsAndTheContextMenu) {
    Open();
    // The condition is never true, so this only keeps messages flowing until the limit of 300 is
    // used up.
    RunUntil([] { return false; }, 300);
    constexpr double kMay2014 = 1399939200000.0;
    Listing("/mnt/sdcard", {{"DCIM", true, 0, kMay2014},
                            {"Music", true, 0, kMay2014},
                            {"假期照片.jpg", false, 2457600, kMay2014 + 86400000},
                            {"歌曲.mp3", false, 4194304, kMay2014 + 2 * 86400000},
                            {"notes.txt", false, 1536, kMay2014},
                            {"manual.pdf", false, 1048577, kMay2014},
                            {"KestoClient.apk", false, 3145728, kMay2014},
                            {"archive.zip", false, 1024, kMay2014}});
    EXPECT_NE(pages::FileTypeIcon("x.jpg", false), nullptr);
    EXPECT_NE(pages::FileTypeIcon("", true), nullptr);
    RunUntil([] { return false; }, 300);
    ClickRow(2);
    auto* list = InDialog<shell::MultiSelectListUI>(L"FileList");
    const POINT at = Center(list->GetItemAt(2));
    InjectInput(dialog(), WM_RBUTTONDOWN, 0, MAKELPARAM(at.x, at.y));
    ASSERT_TRUE(RunUntil([] { return FindWindow(L"MenuWnd", nullptr) != 0; }));
    RunUntil([] { return false; }, 400);
    SaveScreenshot("myphone_file_manager.png");
    RECT menu{}, window{};
    GetWindowRect(FindWindow(L"MenuWnd", nullptr), &menu);
    GetWindowRect(dialog(), &window);
    // The click was given relative to the dialog and GetWindowRect answers in screen coordinates,
    // so the dialog's own corner is added before comparing.
    EXPECT_EQ(menu.left, window.left + at.x);
    EXPECT_EQ(menu.top, window.top + at.y);
    DestroyWindow(FindWindow(L"MenuWnd", nullptr));
}

}  // namespace
}  // namespace kesto::test
