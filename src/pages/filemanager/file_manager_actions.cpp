// The file page's actions: the context menu, copy, cut, paste, new folder, delete, export to the
// PC, import from the PC, the progress window of a transfer and dropped files.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "connection/bus/window_message_ids.h"
#include "connection/socket/device_connection_manager.h"
#include "connection/socket/request_command.h"
#include "foundation/log.h"
#include "foundation/text/text_convert.h"
#include "pages/filemanager/file_link.h"
#include "pages/filemanager/file_manager_ui.h"
#include "pages/filemanager/file_requests.h"
#include "platform/desktop/desktop_services.h"
#include "platform/os/encoding.h"
#include "platform/os/files.h"
#include "shell/controls/multi_select_list.h"
#include "shell/controls/popup_dialog.h"
#include "shell/dialogs/progress_wnd.h"

namespace kesto::pages {

using namespace DuiLib;

namespace {

constexpr wchar_t kExportFailed[] = L"文件导出失败，请重试！";
constexpr wchar_t kImportFailed[] = L"文件导入失败，请重试！";
constexpr int kMenuNew = 0, kMenuCopy = 1, kMenuCut = 2, kMenuPaste = 3;
constexpr const wchar_t* kImportFilters =
    L"All Files (*.*)|*.*|Text Files (*.txt)|*.txt| Image Files (*.jpg)|*.jpg| Audio Files (*.mp3;*.wav)|*.mp3;*.wav| "
    L"Video Files (*.mp4;*.avi)|*.mp4;*.avi||";

void EnableEntry(CControlUI* menuRoot, int position, bool enabled) {
    auto* menu = ControlAs<CMenuUI>(menuRoot, L"FileManagerUIMenu");
    if (CControlUI* entry = menu ? menu->GetItemAt(position) : nullptr) entry->SetEnabled(enabled);
}

// The size of a file to import; -1 when it cannot be opened for reading.
long long ImportFileSize(const std::wstring& path) {
    const int fd = platform::OpenRegularFile(platform::FsPath(path), platform::LinkAtName::kFollow);
    if (fd < 0) return -1;
    struct stat st {};
    const bool known = ::fstat(fd, &st) == 0;
    ::close(fd);
    return known ? static_cast<long long>(st.st_size) : -1;
}

}  // namespace

void FileManagerUI::OpenContextMenu(POINT client) {
    if (!m_pManager) return;
    POINT screen = client;
    ClientToScreen(m_pManager->GetPaintWindow(), &screen);
    auto* menu = new CMenuWnd(m_pManager->GetPaintWindow());
    menu->Init(nullptr, L"FileManagerUIMenu.xml", L"xml", screen);
}

// Every menu of the program is announced here; only the page's own context menu counts.
bool FileManagerUI::Receive(ContextMenuParam param) {
    if (!m_pManager || !param.hWnd || DuiLib::GetParent(param.hWnd) != m_pManager->GetPaintWindow()) return true;
    if (param.wParam == kMenuBuilt) UpdateContextMenu(param.pControl);
    else if (param.wParam == kMenuItemChosen && param.pControl) OnMenuCommand(param.pControl->GetName());
    return true;
}

void FileManagerUI::UpdateContextMenu(CControlUI* menuRoot) {
    const bool selected = m_list && m_list->GetSelectedCount() > 0;
    EnableEntry(menuRoot, kMenuPaste, !m_clipboard.empty());
    EnableEntry(menuRoot, kMenuCopy, selected);
    EnableEntry(menuRoot, kMenuCut, selected);
    EnableEntry(menuRoot, kMenuNew, true);
}

void FileManagerUI::OnMenuCommand(const std::wstring& name) {
    if (name == L"menu_copy") Copy("copy");
    else if (name == L"menu_cut") Copy("cut");
    else if (name == L"menu_paste" && !m_clipboard.empty()) Paste();
    else if (name == L"menu_new") NewFolder();
    else return;
    UnselectAll();
}

void FileManagerUI::Copy(const char* mode) {
    m_clipboardMode = mode;
    m_clipboard = SelectedPaths();
}

void FileManagerUI::Paste() {
    CurrentFileLink().send(connection::CFilePasteCommand(PasteMeta(m_clipboardMode, m_folder), PathArrayJson(m_clipboard)),
                           kFileChannel);
    m_clipboard.clear();
    m_clipboardMode.clear();
}

void FileManagerUI::NewFolder() {
    const std::string folder = AnsiToUtf8(m_folder);
    CurrentFileLink().send(connection::CFileNewCommand(folder, folder), kFileChannel);
}

void FileManagerUI::Delete() {
    const std::vector<std::string> paths = SelectedPaths();
    if (paths.empty() || !m_pManager) return;
    int answer = 1;  // 0 only for the yes button
    shell::PopupDialogImplBase::ShowPopup(m_pManager->GetPaintWindow(),
                                          new shell::PopupDialog(&answer, L"是否确认删除选中选项？", shell::PopupDialog::kQuestion), true);
    if (answer != 0) return;
    if (m_delete) m_delete->SetEnabled(false);
    CurrentFileLink().send(connection::CFileDeleteCommand("file", PathArrayJson(paths)), kFileChannel);
}

void FileManagerUI::Export() {
    const std::vector<std::string> paths = SelectedPaths();
    if (paths.empty() || !m_pManager) return;
    const platform::FolderChoice choice = platform::Desktop().PickFolder(m_pManager->GetPaintWindow(), L"请选择用来备份的目录：");
    if (choice.outcome == platform::FolderChoice::kCancelled) {
        KLOG_DEBUG("don't found folder to backup files!");
        return;
    }
    if (choice.outcome == platform::FolderChoice::kNoFileSystemPath) {
        ShowNotice(L"亲！您所选择的文件夹是无效的，建议您选择另一个有效的吧。");
        return;
    }
    m_transfer = kExport;
    if (m_backupProcessor) {
        m_backupProcessor->SetSaveFolder(choice.path);
        m_backupProcessor->SetExpectedFiles(SelectedFilesOnly());
        m_backupProcessor->SetCanceled(false);
    }
    // Until it ends, the phone's going (which closes this window) leaves the export undone.
    LeaveUndone(kExportFailed);
    CurrentFileLink().send(connection::CFileBackupCommand("backup_start:backup_mime_file", ExportListJson(paths, m_folder)),
                           kFileTransmissionChannel);
    WatchExport();
    ShowProgress(L"正在导出");
}

void FileManagerUI::Import() {
    if (!m_pManager) return;
    platform::OpenFileRequest request;
    request.filters = kImportFilters;
    request.many = true;
    const std::vector<std::wstring> chosen = platform::Desktop().OpenFiles(m_pManager->GetPaintWindow(), request);
    auto paths = std::make_unique<std::vector<std::string>>();
    for (const std::wstring& file : chosen) {
        const long long size = ImportFileSize(file);
        if (size <= 0) {
            KLOG_DEBUG("the file %s size is zero!", UnicodeToUtf8(file).c_str());
            ShowNotice((size == 0 ? L"导入文件" + file + L"内容为空" : L"无法读取导入文件" + file).c_str());
            return;
        }
        paths->push_back(UnicodeToAnsi(file));
    }
    if (paths->empty()) return;
    m_transfer = kImport;
    // Until it ends, the phone's going (which closes this window) leaves the import undone.
    LeaveUndone(kImportFailed);
    StopImportWorker();
    m_importWorker = boost::thread([processor = m_restoreProcessor, paths = std::move(paths), folder = m_folder]() mutable {
        phonedata::CFileRestoreProcessor::RestoreFiles(processor, std::move(paths), folder);
    });
    ShowProgress(L"正在导入");
}

bool FileManagerUI::ShowNotice(const wchar_t* text) {
    if (!m_pManager) return false;
    int answer = 1;
    return shell::PopupDialogImplBase::ShowPopup(m_pManager->GetPaintWindow(),
                                                 new shell::PopupDialog(&answer, text, shell::PopupDialog::kNotice), true);
}

void FileManagerUI::LeaveUndone(const wchar_t* notice) {
    if (m_pManager) m_pManager->SendNotify(this, kTransferLeftUndone, 0, reinterpret_cast<LPARAM>(notice));
}

// The progress window lives on the UI thread only: ShowPopup deletes it when its loop ends, which
// the main window's close or the phone's going can bring about at any moment.
void FileManagerUI::ShowProgress(const wchar_t* title) {
    CloseProgress();
    if (!m_pManager) return;
    auto* progress = new shell::ProgressWnd(title, static_cast<int32_t>(WM_FILE_MANAGER_EVENT));
    m_progress = progress;
    shell::PopupDialogImplBase::ShowPopup(m_pManager->GetPaintWindow(), progress, true);  // deleted when this returns
    if (m_progress == progress) m_progress = nullptr;
}

void FileManagerUI::CloseProgress() {
    if (m_progress && IsWindow(m_progress->GetHWND())) m_progress->Close(1);
    m_progress = nullptr;
}

// The import worker and the link's threads report here: the record travels to the UI thread,
// which shows it in the progress window if that is still open.
void FileManagerUI::UpdateProgress(phonedata::FileTransferProgress progress) {
    PostWindowMessage(WM_FILE_MANAGER_EVENT, FILE_TRANSFER_PROGRESS,
                      std::make_unique<phonedata::FileTransferProgress>(std::move(progress)));
}

void FileManagerUI::ShowTransferProgress(LPARAM lParam) {
    std::unique_ptr<phonedata::FileTransferProgress> progress = TakePayload<phonedata::FileTransferProgress>(lParam);
    if (progress && m_progress) m_progress->SetProgress(std::move(*progress));
}

void FileManagerUI::OnTransferMessage(int32_t code, LPARAM lParam) {
    if (code == 1 || code == 2 || code == 4) {
        if (m_pManager) m_pManager->KillTimer(this, kExportWatchTimer);
    }
    if (code == 1) {  // cancelled by the user
        CloseProgress();
        CancelTransfer();
        m_transfer = kNoTransfer;
        LeaveUndone(nullptr);
    } else if (code == 2) {  // the transfer ended
        const bool importFailed = m_transfer == kImport && lParam == TRANSFER_FAILED;
        if (m_transfer == kImport) {
            ListFolder(m_folder);
            RefreshStorage();
        }
        CloseProgress();
        m_transfer = kNoTransfer;
        // A failure notice the phone's going closed unseen is told again once this window is gone.
        if (!(importFailed && ShowNotice(kImportFailed))) LeaveUndone(nullptr);
    } else if (code == FILE_NEW_FOLDER_FAILED || code == FILE_PASTE_FAILED || code == FILE_DELETE_FAILED) {
        ShowNotice(code == FILE_NEW_FOLDER_FAILED ? L"新建文件夹失败！" : code == FILE_PASTE_FAILED ? L"粘贴失败！" : L"删除失败！");
    } else if (code == 4) {  // the progress window went
        m_progress = nullptr;
        CancelTransfer();
    }
}

// The phone pushes an export's files unasked once it took the request; silence for the link's
// request time (no packet between two looks of the backup processor) means it never will.
void FileManagerUI::WatchExport() {
    if (!m_pManager || !m_backupProcessor) return;
    const auto limit = connection::DeviceConnectionManager::getInstance().Settings().requestIdleTimeout;
    m_pManager->SetTimer(this, kExportWatchTimer, static_cast<UINT>(std::max<long long>(1, limit.count())));
}

void FileManagerUI::OnExportWatch() {
    const bool silent = m_backupProcessor && m_backupProcessor->EndIfSilentSinceLastLook();
    if (m_transfer == kExport && !silent) return;  // still coming: look again after another request time
    if (m_pManager) m_pManager->KillTimer(this, kExportWatchTimer);
    if (m_transfer != kExport) return;
    KLOG_ERROR("the phone sent nothing of the export for the link's request time: the export fails");
    FailTransfer(kExportFailed);
}

// Ends a transfer the phone stopped answering as a cancel does (an export's partial file is
// removed), then tells the user.
void FileManagerUI::FailTransfer(const wchar_t* notice) {
    CancelTransfer();
    CloseProgress();
    m_transfer = kNoTransfer;
    // A notice the phone's going closed unseen is told again once this window is gone.
    if (!ShowNotice(notice)) LeaveUndone(nullptr);
}

void FileManagerUI::CancelTransfer() {
    if (m_transfer == kImport) StopImportWorker();
    else if (m_transfer == kExport)
        CurrentFileLink().send(connection::CFileBackupCommand("backup_cancel:backup_mime_file", ""), kFileTransmissionChannel);
    if (m_backupProcessor) m_backupProcessor->SetCanceled(true);
}

void FileManagerUI::StopImportWorker() {
    if (!m_importWorker.joinable()) return;
    m_importWorker.interrupt();
    m_importWorker.join();
}

// The dropped names arrive read already (the kit's DropFiles); nothing is transferred.
void FileManagerUI::OnDropFiles(const DropFiles&) { KLOG_DEBUG("KestoPhoneHelperWnd::OnDropFiles...."); }

}  // namespace kesto::pages
