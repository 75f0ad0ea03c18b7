// The skins of the sign-in dialog and the user's window keep their contract with the code.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/ui/UIlib.h"
#include "shell/controls/shell_controls.h"
#include "shell/dialogs/login_dialog.h"
#include "support/skin_contract.h"

namespace kesto::test {
namespace {

using testing::IsEmpty;

// Control classes and the backend are set up before a test constructs its SkinContract, which
// builds the skin straight away.
class LoginSkins : public ::testing::Test {
protected:
    void SetUp() override {
        shell::RegisterShellControls();
        DuiLib::UseHeadlessBackend();
    }
};

TEST_F(LoginSkins, LoginDialog) {
    SkinContract skin(L"login.xml");
    ASSERT_TRUE(skin.Built());
    // Each pair is a control's name and the class it must have. Matching the result against
    // IsEmpty makes a failure print whatever Check returned.
    EXPECT_THAT(skin.Check({{L"account", L"Edit"},
                            {L"password", L"Edit"},
                            {L"remember", L"CheckBox"},
                            {L"sign_in", L"Button"},
                            {L"error_icon", L"Control"},
                            {L"error_text", L"Label"},
                            {L"closebtn", L"Button"},
                            {L"forget_password", L"Button"},
                            {L"register", L"Button"}}),
                IsEmpty());
    // The hint is the edit's actual text, so the skin and the constant must hold the same string.
    EXPECT_EQ(skin.Find(L"account")->GetText(), shell::LoginDialog::kAccountHint);
    auto* password = DuiLib::ControlAs<DuiLib::CEditUI>(skin.Find(L"password"), L"password");
    // Stops the test here if the control is missing or of another class, before the pointer is
    // used.
    ASSERT_NE(password, nullptr);
    EXPECT_TRUE(password->IsPasswordMode());
    EXPECT_TRUE(DuiLib::ControlAs<DuiLib::CCheckBoxUI>(skin.Find(L"remember"), L"remember")->GetCheck());
    // The error line has to start hidden: the display test waits for error_text to become visible
    // after a wrong password, and that wait would end at once if the skin showed it.
    EXPECT_FALSE(skin.Find(L"error_icon")->IsVisible());
    EXPECT_FALSE(skin.Find(L"error_text")->IsVisible());
}

TEST_F(LoginSkins, UserInfoWindow) {
    SkinContract skin(L"user_info.xml");
    ASSERT_TRUE(skin.Built());
    EXPECT_THAT(skin.Check({{L"passID", L"Label"},
                            {L"phone", L"Label"},
                            {L"email", L"Label"},
                            {L"bind_email", L"Button"},
                            {L"bind_phone", L"Button"},
                            {L"change_password", L"Button"},
                            {L"set_pwd_protection", L"Button"},
                            {L"sign_out", L"Button"}}),
                IsEmpty());
    // The window test expects UserInfoWnd to open at exactly this size, whatever width and height
    // it was given, so both must be positive.
    const DuiLib::SIZE size = skin.Manager().GetInitSize();
    EXPECT_GT(size.cx, 0);
    EXPECT_GT(size.cy, 0);
}

}  // namespace
}  // namespace kesto::test
