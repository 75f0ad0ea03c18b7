/*
 * Runs a media page's export and import around one modal progress window. An export starts a
 * detached worker and learns of its start, progress and end through messages to the page; an
 * import runs on a thread kept here, so it can be interrupted and joined. kind_ says which
 * transfer the page is following, and progress_ points to the window while it is open. Messages
 * keep arriving while the window is up, so both may change before ShowProgress returns.
 */
#include "pages/media/media_transfers.h"

#include "connection/bus/window_message_ids.h"
#include "foundation/log.h"
#include "foundation/text/text_convert.h"
#include "pages/media/media_link.h"
#include "phonedata/export/backup_thread.h"
#include "phonedata/files/file_restore.h"
#include "platform/desktop/desktop_services.h"
#include "platform/os/threads.h"
#include "shell/controls/popup_dialog.h"
#include "shell/dialogs/progress_wnd.h"

#include <memory>

namespace kesto::pages {

using kesto::phonedata::FileTransferProgress;
using kesto::platform::Desktop;
using kesto::platform::FolderChoice;
using kesto::shell::PopupDialog;
using kesto::shell::PopupDialogImplBase;

namespace {

constexpr wchar_t kPickFolderTitle[] = L"请选择用来备份的目录：";
constexpr wchar_t kInvalidFolder[] = L"亲！您所选择的文件夹是无效的，建议您选择另一个有效的吧。";
constexpr wchar_t kExportFailed[] = L"文件导出失败，请重试！";
constexpr wchar_t kImportFailed[] = L"文件导入失败，请重试！";
constexpr wchar_t kExporting[] = L"正在导出";
constexpr wchar_t kImporting[] = L"正在导入";
constexpr int32_t kCancelPressed = 1;
constexpr int32_t kImportEnded = 2;
constexpr int32_t kProgressGone = 4;

// True when the phone's going closed the notice before the user saw it through.
bool ShowNotice(DuiLib::HWND owner, const wchar_t* text, unsigned flags) {
    // The dialog gets this local's address, which stays valid because the popup is modal. The
    // answer itself is not read.
    int answer = 1;
    return PopupDialogImplBase::ShowPopup(owner, new PopupDialog(&answer, text, flags), true);
}

}  // namespace

MediaTransfers::MediaTransfers(kesto::phonedata::IFileListUpdater& page, MediaTransferSetup setup)
    : page_(page), setup_(std::move(setup)) {}

MediaTransfers::~MediaTransfers() { Stop(); }

void MediaTransfers::Stop() {
    CloseProgress();
    kind_ = kNone;
    StopImport(true);
    // An export still running is cancelled, and no report of it reaches the page from now on.
    MediaBackup().ForgetListener(&page_);
}

void MediaTransfers::Export(DuiLib::HWND owner, const std::vector<std::string>& paths, uint64_t total) {
    // Forget may run while the folder dialog is open. Comparing the count before and after, say 2
    // and then 3, catches a phone that went even if one is connected again by now.
    const unsigned goings = phoneGoings_;
    const FolderChoice folder = Desktop().PickFolder(owner, kPickFolderTitle);
    if (folder.outcome == FolderChoice::kCancelled) return;
    if (phoneGoings_ != goings) {
        PopupDialog::TellLeftUndone(owner, kExportFailed);  // the phone went while the folder was chosen
        return;
    }
    if (folder.outcome == FolderChoice::kNoFileSystemPath) {
        ShowNotice(owner, kInvalidFolder, PopupDialog::kNotice);
        return;
    }
    if (paths.empty()) return;
    // Posted rather than calling ShowProgress here: the modal window would hold this function and
    // the worker below would not start until it closed.
    page_.PostWindowMessage(static_cast<uint32_t>(setup_.pageMessage), ASYNC_UM_EXPORT_STARTED, 0);
    kesto::phonedata::FileTransferJob job{&page_, paths, folder.path, total};
    kesto::phonedata::BackupThread* worker = &MediaBackup();
    kesto::platform::StartLooseThread([worker, job = std::move(job)]() mutable { worker->Run(std::move(job)); });
}

void MediaTransfers::Import(DuiLib::HWND owner) {
    // A cancel sets kind_ back to kNone without waiting for the worker, so the thread has to be
    // asked too.
    if (kind_ == kImport || ImportStillEnding()) {
        KLOG_DEBUG("an import is running: the new one is refused");
        return;
    }
    if (!restore_) return;
    kesto::platform::OpenFileRequest request;
    request.filters = setup_.importFilter;
    request.many = true;
    const unsigned goings = phoneGoings_;
    const std::vector<std::wstring> chosen = Desktop().OpenFiles(owner, request);
    auto paths = std::make_unique<std::vector<std::string>>();
    for (const std::wstring& path : chosen) paths->push_back(kesto::UnicodeToAnsi(path));
    if (paths->empty()) return;
    if (phoneGoings_ != goings) {
        PopupDialog::TellLeftUndone(owner, kImportFailed);  // the phone went while the files were chosen
        return;
    }
    kind_ = kImport;
    if (import_.joinable()) import_.join();  // ended: ImportStillEnding said so
    // A fresh flag for each import: the worker holds its own reference, so an earlier one cannot
    // mark this import as ended.
    importEnded_ = std::make_shared<std::atomic<bool>>(false);
    // Ownership of the path list passes through a raw pointer, which keeps the lambda copyable;
    // the worker wraps it in a unique_ptr again.
    import_ = boost::thread([processor = restore_, list = paths.release(), kind = setup_.importKind, ended = importEnded_] {
        kesto::phonedata::CFileRestoreProcessor::RestoreFiles(processor, std::unique_ptr<std::vector<std::string>>(list),
                                                              kind);
        *ended = true;
    });
    ShowProgress(owner, kImporting);
}

void MediaTransfers::ShowProgress(DuiLib::HWND owner, const wchar_t* title) {
    CloseProgress();
    auto* window = new kesto::shell::ProgressWnd(title, setup_.pageMessage);
    progress_ = window;
    // Read before the modal call, because Forget, a cancel or the import's end resets kind_ while
    // the window is open.
    const bool importing = kind_ == kImport;
    const bool closedWithOthers = PopupDialogImplBase::ShowPopup(owner, window, true);
    if (progress_ == window) progress_ = nullptr;  // closed some other way: the dialog is gone
    // The phone went during the import (the window closed with it): the user learns it failed.
    if (closedWithOthers && importing) PopupDialog::TellLeftUndone(owner, kImportFailed);
}

void MediaTransfers::PostProgress(FileTransferProgress progress) {
    page_.PostWindowMessage(static_cast<uint32_t>(setup_.pageMessage), ASYNC_UM_MEDIA_PROGRESS,
                            std::make_unique<FileTransferProgress>(std::move(progress)));
}

void MediaTransfers::CloseProgress() {
    // progress_ is cleared before Close, so code that runs during the closing finds no open window
    // and does not close it twice.
    kesto::shell::ProgressWnd* window = progress_;
    progress_ = nullptr;
    if (window) window->Close(1);
}

void MediaTransfers::StopImport(bool wait) {
    if (!import_.joinable()) return;
    // Boost delivers the interruption when the worker reaches an interruption point. Without
    // `wait` the worker may therefore run on for a while, which ImportStillEnding covers.
    import_.interrupt();
    if (wait) import_.join();
}

bool MediaTransfers::ImportStillEnding() {
    return import_.joinable() && importEnded_ && !importEnded_->load();
}

void MediaTransfers::Forget() {
    // Counted first, so that an Export or Import still waiting in its file dialog sees the change
    // when the dialog returns.
    ++phoneGoings_;
    CloseProgress();
    kind_ = kNone;
    // Without the phone the import's chunks go nowhere: its worker ends now, not with the page
    // (by then the link, and the restore processor it waits on, are gone).
    StopImport(true);
}

bool MediaTransfers::OnPageMessage(DuiLib::HWND owner, int32_t wParam, DuiLib::LPARAM lParam, bool& reload) {
    reload = false;
    switch (wParam) {
    case kCancelPressed:
        CloseProgress();
        if (kind_ == kImport) StopImport(false);
        if (kind_ == kExport) MediaBackup().CancelExport();
        kind_ = kNone;
        return true;
    case kImportEnded: {
        // Both results depend on kind_, so they are taken before it is reset. After a cancel kind_
        // is kNone, and a late end message neither reloads the list nor shows a failure.
        const bool failed = kind_ == kImport && lParam == TRANSFER_FAILED;  // the phone stopped answering
        reload = kind_ == kImport;
        CloseProgress();
        kind_ = kNone;
        // A notice the phone's going closed unseen is told again.
        if (failed && ShowNotice(owner, kImportFailed, PopupDialog::kNotice))
            PopupDialog::TellLeftUndone(owner, kImportFailed);
        return true;
    }
    case kProgressGone:
        // The window is already gone, so the pointer is dropped without Close. After a cancel
        // kind_ is kNone and neither stop below runs.
        progress_ = nullptr;
        if (kind_ == kImport) StopImport(true);
        if (kind_ == kExport) MediaBackup().CancelExport();
        return true;
    case ASYNC_UM_EXPORT_STARTED:
        kind_ = kExport;
        // Returns when the window closes; the progress and finish messages are handled in nested
        // calls meanwhile.
        ShowProgress(owner, kExporting);
        return true;
    case ASYNC_UM_MEDIA_PROGRESS:
        // The payload is taken before progress_ is tested, so it is freed even when no window is
        // left to show it.
        if (auto progress = DuiLib::TakePayload<FileTransferProgress>(lParam); progress && progress_)
            progress_->SetProgress(std::move(*progress));
        return true;
    default:
        return false;
    }
}

bool MediaTransfers::OnTransferFinished(DuiLib::HWND owner, DuiLib::LPARAM lParam) {
    // Remembered before CloseProgress clears the pointer. Without an open window the caller passes
    // the message on.
    const bool open = progress_ != nullptr;
    kind_ = kNone;
    if (!open) return false;
    CloseProgress();
    if (lParam == TRANSFER_FAILED) ShowNotice(owner, kExportFailed, PopupDialog::kQuestion);
    return true;
}

}  // namespace kesto::pages
