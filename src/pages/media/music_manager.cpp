/*
 * Shows the phone's songs and starts their refresh, export, import and deletion. A request goes
 * out from the UI thread; reply batches arrive on link threads, are appended to songs_ under
 * mutex_ and are announced by a posted message, upon which the UI thread rebuilds the rows from a
 * copy. busy_ marks the waiting state and listFilled_ tells whether rows were added, and together
 * they decide if showing the page loads the list. Transfers are left to transfers_, which sees the
 * page's own message first.
 */
#include "pages/media/music_manager.h"

#include "connection/bus/window_message_ids.h"
#include "connection/socket/device_connection_manager.h"
#include "connection/socket/music_requests.h"
#include "connection/socket/phone_info.h"
#include "foundation/log.h"
#include "foundation/text/text_convert.h"
#include "pages/control_name.h"
#include "pages/media/media_link.h"
#include "pages/media/media_page_parts.h"
#include "pages/media/music_list_item.h"
#include "shell/app/closing_note.h"
#include "shell/controls/multi_check_box.h"
#include "shell/controls/multi_select_list.h"

#include <cmath>
#include <cwchar>

namespace kesto::pages {

using namespace DuiLib;
using kesto::phonedata::CFileListResponse;
using kesto::phonedata::MusicFileInfo;
using kesto::shell::CMultiCheckBoxUI;
using kesto::shell::MultiSelectListUI;

namespace {

constexpr wchar_t kList[] = L"MusicList";
// Must equal the subcommand that RegisterListPageProcessors sets for delete answers, or
// OnFileListResponse would treat an answer as a batch of songs.
constexpr int32_t kSongDeleteSubcmd = 0x30;  // the answer to a delete
constexpr int32_t kListSubcmd = 0x70;

// The import and export messages come back under this page message, so it has to be the one
// MessageHandler tests for.
const MediaTransferSetup kMusicTransfers{static_cast<int32_t>(WM_MUSIC_EVENT),
                                         L"Audio Files (*.mp3;*.wav)|*.mp3;*.wav| All Files (*.*)|*.*||", "music"};

}  // namespace

MusicManagerUI::MusicManagerUI() : processors_(MediaConnection()), transfers_(*this, kMusicTransfers) {}

MusicManagerUI::~MusicManagerUI() {
    // The import worker uses the restore processor, so it is stopped and joined before the
    // processors are removed.
    transfers_.Stop();
    processors_.RemoveAll();  // no reply reaches the page from now on
    ClearMusicList();
}

void MusicManagerUI::Init() {
    KLOG_DEBUG("MusicManager::Init");
    BasicPanel::Init();
    // A second Init finds the controls already built and leaves them alone.
    if (GetCount() > 0) return;
    CDialogBuilder builder;
    CControlUI* root = builder.Create(L"Music.xml", L"xml", this, m_pManager, nullptr);
    if (!root) {
        RemoveAll();
        return;
    }
    Add(root);
    waiting_ = FindSubControl(L"music_waiting");
    backup_ = FindSubControl(L"menu_backup_music");
    restore_ = FindSubControl(L"menu_restore_music");
    remove_ = FindSubControl(L"menu_delete_music");
    refresh_ = FindSubControl(L"menu_refresh_music");
    selectAll_ = ControlAs<CMultiCheckBoxUI>(FindSubControl(L"select_all_musics"), L"select_all_musics");
    empty_ = FindSubControl(L"MusicList_empty");
    noSdCard_ = FindSubControl(L"No_sdcard");
    list_ = ControlAs<MultiSelectListUI>(FindSubControl(kList), kList);
    // Nothing is selected yet; ApplyButtonRule enables the button once a row is.
    SetEnabled(backup_, false);
    RegisterProcessors();
}

void MusicManagerUI::RegisterProcessors() {
    // Registering twice would have each reply handled twice.
    if (!processors_.empty()) return;
    transfers_.SetRestoreProcessor(
        RegisterListPageProcessors(processors_, this, kListSubcmd, kesto::connection::kFileAudioChannel));
}

CControlUI* MusicManagerUI::CreateControl(LPCTSTR pstrClass) {
    if (Is(pstrClass, L"CommonCIList")) return new MultiSelectListUI();
    if (Is(pstrClass, L"MultiCheckBox")) return new CMultiCheckBoxUI();
    return nullptr;
}

// --- link threads ---------------------------------------------------------------------------------

void MusicManagerUI::OnFileListResponse(const CFileListResponse& response) {
    // A delete answer carries no songs for the list; it just triggers a reload on the UI thread.
    if (response.subcmd == kSongDeleteSubcmd) {
        PostWindowMessage(WM_MUSIC_EVENT, ASYNC_UM_MUSIC_DELETE_ANSWERED, 0);
        return;
    }
    {
        // The lock covers the append alone and is released before the acknowledgement is sent and
        // the message posted, so the UI thread is not held up by the link.
        std::lock_guard<std::mutex> guard(mutex_);
        for (const auto& song : response.songs) songs_.push_back(*song);
    }
    // Each batch is acknowledged to the phone after its songs are stored.
    const auto ack = kesto::connection::MusicListAck();
    MediaConnection().ExecuteCommand(&ack.command, ack.channel);
    PostWindowMessage(WM_MUSIC_EVENT, ASYNC_UM_MUSIC_LIST_UPDATED, 0);
}

void MusicManagerUI::UpdateProgress(kesto::phonedata::FileTransferProgress progress) {
    transfers_.PostProgress(std::move(progress));
}

size_t MusicManagerUI::SongCount() {
    std::lock_guard<std::mutex> guard(mutex_);
    return songs_.size();
}

void MusicManagerUI::ClearMusicList() {
    std::lock_guard<std::mutex> guard(mutex_);
    songs_.clear();
    // Clearing the flag makes the next OnShown ask for the list again. The rows on screen stay
    // until ShowMusicList or a disconnect removes them.
    listFilled_ = false;
}

// --- UI thread ------------------------------------------------------------------------------------

HWND MusicManagerUI::OwnerWindow() const { return m_pManager ? m_pManager->GetPaintWindow() : 0; }

void MusicManagerUI::SetEnabled(CControlUI* control, bool enabled) {
    if (control) control->SetEnabled(enabled);
}

MultiSelectListUI* MusicManagerUI::List() { return list_; }

// Takes ANSI text and converts it back, which is why callers pass the wide message names through
// UnicodeToAnsi.
void MusicManagerUI::NotifyEvent(const std::string& text) {
    if (m_pManager) m_pManager->SendNotify(this, kesto::AnsiToUnicode(text).c_str());
}

void MusicManagerUI::LoadMusicList() {
    // The waiting state is announced before the request, so the stop that follows a quick reply
    // cannot come ahead of it.
    NotifyEvent(kesto::UnicodeToAnsi(DUI_MSGTYPE_MUSIC_START_WAITING));
    const auto request = kesto::connection::MusicListRequest();
    MediaConnection().ExecuteCommand(&request.command, request.channel);
}

void MusicManagerUI::ShowMusicList() {
    SetEnabled(refresh_, true);
    MultiSelectListUI* list = List();
    if (!list) return;
    // Every batch rebuilds the whole list: after batches of 100 and 50 songs, the second call
    // shows 150 rows. Selections made in between are lost with the old rows.
    list->RemoveAll();
    listFilled_ = false;
    std::vector<MusicFileInfo> songs;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // Copied under the lock, so a link thread can append while the rows are being built. A
        // batch that arrives meanwhile posts its own update.
        songs = songs_;
    }
    if (empty_) empty_->SetVisible(songs.empty());
    for (const MusicFileInfo& song : songs)
        if (!AddMusicItem(*list, song, true)) break;
    list->NeedUpdate();
    NotifyEvent(kesto::UnicodeToAnsi(DUI_MSGTYPE_MUSIC_STOP_WAITING));
}

