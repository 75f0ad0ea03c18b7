// The music centre page: construction, the skin, and the dispatch of notifications, window
// messages and events to the list and player parts (music_ui_list.cpp, music_ui_player.cpp).
#include "pages/music/music_ui.h"

#include <cwctype>

#include "connection/bus/window_message_ids.h"
#include "foundation/log.h"
#include "foundation/records/download_task_info.h"
#include "foundation/text/text_convert.h"
#include "connection/adb/adb_device.h"
#include "foundation/folders/app_folders.h"
#include "pages/media/media_link.h"
#include "pages/media/music_webkit_callback.h"
#include "pages/music/music_play_thread.h"
#include "pages/music/volume_table.h"
#include "shell/app/post_helpers.h"
#include "shell/app/web_origins.h"
#include "shell/controls/popup_dialog.h"
#include "webview/web_view_ui.h"

namespace kesto::pages {

using namespace DuiLib;

namespace {

constexpr const char* kMusicPagePath = "/music/view-v2";

// A function-local static, so the options exist from the first use, whichever of the setter and
// the page comes first.
kesto::platform::media::MusicPlayerOptions& PlayerOptions() {
    static kesto::platform::media::MusicPlayerOptions options;
    return options;
}

// The assistant server's music page on the first configured music host. With none configured it
// is the bare path, as the store's address is without a server: the view refuses it and shows
// its error page instead of waiting for ever.
std::string MusicPageUrl() {
    const auto origins = kesto::shell::CurrentWebOrigins().music;
    return (origins.empty() ? std::string() : origins.front()) + kMusicPagePath;
}

// Notification types and sender names are lowered before they are compared, so the names they are
// compared with in Notify and OnOwnNotify have to be written in lower case.
std::wstring Lower(std::wstring_view text) {
    std::wstring lower(text);
    for (wchar_t& c : lower) c = static_cast<wchar_t>(std::towlower(c));
    return lower;
}

}  // namespace

// Has to be called before a page's Init, which copies the options into its play thread; a later
// call does not reach a player that exists already.
void SetMusicPlayerOptions(const kesto::platform::media::MusicPlayerOptions& options) { PlayerOptions() = options; }

MusicUI::MusicUI() : processors_(MediaConnection()) { SetLocateUrl(MusicPageUrl()); }

MusicUI::~MusicUI() {
    processors_.RemoveAll();  // no reply reaches the page from now on
    ClearOfflineSongs();
    SetWebView(nullptr);
    if (m_pManager) m_pManager->KillTimer(this);
    player_.reset();  // stops the player, drops what waits and joins the play and album threads
}

void MusicUI::Init() {
    KLOG_DEBUG("enter MusicUI::Init()");
    BasicPanel::Init();
    // A page that already has its content is left alone, so the controls, processors and play
    // thread are set up once.
    if (GetCount() > 0) return;
    CMusicWebKitDialogBuilderCallback callback;
    CDialogBuilder builder;
    CControlUI* root = builder.Create(L"MusicCenterUI.xml", L"xml", &callback, m_pManager, nullptr);
    // On this path no play thread is made, so player_ stays null and its users have to test it.
    if (!root) {
        RemoveAll();
        return;
    }
    Add(root);
    // The controls are looked up before the processors are registered, so a reply finds the
    // pointers already set.
    FindControls();
    RegisterProcessors();
    const std::wstring view = L"MusicWebView";
    SetWebView(ControlAs<kesto::webview::CWebViewUI>(FindSubControl(view.c_str()), view.c_str()));
    if (volumeSlider_) volume_ = VolumeForSlider(volumeSlider_->GetValue());
    // The hooks run on the play and album threads, so they post to the main window and leave the
    // page's controls alone. They capture nothing of the page, and the request travels with the
    // message until OnMusicMessage takes it.
    MusicPlayThread::Hooks hooks;
    hooks.opened = [](std::unique_ptr<PlayRequest> request) {
        kesto::shell::PostToMainWindow(WM_MUSIC_CENTER_EVENT, MUSIC_PLAY_OPENED, std::move(request));
    };
    hooks.albumLoaded = [](std::unique_ptr<PlayRequest> request) {
        kesto::shell::PostToMainWindow(WM_MUSIC_CENTER_EVENT, MUSIC_ALBUM_LOADED, std::move(request));
    };
    // Asked anew for each song, so the folder follows the phone that is current when the picture
    // is loaded.
    hooks.albumFolder = [] {
        return GetDeviceAlbumImageFolder(kesto::connection::AdbDeviceList::getInstance().getCurrentSerial());
    };
    player_ = std::make_unique<MusicPlayThread>(PlayerOptions(), std::move(hooks));
}

// The strings are the names given in the skin, "songer" among them, and have to change together
// with it.
void MusicUI::FindControls() {
    auto find = [this](const wchar_t* name) { return FindSubControl(name); };
    waitingControl_ = find(L"offline_music_waiting");
    list_ = ControlAs<CListUI>(find(L"OfflineMusicList"), L"OfflineMusicList");
    play_ = find(L"play");
    pause_ = find(L"pause");
    song_ = find(L"song");
    singer_ = find(L"songer");
    duration_ = find(L"duration");
    volumeSlider_ = ControlAs<CSliderUI>(find(L"volume"), L"volume");
    progress_ = ControlAs<CSliderUI>(find(L"progress"), L"progress");
    album_ = find(L"album_image");
    empty_ = find(L"empty");
    disconnected_ = find(L"disconnected");
}

HWND MusicUI::MainWindow() const { return m_pManager ? m_pManager->GetPaintWindow() : 0; }

// Climbs from the control through its parents. The page counts as its own control; null does not,
// so a notification without a sender reaches none of the page's own handlers.
bool MusicUI::IsOwnControl(CControlUI* control) const {
    for (CControlUI* c = control; c; c = c->GetParent())
        if (c == this) return true;
    return false;
}

// Sent with the page as sender, which is what OnOwnNotify requires of the start and stop waiting
// notifications.
void MusicUI::NotifyEvent(const std::string& text) {
    if (m_pManager) m_pManager->SendNotify(this, AnsiToUnicode(text).c_str());
}

// Without a player these give 0 and -1, the same values the play thread starts with, so callers
// need no case of their own for it.
int64_t MusicUI::PlayerDuration() const { return player_ ? player_->Duration() : 0; }
int64_t MusicUI::PlayerPosition() const { return player_ ? player_->Position() : -1; }

// Connection changes are accepted from any sender and the tab button is known by its name;
// whatever is left counts only when it comes from inside this page.
void MusicUI::Notify(TNotifyUI& msg) {
    const std::wstring type = Lower(msg.sType);
    const std::wstring sender = msg.pSender ? Lower(std::wstring(msg.pSender->GetName())) : std::wstring();
    if (type == DUI_MSGTYPE_USER_CONNECTED) {
        OnConnected();
    } else if (type == DUI_MSGTYPE_USER_DISCONNECTED) {
        OnDisconnected();
    } else if (sender == L"optionmusiccenter" && type == DUI_MSGTYPE_SELECTCHANGED) {
        KLOG_DEBUG("music clicked!");
        Locate();
    } else if (sender == L"optionmusiccenter" && type == DUI_MSGTYPE_CLICK) {
        // No second list is asked for while one is awaited, and none without a phone.
        if (!waiting_ && connected_) RequestOfflineMusicList();
    } else if (IsOwnControl(msg.pSender)) {
        OnOwnNotify(type, sender, msg);
    }
}

// Notifications of the page itself and its controls: other pages use the same names.
void MusicUI::OnOwnNotify(const std::wstring& type, const std::wstring& sender, TNotifyUI& msg) {
    if (msg.pSender == this && type == DUI_MSGTYPE_MUSIC_START_WAITING) {
        if (!waiting_) StartWaiting();
    } else if (msg.pSender == this && type == DUI_MSGTYPE_MUSIC_STOP_WAITING) {
        StopWaiting();
    } else if (type == DUI_MSGTYPE_CLICK && sender == L"pause") {
        PausePlayback();
    } else if (type == DUI_MSGTYPE_CLICK && sender == L"play") {
        OnPlayClicked();
    } else if (type == DUI_MSGTYPE_CLICK && sender == L"set_ringtone_btn") {
        OnRingtoneButton(msg.pSender);
    } else if (type == DUI_MSGTYPE_SETFOCUS && sender == L"progress") {
        // Focus on the slider stops the timer behind OnProgressTick, so its ticks do not get in
        // the way of a drag; the seek follows when the value changes.
        StopProgressTimer();
    } else if (type == DUI_MSGTYPE_VALUECHANGED && sender == L"progress" && progress_) {
        OnSeek(progress_->GetValue());
    } else if (type == DUI_MSGTYPE_VALUECHANGED && sender == L"volume" && volumeSlider_) {
        OnVolume(volumeSlider_->GetValue());
    }
}

// Two forms of message are taken: the page's own message with a code in wParam, and the list end
// message, where wParam names the page it is for. The end of another page's list therefore stays
// unhandled here.
LRESULT MusicUI::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) {
    if (uMsg == WM_MUSIC_CENTER_EVENT) {
        bHandled = true;
        OnMusicMessage(static_cast<int32_t>(wParam), lParam);
    } else if (uMsg == ASYNC_UM_MUSIC_LIST_END && wParam == WM_MUSIC_CENTER_EVENT) {
        bHandled = true;
        OnListEnd();
    }
    return 0;
}

