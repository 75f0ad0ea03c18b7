#pragma once
// What the sign-in dialog and user-window tests share: a fake passport the process-wide CLogin
// talks to, the UI kit's bus installed as the program's posters, an owner window and a stand-in
// main window that record what is posted to them, and a UI loop run until a condition holds.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cloud/passport/passport_messages.h"
#include "platform/ui/UIlib.h"
#include "shell/app/ui_poster.h"
#include "support/fake_cloud/fake_passport.h"
#include "support/gui_support.h"
#include "support/temp_dirs.h"

namespace kesto::test {

struct Posted {
    DuiLib::UINT message;
    DuiLib::WPARAM wParam;
    DuiLib::LPARAM lParam;
    bool operator==(const Posted&) const = default;
};

// A window that records the program's messages posted to it (and keeps the user-details copies
// that come with WM_ACCOUNT_STATE).
class RecordingWindow : public DuiLib::WindowImplBase {
public:
    explicit RecordingWindow(std::wstring className) : className_(std::move(className)) {}
    DuiLib::LPCTSTR GetWindowClassName() const override { return className_.c_str(); }
    DuiLib::LRESULT HandleCustomMessage(DuiLib::UINT uMsg, DuiLib::WPARAM wParam, DuiLib::LPARAM lParam,
                                        DuiLib::BOOL& bHandled) override;
    std::vector<Posted> Messages(DuiLib::UINT message) const;

    std::vector<Posted> posted;
    std::vector<cloud::UserInfoResponse> records;
    std::function<void(const Posted&)> onPosted;

protected:
    DuiLib::CDuiString GetSkinFolder() override { return L""; }
    DuiLib::CDuiString GetSkinFile() override;

private:
    std::wstring className_;
};

// Runs the UI loop until nothing is left to do (at most 10 s).
void RunUntilIdle();

// The fixture: a temporary home, the fake passport with two users and the windows, on the staged
// program's skins (headless unless a test program switched to the GTK backend).
class PassportUiTest : public ::testing::Test {
protected:
    static constexpr const char* kNumberAccount = "13800138000";            // has a number and an address
    static constexpr const char* kMailAccount = "bob.lee@mail.example.cn";  // has neither
    static constexpr const char* kPassword = "secret12";

    void SetUp() override;
    void TearDown() override;

    DuiLib::HWND owner() const { return owner_->GetHWND(); }
    RecordingWindow& ownerWindow() { return *owner_; }
    RecordingWindow& mainWindow() { return *main_; }
    // Takes the passport away: every later call is refused.
    void PassportDown();

    bool onScreen_ = false;  // true: the test program runs the GTK backend on its own display
    TempHome home;
    std::unique_ptr<FakePassport> passport;
    std::vector<std::string> opened;  // pages sent to the browser

private:
    std::unique_ptr<shell::UiWindowPoster> poster_;
    std::unique_ptr<RecordingWindow> owner_;
    std::unique_ptr<RecordingWindow> main_;
};

// The text of a control, as UTF-8.
std::string TextOf(DuiLib::CPaintManagerUI& pm, const wchar_t* name);

}  // namespace kesto::test