bool MusicManagerUI::AddMusicItem(MultiSelectListUI& list, const MusicFileInfo& song, bool atEnd) {
    auto* row = new MusicListItemUI();
    row->SetSong(song);
    row->SetInternVisible(false);
    row->SetInternVisible(true);
    // A negative result means the row was not inserted. The list is then emptied rather than left
    // partial, and false ends the caller's loop.
    if (list.InsertItemAt(row, MusicListItemUI::kHeight, atEnd ? list.GetCount() : 0) < 0) {
        list.RemoveAll();
        listFilled_ = false;
        return false;
    }
    listFilled_ = true;
    return true;
}

void MusicManagerUI::Notify(TNotifyUI& msg) {
    const std::wstring type = msg.sType;
    // A copy of the name that must live as long as `sender`, which points into it.
    const std::wstring senderName = msg.pSender ? std::wstring(msg.pSender->GetName()) : std::wstring();
    const LPCTSTR sender = senderName.c_str();
    if (type == DUI_MSGTYPE_CLICK) {
        if (Is(sender, L"menu_refresh_music")) {
            ClearMusicList();  // before the request: a batch may come back at once
            LoadMusicList();
        } else if (Is(sender, L"menu_backup_music")) {
            ExportMusic();
        } else if (Is(sender, L"menu_restore_music")) {
            ImportMusic();
        } else if (Is(sender, L"menu_delete_music")) {
            DeleteSelectedMusic();
        } else if (Is(sender, L"select_all_musics")) {
            OnSelectAll();
        }
    } else if (type == DUI_MSGTYPE_USER_MUSIC && msg.wParam == 1) {
        OnShown();
    } else if (type == DUI_MSGTYPE_MUSIC_START_WAITING) {
        // A double click on a song also sends this; while the page is already waiting it changes
        // nothing.
        if (!busy_) StartWaiting();
    } else if (type == DUI_MSGTYPE_MUSIC_STOP_WAITING) {
        StopWaiting();
    } else if ((type == DUI_MSGTYPE_ITEMSELECT || type == DUI_MSGTYPE_ITEMUNSELECT) && Is(sender, kList)) {
        // Selecting or unselecting a row also updates the select-all box, while a changed
        // selection below updates just the buttons.
        OnRowSelection();
    } else if (type == DUI_MSGTYPE_SELECTCHANGED && Is(sender, kList)) {
        ApplyButtonRule();
    } else if (type == DUI_MSGTYPE_USER_DISCONNECTED) {
        OnDisconnected();
    } else if (type == kesto::shell::DUI_MSGTYPE_USER_CLOSING) {
        transfers_.Stop();
    }
}

