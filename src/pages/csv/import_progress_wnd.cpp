/*
 * Runs one CSV import on a worker thread and shows its course in a popup. The window-init notice
 * starts the worker; the phone's replies arrive on that thread, are copied into heap records and
 * posted to the window, whose message handler turns them into views and updates the controls. The
 * worker finds the window through the atomic `window_`, and both sides share the counters and the
 * cancel flag in `state_`. When the window is destroyed, `window_` is cleared, the worker joined
 * and the page told, in that order.
 */
#include "pages/csv/import_progress_wnd.h"

#include <utility>

#include "connection/bus/window_message_ids.h"
#include "connection/socket/device_connection_manager.h"
#include "phonedata/contacts/contacts_manager.h"
#include "platform/os/threads.h"
#include "shell/app/post_helpers.h"

namespace kesto::pages {

using namespace DuiLib;

ImportProgressWnd::ImportProgressWnd(int32_t mode, std::wstring path, kesto::connection::DeviceConnectionManager* link,
                                     kesto::phonedata::ContactsManager* contacts)
    : mode_(mode), path_(std::move(path)), link_(link), contacts_(contacts) {}

ImportProgressWnd::~ImportProgressWnd() {
    // OnDestroy has joined the worker; a thread still running here is let go.
    if (worker_.joinable()) worker_.detach();
}

void ImportProgressWnd::InitWindow() {
    // A control the skin lacks stays null, so each later use tests its pointer first.
    title_ = m_PaintManager.FindControl(L"label_wnd_title");
    progressText_ = m_PaintManager.FindControl(L"text_import_progress");
    status_ = m_PaintManager.FindControl(L"text_label_import_sms");
    summary_ = m_PaintManager.FindControl(L"text_label_repeat_sms");
    cancel_ = m_PaintManager.FindControlAs<CButtonUI>(L"button_cancel");
    bar_ = m_PaintManager.FindControlAs<CProgressUI>(L"import_progress_bar");
    if (bar_) bar_->SetValue(0);
    if (progressText_) progressText_->SetText((L"0/" + std::to_wstring(state_.rowCount.load())).c_str());
    window_ = GetHWND();
}

void ImportProgressWnd::Notify(TNotifyUI& msg) {
    WindowImplBase::Notify(msg);
    if (msg.sType == DUI_MSGTYPE_WINDOWINIT) {
        if (mode_ == kContacts) {
            if (title_) title_->SetText(L"导入联系人");
            if (status_) status_->SetText(L"正在导入联系人......");
        }
        StartWorker();
    } else if (msg.sType == DUI_MSGTYPE_CLICK && msg.pSender && msg.pSender->GetName() == L"button_cancel") {
        OnCancel();
    }
}

void ImportProgressWnd::StartWorker() {
    // The thread stays joinable until StopWorker joins it, even when its work is done, so a
    // repeated window-init notice starts no second import.
    if (worker_.joinable()) return;
    state_.cancel = false;
    // Kept in a member because the thread works through a raw pointer to it: the job must outlive
    // the worker, which the join in OnDestroy provides for. An SMS import gets no contacts
    // manager.
    job_ = std::make_unique<ImportJob>(ImportJob{
        path_, state_, link_ ? *link_ : kesto::connection::DeviceConnectionManager::getInstance(),
        mode_ == kContacts ? (contacts_ ? contacts_ : kesto::phonedata::ContactsManager::GetInstance()) : nullptr,
        this, this, [this](int32_t result) { ReportResult(result); }});
    worker_ = boost::thread(kesto::platform::CountedWork([job = job_.get(), contacts = mode_ == kContacts] {
        if (contacts) ImportContactsCsv(*job);
        else ImportSmsCsv(*job);
    }));
}

// Interrupting ends a request under way at its next interruption point.
void ImportProgressWnd::StopWorker() {
    // The flag is raised before the interrupt, so the worker finds it set once the interruption
    // has ended its request. The join blocks the caller until the worker is done; after it the
    // thread is no longer joinable, so the second call from OnDestroy returns early.
    state_.cancel = true;
    if (!worker_.joinable()) return;
    worker_.interrupt();
    worker_.join();
}

void ImportProgressWnd::OnCancel() {
    // The same button closes the window after completion, when it reads 确定. SMS waits for the
    // worker before closing; contacts only raises the flag and leaves the join to OnDestroy.
    if (cancel_) cancel_->SetEnabled(false);
    state_.cancel = true;
    if (mode_ == kSms) StopWorker();
    Close(1);
}

LRESULT ImportProgressWnd::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) {
    if (uMsg == kesto::ASYNC_UM_IMPORT_SMS_CLOSE || uMsg == kesto::ASYNC_UM_IMPORT_CONTACTS_CLOSE) {
        Close(1);
        bHandled = true;
        return 0;
    }
    if (uMsg == kesto::ASYNC_UM_IMPORT_SMS_PROGRESS || uMsg == kesto::ASYNC_UM_IMPORT_CONTACTS_PROGRESS) {
        // The record is owned here and freed at the end of the block. A message without one
        // changes nothing but still counts as handled.
        if (const std::unique_ptr<RestoreProgress> progress = TakePayload<RestoreProgress>(lParam)) {
            if (uMsg == kesto::ASYNC_UM_IMPORT_SMS_PROGRESS) OnSmsProgress(*progress);
            else OnContactsProgress(*progress);
        }
        bHandled = true;
        return 0;
    }
    return KestoBasePopupDialog::MessageHandler(uMsg, wParam, lParam, bHandled);
}

