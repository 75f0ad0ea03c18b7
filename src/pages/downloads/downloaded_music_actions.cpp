// The downloaded-music tab's user actions and list upkeep (UI thread).
#include "pages/downloads/downloaded_music_page.h"

#include <filesystem>
#include <utility>

#include "connection/bus/window_message_ids.h"
#include "foundation/log.h"
#include "foundation/text/text_convert.h"
#include "pages/apps/control_switches.h"
#include "pages/apps/page_names.h"
#include "pages/downloads/downloaded_music_row.h"
#include "pages/downloads/downloaded_prompts.h"
#include "pages/downloads/downloading_item.h"
#include "pages/downloads/list_checks.h"
#include "platform/desktop/desktop_services.h"
#include "platform/os/encoding.h"
#include "shell/app/post_helpers.h"
#include "shell/controls/multi_select_list.h"

namespace kesto::pages {

using namespace DuiLib;

namespace {

bool FileExists(const std::wstring& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(kesto::platform::FsPath(path), error);
}

}  // namespace

void DownloadedMusicUI::Notify(TNotifyUI& msg) {
    const std::wstring type = msg.sType;
    if (SameName(type.c_str(), DUI_MSGTYPE_WINDOWINIT)) {
        if (manager_) manager_->LoadTasksAsync("music", false);
    } else if (SameName(type.c_str(), DUI_MSGTYPE_ITEMSELECT) || SameName(type.c_str(), DUI_MSGTYPE_ITEMUNSELECT)) {
        if (msg.pSender && msg.pSender == list_) {
            UpdateButtons();
            SyncCheckAll(list_, checkAll_);
        }
    } else if (SameName(type.c_str(), L"user_message_connected")) {
        SetConnected(true);
    } else if (SameName(type.c_str(), L"user_message_disconnected")) {
        SetConnected(false);
    } else if (SameName(type.c_str(), DUI_MSGTYPE_CLICK)) {
        OnClick(msg, msg.pSender ? std::wstring(msg.pSender->GetName()) : std::wstring());
    } else if (SameName(type.c_str(), kCheckAllSettled) && msg.pSender == checkAll_) {
        SyncCheckAll(list_, checkAll_);
    }
}

void DownloadedMusicUI::OnClick(TNotifyUI& msg, const std::wstring& sender) {
    if (SameName(sender.c_str(), L"download_music_openfolder")) OpenFolder();
    else if (SameName(sender.c_str(), L"download_music_upload")) PushSelected();
    else if (SameName(sender.c_str(), L"download_music_delete")) DeleteSelected();
    else if (SameName(sender.c_str(), L"select_all_musics")) {
        ApplyCheckAll(list_, msg.pSender);
        UpdateButtons();
    } else if (SameName(sender.c_str(), L"delete_music")) DeleteRow(RowOf<DownloadedMusicListItemUI>(msg.pSender));
    else if (SameName(sender.c_str(), L"upload_music")) PushRow(RowOf<DownloadedMusicListItemUI>(msg.pSender));
}

// Connected: the buttons follow the selection again. Disconnected: push and delete are both off
// until the selection changes.
void DownloadedMusicUI::SetConnected(bool connected) {
    connected_ = connected;
    if (connected) {
        UpdateButtons();
    } else {
        EnableControl(push_, false);
        EnableControl(delete_, false);
    }
    UpdateListVisibility();
}

void DownloadedMusicUI::OpenFolder() {
    const std::wstring folder = manager_ ? manager_->GetStorageFolder("music") : std::wstring();
    if (!folder.empty()) kesto::platform::Desktop().Open(folder);
}

// ---- the list -----------------------------------------------------------------------------------

// The manager's songs in its ID order, each posted as a copy (appended on 18499). Loaded once.
void DownloadedMusicUI::LoadList() {
    const HWND window = window_.load();
    if (!manager_ || !window) return;
    const kesto::services::DownloadedTasksList& downloaded = *manager_->GetDownloadedTasksList();
    for (const std::string& id : downloaded.GetTaskIds("music")) {
        DownloadTaskInfo task = downloaded.FindTask(id);
        if (task.id.empty() || task.category != "music") continue;
        PostMessageOwned(window, WM_APP_DOWNLOAD_EVENT, DOWNLOADED_MUSIC_LISTED, std::make_unique<DownloadTaskInfo>(std::move(task)));
    }
}

std::vector<DownloadedMusicListItemUI*> DownloadedMusicUI::SelectedRows() const {
    std::vector<DownloadedMusicListItemUI*> rows;
    if (!list_) return rows;
    for (int index : list_->GetSelection())
        if (DownloadedMusicListItemUI* row = RowAt(index)) rows.push_back(row);
    return rows;
}

void DownloadedMusicUI::UpdateListVisibility() { ShowListOrEmpty(list_, checkAll_, empty_); }

void DownloadedMusicUI::UpdateButtons() {
    const bool selected = list_ && list_->GetSelectedCount() > 0;
    EnableControl(push_, selected && connected_);
    EnableControl(delete_, selected);
}

void DownloadedMusicUI::PostCountChanged() {
    const HWND window = window_.load();
    if (window) PostMessage(window, WM_APP_DOWNLOAD_EVENT, DOWNLOAD_DIALOG_DOWNLOADED_CHANGED, 0);
}

// ---- pushing to the phone -----------------------------------------------------------------------

void DownloadedMusicUI::PushSelected() {
    if (!connected_) {
        kesto::shell::PostToMainWindow(ASYNC_UM_SHOW_CONNECT_WIZARD, 0, 0);
        return;
    }
    if (!list_) return;
    const std::vector<DownloadedMusicListItemUI*> rows = SelectedRows();
    if (rows.empty()) KLOG_DEBUG("no selected downloaded music items!");
    else PushSongs(rows);
}

void DownloadedMusicUI::PushRow(DownloadedMusicListItemUI* row) {
    if (!connected_) kesto::shell::PostToMainWindow(ASYNC_UM_SHOW_CONNECT_WIZARD, 0, 0);
    else if (row) PushSongs({row});
}

// The files still on the PC go; a missing one is logged and left out. Once the progress window
// has gone, the user is told how the push ended (not after a cancel). When the phone's going
// closed the window first, songs that reach the phone whole are told through the main window,
// which stays when this dialog goes with the phone.
void DownloadedMusicUI::PushSongs(const std::vector<DownloadedMusicListItemUI*>& rows) {
    std::vector<std::string> paths;
    for (const DownloadedMusicListItemUI* row : rows) {
        const std::string path = kesto::UnicodeToAnsi(row->GetTaskInfo().localPath);
        if (FileExists(row->GetTaskInfo().localPath)) paths.push_back(path);
        else KLOG_DEBUG("The file %s hasn't exists!", kesto::AnsiToUtf8(path).c_str());
    }
    const bool none = paths.empty();
    userPush_ = UserPush::kRunning;
    const auto end = std::make_shared<PushEnd>();
    StartPush(std::move(paths), none ? nullptr : end);
    const bool closedWithOthers = ShowProgress(L"正在导入");
    const UserPush outcome = std::exchange(userPush_, UserPush::kNone);
    // The window's end stops the job, and a stopped job's end can arrive before the window is
    // gone: with the phone gone, only the job's own record says whether the songs went whole.
    if ((outcome == UserPush::kRunning || outcome == UserPush::kImported) && closedWithOthers && !none) {
        std::lock_guard<std::mutex> guard(end->lock);
        if (!end->ended) end->handedOn = true;
        else if (end->whole) kesto::shell::PostToMainWindow(WM_APP_DOWNLOAD_EVENT, DOWNLOADED_MUSIC_PUSH_TOLD_BY_MAIN, 0);
        return;
    }
    if (outcome == UserPush::kImported || outcome == UserPush::kFailed)
        TellSongsImported(window_.load(), outcome == UserPush::kImported && !none);
}

// ---- deleting ------------------------------------------------------------------------------------

// A song whose file cannot be deleted keeps its row (and the manager its record).
bool DownloadedMusicUI::DeleteSong(DownloadedMusicListItemUI* row) {
    if (!manager_->GetDownloadedTasksList()->DeleteTask(row->GetTaskInfo())) return false;
    list_->Remove(row);
    return true;
}

void DownloadedMusicUI::DeleteSelected() {
    if (!list_ || !manager_) return;
    if (list_->GetSelectedCount() == 0) {
        KLOG_DEBUG("no selected downloaded music items!");
        return;
    }
    if (!AskToDeleteDownloaded(window_.load(), L"您确定删除选中的音乐吗？")) return;
    bool failed = false;
    for (DownloadedMusicListItemUI* row : SelectedRows()) failed = !DeleteSong(row) || failed;
    list_->RelayoutList();
    AfterRowsChanged();
    if (failed) TellDeleteFailed(window_.load());
}

void DownloadedMusicUI::DeleteRow(DownloadedMusicListItemUI* row) {
    if (!row || !list_ || !manager_) return;
    const bool deleted = DeleteSong(row);
    AfterRowsChanged();
    if (!deleted) TellDeleteFailed(window_.load());
}

void DownloadedMusicUI::AfterRowsChanged() {
    UpdateButtons();
    SyncCheckAll(list_, checkAll_);
    UpdateListVisibility();
    PostCountChanged();
}

}  // namespace kesto::pages
