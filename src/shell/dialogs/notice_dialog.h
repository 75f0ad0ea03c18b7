#pragma once
// The base of the small notice dialogs: a popup that shows what its skin says and closes with
// result 1 when one of its closing buttons is clicked. Clicks on anything else, and every other
// notification, leave it open. The opener shows it modally:
//
//     PopupDialogImplBase::ShowPopup(mainWindow, new NotifyDialog(), true);

#include "shell/controls/kesto_base_popup_dialog.h"

#include <span>

namespace kesto::shell {

class NoticeDialog : public KestoBasePopupDialog {
public:
    void Notify(DuiLib::TNotifyUI& msg) override;

protected:
    // The names of the buttons that close the dialog.
    virtual std::span<const wchar_t* const> ClosingButtons() const = 0;
    // What the dialog does besides closing when one of its buttons closed it.
    virtual void OnClosedByButton() {}
};

}  // namespace kesto::shell
