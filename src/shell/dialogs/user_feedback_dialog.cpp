/*
 * Gathers what the user entered and sends it without blocking the UI thread. Submit fills a copy
 * of the prepared record and gives a worker plain values and a window handle; the outcome returns
 * as a posted message, which HandleCustomMessage passes to OnSent. The state of "submit" follows
 * the controls through UpdateSubmit, except while a report is on its way.
 */
#include "shell/dialogs/user_feedback_dialog.h"

#include "connection/adb/adb_device.h"
#include "connection/driver/cloud_driver_manager.h"
#include "foundation/system/system_helpers.h"
#include "foundation/text/text_convert.h"
#include "platform/os/folders.h"
#include "connection/bus/window_message_ids.h"
#include "foundation/http/curl_request.h"
#include "shell/app/ui_poster.h"
#include "shell/controls/popup_dialog.h"
#include "shell/dialogs/passport_workers.h"

#include <sstream>
#include "services/update/local_version.h"
#include "shell/controls/multi_check_box.h"

namespace kesto::shell {

using namespace DuiLib;

namespace {

// What the program knows without asking the user.
FeedbackRecord ProgramFacts() {
    FeedbackRecord record;
    // With no phone attached, pid and vid keep the defaults of FeedbackRecord and the report can
    // still be sent.
    if (const auto device = connection::AdbDeviceList::getInstance().getFirstDevice()) {
        record.pid = UnicodeToUtf8(device->GetPid());
        record.vid = UnicodeToUtf8(device->GetVid());
    }
    GetOsVersionName(record.pcOs, false);
    record.version = services::kLocalVersionName;
    return record;
}

}  // namespace

UserFeedbackDialog::UserFeedbackDialog()
    : UserFeedbackDialog(&UserFeedbackDialog::PostReport, connection::AssistantServerAddress(),
                         LoadFeedbackSigningText(platform::ProgramDirectory()), ProgramFacts()) {}

// Runs on the worker thread, hence static: it needs nothing of the dialog. The body of the
// server's answer is collected and dropped; only a doPost result of 0 counts as taken.
bool UserFeedbackDialog::PostReport(std::string url, std::string body) {
    std::ostringstream answer;
    return doPost(url, body, answer, {}, &PassportRequestStop()) == 0;
}

UserFeedbackDialog::UserFeedbackDialog(Sender sender, std::string serverAddress, std::string signingText, FeedbackRecord record)
    : sender_(std::move(sender)),
      serverAddress_(std::move(serverAddress)),
      signingText_(std::move(signingText)),
      record_(std::move(record)) {}

CControlUI* UserFeedbackDialog::CreateControl(LPCTSTR pstrClass) {
    // A null class name is turned into an empty one first, because a wstring_view must not be
    // built from a null pointer.
    if (std::wstring_view(pstrClass ? pstrClass : L"") == L"MultiCheckBox") return new CMultiCheckBoxUI();
    return nullptr;
}

void UserFeedbackDialog::InitWindow() {
    // The index in types_ is also the type number that Submit reports, so the control names and
    // the array must keep the same order: "type3" sits at types_[3] and is sent as 3.
    for (int i = 0; i < kTypeCount; ++i)
        types_[i] = m_PaintManager.FindControlAs<CCheckBoxUI>((L"type" + std::to_wstring(i)).c_str());
    text_ = m_PaintManager.FindControl(L"feedback_edit");
    submit_ = m_PaintManager.FindControl(L"submit");
    UpdateSubmit();
}

void UserFeedbackDialog::Notify(TNotifyUI& msg) {
    // Selection changes count from whatever control they come, text changes only from the feedback
    // text: a phone number or e-mail address alone does not enable "submit".
    if (msg.sType == DUI_MSGTYPE_SELECTCHANGED || (msg.sType == DUI_MSGTYPE_TEXTCHANGED && msg.pSender == text_)) {
        UpdateSubmit();
    } else if (msg.sType == DUI_MSGTYPE_CLICK && msg.pSender) {
        const std::wstring name = msg.pSender->GetName();
        if (name == L"closebtn") Close(1);
        else if (name == L"submit") Submit();
    }
}

void UserFeedbackDialog::UpdateSubmit() {
    if (!submit_) return;
    bool ticked = false;
    // A box missing from the skin is null here and counts as not ticked.
    for (CCheckBoxUI* box : types_) ticked = ticked || (box && box->IsSelected());
    submit_->SetEnabled(ticked || (text_ && !std::wstring_view(text_->GetText()).empty()));
}

std::string UserFeedbackDialog::TextOf(const wchar_t* name) const {
    const CControlUI* control = m_PaintManager.FindControl(name);
    return control ? UnicodeToUtf8(std::wstring(control->GetText())) : std::string();
}

void UserFeedbackDialog::Submit() {
    // Works on a copy, so record_ keeps only the given facts and a second attempt starts from them
    // again.
    FeedbackRecord record = record_;
    record.phone = TextOf(L"phone");
    record.email = TextOf(L"email");
    record.comments = TextOf(L"feedback_edit");
    // The ticks replace whatever types the given record held. With "type0" and "type3" ticked the
    // list becomes 0, 3.
    record.types.clear();
    for (int i = 0; i < kTypeCount; ++i)
        if (types_[i] && types_[i]->IsSelected()) record.types.push_back(i);
    if (!sender_) return;
    if (submit_) submit_->SetEnabled(false);
    // The captures are evaluated here, on the UI thread, so the JSON is built and signed before
    // the worker starts. The worker holds copies and no pointer to the dialog, which may therefore
    // be closed while the post still runs.
    StartPassportWorker([sender = sender_, url = serverAddress_ + "/service/api/comment",
                         body = FeedbackJson(record, signingText_), window = m_hWnd] {
        PostToUiWindow(window, ASYNC_UM_FEEDBACK_SENT, 0, intptr_t{sender(url, body) ? 1 : 0});
    });
}

LRESULT UserFeedbackDialog::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    if (uMsg == ASYNC_UM_FEEDBACK_SENT) {
        // The worker posts 1 for a report that was taken and 0 otherwise.
        OnSent(lParam == 1);
        bHandled = TRUE;
        return 0;
    }
    return KestoBasePopupDialog::HandleCustomMessage(uMsg, wParam, lParam, bHandled);
}

void UserFeedbackDialog::OnSent(bool taken) {
    // The notice receives the address of this local, so it has to be finished before the function
    // returns.
    int answer = 1;
    PopupDialogImplBase::ShowPopup(m_hWnd, new PopupDialog(&answer, taken ? kSentText : kNotSentText, PopupDialog::kNotice),
                                   true);
    // Closing waits until after the notice, which has this dialog's window as its parent. After a
    // failure UpdateSubmit enables the button again from the unchanged input.
    if (taken) Close(1);
    else UpdateSubmit();
}

}  // namespace kesto::shell