// Some codes carry an owned object in lParam. Each such case takes it once, as the type it was
// posted with; a new code with a payload needs its own TakePayload.
void MusicUI::OnMusicMessage(int32_t code, LPARAM lParam) {
    switch (code) {
    case MUSIC_RINGTONE_SET: ShowRingtoneNotice(); break;
    case ASYNC_UM_MUSIC_LIST_UPDATED: FillOfflineMusicList(); break;
    // The old songs go before the new request, so the answer fills an empty list.
    case MUSIC_CENTRE_DELETE_ANSWERED:
        ClearOfflineSongs();
        RequestOfflineMusicList();
        break;
    case MUSIC_MENU_COMMAND:
        if (auto name = TakePayload<CDuiString>(lParam)) OnMenuCommand(std::wstring(*name));
        break;
    case MUSIC_LISTEN:
        if (auto task = TakePayload<DownloadTaskInfo>(lParam)) OnListen(*task);
        break;
    // Passed on without a test, unlike the other payloads, so OnPlayOpened has to deal with a null
    // request itself.
    case MUSIC_PLAY_OPENED: OnPlayOpened(TakePayload<PlayRequest>(lParam)); break;
    // MUSIC_ALBUM_LOADED has the value of MUSIC_PLAY_ENDED, so this switch cannot hold a case for
    // both.
    case MUSIC_ALBUM_LOADED:
        if (auto request = TakePayload<PlayRequest>(lParam)) OnAlbumLoaded(*request);
        break;
    default: break;
    }
}

