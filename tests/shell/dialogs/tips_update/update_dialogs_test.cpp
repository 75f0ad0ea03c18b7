// The two update dialogs over an update manager whose answer comes from the fake server: what they
// show, the download they start, the progress they show and what closing them does.

#include "shell/dialogs/kesto_update_dlg.h"
#include "shell/dialogs/update_force_dlg.h"

#include <gtest/gtest.h>

#include <chrono>

#include "connection/bus/window_message_ids.h"
#include "dialog_fixture.h"

namespace kesto::test {
namespace {

using namespace DuiLib;
using services::UpdateManger;

class UpdateDialogsTest : public DialogTest {
protected:
    void TearDown() override {
        offer_.reset();  // joins a download still running
        DialogTest::TearDown();
    }
    static bool Visible(HWND h, const wchar_t* name) { return Control(h, name)->IsVisible(); }
    static int Progress(HWND h) { return static_cast<CProgressUI*>(Control(h, L"progress"))->GetValue(); }
    UpdateManger* manager() { return offer_->manager(); }
    FakeHttpServer& files() { return offer_->server(); }

    std::unique_ptr<UpdateOffer> offer_ = std::make_unique<UpdateOffer>();
};

TEST_F(UpdateDialogsTest, OptionalDialogOffersTheAnswerAndDownloadsOnUpgrade) {
    const HWND h = Open(new shell::CKestoUpdateDlg(manager()));
    EXPECT_EQ(TextOf(h, L"new_version"), L"检查到最新版本：V2.4.0.0(100300)，您是否马上更新到最新版本？");
    EXPECT_EQ(TextOf(h, L"version_info"), L"修复了已知问题，连接手机更稳定。");
    EXPECT_FALSE(Visible(h, L"progress_area"));

    files().setStall(0, std::chrono::milliseconds(500));  // keeps the dialog open while "upgrade" is pressed again
    ClickControl(h, L"upgrade");
    EXPECT_EQ(TextOf(h, L"progress_percent"), L"0%");
    EXPECT_EQ(Progress(h), 0);
    EXPECT_TRUE(Visible(h, L"progress_area"));
    ClickControl(h, L"upgrade");  // the manager downloads once at a time; the button stays
    EXPECT_TRUE(Visible(h, L"upgrade"));
    EXPECT_TRUE(Control(h, L"upgrade")->IsEnabled());

    // The end of the download closes the dialog; the main window hears that the file is there.
    ASSERT_TRUE(WaitFor([&] { return !IsWindow(h) && Owner().Count(kesto::WM_UPDATE_DOWNLOADED) == 1; }));
    EXPECT_EQ(offer_->Downloads(), 1u);
}

TEST_F(UpdateDialogsTest, ProgressShowsPercentagesUpTo100) {
    const HWND h = Open(new shell::CKestoUpdateDlg(manager()));
    const struct {
        WPARAM posted;
        const wchar_t* shown;
        int value;
    } steps[] = {{37, L"37%", 37}, {100, L"100%", 100}, {101, L"100%", 100}, {static_cast<WPARAM>(-1), L"100%", 100}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.posted);
        PostMessage(h, kesto::WM_UPDATE_DOWNLOAD_PROGRESS, step.posted, 0);
        Pump();
        EXPECT_EQ(TextOf(h, L"progress_percent"), step.shown);
        EXPECT_EQ(Progress(h), step.value);
    }
    ClickControl(h, L"cancel");
    EXPECT_FALSE(IsWindow(h));
}

TEST_F(UpdateDialogsTest, ClosingTheOptionalDialogLetsTheDownloadFinish) {
    files().setStall(0, std::chrono::milliseconds(300));
    const HWND h = Open(new shell::CKestoUpdateDlg(manager()));
    ClickControl(h, L"upgrade");
    ClickControl(h, L"closebtn");
    EXPECT_FALSE(IsWindow(h));
    ASSERT_TRUE(WaitFor([&] { return Owner().Count(kesto::WM_UPDATE_DOWNLOADED) == 1; }));
    EXPECT_EQ(Owner().Count(WM_CLOSE), 0u);
}

TEST_F(UpdateDialogsTest, ForcedDialogDownloadsOrClosesTheProgram) {
    files().setStall(0, std::chrono::milliseconds(300));
    const HWND h = Open(new shell::CUpdateForceDlg(manager()));
    EXPECT_TRUE(Visible(h, L"note_area"));
    EXPECT_FALSE(Visible(h, L"download_area"));
    ClickControl(h, L"upgrade");
    EXPECT_FALSE(Visible(h, L"upgrade"));
    EXPECT_FALSE(Visible(h, L"note_area"));
    EXPECT_TRUE(Visible(h, L"download_area"));
    EXPECT_TRUE(Visible(h, L"progress_area"));
    EXPECT_EQ(TextOf(h, L"downloadLabel"), L"检测到最新版本：V2.4.0.0，正在为您下载升级！");
    EXPECT_EQ(TextOf(h, L"progress_percent"), L"0%");

    ClickControl(h, L"closebtn");  // refusing ends the program, even during the download
    EXPECT_FALSE(IsWindow(h));
    ASSERT_TRUE(WaitFor([&] { return Owner().Count(WM_CLOSE) == 1; }));
}

}  // namespace
}  // namespace kesto::test
