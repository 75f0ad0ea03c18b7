/*
 * Runs the file page: lists one phone folder, keeps the tools in step with the listing and the
 * selection, and turns clicks into actions. ListFolder raises the waiting notification and sends
 * the request. The reply is copied in OnFileListResponse, posted to the page's window and taken up
 * by MessageHandler, from where OnListMessage hands it to ShowListing. That fills the list and
 * raises the stop notification. The flag m_busy spans the time between the two notifications, and
 * a timer ends the wait when no reply comes.
 */
#include "pages/filemanager/file_manager_ui.h"

#include <algorithm>

#include "connection/bus/window_message_ids.h"
#include "connection/socket/device_connection_manager.h"
#include "connection/socket/phone_info.h"
#include "pages/filemanager/file_link.h"
#include "pages/filemanager/file_list_item.h"
#include "pages/filemanager/file_requests.h"
#include "foundation/text/text_convert.h"
#include "pages/myphone/page_helpers.h"
#include "shell/app/ui_poster.h"
#include "shell/controls/multi_check_box.h"
#include "shell/controls/multi_select_list.h"

namespace kesto::pages {

using namespace DuiLib;

namespace {

constexpr UINT kWaitTimer = 31;
constexpr int kRowHeight = 28;
constexpr int kWaitingSide = 48;
// RegisterProcessors makes one list processor for each of these. Replies marked 0x30 are treated
// as the end of a deletion, the others as listings.
constexpr int32_t kListSubcommands[] = {0x20, 0x30, 0x50, 0x140};
constexpr int32_t kDeleteSubcommand = 0x30;
constexpr LPCTSTR kStartWaiting = L"file_start_waiting";
constexpr LPCTSTR kStopWaiting = L"file_stop_waiting";

void Enable(CControlUI* control, bool enabled) {
    if (control) control->SetEnabled(enabled);
}

void Show(CControlUI* control, bool shown) {
    if (control) control->SetVisible(shown);
}

}  // namespace

FileManagerUI::FileManagerUI(std::string folder) : m_folder(std::move(folder)) {
    CMenuWnd::GetGlobalContextMenuObserver().AddReceiver(this);
}

FileManagerUI::~FileManagerUI() {
    if (m_transfer != kNoTransfer) CancelTransfer();  // the window went (the program is closing)
    // The worker and the progress window are finished with while the page's members are all still
    // alive.
    StopImportWorker();
    CloseProgress();
    m_transfer = kNoTransfer;
    // The processors were given a pointer to this page, so they must come off the link before the
    // page's memory goes.
    RemoveProcessors();
    CMenuWnd::GetGlobalContextMenuObserver().RemoveReceiver(this);
}

void FileManagerUI::Init() {
    BasicPanel::Init();
    if (!BuildPageSkin(*this, L"FileManagerUI.xml", *this)) return;
    FindControls();
    m_window = m_pManager->GetPaintWindow();  // before the processors can report
    // Export and delete stay off until rows are selected, while import depends only on the phone
    // having reported a storage root.
    Enable(m_export, false);
    Enable(m_delete, false);
    Enable(m_import, !connection::PhoneSdRoot().empty());
    RegisterProcessors();
    DragAcceptFiles(m_pManager->GetPaintWindow(), true);
}

void FileManagerUI::FindControls() {
    m_back = FindSubControl(L"menu_back_file");
    m_export = FindSubControl(L"menu_backup_file");
    m_import = FindSubControl(L"menu_restore_file");
    m_delete = FindSubControl(L"menu_delete_file");
    m_refresh = FindSubControl(L"menu_refresh_file");
    m_selectAll = ControlAs<shell::CMultiCheckBoxUI>(FindSubControl(L"select_all_files"), L"select_all_files");
    m_waiting = FindSubControl(L"file_waiting");
    m_noSdcard = FindSubControl(L"No_sdcard");
    m_list = ControlAs<shell::MultiSelectListUI>(FindSubControl(L"FileList"), L"FileList");
}

void FileManagerUI::RegisterProcessors() {
    auto& link = connection::DeviceConnectionManager::getInstance();
    m_restoreProcessor = new phonedata::CFileRestoreProcessor(this);
    m_backupProcessor = new phonedata::CFileBackupProcessor(this);
    link.AddProcessor(m_restoreProcessor, kFileTransmissionChannel);
    link.AddProcessor(m_backupProcessor, kFileTransmissionChannel);
    for (int32_t subcommand : kListSubcommands) {
        auto* processor = new phonedata::CFileListProcessor(this);
        // The subcommand is set before the processor is registered, as the link may use it from
        // then on.
        processor->SetSubCmd(subcommand);
        link.AddProcessor(processor, kFileChannel);
        m_listProcessors.push_back(processor);
    }
}

void FileManagerUI::RemoveProcessors() {
    auto& link = connection::DeviceConnectionManager::getInstance();
    // The member is emptied before the call runs, so calling this method again finds nothing to
    // remove. Each processor must be taken off the channel it was added to.
    if (m_restoreProcessor) link.RemoveProcessor(std::exchange(m_restoreProcessor, nullptr), kFileTransmissionChannel);
    if (m_backupProcessor) link.RemoveProcessor(std::exchange(m_backupProcessor, nullptr), kFileTransmissionChannel);
    for (phonedata::CFileListProcessor* processor : m_listProcessors) link.RemoveProcessor(processor, kFileChannel);
    m_listProcessors.clear();
}

CControlUI* FileManagerUI::CreateControl(LPCTSTR pstrClass) {
    const std::wstring_view tag = pstrClass ? pstrClass : L"";
    if (tag == L"CommonCIList") return new shell::MultiSelectListUI();
    if (tag == L"MultiCheckBox") return new shell::CMultiCheckBoxUI();
    return nullptr;
}

// ----- what the processors hand over (any thread) -----

// The window's handle, not the page's paint manager: a handle outlives its window safely (a post
// to a window that is gone is refused and its payload freed).
void FileManagerUI::PostWindowMessage(uint32_t message, int32_t wParam, intptr_t lParam) {
    // The handle is 0 until Init stores it, and a message handed over before that is dropped.
    if (const HWND window = m_window.load()) shell::PostToUiWindow(window, message, wParam, lParam);
}

void FileManagerUI::PostWindowMessage(uint32_t message, int32_t wParam, connection::WindowPayload payload) {
    if (const HWND window = m_window.load()) shell::PostToUiWindow(window, message, wParam, std::move(payload));
}

void FileManagerUI::OnFileListResponse(const phonedata::CFileListResponse& response) {
    // The response is only a reference for the length of this call, so the UI thread gets a heap
    // copy of its own, which OnListMessage takes over.
    PostWindowMessage(WM_FILE_MANAGER_EVENT, FILE_LIST_RESPONSE, std::make_unique<phonedata::CFileListResponse>(response));
}

void FileManagerUI::NotifyEvent(const std::string& text) {
    if (m_pManager) m_pManager->SendNotify(this, Utf8ToWide(text).c_str());
}

// ----- notifications -----

void FileManagerUI::Notify(TNotifyUI& msg) {
    const CDuiString& type = msg.sType;
    const CDuiString name = msg.pSender ? msg.pSender->GetName() : CDuiString();
    if (type == DUI_MSGTYPE_CLICK) {
        if (name == L"menu_refresh_file") ListFolder(m_folder);
        else if (name == L"menu_backup_file") Export();
        else if (name == L"menu_restore_file") Import();
        else if (name == L"menu_back_file") GoBack();
        else if (name == L"menu_delete_file") Delete();
        else if (name == L"select_all_files") OnSelectAllClick();
    } else if (type == DUI_MSGTYPE_USER_FILEMANAGER) {
        OnRootSwitch(msg.wParam);
    } else if (type == kStartWaiting) {
        // A request made during a wait does not restart the timer, so the limit counts from the
        // request that began the wait.
        if (!m_busy) StartWaiting();
    } else if (type == kStopWaiting) {
        StopWaiting();
    } else if ((type == DUI_MSGTYPE_ITEMSELECT || type == L"itemunselect") && msg.pSender == m_list) {
        // A change of single rows also brings the select-all box up to date; the list's general
        // selection change below leaves the box as it is.
        OnSelectionChanged(true);
    } else if (type == DUI_MSGTYPE_SELECTCHANGED && msg.pSender == m_list) {
        OnSelectionChanged(false);
    } else if (type == DUI_MSGTYPE_USER_DISCONNECTED) {
        OnDisconnected();
    }
}

void FileManagerUI::OnRootSwitch(WPARAM which) {
    // 2 means the SD card, 0 and 1 mean phone storage, and larger values are ignored.
    if (which > 2) return;
    const int root = which == 2 ? kSdRoot : kPhoneRoot;
    const std::string folder = root == kSdRoot ? connection::PhoneSdExt() : connection::PhoneSdRoot();
    // m_loaded turns true with the first row listed and false on disconnection. Choosing the
    // current root again therefore does nothing once rows have come, and asks the phone again
    // until then.
    if (!m_busy && !(m_loaded && m_root == root)) {
        ListFolder(folder);
        m_folder = folder;
    }
    m_root = root;
}

void FileManagerUI::ListFolder(const std::string& folder) {
    // A root the phone has not reported arrives here as an empty name. The notice is shown and the
    // tools go off, with no request sent and no wait begun.
    if (folder.empty()) {
        Show(m_noSdcard, true);
        for (CControlUI* tool : {m_back, m_export, m_import, m_delete, m_refresh, static_cast<CControlUI*>(m_selectAll)})
            Enable(tool, false);
        return;
    }
    Show(m_noSdcard, false);
    if (!CurrentFileLink().connected()) return;  // the link would drop the request
    if (m_pManager) m_pManager->SendNotify(this, kStartWaiting);
    CurrentFileLink().send(connection::CFileCommand(AnsiToUtf8(folder)), kFileChannel);
}

// Locks the page until StopWaiting: with the tools and the list's mouse input off, the user cannot
// act on rows that are about to be replaced. Whatever is switched off here has to be switched back
// there.
void FileManagerUI::StartWaiting() {
    m_busy = true;
    PlaceWaiting();
    Show(m_waiting, true);
    SetToolsEnabled(false);
    if (m_list) {
        m_list->SetMouseEnabled(false);
        m_list->SetMouseChildEnabled(false);
    }
    if (m_pManager) m_pManager->SetTimer(this, kWaitTimer, kWaitLimitMs);
}

// The waiting animation sits in the middle of the list (a float child of the list's container).
void FileManagerUI::PlaceWaiting() {
    if (!m_waiting || !m_list) return;
    const RECT& area = m_list->GetPos();
    // A list 400 wide and 300 high puts the 48 pixel animation at x 176, y 126. In a list smaller
    // than the animation the offset stays at 0 instead of going negative.
    const int x = std::max(0, (area.right - area.left - kWaitingSide) / 2);
    const int y = std::max(0, (area.bottom - area.top - kWaitingSide) / 2);
    const SIZE place = m_waiting->GetFixedXY();
    // SetPos calls this during layout, so the position is written only when it differs; an
    // unconditional write could keep asking for another layout.
    if (place.cx != x || place.cy != y) m_waiting->SetFixedXY(SIZE{x, y});
}

void FileManagerUI::SetPos(RECT rc, bool bNeedInvalidate) {
    BasicPanel::SetPos(rc, bNeedInvalidate);
    if (m_busy) PlaceWaiting();
}

// Sets the tools for the current folder with no row selected, instead of restoring what they were
// before the wait. It runs both for the stop notification and for the timer, so it must work
// whether or not a listing came.
void FileManagerUI::StopWaiting() {
    if (m_pManager) m_pManager->KillTimer(this, kWaitTimer);
    Show(m_waiting, false);
    const std::string root = connection::PhoneSdRoot(), ext = connection::PhoneSdExt();
    // With /mnt/sdcard as the phone's root, back is off in that folder and on in /mnt/sdcard/DCIM.
    Enable(m_back, m_folder != root && m_folder != ext);
    Enable(m_export, false);
    Enable(m_delete, false);
    Enable(m_import, !root.empty());
    Enable(m_refresh, true);
    Enable(m_selectAll, true);
    Show(m_noSdcard, root.empty());
    if (m_list) {
        m_list->SetMouseEnabled(true);
        m_list->SetMouseChildEnabled(true);
    }
    m_busy = false;
}

void FileManagerUI::SetToolsEnabled(bool enabled) {
    for (CControlUI* tool : {m_back, m_export, m_import, m_delete, m_refresh, static_cast<CControlUI*>(m_selectAll)})
        Enable(tool, enabled);
}

void FileManagerUI::DoEvent(TEventUI& event) {
    // The page's two timers are told apart by their ids alone, 31 for the wait and 32 for the
    // export watch, so these must stay different.
    if (event.Type == UIEVENT_TIMER && event.wParam == kExportWatchTimer) {
        OnExportWatch();
        return;
    }
    if (event.Type == UIEVENT_TIMER && event.wParam == kWaitTimer) {
        StopWaiting();  // the listing never came
        return;
    }
    if (event.Type == UIEVENT_RBUTTONDOWN) OpenContextMenu(event.ptMouse);
}

// ----- messages of the page's window -----

LRESULT FileManagerUI::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) {
    bHandled = false;
    if (uMsg == WM_DROPFILES) {
        // The payload is taken before the visibility test, so a drop on a hidden page is still
        // freed.
        if (std::unique_ptr<DropFiles> drop = TakePayload<DropFiles>(lParam); drop && IsVisible()) OnDropFiles(*drop);
        return 0;
    }
    if (uMsg == ASYNC_UM_STOP_WAITING) {
        if (m_waiting && m_pManager) m_pManager->SendNotify(this, kStopWaiting);
        return 0;
    }
    if (uMsg != WM_FILE_MANAGER_EVENT) return 0;
    const auto code = static_cast<int32_t>(wParam);
    // The event code travels in wParam. Listings and progress are picked out here, and every other
    // code is left to OnTransferMessage.
    if (code == FILE_LIST_RESPONSE || code == FILE_LIST_META) OnListMessage(wParam, lParam);
    else if (code == FILE_TRANSFER_PROGRESS) ShowTransferProgress(lParam);
    else OnTransferMessage(code, lParam);
    if (m_selectAll) m_selectAll->SetCheckState(false);
    return 0;
}

