// The production skins of the main window and the connecting dialog hold every control the code
// looks up, of a class it can use, and the sizes the window shapes rely on.

#include "main_window_fixture.h"
#include "shell/dialogs/connecting_dialog.h"
#include "shell/mainwnd/kesto_phone_helper_wnd.h"
#include "support/skin_contract.h"

#include <gmock/gmock.h>

using namespace kesto::test;

namespace {

// Built() is a fatal assertion because the later lines read controls and sizes from the built
// skin. Names are checked together in one Check call, so a failure shows the whole result rather
// than stopping at the first entry.
TEST_F(MainWindowTest, MainSkinKeepsTheContract) {
    SkinContract skin(L"main.xml");
    ASSERT_TRUE(skin.Built());
    // Each entry pairs a control name with the class it is expected to have. An empty result means
    // no complaint; with IsEmpty, gmock prints whatever the container holds when the check fails.
    // A control renamed in the skin has to be renamed here as well.
    EXPECT_THAT(skin.Check({{L"TextPhoneModel", L"Text"},
                            {L"notification_error", L"Control"},
                            {L"btnConnectPhone", L"Button"},
                            {L"btnWIFIConnectPhone", L"Button"},
                            {L"MainContentPanelTabs", L"TabLayout"},
                            {L"launch_panel", L"TabLayout"},
                            {L"launch", L"Button"},
                            {L"user_info", L"Button"},
                            {L"btnDownloadTasks", L"Progress"},
                            {L"btnDownloadManager", L"Button"},
                            {L"DownloadingTasksNumbersUI", L"Label"},
                            {L"start_download_animation_button", L"GifAnim"},
                            {L"label_current_version", L"Label"},
                            {L"MenuUpgradeCnt", L"Label"},
                            {L"UnreadSmsImg", L"Control"},
                            {L"ConnectWayImage", L"Button"},
                            {L"ConnectType", L"Control"},
                            {L"OptionMyPhone", L"Option"},
                            {L"OptionAppCenter", L"Option"},
                            {L"OptionMusicCenter", L"Option"},
                            {L"OptionBusinessOffice", L"Option"},
                            {L"OptionAntiVirus", L"Option"},
                            {L"menubtn", L"Button"},
                            {L"minbtn", L"Button"},
                            {L"maxbtn", L"Button"},
                            {L"restorebtn", L"Button"},
                            {L"closebtn", L"Button"}}),
                testing::IsEmpty());
    // The skin's initial size and the window's constants are kept in two places, and this ties
    // them together: changing one alone fails here.
    const DuiLib::SIZE size = skin.Manager().GetInitSize();
    EXPECT_EQ(size.cx, kesto::shell::KestoPhoneHelperWnd::kWidth);
    EXPECT_EQ(size.cy, kesto::shell::KestoPhoneHelperWnd::kHeight);
    // The static_cast does no runtime check and relies on the TabLayout class listed for this name
    // above. The list also holds five Option entries, the same number as the containers expected
    // here.
    auto* tabs = static_cast<DuiLib::CTabLayoutUI*>(skin.Find(L"MainContentPanelTabs"));
    EXPECT_EQ(tabs->GetCount(), 5);  // one container per page, built or not
}

// The same steps as for the main skin, with a lower bound on the size in place of exact values.
TEST_F(MainWindowTest, ConnectingSkinKeepsTheContract) {
    SkinContract skin(L"WizardConnectingDialog.xml");
    ASSERT_TRUE(skin.Built());
    EXPECT_THAT(skin.Check({{L"ConnectingTextContent", L"Label"}, {L"closebtn", L"Button"}}), testing::IsEmpty());
    const DuiLib::SIZE size = skin.Manager().GetInitSize();
    // The comparison is strict: 114 + 10 is 124, so 125 is the smallest width that passes, and
    // with 98 + 15 the smallest height is 114.
    EXPECT_GT(size.cx, 114 + 10);  // the badge and the panel fit
    EXPECT_GT(size.cy, 98 + 15);
}

}  // namespace