void MusicManagerUI::OnShown() {
    // An empty storage root means there is nowhere to read songs from: the notice is shown, the
    // buttons go off and no request is sent.
    if (kesto::connection::PhoneSdRoot().empty()) {
        if (noSdCard_) noSdCard_->SetVisible(true);
        for (CControlUI* control : {backup_, restore_, refresh_, remove_}) SetEnabled(control, false);
        return;
    }
    // A phone without songs leaves listFilled_ false, so the list is asked for again each time the
    // page is shown.
    if (!busy_ && !listFilled_) LoadMusicList();
}

void MusicManagerUI::OnSelectAll() {
    MultiSelectListUI* list = List();
    if (!list || !selectAll_) return;
    // The box is read here but not set; OnRowSelection sets it from the row counts.
    if (selectAll_->GetCheck()) list->UnselectAllItems();
    else list->SelectAllItems();
    ApplyButtonRule();
}

void MusicManagerUI::ApplyButtonRule() {
    MultiSelectListUI* list = List();
    // A missing list counts as nothing selected, which turns both buttons off.
    const bool any = list && list->GetSelectedCount() >= 1;
    SetEnabled(backup_, any);
    SetEnabled(remove_, any);
}

void MusicManagerUI::OnRowSelection() {
    ApplyButtonRule();
    MultiSelectListUI* list = List();
    if (!list || !selectAll_) return;
    const int selected = list->GetSelectedCount();
    // Checked when every row is selected: 3 of 3 checks it, 2 of 3 does not. The test for more
    // than 0 keeps it unchecked for an empty list, where 0 equals 0.
    selectAll_->SetCheckState(selected > 0 && selected == list->GetCount());
}

void MusicManagerUI::StartWaiting() {
    busy_ = true;
    ShowWaitingOver(waiting_, List(), true, kWaitingSide);
    // The cast gives the braced list a single element type; without it the loop would not compile.
    for (CControlUI* control : {backup_, restore_, remove_, refresh_, static_cast<CControlUI*>(selectAll_)})
        SetEnabled(control, false);
}

void MusicManagerUI::StopWaiting() {
    ShowWaitingOver(waiting_, List(), false);
    // Export and delete need a selection, so they are not enabled here: remove_ keeps the disabled
    // state from StartWaiting until ApplyButtonRule runs.
    SetEnabled(backup_, false);
    for (CControlUI* control : {restore_, refresh_, static_cast<CControlUI*>(selectAll_)}) SetEnabled(control, true);
    if (selectAll_) selectAll_->SetCheckState(false);
    busy_ = false;
}

void MusicManagerUI::OnDisconnected() {
    NotifyEvent(kesto::UnicodeToAnsi(DUI_MSGTYPE_MUSIC_STOP_WAITING));
    if (MultiSelectListUI* list = List()) list->RemoveAll();
    busy_ = false;
    // Closes the progress window and joins an import's worker, so no transfer is left running for
    // the phone that went.
    transfers_.Forget();
    ClearMusicList();
    // Without a phone the page shows neither notice: an empty list says nothing about songs or
    // storage now.
    if (empty_) empty_->SetVisible(false);
    if (noSdCard_) noSdCard_->SetVisible(false);
}

