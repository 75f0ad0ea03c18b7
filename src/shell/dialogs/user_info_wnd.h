#pragma once
// The signed-in user's small floating window: passport ID, bound mobile number and e-mail address,
// buttons that open the passport's pages (binding a number or an address where none is bound,
// changing the password, password protection) and the sign-out button. The main window creates it
// with an anchor rectangle in screen coordinates; it places itself at the rectangle's top left and
// deletes itself when its window is destroyed.
//
// It shows the cached user record at once; without one, a passport worker fetches the details and
// posts them (ASYNC_UM_USER_DETAILS_READY) for the labels. Everything that talks to the passport
// (details, pages, sign-out) runs on passport workers, never on the UI thread. Signing out posts
// WM_ACCOUNT_STATE (ACCOUNT_SIGNED_OUT, 0) to the main window, whatever the passport answered.

#include "cloud/passport/passport_messages.h"
#include "platform/ui/UIlib.h"

namespace kesto::shell {

class UserInfoWnd : public DuiLib::WindowImplBase {
public:
    UserInfoWnd(int left, int top, int right, int bottom);

    DuiLib::LPCTSTR GetWindowClassName() const override { return L"UserInfoWnd"; }
    void OnFinalMessage(DuiLib::HWND hWnd) override;
    void InitWindow() override;
    void Notify(DuiLib::TNotifyUI& msg) override;
    DuiLib::LRESULT HandleCustomMessage(DuiLib::UINT uMsg, DuiLib::WPARAM wParam, DuiLib::LPARAM lParam,
                                        DuiLib::BOOL& bHandled) override;

protected:
    DuiLib::CDuiString GetSkinFolder() override { return L"skins\\green\\"; }
    DuiLib::CDuiString GetSkinFile() override { return L"user_info.xml"; }

private:
    ~UserInfoWnd() override = default;  // deleted by OnFinalMessage only
    void ShowRecord(const cloud::UserInfo& record);
    void FetchRecord();
    static void SignOut();

    int left_, top_;  // the anchor's top left: where the window goes
    DuiLib::CLabelUI* passId_ = nullptr;
    DuiLib::CLabelUI* phone_ = nullptr;
    DuiLib::CLabelUI* email_ = nullptr;
};

}  // namespace kesto::shell