void FileManagerUI::OnListMessage(WPARAM wParam, LPARAM lParam) {
    if (wParam == static_cast<WPARAM>(FILE_LIST_META)) {
        // The message carries only a folder name. Taking it as the current folder makes back and
        // refresh work from the folder it names.
        if (std::unique_ptr<std::string> folder = TakePayload<std::string>(lParam)) m_folder = *folder;
        return;
    }
    std::unique_ptr<phonedata::CFileListResponse> response = TakePayload<phonedata::CFileListResponse>(lParam);
    if (!response) return;
    // After a deletion the folder is listed again, so that the removed entries leave the list, and
    // the phone's information is requested anew.
    if (response->subcmd == kDeleteSubcommand) {
        ListFolder(m_folder);
        RefreshStorage();
        return;
    }
    ShowListing(std::move(response));
}

void FileManagerUI::ShowListing(std::unique_ptr<phonedata::CFileListResponse> response) {
    if (!m_list) return;
    // The old rows leave the list while their records are still held in m_records; the records are
    // replaced only at the end. Reversing this would leave rows pointing at freed records.
    m_list->RemoveAll();
    std::vector<std::unique_ptr<phonedata::PhoneFileInfo>> records = std::move(response->files);
    for (std::unique_ptr<phonedata::PhoneFileInfo>& record : records) {
        auto* row = new FileListItemUI();
        // The row keeps a plain pointer to the record. Moving the vector later moves the owning
        // pointers, not the records, so the address stays valid.
        row->SetFileInfo(record.get());
        m_list->InsertItemAt(row, kRowHeight, m_list->GetCount());
        m_loaded = true;
    }
    m_records = std::move(records);  // the rows of the last listing point at these
    m_list->NeedUpdate();
    Enable(m_refresh, true);
    // This notification leads to StopWaiting, which unlocks the list, turns the tools on again and
    // clears m_busy.
    if (m_pManager) m_pManager->SendNotify(this, kStopWaiting);
}

