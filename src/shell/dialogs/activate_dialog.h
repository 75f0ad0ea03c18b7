#pragma once
// The activation hint of the cloud address book: the account must be activated (or given a phone
// number) on the passport site. "login_passport" opens the site in the default browser, closes
// the hint and asks the main window for the error notice (ASYNC_UM_SHOW_ERROR_DIALOG);
// "closebtn" only closes it.

#include "shell/dialogs/notice_dialog.h"

#include <string>

namespace kesto::shell {

class ActivateDialog final : public NoticeDialog {
public:
    DuiLib::LPCTSTR GetWindowClassName() const override { return L"ActivateDialog"; }
    void Notify(DuiLib::TNotifyUI& msg) override;

    // The passport site from the cloud settings; empty unless it is an https address.
    static std::wstring PassportAddress();

protected:
    DuiLib::CDuiString GetSkinFile() override { return L"activate.xml"; }
    std::span<const wchar_t* const> ClosingButtons() const override;

private:
    void OpenPassportSite();
};

}  // namespace kesto::shell