void MusicManagerUI::OnListEnd() {
    SetEnabled(refresh_, true);
    // Sent here as well because ShowMusicList returns before its own stop notification when there
    // is no list control.
    NotifyEvent(kesto::UnicodeToAnsi(DUI_MSGTYPE_MUSIC_STOP_WAITING));
    ShowMusicList();
}

LRESULT MusicManagerUI::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) {
    const auto code = static_cast<int32_t>(wParam);
    bHandled = true;
    if (uMsg == WM_MUSIC_EVENT) {
        bool reload = false;
        // Transfer codes are tried first; the page's own codes are looked at if transfers_ does
        // not know the value. The call may show a modal window and return after it closes.
        if (transfers_.OnPageMessage(OwnerWindow(), code, lParam, reload)) {
            if (reload) {
                // Old songs go before the request, since batches are appended and would otherwise
                // show up twice.
                ClearMusicList();
                LoadMusicList();
            }
        } else if (code == ASYNC_UM_MUSIC_LIST_UPDATED) {
            ShowMusicList();
        } else if (code == ASYNC_UM_MUSIC_DELETE_ANSWERED) {
            // The rows are not removed one by one; the phone is asked for its list again, so the
            // page shows what is really left.
            ClearMusicList();
            LoadMusicList();
        }
    } else if (uMsg == ASYNC_UM_MUSIC_LIST_END && code == static_cast<int32_t>(WM_MUSIC_EVENT)) {
        OnListEnd();
    } else if (uMsg == ASYNC_UM_TRANSFER_FINISHED) {
        // With no progress window open the message is marked unhandled, so it can go on to other
        // receivers.
        if (!transfers_.OnTransferFinished(OwnerWindow(), lParam)) bHandled = false;
    } else if (uMsg == ASYNC_UM_STOP_WAITING) {
        if (waiting_) NotifyEvent(kesto::UnicodeToAnsi(DUI_MSGTYPE_MUSIC_STOP_WAITING));
        // Left unhandled even after acting on it, so other receivers can end their waiting too.
        bHandled = false;
    } else if (uMsg == ASYNC_UM_MEDIA_COUNT_CHANGED && code == static_cast<int32_t>(WM_MUSIC_EVENT)) {
        // Drops the stored songs but sends no request; the next OnShown loads the list because
        // listFilled_ is now false.
        ClearMusicList();
    } else {
        bHandled = false;
    }
    return 0;
}

// --- actions --------------------------------------------------------------------------------------

template <class Visit>
void MusicManagerUI::ForEachSelectedRow(Visit visit) {
    // Visits the selected rows in the order GetSelection gives, skipping an item that is not a
    // song row.
    MultiSelectListUI* list = List();
    if (!list) return;
    for (int index : list->GetSelection())
        if (auto* row = ControlAs<MusicListItemUI>(list->GetItemAt(index), L"song")) visit(*row);
}

uint64_t MusicManagerUI::GetSelectedSize() {
    uint64_t total = 0;
    ForEachSelectedRow([&](MusicListItemUI& row) {
        // Negative sizes count as 0, since the cast to unsigned would make them huge. Each size is
        // rounded before adding: 1000.4, 2000 and -1 give 1000 + 2000 + 0 = 3000.
        total += static_cast<uint64_t>(std::llround(std::max(0.0, row.GetSong().size)));
    });
    return total;
}

std::vector<std::string> MusicManagerUI::GetSelectedPaths(bool onlyNonEmpty) {
    std::vector<std::string> paths;
    ForEachSelectedRow([&](MusicListItemUI& row) {
        // An export leaves out empty songs, while a delete takes them as well.
        if (!onlyNonEmpty || row.GetSong().size > 0) paths.push_back(row.GetSong().path);
    });
    return paths;
}

void MusicManagerUI::DeleteSelectedMusic() {
    // Collected before the question is asked, so a list rebuilt while the dialog is open does not
    // change what gets deleted.
    const std::vector<std::string> paths = GetSelectedPaths(false);
    if (paths.empty()) return;
    if (!AskToDelete(OwnerWindow())) return;
    const auto request = kesto::connection::FileDeleteRequest(kesto::connection::DeletingPage::Music, paths);
    // The rows stay until the phone's answer arrives and MessageHandler reloads the list.
    MediaConnection().ExecuteCommand(&request.command, request.channel);
}

// Paths and total come from the same selection, and the songs left out of the paths add 0 bytes,
// so the total fits the files being copied.
void MusicManagerUI::ExportMusic() { transfers_.Export(OwnerWindow(), GetSelectedPaths(true), GetSelectedSize()); }

void MusicManagerUI::ImportMusic() { transfers_.Import(OwnerWindow()); }

}  // namespace kesto::pages
