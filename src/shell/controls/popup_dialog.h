#pragma once
// The program's message box: one text, a "yes" button, an optional "no" button and a close
// button. Callers preset their answer to 1, show the box modally over the window that asks and
// read the answer afterwards: 0 for "yes", 1 for "no", the close button or any other way out.
//
//     int answer = 1;
//     PopupDialogImplBase::ShowPopup(pageWindow, new PopupDialog(&answer, L"...", PopupDialog::kQuestion), true);

#include "shell/controls/popup_dialog_impl_base.h"

namespace kesto::shell {

class PopupDialog : public PopupDialogImplBase {
public:
    static constexpr unsigned kYesButton = 1;  // flag bits
    static constexpr unsigned kNoButton = 2;
    static constexpr unsigned kNotice = kYesButton;
    static constexpr unsigned kQuestion = kYesButton | kNoButton;

    // The text is read once, when the window is built; it must outlive ShowPopup.
    PopupDialog(int* result, const wchar_t* text, unsigned flags);
    // Tells over `parent` what a dialog the phone's going closed left undone or untold: a notice that stays
    // open through CloseAllPopups (a phone that goes closes the popups more than once).
    static void TellLeftUndone(DuiLib::HWND parent, const wchar_t* text);

    DuiLib::LPCTSTR GetWindowClassName() const override { return L"PopupDialog"; }
    void InitWindow() override;
    void Notify(DuiLib::TNotifyUI& msg) override;
    DuiLib::CControlUI* CreateControl(DuiLib::LPCTSTR pstrClass) override;

protected:
    DuiLib::CDuiString GetSkinFolder() override { return L"skins\\green\\"; }
    DuiLib::CDuiString GetSkinFile() override { return L"PopupDialog.xml"; }
    bool IsModalOnly() const override { return true; }

private:
    unsigned m_flags;
    int* m_result;
    const wchar_t* m_text;
    DuiLib::CControlUI* m_textLabel = nullptr;
    DuiLib::CButtonUI* m_yesButton = nullptr;
    DuiLib::CButtonUI* m_noButton = nullptr;
    DuiLib::CButtonUI* m_closeButton = nullptr;
};

}  // namespace kesto::shell
