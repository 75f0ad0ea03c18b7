/*
 * Runs a cloud transfer on one worker thread and shows its course on the UI thread. Start or Retry
 * locks the options and launches Work, which checks the account, runs the wanted passes and posts
 * events that HandleCustomMessage turns into page, bar and label changes. The stop flag, together
 * with runMutex_, lets another thread cancel whatever the worker has in flight. Failures are
 * collected in two flags, and the finishing event picks the last page from them.
 */
#include "shell/cloud/cloud_transfer_dialog.h"

#include "cloud/addressbook/pernix_client.h"
#include "connection/bus/window_message_ids.h"
#include "connection/socket/command_processor.h"
#include "foundation/log.h"
#include "shell/app/ui_poster.h"
#include "shell/controls/popup_dialog.h"
#include "shell/dialogs/activate_dialog.h"

namespace kesto::shell {

using namespace DuiLib;

namespace {

constexpr const wchar_t* kFailedText = L"失败";
constexpr const wchar_t* kNetworkText = L"亲，网络不给力，请稍后再试";

// The first 3 and the last 2 digits of a phone number, the rest starred.
std::string MaskedNumber(const std::string& number) {
    // Numbers of up to 5 characters are starred completely, because the 3 + 2 visible ones would
    // reveal them all; one of 11 characters shows 3, then 6 stars, then 2.
    if (number.size() <= 5) return std::string(number.size(), '*');
    return number.substr(0, 3) + std::string(number.size() - 5, '*') + number.substr(number.size() - 2);
}

}  // namespace

// Names holds bare pointers, so the strings must outlive the dialog, as string literals do.
CloudTransferDialog::CloudTransferDialog(CloudTransferServices services, Names names)
    : services_(std::move(services)), names_(names) {}

CloudTransferDialog::~CloudTransferDialog() {
    StopAndWait();
    // Destroying a joinable std::thread ends the program, so the stopper is joined even though the
    // stop step itself is already over.
    if (stopper_.joinable()) stopper_.join();
}

void CloudTransferDialog::InitWindow() {
    // The worker posts through this copy, so it must be set before a run can start.
    window_ = m_hWnd;
    tab_ = m_PaintManager.FindControlAs<CTabLayoutUI>(names_.statusTab);
    bar_ = m_PaintManager.FindControlAs<CProgressUI>(names_.progressBar);
    start_ = m_PaintManager.FindControl(names_.startButton);
    // Comes last so that the derived dialog finds the window handle and the controls in place.
    OnOpened();
}

void CloudTransferDialog::SetLabel(const wchar_t* name, const std::wstring& text) {
    if (CControlUI* label = m_PaintManager.FindControl(name)) label->SetText(text.c_str());
}

void CloudTransferDialog::UpdateStartButton() {
    if (start_) start_->SetEnabled(CanStart());
}

void CloudTransferDialog::ShowContactsCount(int count) {
    SetLabel(L"contact_number", std::to_wstring(count) + L"个联系人");
}

void CloudTransferDialog::ShowSmsCount(int count) {
    SetLabel(L"msg_number", std::to_wstring(count) + L"封短信");
}

void CloudTransferDialog::ShowProgressPage() {
    if (tab_) tab_->SelectItem(kProgressPage);
    // A retry would otherwise begin with the bar where the earlier run left it.
    if (bar_) bar_->SetValue(0);
}

void CloudTransferDialog::Notify(TNotifyUI& msg) {
    if (!msg.pSender) return;
    const std::wstring name = msg.pSender->GetName();
    if (msg.sType == DUI_MSGTYPE_SELECTCHANGED) {
        const auto* option = dynamic_cast<COptionUI*>(msg.pSender);
        // A sender that is not a COptionUI counts as not selected.
        const bool selected = option && option->IsSelected();
        (name == L"contact_opt" ? contactsSelected_ : smsSelected_) = selected;
        UpdateStartButton();
    } else if (msg.sType == DUI_MSGTYPE_CLICK) {
        if (name == names_.startButton) Start();
        else if (name == L"cancel" || name == L"closebtn") RequestStop();
        else if (name == L"done") Close(1);
        else if (name == L"retry") Retry();
    }
}

void CloudTransferDialog::Start() {
    if (stop_) return;
    if (start_) start_->SetEnabled(false);
    OnStarting();
    LockOptions();
    LaunchWorker();
}

// Repeats the whole run from the account check, including a pass that succeeded before.
void CloudTransferDialog::Retry() {
    if (stop_) return;
    // OnFailed only ever clears these flags, so an earlier failure would otherwise send a
    // successful retry to the failure page.
    contactsOk_ = smsOk_ = true;
    // The failure text may have replaced the counts in the labels; the backup dialog shows the
    // counts again here.
    OnRetrying();
    LockOptions();
    LaunchWorker();
}

// Runs before the worker is launched, so the selection the worker reads stays the one the user
// started with.
void CloudTransferDialog::LockOptions() {
    struct Look {
        const wchar_t* option;
        bool selected;
        const wchar_t* selectedImage;
        const wchar_t* otherImage;
    };
    const Look looks[] = {
        {L"contact_opt", contactsSelected_, L"btn_contact_disabled.png", L"btn_contact_disabled_no_select.png"},
        {L"msg_opt", smsSelected_, L"btn_msg_disabled.png", L"btn_msg_disabled_no_select.png"},
    };
    for (const Look& look : looks) {
        auto* option = m_PaintManager.FindControlAs<COptionUI>(look.option);
        if (!option) continue;
        // A selected option paints its selected image in every state: it takes the disabled look too.
        const wchar_t* image = look.selected ? look.selectedImage : look.otherImage;
        option->SetDisabledImage(image);
        if (look.selected) option->SetSelectedImage(image);
        option->SetEnabled(false);
    }
}

// A worker only starts again from the failure page, once the earlier one has posted its end.
void CloudTransferDialog::LaunchWorker() {
    // Assigning to a thread that is still joinable would end the program, even if its function has
    // returned.
    if (worker_.joinable()) worker_.join();
    worker_ = std::thread([this] { Work(); });
}

void CloudTransferDialog::RequestStop() {
    // A joinable stopper means a stop is already under way, so further clicks change nothing.
    if (stopper_.joinable()) return;
    if (CControlUI* cancel = m_PaintManager.FindControl(L"cancel")) cancel->SetEnabled(false);
    // Set here on the UI thread, before the stopper exists: Start and Retry then refuse to run, so
    // worker_ is not replaced while the stopper joins it.
    stop_ = true;
    stopper_ = std::thread([this] {
        StopAndWait();
        Post(CLOUD_BACKUP_CLOSE, 0);
    });
}

// call_once makes a second caller block until the first has joined the worker, so after any return
// the worker is no longer running.
void CloudTransferDialog::StopAndWait() {
    std::call_once(stopOnce_, [this] {
        stop_ = true;
        {
            // The lock is released before the join, because the worker needs the same mutex to
            // finish a request or to begin the SMS pass.
            std::lock_guard lock(runMutex_);
            if (sms_) sms_->Cancel();
            if (request_) request_->SetCanceled(true);
        }
        if (worker_.joinable()) worker_.join();
    });
}

void CloudTransferDialog::Post(int code, int value) const {
    PostToUiWindow(window_, WM_CLOUD_BACKUP_EVENT, code, intptr_t{value});
}

bool CloudTransferDialog::RunPhoneRequest(connection::IProcessorHandler& processor, const std::function<void()>& request) {
    {
        std::lock_guard lock(runMutex_);
        // stop_ is set before the stop step takes the mutex, so either this check sees it or the
        // stop step sees request_; a request cannot slip between the two.
        if (stop_) return false;
        request_ = &processor;
    }
    // Runs without the lock, so that the stop step can reach the processor while the request is
    // waiting.
    request();
    std::lock_guard lock(runMutex_);
    // The processor belongs to the caller and may be gone after the return, so the stop step must
    // not find it any more.
    request_ = nullptr;
    return true;
}

void CloudTransferDialog::Work() {
    KLOG_INFO("%s()--Check login status and User info", names_.work);
    try {
        // No finishing event follows a failed account check: both failure kinds it posts close the
        // dialog.
        if (!CheckAccount()) return;
        KLOG_INFO("%s begin", names_.work);
        OnAccountPassed();
        // Contacts get half of the bar if an SMS pass will follow, otherwise all of it.
        if (contactsSelected_ && !stop_ && ContactsPassWanted()) RunContactsPass(smsSelected_ && SmsPassWanted() ? 50 : 100);
        if (smsSelected_ && !stop_ && SmsPassWanted()) SmsPass();
    } catch (const std::exception&) {
        KLOG_ERROR("%s exception", names_.work);
        Post(CLOUD_BACKUP_FAILED, kBothFailed);
    }
    // Posted after failures too, since the UI thread decides between success and failure. A
    // stopped run skips it, because the stopper posts the closing event.
    if (!stop_) Post(CLOUD_BACKUP_FINISHED, 0);
    KLOG_INFO("%s end", names_.work);
}

// The address book must take the passport account, and the user record must hold a number.
bool CloudTransferDialog::CheckAccount() {
    cloud::PXLoginResponse login;
    // The result is judged below by error_code, not by the return value.
    cloud::CPernixClient::Login(services_.account(), services_.password(), login);
    const std::optional<cloud::UserInfo> user = AccountUser();
    const bool noNumber = !user || user->MobileNumber.empty();
    if (login.error_code == "0" && !noNumber) return true;
    // A missing number takes precedence: even if the login failed for another reason, the user
    // gets the activation dialog and not the network message.
    const bool notActivated = login.error_code == "1114" || noNumber;
    if (!notActivated) KLOG_INFO("launch Pernix fails when %s errorcode %s ", names_.verb, login.error_code.c_str());
    Post(CLOUD_BACKUP_FAILED, notActivated ? kNotActivated : kNetworkFailed);
    return false;
}

void CloudTransferDialog::SmsPass() {
    const std::optional<cloud::UserInfo> user = services_.signedInUser();
    std::string artifact;
    if (!user || services_.artifact(user->UID, user->PassID, artifact) != 0) {
        Post(CLOUD_BACKUP_FAILED, kSmsFailed);
        return;
    }
    // The artifact, UID and PassID are credentials: only the artifact's length shows.
    KLOG_INFO("artifact=(%zu characters),UID=(hidden),UserID=%s,PassID=(hidden),num=%s,prov=%s", artifact.size(),
              user->UserID.c_str(), MaskedNumber(user->MobileNumber).c_str(), user->ProvCode.c_str());
    cloud::CloudSms* run = nullptr;
    {
        std::lock_guard lock(runMutex_);
        // Drops the run of an earlier attempt under the lock, so the stop step cannot cancel an
        // object that is being destroyed.
        sms_.reset();
        if (stop_) return;
        sms_ = std::make_unique<cloud::CloudSms>(user->PassID, artifact, user->MobileNumber, services_.smsPhone);
        run = sms_.get();
    }
    // Works through the raw pointer without the lock, so Cancel can get in. The pointer stays
    // valid because only the worker replaces sms_, and the destructor joins the worker first.
    if (!run->Login() || !TransferSms(*run)) Post(CLOUD_BACKUP_FAILED, kSmsFailed);
}

int CloudTransferDialog::SmsPercent(int total, int done) {
    const int base = ContactsBase();
    if (total <= 0) total = done = 1;
    // Integer division rounds down: with base 50, 10 of 40 gives 50 + 500 / 40 = 62.
    return base + (100 - base) * done / total;
}

LRESULT CloudTransferDialog::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    if (uMsg != WM_CLOUD_BACKUP_EVENT) return KestoBasePopupDialog::HandleCustomMessage(uMsg, wParam, lParam, bHandled);
    bHandled = TRUE;
    const int value = static_cast<int>(lParam);
    switch (static_cast<int>(wParam)) {
        case CLOUD_BACKUP_FAILED: OnFailed(value); break;
        case CLOUD_BACKUP_PROGRESS: OnProgress(value); break;
        case CLOUD_BACKUP_CLOSE: Close(1); break;
        case CLOUD_BACKUP_FINISHED: OnFinished(); break;
        case CLOUD_BACKUP_RUNNING: ShowProgressPage(); break;
        case CLOUD_CONTACTS_FOUND: ShowContactsCount(value); break;
        case CLOUD_SMS_FOUND: ShowSmsCount(value); break;
        default: break;
    }
    return 0;
}

