#pragma once
// The guide to switching on USB debugging, one page per Android version (3.2, 4.0, 4.2). The page
// shows as the background of "wizard_dialog_root"; the disabled page button marks the page shown,
// and the 3.2 page is the first. "closebtn" and "i_know_button" close the guide (Close(1)).
// "close_button" is looked up with the other controls but takes no clicks.

#include "shell/controls/kesto_base_popup_dialog.h"

namespace kesto::shell {

class WizardDialog : public KestoBasePopupDialog {
public:
    WizardDialog();
    DuiLib::LPCTSTR GetWindowClassName() const override { return L"WizardDialog"; }
    void InitWindow() override;

protected:
    DuiLib::CDuiString GetSkinFile() override { return L"WizardDialog.xml"; }

private:
    void OnCloseClick(DuiLib::TNotifyUI& msg);
    void OnPageClick(DuiLib::TNotifyUI& msg);
    void ShowPage(DuiLib::CControlUI* pageButton);

    static const DuiLib::NotifyEntry<WizardDialog> kHandlers[5];

    DuiLib::CControlUI* m_root = nullptr;
    DuiLib::CButtonUI* m_closeButton = nullptr;
    DuiLib::CButtonUI* m_iKnowButton = nullptr;
    DuiLib::CButtonUI* m_button32 = nullptr;
    DuiLib::CButtonUI* m_button40 = nullptr;
    DuiLib::CButtonUI* m_button42 = nullptr;
};

}  // namespace kesto::shell