LRESULT ImportProgressWnd::OnDestroy(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    // Cleared first, so a worker still running finds no window to post to while StopWorker waits
    // for it. The page hears of the stop only after the join, when the worker sends nothing more.
    window_ = 0;
    StopWorker();
    if (mode_ == kSms) kesto::shell::PostToMainWindow(kesto::WM_SMS_EVENT, kesto::ASYNC_UM_SMS_RESTORE_STOP, 0);
    else kesto::shell::PostToMainWindow(kesto::WM_CONTACTS_EVENT, kesto::CONTACTS_RESTORE_STOP, 0);
    return KestoBasePopupDialog::OnDestroy(uMsg, wParam, lParam, bHandled);
}

void ImportProgressWnd::PostToSelf(uint32_t message, std::unique_ptr<RestoreProgress> progress) {
    // The handle is read once, so the value tested is the value used even if OnDestroy clears it
    // in between. Without a window the record is freed on return.
    if (const HWND window = window_.load()) kesto::shell::PostToWindow(window, message, 0, std::move(progress));
}

void ImportProgressWnd::updateProgress(kesto::phonedata::MessageRestoreResponse* response) {
    if (!response) return;
    // The figures are copied into a record of their own because the controls are updated later, on
    // the window's thread.
    PostToSelf(kesto::ASYNC_UM_IMPORT_SMS_PROGRESS,
               std::make_unique<RestoreProgress>(
                   RestoreProgress{response->GetStart(), response->GetTotal(), response->GetCount()}));
}

// An empty reply stops the import; the worker reports it.
void ImportProgressWnd::OnContactsRestoreStatus(bool ok, int32_t start, int32_t, int32_t total) {
    if (!ok) {
        state_.cancel = true;
        return;
    }
    // The last field stays 0: the contacts view takes its duplicates from `state_`, not from the
    // record.
    PostToSelf(kesto::ASYNC_UM_IMPORT_CONTACTS_PROGRESS, std::make_unique<RestoreProgress>(RestoreProgress{start, total, 0}));
}

void ImportProgressWnd::ReportResult(int32_t result) {
    if (mode_ == kSms) {
        // The page gets the result code through the main window even when this window is already
        // gone; only the close message depends on `window_`.
        kesto::shell::PostToMainWindow(kesto::WM_SMS_EVENT, kesto::ASYNC_UM_SMS_IMPORT_FAILED, result);
        if (const HWND window = window_.load()) kesto::shell::PostToWindow(window, kesto::ASYNC_UM_IMPORT_SMS_CLOSE, 0, 0);
    } else {
        kesto::shell::PostToMainWindow(kesto::WM_CONTACTS_EVENT, kesto::CONTACTS_IMPORT_FAILED, result);
        if (const HWND window = window_.load()) kesto::shell::PostToWindow(window, kesto::ASYNC_UM_IMPORT_CONTACTS_CLOSE, 0, 0);
    }
}

void ImportProgressWnd::OnSmsProgress(const RestoreProgress& progress) {
    std::lock_guard<std::mutex> guard(lock_);
    // The row count and the skipped rows are read when the message is handled, not when it was
    // posted, so they may be newer than the record.
    Show(SmsImportView(progress, state_.rowCount, state_.skipped));
}

void ImportProgressWnd::OnContactsProgress(const RestoreProgress& progress) {
    std::lock_guard<std::mutex> guard(lock_);
    // `shown_` carries the highest value from one message to the next. Of the record only `start`
    // is used.
    Show(ContactsImportView(progress.start, state_.rowCount, state_.duplicates, state_.skipped, shown_));
}

void ImportProgressWnd::Show(const ImportProgressView& view) {
    if (bar_) bar_->SetValue(view.percent);
    if (progressText_) progressText_->SetText(view.progressText.c_str());
    // Until completion only the bar and the fraction change, so the status text set at the start
    // stays.
    if (!view.complete) return;
    if (status_) status_->SetText(view.status.c_str());
    if (summary_) summary_->SetText(view.summary.c_str());
    if (cancel_) cancel_->SetText(L"确定");
}

}  // namespace kesto::pages