// One run can report both kinds one after the other, so each event clears only its own flag and
// label.
void CloudTransferDialog::OnFailed(int kind) {
    if (kind == kContactsFailed || kind == kBothFailed) {
        SetLabel(L"contact_number", kFailedText);
        contactsOk_ = false;
    }
    if (kind == kSmsFailed || kind == kBothFailed) {
        SetLabel(L"msg_number", kFailedText);
        smsOk_ = false;
    }
    if (kind == kNotActivated) {
        PopupDialogImplBase::ShowPopup(m_hWnd, new ActivateDialog(), true);
        Close(0);
    } else if (kind == kNetworkFailed) {
        int answer = 0;
        // The popup holds the address of a local variable, so it has to be modal and done with it
        // when ShowPopup returns.
        PopupDialogImplBase::ShowPopup(m_hWnd, new PopupDialog(&answer, kNetworkText, PopupDialog::kYesButton), true);
        Close(0);
    } else if (kind < kContactsFailed || kind > kBothFailed) {
        KLOG_INFO("%s::HandleCustomMessage unknow error", names_.dialog);
    }
}

void CloudTransferDialog::OnProgress(int percent) {
    if (bar_) bar_->SetValue(percent);
    // This page is provisional: the finishing event comes later and switches to the failure page
    // if either kind failed.
    if (percent == 100 && tab_) tab_->SelectItem(kSuccessPage);
}

void CloudTransferDialog::OnFinished() {
    if (tab_) tab_->SelectItem(contactsOk_ && smsOk_ ? kSuccessPage : kFailurePage);
}

}  // namespace kesto::shell
