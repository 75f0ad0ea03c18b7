// The downloaded app row's texts and buttons: the state column, the red reason of a failed
// install, and whether an installed row may be installed again.
#include <gtest/gtest.h>

#include <array>

#include "connection/bus/window_message_ids.h"
#include "download_tabs_support.h"
#include "services/apps/phone_app_list.h"

namespace kesto::test {
namespace {

using kesto::pages::DownloadedAppsListItemUI;

// Besides the named states, 0, 5 and 10 check the fallback: a status with no text of its own in
// this column reads as unknown.
TEST(DownloadedRowTexts, StateColumn) {
    const std::pair<int, const wchar_t*> cases[] = {{1, L"已安装"},   {2, L"已卸载"},     {3, L"正在安装..."}, {4, L"安装失败"},
                                                    {6, L"未安装"},   {11, L"安装已取消"}, {12, L"准备安装"},   {0, L"未知状态"},
                                                    {5, L"未知状态"}, {10, L"未知状态"}};
    for (const auto& [status, text] : cases) EXPECT_EQ(kesto::pages::InstalledStateText(status), text) << status;
}

TEST(DownloadedRowTexts, ARedReasonOnlyForResultsOneToTwentyNine) {
    // These results lie just outside both ends of the range and must give no markup at all, while
    // the loop below checks that no number from 1 to 29 lacks a text.
    for (int result : {-1, 0, 30, 31}) EXPECT_EQ(kesto::pages::InstallFailureMarkup(result), L"") << result;
    EXPECT_EQ(kesto::pages::InstallFailureMarkup(1), L"<c #FF0000>程序已经存在</c>");
    EXPECT_EQ(kesto::pages::InstallFailureMarkup(5), L"<c #FF0000>没有足够的存储空间</c>");
    for (int result = 1; result <= 29; ++result) EXPECT_NE(kesto::pages::InstallFailureMarkup(result), L"") << result;
}

// The higher of the row's own and its offered version code has to exceed the phone's 3: codes 2
// and 3 give false, 1 and 4 give true through the offer. A package the phone lacks gives false
// even at 9, and so does a missing phone list.
TEST(DownloadedRowTexts, AnInstalledRowMayInstallOnlyANewerVersion) {
    kesto::services::PhoneAppList phone;
    phone.Add(std::make_unique<DownloadTaskInfo>(FinishedApp("", "com.on.phone")));  // version 3 on the phone
    struct Case {
        const char* package;
        int versionCode;
        int offerCode;
        bool newer;
    };
    const Case cases[] = {{"com.on.phone", 3, 0, false}, {"com.on.phone", 2, 3, false}, {"com.on.phone", 4, 0, true},
                          {"com.on.phone", 1, 4, true},  {"com.not.there", 9, 9, false}};
    for (const Case& c : cases) {
        DownloadTaskInfo task = FinishedApp("id", c.package);
        task.GetAppInfo()->versionCode = c.versionCode;
        task.GetAppInfo()->offerVersionCode = c.offerCode;
        EXPECT_EQ(kesto::pages::IsNewerThanPhone(task, &phone), c.newer) << c.versionCode << " " << c.offerCode;
    }
    EXPECT_FALSE(kesto::pages::IsNewerThanPhone(FinishedApp("id", "com.on.phone"), nullptr));
}

class DownloadedRowTest : public DownloadTabsTest {};

// The phone's list gets the same package at the same version 3, which is what the install button
// is compared with at the end.
TEST_F(DownloadedRowTest, InstallingShowsTheProgressAndNoButtons) {
    controller->GetAppItems()->Add(std::make_unique<DownloadTaskInfo>(FinishedApp("", "com.r.row")));
    ListFinished({FinishedApp("row", "com.r.row")});
    OpenWithRows(1, 0);
    DownloadedAppsListItemUI* row = Software()->RowAt(0);
    ASSERT_NE(row, nullptr);
    // The flags stand for progress, install button and delete button, in that order. Status 3
    // alone shows the progress and hides both buttons; 12, still waiting to install, keeps the
    // buttons.
    const std::pair<int, std::array<bool, 3>> cases[] = {
        {3, {true, false, false}}, {6, {false, true, true}}, {4, {false, true, true}}, {12, {false, true, true}}};
    for (const auto& [status, shown] : cases) {
        row->SetState(status);
        EXPECT_EQ((std::array<bool, 3>{row->Progress()->IsVisible(), row->InstallButton()->IsVisible(), row->DeleteButton()->IsVisible()}),
                  shown)
            << status;
    }
    row->SetState(kesto::services::STATUS_INSTALLED);
    EXPECT_FALSE(row->InstallButton()->IsEnabled());  // the phone has the same version
    row->GetTaskInfo().GetAppInfo()->offerVersionCode = 4;
    // The state is set again, though unchanged, so that the button is worked out anew with the
    // offered version 4, which is above the phone's 3.
    row->SetState(kesto::services::STATUS_INSTALLED);
    EXPECT_TRUE(row->InstallButton()->IsEnabled());
}

}  // namespace
}  // namespace kesto::test
