#pragma once
// The users' comments on the phone summary's recommended app, and the signed-in user's own: the
// latest 20 listed ("CommentList"), a box of at most 200 characters ("edit") with its grey hint,
// the length ("InLen"), the submit button ("tucao", enabled once something is typed and again
// after a refused submit) and the state line ("State"). The requests run on detached threads over
// copies and post their results to the dialog (19154 an owned reply text, 19149 accepted or not);
// a reply for a dialog that has gone is dropped with its text.
//
//     auto* dialog = new CommentDialog();
//     dialog->SetAppInfo(page.GetTheOneApp());
//     PopupDialogImplBase::ShowPopup(pageWindow, dialog, true);

#include <string>
#include <vector>

#include "shell/controls/kesto_base_popup_dialog.h"
#include "shell/dialogs/comment_requests.h"
#include "shell/records/phone_summary_records.h"

namespace kesto::shell {

class CommentDialog : public KestoBasePopupDialog {
public:
    static constexpr int kMaxChars = 200;

    // The program's assistant server and passport account.
    CommentDialog();
    CommentDialog(std::string server, std::string account);

    void SetAppInfo(const TheOneAppInfo& app) { app_ = app; }
    const std::vector<CommentRecord>& Comments() const { return comments_; }

    DuiLib::LPCTSTR GetWindowClassName() const override { return L"CommentDialog"; }
    void InitWindow() override;
    void Notify(DuiLib::TNotifyUI& msg) override;
    DuiLib::LRESULT HandleCustomMessage(DuiLib::UINT uMsg, DuiLib::WPARAM wParam, DuiLib::LPARAM lParam, DuiLib::BOOL& bHandled) override;
    DuiLib::CControlUI* CreateControl(DuiLib::LPCTSTR pstrClass) override;

protected:
    DuiLib::CDuiString GetSkinFile() override { return L"comments.xml"; }

private:
    void FetchComments();
    void LoadComments(const std::string& reply);
    void OnTextChanged();
    void OnFocusChanged();
    void StartSubmit();
    void OnSubmitted(bool accepted);

    std::string server_;
    std::string account_;
    TheOneAppInfo app_;
    std::vector<CommentRecord> comments_;
    bool hintShown_ = true;
    DuiLib::CRichEditUI* edit_ = nullptr;
    DuiLib::CControlUI* submit_ = nullptr;
    DuiLib::CControlUI* state_ = nullptr;
    DuiLib::CControlUI* length_ = nullptr;
};

}  // namespace kesto::shell
