// Both CSV windows in real windows under a private Xvfb, as a user sees them: the export window
// with three of 120 messages selected, and the import window importing 2,000 messages from the
// simulated phone, in progress and with its summary. The screens are kept in build/test-artifacts.
#include <gtest/gtest.h>

#include <ctime>

#include "../../connection/link_fixture.h"
#include "csv_test_support.h"
#include "pages/csv/import_export_wnd.h"
#include "pages/csv/import_progress_wnd.h"
#include "phonedata/contacts/contacts_manager.h"
#include "phonesim/sms/sms_phone.h"
#include "platform/os/wall_clock.h"
#include "shell/app/ui_poster.h"
#include "shell/controls/shell_controls.h"
#include "support/fake_desktop_services.h"
#include "support/gui_support.h"
#include "support/temp_dirs.h"
#include "support/xvfb_environment.h"

namespace kesto::pages {
namespace {

using namespace DuiLib;

// Registered while globals are initialised, so it is in place before the tests run. GoogleTest
// owns the environment and deletes it.
const auto* g_env = ::testing::AddGlobalTestEnvironment(new kesto::test::XvfbUiEnvironment());

class CsvWindowsGui : public kesto::test::LinkTest {
protected:
    // The server belongs to the base fixture, so its hook is set after LinkTest::SetUp.
    void SetUp() override {
        kesto::shell::RegisterShellControls();
        LinkTest::SetUp();
        server->SetRequestHook(sms.Hook());
        kesto::shell::SetWindowPoster(&poster);
        desktop.desktopFolder = L"/home/user/桌面";
    }
    void TearDown() override {
        // The poster is a member of this fixture. The global pointer to it has to be cleared
        // before the fixture is destroyed, or it would dangle.
        kesto::shell::SetWindowPoster(nullptr);
        LinkTest::TearDown();
    }
    HWND Show(kesto::shell::PopupDialogImplBase* dialog, const wchar_t* title) {
        const HWND h = dialog->Create(0, title, WS_POPUP | WS_VISIBLE, 0, 0, 0, 0, 0);
        if (h) dialog->CenterWindow();
        return h;
    }
    std::wstring Text(HWND h, const wchar_t* name) {
        return CWindowWnd::FromHandle(h)->GetPaintManager()->FindControl(name)->GetText().GetData();
    }

    kesto::test::TempDir dir{"kesto-csv-gui"};
    kesto::phonesim::SmsPhone sms;
    kesto::shell::UiWindowPoster poster;
    kesto::test::FakeDesktopServices desktop;
};

TEST_F(CsvWindowsGui, TheExportWindowWithThreeOf120Selected) {
    auto* window = new ImportExportWnd(ImportExportWnd::kSms, 120, 3);
    const HWND h = Show(window, L"导出短信");
    ASSERT_NE(h, 0u);
    ASSERT_TRUE(kesto::test::RunUntil([&] { return window->GetPaintManager()->PaintCount() > 1; }));
    // The condition is never true, so this simply keeps the event loop running until the time
    // limit and lets the window settle before the screenshot. The result is ignored for that
    // reason.
    kesto::test::RunUntil([] { return false; }, 300);
    EXPECT_EQ(Text(h, L"text_selecting_sms"), L"当前选中的短信（3条）");
    kesto::test::SaveScreenshot("csv_export_window.png");
    DestroyWindow(h);
    // Keeps handling events until the window is really gone, so that nothing of it is left when
    // the fixture is torn down.
    kesto::test::RunUntil([&] { return !IsWindow(h); });
}

TEST_F(CsvWindowsGui, TheImportWindowImporting2000Messages) {
    kesto::test::WriteCsv(dir / "sms.csv", kesto::test::SmsFile(2000, 2000));
    kesto::phonesim::LinkScript script;
    // Slows the simulated phone's replies, so that the import lasts long enough to be caught
    // halfway.
    script.replyDelay = std::chrono::milliseconds(40);
    server->SetScript(script);
    // The window receives this object's address, so it must be destroyed before the test returns.
    kesto::phonedata::ContactsManager cache(*manager);
    auto* window = new ImportProgressWnd(ImportProgressWnd::kSms, (dir / "sms.csv").wstring(), manager.get(), &cache);
    const HWND h = Show(window, L"导入短信");
    ASSERT_NE(h, 0u);
    // stoi stops at the slash, so "600/2000" gives 600. The test is for at least 600 because
    // progress may jump past any exact number.
    ASSERT_TRUE(kesto::test::RunUntil([&] { return std::stoi(Text(h, L"text_import_progress")) >= 600; }, 30000));
    kesto::test::RunUntil([] { return false; }, 200);
    kesto::test::SaveScreenshot("csv_import_window_progress.png");
    // The cancel button's text changes to 确定 when the import is over, which serves as the sign of
    // completion.
    ASSERT_TRUE(kesto::test::RunUntil([&] { return Text(h, L"button_cancel") == L"确定"; }, 60000));
    kesto::test::RunUntil([] { return false; }, 300);
    EXPECT_EQ(Text(h, L"text_import_progress"), L"2000/2000");
    kesto::test::SaveScreenshot("csv_import_window_done.png");
    // Asks the simulated phone itself, since the window's text alone wouldn't prove that the
    // messages were stored.
    EXPECT_EQ(sms.Count(), 2000u);
    DestroyWindow(h);
    kesto::test::RunUntil([&] { return !IsWindow(h); });
}

}  // namespace
}  // namespace kesto::pages