// One notice at a time: a success arriving while it shows is not told again.
void MusicUI::ShowRingtoneNotice() {
    if (noticeOpen_) return;
    noticeOpen_ = true;
    // The dialog is given the address of this local, and noticeOpen_ falls right after the call:
    // both rely on ShowPopup returning only once the dialog has closed.
    int answer = 1;
    kesto::shell::PopupDialogImplBase::ShowPopup(
        MainWindow(), new kesto::shell::PopupDialog(&answer, L"您已成功设置铃声！", kesto::shell::PopupDialog::kNotice), true);
    noticeOpen_ = false;
}

// Only the right button (the menu) and the page's timers; every other event stops here.
void MusicUI::DoEvent(TEventUI& event) {
    if (event.Type == UIEVENT_RBUTTONDOWN) {
        // A row selects itself before it passes the press on, so the menu is for the row under the
        // pointer; with no row selected there is no menu.
        if (SelectedRow()) OpenMenu(event.ptMouse);
    } else if (event.Type == UIEVENT_TIMER && event.wParam == kProgressTimer) {
        OnProgressTick();
    } else if (event.Type == UIEVENT_TIMER && event.wParam == kListTimeoutTimer) {
        // Ending the wait matters beyond the display: while waiting_ is set, a click on the tab
        // asks for no list.
        KLOG_ERROR("MusicUI: the offline music list got no answer");
        StopWaiting();
    }
}

}  // namespace kesto::pages