void FileManagerUI::RefreshStorage() {
    CurrentFileLink().send(connection::CCapGetPhoneInfoCommand(), connection::kDefaultChannel);
}

void FileManagerUI::GoBack() {
    // The two roots are the top of what can be browsed; without this test, back would climb from
    // /mnt/sdcard to /mnt.
    if (m_folder.empty() || m_folder == connection::PhoneSdRoot() || m_folder == connection::PhoneSdExt()) return;
    m_folder = ParentFolder(m_folder);
    ListFolder(m_folder);
}

// ----- selection -----

std::vector<std::string> FileManagerUI::SelectedPaths() const {
    std::vector<std::string> paths;
    if (!m_list) return paths;
    std::vector<int> rows = m_list->GetSelection();
    // The paths come out in the list's order from top to bottom, whatever order the rows were
    // selected in.
    std::sort(rows.begin(), rows.end());
    for (int index : rows)
        if (auto* row = ControlAs<FileListItemUI>(m_list->GetItemAt(index), L"FileList row"); row && row->GetFileInfo())
            paths.push_back(row->GetFileInfo()->path);
    return paths;
}

int32_t FileManagerUI::SelectedFilesOnly() const {
    if (!m_list) return 0;
    int32_t files = 0;
    for (int index : m_list->GetSelection()) {
        auto* row = ControlAs<FileListItemUI>(m_list->GetItemAt(index), L"FileList row");
        // One folder, or a row without a record, makes the whole result 0 instead of being
        // skipped: two files and a folder give 0, not 2.
        if (!row || !row->GetFileInfo() || row->GetFileInfo()->isDir) return 0;
        ++files;
    }
    return files;
}

