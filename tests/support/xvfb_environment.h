#pragma once
// The environment of a gui test program: a private Xvfb, the kit's GTK backend and the staged
// program folder as the UI's program folder, for all the program's tests.
//
//     const auto* g_env = ::testing::AddGlobalTestEnvironment(new kesto::test::XvfbUiEnvironment());
//
// With a window manager (openbox) on the display, up before the first test acts:
//
//     new kesto::test::XvfbUiEnvironment(kesto::test::XvfbUiEnvironment::kWithWindowManager)

#include "platform/ui/UIlib.h"
#include "support/temp_dirs.h"
#include "support/window_manager.h"
#include "support/xvfb_display.h"

#include <gtest/gtest.h>

#include <memory>

namespace kesto::test {

class XvfbUiEnvironment : public ::testing::Environment {
public:
    enum WindowManagerChoice { kNoWindowManager, kWithWindowManager };
    explicit XvfbUiEnvironment(WindowManagerChoice choice = kNoWindowManager) : choice_(choice) {}

    void SetUp() override {
        // Servers started side by side by other test programs can race Xvfb for a display number,
        // leaving a display the window manager cannot open: a new server, at most three times.
        for (int attempt = 0; attempt < 3; ++attempt) {
            windowManager_.reset();
            display_ = std::make_unique<XvfbDisplay>();
            if (!display_->ok() || choice_ != kWithWindowManager) break;
            windowManager_ = std::make_unique<WindowManager>();
            if (windowManager_->ok()) break;
        }
        ASSERT_TRUE(display_->ok()) << "Xvfb did not start";
        if (choice_ == kWithWindowManager) {
            ASSERT_TRUE(windowManager_->ok()) << "the window manager (openbox) did not take the display";
        }
        ASSERT_TRUE(DuiLib::UseGtkBackend()) << "no GTK display";
        DuiLib::CPaintManagerUI::SetInstancePath(DuiLib::Utf8ToWide(StagedProgramDir().string()).c_str());
    }
    void TearDown() override {
        DuiLib::UseHeadlessBackend();
        windowManager_.reset();
        display_.reset();
    }

private:
    WindowManagerChoice choice_;
    std::unique_ptr<XvfbDisplay> display_;
    std::unique_ptr<WindowManager> windowManager_;
};

}  // namespace kesto::test
