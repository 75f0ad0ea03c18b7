// The download manager dialog in a real window under a private Xvfb, as a user sees it on opening:
// the menu with its counters beside the downloading tab. The screen is kept in build/test-artifacts.
#include <gtest/gtest.h>

#include "pages/downloads/download_manager_dialog.h"
#include "pages/downloads/download_manager_panel.h"
#include "pages/register_pages.h"
#include "shell/controls/shell_controls.h"
#include "support/gui_support.h"
#include "support/xvfb_environment.h"

namespace kesto::test {
namespace {

using namespace DuiLib;

const auto* g_env = ::testing::AddGlobalTestEnvironment(new XvfbUiEnvironment());

TEST(DownloadPagesGui, TheDialogOnOpening) {
    kesto::shell::RegisterShellControls();
    kesto::pages::RegisterPages();
    kesto::pages::SetDownloadModuleReporter([](const std::string&, const std::string&) {});
    auto* dialog = kesto::pages::MakeDownloadManagerDialog();
    const HWND window = static_cast<kesto::pages::DownloadManagerDialog*>(dialog)->Create(0, L"下载管理");
    ASSERT_NE(window, 0u);
    dialog->ShowWindow(true);
    RunUntil([] { return false; }, 500);
    SaveScreenshot("download_manager_dialog.png");
    auto* panel = dynamic_cast<kesto::pages::DownLoadManagerUI*>(dialog->GetPaintManager()->FindControl(L"DownloadManagerPanel"));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->CurrentTab(), kesto::pages::DownLoadManagerUI::kDownloadingTab);
    DestroyWindow(window);
    RunUntil([] { return false; }, 100);
    kesto::pages::SetDownloadModuleReporter({});
}

}  // namespace
}  // namespace kesto::test
