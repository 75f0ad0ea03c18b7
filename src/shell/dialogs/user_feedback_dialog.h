#pragma once
// The feedback dialog of the main menu: nine feedback types ("type0" to "type8"), a free text
// ("feedback_edit"), an optional phone number and e-mail address. "submit" is enabled while a type
// is ticked or the text is not empty; it posts the signed record (feedback_record.h) to the
// assistant server on a passport worker (passport_workers.h) and is disabled meanwhile. The answer
// comes back as ASYNC_UM_FEEDBACK_SENT and is told in a notice over the dialog: taken (HTTP 200),
// the dialog closes after the notice; not, it stays open with what was typed, to try again.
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
    // Posts the report (address, body) on a worker thread: whether the server took it.
    using Sender = std::function<bool(std::string url, std::string body)>;
    static constexpr const wchar_t* kSentText = L"感谢您的反馈，我们已经收到！";
    static constexpr const wchar_t* kNotSentText = L"反馈提交失败，请检查网络后重试。";

    // The program's: an HTTP post, the configured server and signing text, the first attached
    // phone.
    UserFeedbackDialog();
    // `record` holds what the dialog does not ask the user (phone IDs, OS name, version).
    UserFeedbackDialog(Sender sender, std::string serverAddress, std::string signingText, FeedbackRecord record);
    // The program's sender: an HTTP post, aborted when the program closes (PassportRequestStop).
    static bool PostReport(std::string url, std::string body);

    DuiLib::LPCTSTR GetWindowClassName() const override { return L"UserFeedbackDialog"; }
    void InitWindow() override;
    void Notify(DuiLib::TNotifyUI& msg) override;
    DuiLib::LRESULT HandleCustomMessage(DuiLib::UINT uMsg, DuiLib::WPARAM wParam, DuiLib::LPARAM lParam,
                                        DuiLib::BOOL& bHandled) override;
    DuiLib::CControlUI* CreateControl(DuiLib::LPCTSTR pstrClass) override;

protected:
    DuiLib::CDuiString GetSkinFile() override { return L"feedback.xml"; }

private:
    void UpdateSubmit();
    void Submit();
    void OnSent(bool taken);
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
