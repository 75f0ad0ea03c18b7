#pragma once
// Helpers of the shell-control tests: the shell's tags registered with the test and program skin
// folders, windows built from them, a fixture with such a window and the colour of a window's pixel.

#include "platform/ui/ui_test_support.h"
#include "shell/controls/shell_controls.h"
#include "support/temp_dirs.h"
#include "support/test_pictures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

namespace kesto::test {

// Skins below tests/shell/controls/skins/.
inline void UseShellTestSkins() {
    shell::RegisterShellControls();
    DuiLib::UseHeadlessBackend();
    DuiLib::CPaintManagerUI::SetInstancePath(DuiLib::Utf8ToWide((TestsSourceDir() / "shell/controls").string()).c_str());
}

// The production skins of the staged program folder (skins/green/).
inline void UseProgramSkins() {
    shell::RegisterShellControls();
    DuiLib::UseHeadlessBackend();
    DuiLib::CPaintManagerUI::SetInstancePath(DuiLib::Utf8ToWide(StagedProgramDir().string()).c_str());
}

// A window built from a skin of tests/shell/controls/skins.
class ShellSkinWindow : public SkinWindow {
public:
    using SkinWindow::SkinWindow;
    DuiLib::CDuiString GetSkinFolder() override { return L"skins/"; }
};

// A fixture with a headless window built from a skin of tests/shell/controls/skins.
class ShellSkinTest : public ::testing::Test {
protected:
    void OpenWindow(const wchar_t* skin) {
        UseShellTestSkins();
        window_ = std::make_unique<ShellSkinWindow>(skin);
        ASSERT_NE(window_->Create(0, L"controls", DuiLib::WS_POPUP, 0, 0, 0, 400, 300), 0u);
        window_->pm().LayoutIfNeeded();
    }
    void TearDown() override {
        if (window_ && DuiLib::IsWindow(window_->GetHWND())) DuiLib::DestroyWindow(window_->GetHWND());
        Pump();
    }
    DuiLib::HWND hwnd() const { return window_->GetHWND(); }

    std::unique_ptr<ShellSkinWindow> window_;
};

// The colour (0xRRGGBB) of a pixel of a window's current picture.
std::uint32_t WindowPixel(DuiLib::CPaintManagerUI& pm, int x, int y);

}  // namespace kesto::test
