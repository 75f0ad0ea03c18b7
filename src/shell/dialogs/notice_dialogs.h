#pragma once
// The notice dialogs whose text and pictures all come from their skins:
//   NotifyDialog            the main window's notice after the .apk association was registered again;
//   ErrorDialog             the main window's error notice (21136, e.g. after the activation hint);
//   OneKeyInstallTipDialog  the downloaded-apps pages' tip after a one-key install finished;
//   CAppNoticeDlg           the main window's app notice (18141); its buttons clear the main
//                           window's notice flag so that the next notice opens again.

#include "shell/dialogs/notice_dialog.h"

namespace kesto::shell {

class IMainWindowQueries;

class NotifyDialog final : public NoticeDialog {
public:
    NotifyDialog() { SetCloseWithOthers(false); }  // a phone that goes leaves it open
    DuiLib::LPCTSTR GetWindowClassName() const override { return L"NotifyDialog"; }

protected:
    DuiLib::CDuiString GetSkinFile() override { return L"NotifyDialog.xml"; }
    std::span<const wchar_t* const> ClosingButtons() const override;
};

class ErrorDialog final : public NoticeDialog {
public:
    DuiLib::LPCTSTR GetWindowClassName() const override { return L"ErrorDialog"; }

protected:
    DuiLib::CDuiString GetSkinFile() override { return L"error_dialog.xml"; }
    std::span<const wchar_t* const> ClosingButtons() const override;
};

class OneKeyInstallTipDialog final : public NoticeDialog {
public:
    DuiLib::LPCTSTR GetWindowClassName() const override { return L"OneKeyInstallTipDialog"; }

protected:
    DuiLib::CDuiString GetSkinFile() override { return L"OneKeyInstallTipDialog.xml"; }
    std::span<const wchar_t* const> ClosingButtons() const override;
};

class CAppNoticeDlg final : public NoticeDialog {
public:
    // `mainWindow` null: the application context's main window.
    explicit CAppNoticeDlg(IMainWindowQueries* mainWindow = nullptr) : mainWindow_(mainWindow) {}
    DuiLib::LPCTSTR GetWindowClassName() const override { return L"CAppNoticeDlg"; }

protected:
    DuiLib::CDuiString GetSkinFile() override { return L"AppNoticeDlg.xml"; }
    std::span<const wchar_t* const> ClosingButtons() const override;
    void OnClosedByButton() override;

private:
    IMainWindowQueries* mainWindow_;
};

}  // namespace kesto::shell
