#pragma once
// The common part of the cloud backup and restore dialogs: the four pages of the status tab
// (0 choice, 1 progress, 2 success, 3 failure), the two kind options, the start, cancel, retry and
// done buttons, the bar, the one worker thread and the SMS pass, which differs only in the
// direction of the transfer.
//
// The worker and the progress callbacks touch no control: they post WM_CLOUD_BACKUP_EVENT (a code
// in wParam, a number in lParam) to the dialog's own window. Cancelling runs the stop step (stop
// flag, cancel the SMS run and the phone request in flight, wait for the worker) on a thread of its
// own, which then asks the window to close; the destructor runs the same step, once in all, and
// waits for that thread. A derived dialog calls StopAndWait() first in its destructor, since the
// worker calls its passes.

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "shell/cloud/cloud_transfer_services.h"
#include "shell/controls/kesto_base_popup_dialog.h"

namespace kesto::connection {
class IProcessorHandler;
}

namespace kesto::shell {

class CloudTransferDialog : public KestoBasePopupDialog {
public:
    static constexpr int kChoicePage = 0;
    static constexpr int kProgressPage = 1;
    static constexpr int kSuccessPage = 2;
    static constexpr int kFailurePage = 3;

    // Kinds in the failure code's lParam.
    static constexpr int kContactsFailed = 0;
    static constexpr int kSmsFailed = 1;
    static constexpr int kBothFailed = 2;
    static constexpr int kNotActivated = 3;
    static constexpr int kNetworkFailed = 4;

    ~CloudTransferDialog() override;

    void InitWindow() override;
    void Notify(DuiLib::TNotifyUI& msg) override;
    DuiLib::LRESULT HandleCustomMessage(DuiLib::UINT uMsg, DuiLib::WPARAM wParam, DuiLib::LPARAM lParam,
                                        DuiLib::BOOL& bHandled) override;

protected:
    // The names that differ between the two dialogs: controls of the skin and the log's words.
    struct Names {
        const wchar_t* statusTab;
        const wchar_t* startButton;
        const wchar_t* progressBar;
        const char* dialog;  // "BackupDialog"
        const char* work;    // "BackupDialog::Backup"
        const char* verb;    // "backup"
    };

    CloudTransferDialog(CloudTransferServices services, Names names);

    // The run's own steps, on the worker thread.
    // The user record that must hold the phone number.
    virtual std::optional<cloud::UserInfo> AccountUser() = 0;
    virtual void OnAccountPassed() = 0;
    virtual bool ContactsPassWanted() = 0;
    virtual bool SmsPassWanted() = 0;
    virtual void RunContactsPass(int share) = 0;
    // Logs in is done; runs the transfer with the dialog's callback part.
    virtual bool TransferSms(cloud::CloudSms& run) = 0;
    // The contacts share of the bar is this part of 100 when a contacts pass ran first (0 none).
    virtual int ContactsBase() = 0;

    // The dialog's own steps, on the UI thread.
    virtual void OnOpened() = 0;
    virtual void OnStarting() {}
    virtual void OnRetrying() = 0;
    virtual bool CanStart() = 0;

    // Stops the run and waits for the worker; later calls wait for the first one to finish.
    void StopAndWait();
    void Post(int code, int value) const;
    // base + (100 - base) * done / total; a total of 0 counts as all done.
    int SmsPercent(int total, int done);
    // Runs one phone request with `processor`, which the stop step can cancel; false when the run
    // is stopping (nothing is sent).
    bool RunPhoneRequest(connection::IProcessorHandler& processor, const std::function<void()>& request);

    void SetLabel(const wchar_t* name, const std::wstring& text);
    void UpdateStartButton();
    // The kind options' labels as counts: "12个联系人", "3封短信".
    void ShowContactsCount(int count);
    void ShowSmsCount(int count);
    // The progress page, its bar at 0.
    void ShowProgressPage();

    CloudTransferServices services_;
    Names names_;
    std::atomic<bool> contactsSelected_{true};
    std::atomic<bool> smsSelected_{true};
    std::atomic<bool> stop_{false};
    DuiLib::HWND window_ = 0;

private:
    void Start();
    void Retry();
    void LockOptions();
    void LaunchWorker();
    void RequestStop();
    void Work();
    bool CheckAccount();
    void SmsPass();
    void OnFailed(int kind);
    void OnProgress(int percent);
    void OnFinished();

    bool contactsOk_ = true;
    bool smsOk_ = true;
    DuiLib::CTabLayoutUI* tab_ = nullptr;
    DuiLib::CProgressUI* bar_ = nullptr;
    DuiLib::CControlUI* start_ = nullptr;
    std::thread worker_;
    std::thread stopper_;
    std::once_flag stopOnce_;
    std::mutex runMutex_;
    std::unique_ptr<cloud::CloudSms> sms_;                   // under runMutex_
    connection::IProcessorHandler* request_ = nullptr;       // under runMutex_
};

}  // namespace kesto::shell
