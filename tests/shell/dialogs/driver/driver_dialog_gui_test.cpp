// The driver dialog on a real screen under a private Xvfb, over the owner window: the install
// failure (the longest text, bold markup, the failure mark and "重试") and the offline query
// failure. The screens are kept in build/test-artifacts.

#include "driver_dialog_fixture.h"

#include "connection/bus/window_messages.h"
#include "shell/controls/shell_controls.h"
#include "shell/dialogs/driver_inst_dlg.h"
#include "support/gui_support.h"
#include "support/xvfb_environment.h"

#include <gtest/gtest.h>

#include <fstream>

namespace kesto::test {
namespace {

const auto* g_env = ::testing::AddGlobalTestEnvironment(new XvfbUiEnvironment());

class DriverDialogGui : public DriverDialogTest {
protected:
    void UseBackend() override { shell::RegisterShellControls(); }  // the environment chose GTK

    // Keeps the screen once the failure has been painted, then closes the dialog.
    void ShootFailure(const char* picture) {
        picture_ = picture;
        ASSERT_TRUE(RunUntil([this] { return owner_.GetPaintManager()->PaintCount() > 0; }));  // on screen
        RunDialog([this](const DriverStep& step) {
            if (step.retryShown)
                g_timeout_add(400, [](gpointer self) -> gboolean {
                    SaveScreenshot(static_cast<DriverDialogGui*>(self)->picture_);
                    shell::DriverInstDlg::GetCurrent()->Close(0);
                    return G_SOURCE_REMOVE;
                }, this);
            return false;
        });
        ASSERT_FALSE(steps_.empty());
        EXPECT_TRUE(steps_.back().retryShown);
    }

    const char* picture_ = nullptr;
};

TEST_F(DriverDialogGui, InstallFailureOnScreen) {
    std::filesystem::create_directories(DriverFolder());
    std::ofstream(Watched()) << "package";
    OfferPackage("2.1");
    SetInstallResult(1);
    ShootFailure("driver_dialog_install_failed.png");
}

TEST_F(DriverDialogGui, OfflineQueryFailureOnScreen) {
    SetServiceAnswers(false);
    ShootFailure("driver_dialog_offline.png");
}

}  // namespace
}  // namespace kesto::test
