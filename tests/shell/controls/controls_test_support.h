#pragma once
// Helpers of the shell-control tests: skin windows that build the shell's controls, the test and
// program skin folders, and small picture files of exact sizes.

#include "platform/ui/ui_test_support.h"
#include "shell/controls/shell_controls.h"
#include "support/temp_dirs.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace kesto::test {

// Skins below tests/shell/controls/skins/.
inline void UseShellTestSkins() {
    DuiLib::UseHeadlessBackend();
    DuiLib::CPaintManagerUI::SetInstancePath(DuiLib::Utf8ToWide((TestsSourceDir() / "shell/controls").string()).c_str());
}

// The production skins of the staged program folder (skins/green/).
inline void UseProgramSkins() {
    DuiLib::UseHeadlessBackend();
    DuiLib::CPaintManagerUI::SetInstancePath(DuiLib::Utf8ToWide(StagedProgramDir().string()).c_str());
}

// A test skin window whose skin may use the shell's tags.
class ShellSkinWindow : public SkinWindow {
public:
    using SkinWindow::SkinWindow;
    DuiLib::CDuiString GetSkinFolder() override { return L"skins/"; }
    DuiLib::CControlUI* CreateControl(LPCTSTR tag) override { return shell::CreateShellControl(tag); }
};

// Writes a PNG of one colour, padded with a comment chunk to exactly `bytes` bytes when given.
void WriteSolidPng(const std::filesystem::path& path, int width, int height, std::uint32_t rgb, size_t bytes = 0);

// The colour (0xRRGGBB) of a pixel of a window's current picture.
std::uint32_t WindowPixel(DuiLib::CPaintManagerUI& pm, int x, int y);

}  // namespace kesto::test
