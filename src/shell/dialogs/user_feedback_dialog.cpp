#include "shell/dialogs/user_feedback_dialog.h"

#include "connection/adb/adb_device.h"
#include "connection/driver/cloud_driver_manager.h"
#include "foundation/system/system_helpers.h"
#include "foundation/text/text_convert.h"
#include "platform/os/folders.h"
#include "services/reports/statistics_report.h"
#include "services/update/local_version.h"
#include "shell/controls/multi_check_box.h"

namespace kesto::shell {

using namespace DuiLib;

namespace {

// What the program knows without asking the user.
FeedbackRecord ProgramFacts() {
    FeedbackRecord record;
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
    : UserFeedbackDialog([](std::string url, std::string body) { services::StatisticsReport::GetInstance().AddReport(std::move(url), std::move(body)); },
                         connection::AssistantServerAddress(), LoadFeedbackSigningText(platform::ProgramDirectory()), ProgramFacts()) {}

UserFeedbackDialog::UserFeedbackDialog(Sender sender, std::string serverAddress, std::string signingText, FeedbackRecord record)
    : sender_(std::move(sender)),
      serverAddress_(std::move(serverAddress)),
      signingText_(std::move(signingText)),
      record_(std::move(record)) {}

CControlUI* UserFeedbackDialog::CreateControl(LPCTSTR pstrClass) {
    if (std::wstring_view(pstrClass ? pstrClass : L"") == L"MultiCheckBox") return new CMultiCheckBoxUI();
    return nullptr;
}

void UserFeedbackDialog::InitWindow() {
    for (int i = 0; i < kTypeCount; ++i)
        types_[i] = m_PaintManager.FindControlAs<CCheckBoxUI>((L"type" + std::to_wstring(i)).c_str());
    text_ = m_PaintManager.FindControl(L"feedback_edit");
    submit_ = m_PaintManager.FindControl(L"submit");
    UpdateSubmit();
}

LRESULT UserFeedbackDialog::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) {
    if (uMsg == WM_KEYUP && text_ && m_PaintManager.GetFocus() == text_) m_PaintManager.SendNotify(text_, L"text_changed");
    return KestoBasePopupDialog::MessageHandler(uMsg, wParam, lParam, bHandled);
}

void UserFeedbackDialog::Notify(TNotifyUI& msg) {
    if (msg.sType == DUI_MSGTYPE_SELECTCHANGED || msg.sType == L"text_changed" || msg.sType == DUI_MSGTYPE_TEXTCHANGED) {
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
    for (CCheckBoxUI* box : types_) ticked = ticked || (box && box->IsSelected());
    submit_->SetEnabled(ticked || (text_ && !std::wstring_view(text_->GetText()).empty()));
}

std::string UserFeedbackDialog::TextOf(const wchar_t* name) const {
    const CControlUI* control = m_PaintManager.FindControl(name);
    return control ? UnicodeToUtf8(std::wstring(control->GetText())) : std::string();
}

void UserFeedbackDialog::Submit() {
    FeedbackRecord record = record_;
    record.phone = TextOf(L"phone");
    record.email = TextOf(L"email");
    record.comments = TextOf(L"feedback_edit");
    record.types.clear();
    for (int i = 0; i < kTypeCount; ++i)
        if (types_[i] && types_[i]->IsSelected()) record.types.push_back(i);
    if (sender_) sender_(serverAddress_ + "/service/api/comment", FeedbackJson(record, signingText_));
    Close(1);
}

}  // namespace kesto::shell
