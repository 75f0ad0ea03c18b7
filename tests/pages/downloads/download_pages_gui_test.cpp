// The download manager dialog in a real window under a private Xvfb, as a user sees it on opening:
// the menu with its counters beside the downloading tab. The screen is kept in build/test-artifacts.
#include <gtest/gtest.h>

#include "pages/downloads/download_manager_dialog.h"
#include "pages/downloads/download_manager_panel.h"
#include "pages/downloads/download_pages_context.h"
#include "pages/downloads/notify_service.h"
#include "pages/register_pages.h"
#include "platform/os/encoding.h"
#include "services/download/download_manager.h"
#include "shell/controls/shell_controls.h"
#include "support/gui_support.h"
#include "support/temp_dirs.h"
#include "support/xvfb_environment.h"

namespace kesto::test {
namespace {

using namespace DuiLib;

const auto* g_env = ::testing::AddGlobalTestEnvironment(new XvfbUiEnvironment());

TEST(DownloadPagesGui, TheDialogOnOpening) {
    // The tabs' pages over an empty download manager of the test's own, no phone, no notices.
    TempHome home;
    TempDir root;
    kesto::services::DownloadManagerSettings settings;
    settings.downloadRoot = kesto::platform::WideFromPath(root.path());
    settings.iconFolder = kesto::platform::WideFromPath(root / "icons");
    kesto::services::DownloadManager manager(settings);
    kesto::pages::SetPagesDownloadManager(&manager);
    kesto::pages::SetPhoneReadyProbe([] { return false; });
    kesto::pages::SetNotifyServiceForTests(std::nullopt);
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
    kesto::pages::SetPhoneReadyProbe({});
    kesto::pages::SetPagesDownloadManager(nullptr);
}

}  // namespace
}  // namespace kesto::test
