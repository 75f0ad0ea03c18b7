// The music centre page's offline list: requests and their replies, the rows, the waiting
// indicator, ring tones, the context menu and deletes.
#include "connection/bus/window_message_ids.h"
#include "connection/socket/device_connection_manager.h"
#include "connection/socket/music_requests.h"
#include "foundation/log.h"
#include "foundation/text/text_convert.h"
#include "pages/media/media_link.h"
#include "pages/music/music_list_item.h"
#include "pages/music/music_ui.h"
#include "phonedata/files/file_list.h"
#include "shell/controls/popup_dialog.h"

namespace kesto::pages {

using namespace DuiLib;
using kesto::phonedata::MusicFileInfo;

namespace {

constexpr int32_t kListSubcmd = 0x200;
constexpr int32_t kRingtoneSubcmd = 0x190;
constexpr int32_t kDeleteSubcmd = 0x201;

template <class Request>
void Send(const Request& request) {
    MediaConnection().ExecuteCommand(&request.command, request.channel);
}

// The answer starts as 1 and only 0 counts as yes, so a dialog that closes without writing an
// answer is a refusal. It is read straight after ShowPopup, which therefore has to run the
// question to its end.
bool Ask(HWND owner, const wchar_t* question) {
    int answer = 1;
    kesto::shell::PopupDialogImplBase::ShowPopup(
        owner, new kesto::shell::PopupDialog(&answer, question, kesto::shell::PopupDialog::kQuestion), true);
    return answer == 0;
}

}  // namespace

void MusicUI::RegisterProcessors() {
    // A repeated call keeps the processors of the first one, so that a reply is not handled twice.
    if (!processors_.empty()) return;
    // The replies to deletes are awaited on the audio channel, the list and ring-tone replies on
    // the file channel. A subcommand paired with the wrong channel would leave its request without
    // a reply here.
    const std::pair<int32_t, const char*> replies[] = {{kListSubcmd, kesto::connection::kFileChannel},
                                                       {kRingtoneSubcmd, kesto::connection::kFileChannel},
                                                       {kDeleteSubcmd, kesto::connection::kFileAudioChannel}};
    for (const auto& [subcmd, channel] : replies) {
        auto* processor = new kesto::phonedata::CFileListProcessor(this, &MediaConnection());
        processor->SetSubCmd(subcmd);
        processors_.Add(processor, channel);
    }
}

// --- link threads ---------------------------------------------------------------------------------

void MusicUI::OnFileListResponse(const kesto::phonedata::CFileListResponse& response) {
    // A delete's answer adds no songs and is not acknowledged; the UI thread is only told that it
    // came.
    if (response.subcmd == kDeleteSubcmd) {
        PostWindowMessage(WM_MUSIC_CENTER_EVENT, MUSIC_CENTRE_DELETE_ANSWERED, 0);
        return;
    }
    {
        std::lock_guard<std::mutex> guard(songsLock_);
        // Replies append, so a list may come in several parts. RequestOfflineMusicList empties the
        // vector before it asks for a new list.
        for (const auto& song : response.songs) songs_.push_back(*song);
    }
    // The lock is released before the acknowledgement is sent, and the message is posted last, so
    // that its handler finds these songs already stored.
    Send(kesto::connection::OfflineMusicListAck());
    PostWindowMessage(WM_MUSIC_CENTER_EVENT, ASYNC_UM_MUSIC_LIST_UPDATED, 0);
}

void MusicUI::ClearOfflineSongs() {
    std::lock_guard<std::mutex> guard(songsLock_);
    songs_.clear();
}

size_t MusicUI::SongCount() {
    std::lock_guard<std::mutex> guard(songsLock_);
    return songs_.size();
}

// --- UI thread ------------------------------------------------------------------------------------

void MusicUI::RequestOfflineMusicList() {
    // The old songs go before the request is sent. Clearing afterwards could wipe out a reply that
    // a link thread has already stored.
    ClearOfflineSongs();
    NotifyEvent(UnicodeToAnsi(DUI_MSGTYPE_MUSIC_START_WAITING));
    Send(kesto::connection::OfflineMusicListRequest());
}

// Rebuilds the rows from a copy taken under the lock, so link threads are not held up while
// controls are created. With 250 songs stored the first 100 get rows, and all 250 stay in songs_.
void MusicUI::FillOfflineMusicList() {
    if (!list_) return;
    list_->RemoveAll();
    std::vector<MusicFileInfo> songs;
    {
        std::lock_guard<std::mutex> guard(songsLock_);
        songs.assign(songs_.begin(), songs_.begin() + static_cast<long>(std::min<size_t>(songs_.size(), kMaxRows)));
        if (empty_) empty_->SetVisible(songs_.empty());
    }
    for (const MusicFileInfo& song : songs) {
        // A failed add has already emptied the list, so going on would show only the later songs.
        if (!AddMusicItem(*list_, song, true)) break;
    }
    // Sent after a failed add too, so that the waiting indicator does not stay up.
    NotifyEvent(UnicodeToAnsi(DUI_MSGTYPE_MUSIC_STOP_WAITING));
}

// Builds one row, at the end or, with `append` false, at the top. The list takes the row over only
// when the add succeeds; otherwise it is deleted here, the whole list is emptied and the caller
// gets false.
bool MusicUI::AddMusicItem(CListUI& list, const MusicFileInfo& song, bool append) {
    auto* row = new CMusicListItemUI();
    row->SetFixedHeight(CMusicListItemUI::kHeight);
    row->SetMusicInfo(song);
    row->SetInternVisible(false);
    row->SetInternVisible(true);
    if (!(append ? list.Add(row) : list.AddAt(row, 0))) {
        delete row;
        list.RemoveAll();
        return false;
    }
    list.Invalidate();
    return true;
}

void MusicUI::StartWaiting() {
    waiting_ = true;
    ShowWaitingOver(waitingControl_, list_, true, 48);
    if (m_pManager) m_pManager->SetTimer(this, kListTimeoutTimer, kListTimeoutMs);
}

void MusicUI::StopWaiting() {
    if (m_pManager) m_pManager->KillTimer(this, kListTimeoutTimer);
    ShowWaitingOver(waitingControl_, list_, false);
    waiting_ = false;
}

// Shows whatever songs have arrived by the time the wait ends.
void MusicUI::OnListEnd() {
    StopWaiting();
    FillOfflineMusicList();
}

void MusicUI::OnConnected() {
    if (disconnected_) disconnected_->SetVisible(false);
    connected_ = true;
    // While a request is out no second one is sent: it would clear the songs received so far, and
    // the replies to both would be appended to one list.
    if (!waiting_) RequestOfflineMusicList();
}

// A request still out gets no answer from a phone that is gone: the wait ends here.
void MusicUI::OnDisconnected() {
    // Only the rows go; songs_ keeps its contents until the next request clears it.
    if (list_) list_->RemoveAll();
    connected_ = false;
    if (waiting_) StopWaiting();
    if (disconnected_) disconnected_->SetVisible(true);
    if (empty_) empty_->SetVisible(false);
}

CMusicListItemUI* MusicUI::SelectedRow() const {
    if (!list_) return nullptr;
    const int index = list_->GetCurSel();
    return index < 0 ? nullptr : ControlAs<CMusicListItemUI>(list_->GetItemAt(index), L"OfflineMusicList row");
}

// Climbs from the button to the row that contains it, so the song is the one beside the button and
// not necessarily the selected one. A button outside a row ends the climb at null and nothing is
// asked.
void MusicUI::OnRingtoneButton(CControlUI* button) {
    CControlUI* control = button;
    while (control && !control->GetInterface(CMusicListItemUI::kInterfaceName)) control = control->GetParent();
    auto* row = control ? ControlAs<CMusicListItemUI>(control, L"row") : nullptr;
    if (row && Ask(MainWindow(), L"是否将此歌曲设置为来电铃声？")) SetRingtone(*row, true);
}

void MusicUI::SetRingtone(const CMusicListItemUI& row, bool calling) {
    using kesto::connection::RingtoneKind;
    Send(kesto::connection::SetRingtoneRequest(calling ? RingtoneKind::Calling : RingtoneKind::Notification,
                                               row.GetMusicInfo().path));
}

void MusicUI::DeleteSong(const CMusicListItemUI& row) {
    if (Ask(MainWindow(), L"是否确认删除该音乐？")) Send(kesto::connection::OfflineMusicDeleteRequest(row.GetMusicInfo().path));
}

void MusicUI::OpenMenu(POINT client) {
    if (!m_pManager) return;
    POINT screen = client;
    // The menu is placed in screen coordinates, while the click comes in those of the window.
    ClientToScreen(m_pManager->GetPaintWindow(), &screen);
    auto* menu = new CMenuWnd(m_pManager->GetPaintWindow());
    menu->Init(nullptr, L"MusicCenterUI_menu.xml", L"xml", screen);
}

// Acts on the row selected when the command arrives, not on the point where the menu was opened.
// Without a selection, or with an unknown name, nothing happens.
void MusicUI::OnMenuCommand(const std::wstring& name) {
    const CMusicListItemUI* row = SelectedRow();
    if (!row) return;
    if (name == L"menu_set_calling_ringtone") SetRingtone(*row, true);
    else if (name == L"menu_set_message_ringtone") SetRingtone(*row, false);
    else if (name == L"menu_delete_single") DeleteSong(*row);
}

}  // namespace kesto::pages
