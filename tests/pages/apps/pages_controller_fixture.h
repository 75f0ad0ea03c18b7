#pragma once
// The pages' tests over an apps controller without a phone: the shell's controls and the pages
// registered, the staged program's skins (headless unless a test draws on a display) and the
// started controller handed to the pages.

#include "../../services/apps/controller/controller_fixture.h"
#include "pages/apps/apps_manager.h"
#include "pages/register_pages.h"
#include "platform/ui/UIlib.h"
#include "shell/controls/shell_controls.h"
#include "support/temp_dirs.h"

namespace kesto::test {

class PagesControllerTest : public PhonelessControllerTest {
protected:
    virtual bool Headless() const { return true; }

    void SetUp() override {
        kesto::shell::RegisterShellControls();
        kesto::pages::RegisterPages();
        if (Headless()) DuiLib::UseHeadlessBackend();
        DuiLib::CPaintManagerUI::SetInstancePath(DuiLib::Utf8ToWide(StagedProgramDir().string()).c_str());
        PhonelessControllerTest::SetUp();
        controller = &harness->Start();
        kesto::pages::SetAppsController(controller);
    }
    void TearDown() override {
        kesto::pages::SetAppsController(nullptr);
        PhonelessControllerTest::TearDown();
    }

    kesto::services::AppsManagerController* controller = nullptr;
};

}  // namespace kesto::test
