#pragma once
// The feedback dialog of the main menu: nine feedback types ("type0" to "type8"), a free text
// ("feedback_edit"), an optional phone number and e-mail address. "submit" is enabled while a type
// is ticked or the text is not empty; it queues the signed record (feedback_record.h) with the
// statistics reporter, which posts it in the background, and closes the dialog at once.
//
//     auto* dialog = new UserFeedbackDialog();
//     dialog->SetCloseWithOthers(false);
//     PopupDialogImplBase::ShowPopup(mainWindow, dialog, true);

#include <functional>
#include <string>

#include "shell/controls/kesto_base_popup_dialog.h"
#include "shell/dialogs/feedback_record.h"

namespace kesto::shell {

class UserFeedbackDialog : public KestoBasePopupDialog {
public:
    static constexpr int kTypeCount = 9;
    // Queues a report: (address, body).
    using Sender = std::function<void(std::string url, std::string body)>;

    // The program's: the statistics reporter, the configured server and signing text, the first
    // attached phone.
    UserFeedbackDialog();
    // `record` holds what the dialog does not ask the user (phone IDs, OS name, version).
    UserFeedbackDialog(Sender sender, std::string serverAddress, std::string signingText, FeedbackRecord record);

    DuiLib::LPCTSTR GetWindowClassName() const override { return L"UserFeedbackDialog"; }
    void InitWindow() override;
    void Notify(DuiLib::TNotifyUI& msg) override;
    DuiLib::LRESULT MessageHandler(DuiLib::UINT uMsg, DuiLib::WPARAM wParam, DuiLib::LPARAM lParam, bool& bHandled) override;
    DuiLib::CControlUI* CreateControl(DuiLib::LPCTSTR pstrClass) override;

protected:
    DuiLib::CDuiString GetSkinFile() override { return L"feedback.xml"; }

private:
    void UpdateSubmit();
    void Submit();
    std::string TextOf(const wchar_t* name) const;

    Sender sender_;
    std::string serverAddress_;
    std::string signingText_;
    FeedbackRecord record_;
    DuiLib::CCheckBoxUI* types_[kTypeCount] = {};
    DuiLib::CControlUI* text_ = nullptr;
    DuiLib::CControlUI* submit_ = nullptr;
};

}  // namespace kesto::shell
