#pragma once
// The fixture of the notice tests: the production skins, a parent window for the dialogs, and a
// recording main-window bus.

#include "shell/controls/controls_test_support.h"
#include "support/recording_bus.h"

#include <gtest/gtest.h>

#include <memory>

namespace kesto::test {

class NoticeTest : public ::testing::Test {
protected:
    void SetUp() override {
        UseProgramSkins();
        kesto::connection::SetMainWindowPoster(&bus_);
        parent_ = std::make_unique<ShellSkinWindow>((TestsSourceDir() / "shell/controls/skins/small_controls.xml").wstring());
        ASSERT_NE(parent_->Create(0, L"parent", DuiLib::WS_POPUP, 0, 0, 0, 800, 600), 0u);
        parent_->onCustom = [this](DuiLib::UINT m, DuiLib::WPARAM w, DuiLib::LPARAM l, DuiLib::BOOL& handled) {
            if (m >= DuiLib::WM_USER) toParent_.push_back(PostedMessage(m, static_cast<int32_t>(w), l));
            handled = FALSE;
            return DuiLib::LRESULT{0};
        };
    }
    void TearDown() override {
        if (parent_ && DuiLib::IsWindow(parent_->GetHWND())) DuiLib::DestroyWindow(parent_->GetHWND());
        Pump();
        kesto::connection::SetMainWindowPoster(nullptr);
    }
    DuiLib::HWND parent() const { return parent_->GetHWND(); }
    // Opens a popup over the parent (or alone), shown and laid out, without a modal loop.
    template <class Dialog>
    DuiLib::HWND Open(Dialog* dialog, bool withParent = true) {
        DuiLib::HWND h = dialog->Create(withParent ? parent() : 0, L"", DuiLib::WS_POPUP | DuiLib::WS_VISIBLE, 0, 0, 0, 0, 0);
        Pump();
        if (h) dialog->GetPaintManager()->LayoutIfNeeded();
        return h;
    }

    RecordingBus bus_;
    std::unique_ptr<ShellSkinWindow> parent_;
    std::vector<PostedMessage> toParent_;  // private messages that reached the parent window
};

}  // namespace kesto::test
