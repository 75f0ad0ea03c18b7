#pragma once
// The music centre page (tag "MusicCenter", skin "MusicCenterUI.xml"): the music store's web page
// beside two things of the program's own. The phone's offline songs, at most 100 rows, each with
// a ring-tone button and a context menu (call or message ring tone, delete). And a small player
// for the songs the store page asks to hear (2826/19046): title, singer, album picture, progress
// and volume.
//
// Threads: list replies arrive on link threads, which only append to the songs under the page's
// mutex and post the page's messages. The player belongs to the play thread (MusicPlayThread);
// the page queues its calls there and reads the published position. Request numbers are given on
// the UI thread only, and a play thread's or album thread's answer for an older number is dropped.
// A list request that stays unanswered ends its wait after 30 s, or when the phone disconnects.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "pages/media/media_page_parts.h"
#include "pages/media/registered_processors.h"
#include "pages/music/play_request.h"
#include "phonedata/files/file_list.h"
#include "platform/media/music_player.h"
#include "shell/controls/basic_panel.h"
#include "webview/web_locator.h"

class DownloadTaskInfo;

namespace kesto::pages {

class CMusicListItemUI;
class MusicPlayThread;

// The player the music centre pages build from now on uses these options (tests: a fake sink).
void SetMusicPlayerOptions(const kesto::platform::media::MusicPlayerOptions& options);

class MusicUI : public kesto::shell::BasicPanel, public kesto::webview::IWebLocator, public MainWindowUpdater {
public:
    DUI_DECLARE_CONTROL(MusicUI, DuiLib::CContainerUI, L"MusicUI", L"MusicUI", kesto::webview::IWebLocator)
    static constexpr int kMaxRows = 100;
    static constexpr DuiLib::UINT kProgressTimer = 400;
    static constexpr DuiLib::UINT kListTimeoutTimer = 401;
    static constexpr DuiLib::UINT kListTimeoutMs = 30000;

    MusicUI();
    ~MusicUI() override;

    void Init() override;
    void Notify(DuiLib::TNotifyUI& msg) override;
    DuiLib::LRESULT MessageHandler(DuiLib::UINT uMsg, DuiLib::WPARAM wParam, DuiLib::LPARAM lParam,
                                   bool& bHandled) override;
    void DoEvent(DuiLib::TEventUI& event) override;

    // IFileListUpdater (link threads)
    void OnFileListResponse(const kesto::phonedata::CFileListResponse& response) override;
    std::string GetUpdaterName() override { return {}; }
    void NotifyEvent(const std::string& text) override;
    void UpdateProgress(kesto::phonedata::FileTransferProgress) override {}

    // The offline list.
    void RequestOfflineMusicList();
    void FillOfflineMusicList();
    bool AddMusicItem(DuiLib::CListUI& list, const kesto::phonedata::MusicFileInfo& song, bool append);
    void ClearOfflineSongs();
    void StartWaiting();
    void StopWaiting();
    void OnMenuCommand(const std::wstring& name);

    // The player.
    void PausePlayback();
    void RequestPlay(std::unique_ptr<PlayRequest> request);
    void ClearPendingRequests();

    bool IsWaiting() const { return waiting_; }
    bool IsPaused() const { return paused_; }
    int32_t RequestNumber() const { return requestCounter_; }
    int32_t CurrentVolume() const { return volume_; }
    // The song shown as playing (null: none).
    const PlayRequest* CurrentRequest() const { return current_.get(); }
    // What the play thread last published (100-ns units).
    int64_t PlayerDuration() const;
    int64_t PlayerPosition() const;
    size_t SongCount();

private:
    void FindControls();
    void RegisterProcessors();
    bool IsOwnControl(DuiLib::CControlUI* control) const;
    void OnOwnNotify(const std::wstring& type, const std::wstring& sender, DuiLib::TNotifyUI& msg);
    void OnConnected();
    void OnDisconnected();
    void OnListEnd();
    void OnRingtoneButton(DuiLib::CControlUI* button);
    void ShowRingtoneNotice();
    CMusicListItemUI* SelectedRow() const;
    void SetRingtone(const CMusicListItemUI& row, bool calling);
    void DeleteSong(const CMusicListItemUI& row);
    void OpenMenu(DuiLib::POINT client);
    DuiLib::HWND MainWindow() const;

    void OnMusicMessage(int32_t code, DuiLib::LPARAM lParam);
    void OnListen(const DownloadTaskInfo& task);
    void OnPlayOpened(std::unique_ptr<PlayRequest> request);
    void OnAlbumLoaded(const PlayRequest& request);
    void OnPlayClicked();
    void OnProgressTick();
    void OnSeek(int value);
    void OnVolume(int value);
    void ShowPlaying(bool playing);
    void StartProgressTimer();
    void StopProgressTimer();

    std::mutex songsLock_;  // guards songs_
    std::vector<kesto::phonedata::MusicFileInfo> songs_;
    bool waiting_ = false;
    bool paused_ = false;
    bool connected_ = false;
    bool noticeOpen_ = false;
    int32_t volume_ = 0;
    int32_t requestCounter_ = 0;
    std::unique_ptr<PlayRequest> current_;
    RegisteredProcessors processors_;

    DuiLib::CControlUI* waitingControl_ = nullptr;
    DuiLib::CListUI* list_ = nullptr;
    DuiLib::CControlUI* play_ = nullptr;
    DuiLib::CControlUI* pause_ = nullptr;
    DuiLib::CControlUI* song_ = nullptr;
    DuiLib::CControlUI* singer_ = nullptr;
    DuiLib::CControlUI* duration_ = nullptr;
    DuiLib::CSliderUI* volumeSlider_ = nullptr;
    DuiLib::CSliderUI* progress_ = nullptr;
    DuiLib::CControlUI* album_ = nullptr;
    DuiLib::CControlUI* empty_ = nullptr;
    DuiLib::CControlUI* disconnected_ = nullptr;
    std::unique_ptr<MusicPlayThread> player_;  // last: its threads post until it is gone
};

}  // namespace kesto::pages