void FileManagerUI::OnSelectionChanged(bool updateSelectAll) {
    const int selected = m_list ? m_list->GetSelectedCount() : 0;
    Enable(m_export, selected > 0);
    Enable(m_delete, selected > 0);
    // The box is ticked when 3 of 3 rows are selected and cleared at 2 of 3. An empty list would
    // match as 0 of 0, which the first condition rules out.
    if (updateSelectAll && m_selectAll) m_selectAll->SetCheckState(selected > 0 && selected == m_list->GetCount());
}

void FileManagerUI::OnSelectAllClick() {
    if (!m_list || !m_selectAll) return;
    if (!m_selectAll->IsSelected()) m_list->SelectAllItems();  // the box changes after this click
    else m_list->UnselectAllItems();
    // The click itself still has to flip the box, so passing true here would set it early and the
    // click would turn it back.
    OnSelectionChanged(false);
}

void FileManagerUI::UnselectAll() {
    if (m_list) m_list->UnselectAllItems();
    if (m_selectAll) m_selectAll->SetCheckState(false);
}

// Drops what depended on the phone: the export watch, the progress window, the transfer state and
// the listing.
void FileManagerUI::OnDisconnected() {
    if (m_pManager) m_pManager->KillTimer(this, kExportWatchTimer);
    CloseProgress();
    m_transfer = kNoTransfer;
    // With this cleared, choosing the same root after a reconnection lists it again.
    m_loaded = false;
    if (m_pManager) m_pManager->SendNotify(this, kStopWaiting);
    // The rows go before the records they point at.
    if (m_list) m_list->RemoveAll();
    m_records.clear();
}

}  // namespace kesto::pages
