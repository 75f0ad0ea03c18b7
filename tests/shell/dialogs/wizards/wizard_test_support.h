#pragma once
// Helpers of the wizard tests: a test owner window standing in for the main window (class
// "KestoPhoneHelperWnd", title "Kesto手机助手") that records the wizard messages it receives and
// which wizard windows were still open at that moment, and a fixture that installs the UI posters,
// a temporary home (the data root) and the owner.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/os/network_state.h"
#include "platform/ui/UIlib.h"
#include "shell/app/ui_poster.h"
#include "support/temp_dirs.h"

namespace kesto::test {

// The window classes of the wizards, the pairing dialog among them.
const std::vector<std::wstring>& WizardWindowClasses();
// Those of them that have a window now.
std::vector<std::wstring> OpenWizardWindows();

class TestOwnerWindow : public DuiLib::WindowImplBase {
public:
    struct Received {
        DuiLib::UINT message;
        std::vector<std::wstring> openWizards;  // wizard windows still there when it arrived
    };

    DuiLib::LPCTSTR GetWindowClassName() const override { return L"KestoPhoneHelperWnd"; }
    DuiLib::HWND Open();
    DuiLib::LRESULT HandleCustomMessage(DuiLib::UINT uMsg, DuiLib::WPARAM wParam, DuiLib::LPARAM lParam,
                                        DuiLib::BOOL& bHandled) override;
    std::vector<DuiLib::UINT> Messages() const;

    std::vector<Received> received;
    // Called after a wizard message was recorded: the owner opens the next dialog here.
    std::function<void(DuiLib::UINT)> onWizardMessage;

protected:
    DuiLib::CDuiString GetSkinFolder() override { return L"skins/green/"; }
    DuiLib::CDuiString GetSkinFile() override;
};

// Shows the program's skins headless (or under the GTK backend when a gui test switched to it).
void UseWizardSkins();

// Installs the posters over the kit, a temporary home and the test owner; the PC's address is
// 127.0.0.1 unless a test installs another network source.
class WizardTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    DuiLib::HWND owner() const { return owner_->GetHWND(); }

    TempHome home_;
    std::shared_ptr<platform::INetworkInfo> previousNetwork_;
    shell::UiWindowPoster poster_;
    std::unique_ptr<TestOwnerWindow> owner_;
};

}  // namespace kesto::test
