#pragma once
// The window that imports an SMS or contacts CSV export back onto the phone: a worker reads the
// file and sends it in restore requests; the window shows the phone's progress and, at the end, a
// summary. A failure goes to the page (18240 or 18348 with the result code) and closes the
// window; its end tells the page to stop the restore and reload (18237 or 18347).
//
//     PopupDialogImplBase::ShowPopup(pageWindow, new ImportProgressWnd(ImportProgressWnd::kSms, path), true);

#include <boost/thread/thread.hpp>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "pages/csv/import_job.h"
#include "pages/csv/import_progress_view.h"
#include "phonedata/contacts/contacts_processors.h"
#include "phonedata/sms/sms_protocol.h"
#include "shell/controls/kesto_base_popup_dialog.h"

namespace kesto::pages {

class ImportProgressWnd final : public kesto::shell::KestoBasePopupDialog,
                                public kesto::phonedata::IRestoreUpdater,
                                public kesto::phonedata::IContactsRestoreCallBack {
public:
    enum Mode : int32_t { kSms = 0, kContacts = 1 };

    // `link` and `contacts` null: the process-wide ones.
    ImportProgressWnd(int32_t mode, std::wstring path, kesto::connection::DeviceConnectionManager* link = nullptr,
                      kesto::phonedata::ContactsManager* contacts = nullptr);
    ~ImportProgressWnd() override;

    DuiLib::LPCTSTR GetWindowClassName() const override { return L"ImportProgressWnd"; }
    DuiLib::UINT GetClassStyle() const override { return DuiLib::CS_DBLCLKS; }
    void InitWindow() override;
    void Notify(DuiLib::TNotifyUI& msg) override;
    DuiLib::LRESULT MessageHandler(DuiLib::UINT uMsg, DuiLib::WPARAM wParam, DuiLib::LPARAM lParam,
                                   bool& bHandled) override;
    DuiLib::LRESULT OnDestroy(DuiLib::UINT uMsg, DuiLib::WPARAM wParam, DuiLib::LPARAM lParam,
                              DuiLib::BOOL& bHandled) override;

    // Worker thread: the phone's progress, posted to the window.
    void updateProgress(kesto::phonedata::MessageRestoreResponse* response) override;
    void OnContactsRestoreStatus(bool ok, int32_t start, int32_t count, int32_t total) override;
    // Worker thread: tells the page of a failure and closes the window.
    void ReportResult(int32_t result);

    const ImportState& State() const { return state_; }

protected:
    DuiLib::CDuiString GetSkinFile() override { return L"import_progress_wnd.xml"; }

private:
    void StartWorker();
    void StopWorker();
    void OnCancel();
    void OnSmsProgress(const RestoreProgress& progress);
    void OnContactsProgress(const RestoreProgress& progress);
    void Show(const ImportProgressView& view);
    void PostToSelf(uint32_t message, std::unique_ptr<RestoreProgress> progress);

    const int32_t mode_;
    const std::wstring path_;
    kesto::connection::DeviceConnectionManager* link_;
    kesto::phonedata::ContactsManager* contacts_;

    ImportState state_;
    std::unique_ptr<ImportJob> job_;
    boost::thread worker_;
    std::mutex lock_;  // held by the progress handlers
    int32_t shown_ = 0;
    std::atomic<DuiLib::HWND> window_{0};

    DuiLib::CControlUI* title_ = nullptr;
    DuiLib::CControlUI* progressText_ = nullptr;
    DuiLib::CControlUI* status_ = nullptr;
    DuiLib::CControlUI* summary_ = nullptr;
    DuiLib::CButtonUI* cancel_ = nullptr;
    DuiLib::CProgressUI* bar_ = nullptr;
};

}  // namespace kesto::pages
