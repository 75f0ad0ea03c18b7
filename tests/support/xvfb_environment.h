#pragma once
// The environment of a gui test program: a private Xvfb, the kit's GTK backend and the staged
// program folder as the UI's program folder, for all the program's tests.
//
//     const auto* g_env = ::testing::AddGlobalTestEnvironment(new kesto::test::XvfbUiEnvironment());

#include "platform/ui/UIlib.h"
#include "support/temp_dirs.h"
#include "support/xvfb_display.h"

#include <gtest/gtest.h>

#include <memory>

namespace kesto::test {

class XvfbUiEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        display_ = std::make_unique<XvfbDisplay>();
        ASSERT_TRUE(display_->ok()) << "Xvfb did not start";
        ASSERT_TRUE(DuiLib::UseGtkBackend()) << "no GTK display";
        DuiLib::CPaintManagerUI::SetInstancePath(DuiLib::Utf8ToWide(StagedProgramDir().string()).c_str());
    }
    void TearDown() override {
        DuiLib::UseHeadlessBackend();
        display_.reset();
    }

private:
    std::unique_ptr<XvfbDisplay> display_;
};

}  // namespace kesto::test
