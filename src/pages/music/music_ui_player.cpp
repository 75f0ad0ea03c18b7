// The music centre page's player: songs from the store page, what the play and album threads
// report, the play and pause buttons, the progress timer, seeks and the volume.
#include "connection/bus/window_message_ids.h"
#include "foundation/log.h"
#include "foundation/records/download_task_info.h"
#include "pages/apps/control_switches.h"
#include "pages/music/music_play_thread.h"
#include "pages/music/music_texts.h"
#include "pages/music/music_ui.h"
#include "pages/music/volume_table.h"
#include "services/download/music_info.h"

namespace kesto::pages {

using namespace DuiLib;
using kesto::platform::media::MusicPlayer;

namespace {

constexpr UINT kProgressPeriodMs = 100;
// The player publishes times in 100-ns units, so a duration of 2150000000 is 215 seconds.
constexpr int64_t kUnitsPerSecond = 10000000;

}  // namespace

// Without a player the request is simply dropped.
void MusicUI::RequestPlay(std::unique_ptr<PlayRequest> request) {
    if (player_) player_->RequestPlay(std::move(request));
}

void MusicUI::ClearPendingRequests() {
    if (player_) player_->ClearPendingRequests();
}

void MusicUI::OnListen(const DownloadTaskInfo& task) {
    if (task.downloadUrl.empty()) {
        KLOG_DEBUG("MusicUI--an empty URL is received");
        return;
    }
    // Both buttons stay off until the song has opened; ShowPlaying then enables the one it shows.
    EnableControl(play_, false);
    EnableControl(pause_, false);
    // The task may carry another kind of record, or none. The cast then gives null, and the
    // singer, name and picture key stay empty.
    const auto* song = dynamic_cast<const kesto::services::MusicInfo*>(task.app.get());
    auto request = std::make_unique<PlayRequest>(task.downloadUrl, task.title, song ? song->singer : std::wstring(),
                                                 task.imageUrl, song ? song->name : std::wstring(),
                                                 song ? song->pictureKey : std::wstring());
    // The number must be set before the request is moved away. Raising the counter also makes
    // answers for earlier songs stale at once, before this one has opened.
    request->SetNumber(++requestCounter_);
    RequestPlay(std::move(request));
}

void MusicUI::OnPlayOpened(std::unique_ptr<PlayRequest> request) {
    if (!request || request->GetNumber() != requestCounter_) return;  // a newer song was asked for
    current_ = std::move(request);
    const int32_t volume = volume_;
    // The call runs on the play thread, so it takes a copy of the volume and does not read the
    // page's field there. The volume is set before Play, so that the song does not start at
    // another level.
    player_->Call([volume](MusicPlayer& player) {
        player.SetVolume(volume);
        player.Play();
    });
    paused_ = false;
    ShowPlaying(true);
    if (song_) song_->SetText(current_->GetTitle().c_str());
    if (singer_) {
        singer_->SetText(current_->GetSinger().c_str());
        singer_->SetVisible(!current_->GetSinger().empty());
    }
    if (duration_) duration_->SetText(DurationText(PlayerDuration() / kUnitsPerSecond).c_str());
    StartProgressTimer();
}

void MusicUI::OnAlbumLoaded(const PlayRequest& request) {
    // A picture that arrives after a newer song was asked for must not replace that song's
    // picture.
    if (request.GetNumber() == requestCounter_ && album_) album_->SetBkImage(request.GetPictureFile().c_str());
}

void MusicUI::ShowPlaying(bool playing) {
    ShowControl(play_, !playing);
    ShowControl(pause_, playing);
    EnableControl(playing ? pause_ : play_, true);
}

void MusicUI::PausePlayback() {
    ShowPlaying(false);
    if (player_) player_->Call([](MusicPlayer& player) { player.Pause(); });
    paused_ = true;
    StopProgressTimer();
}

// A paused song resumes where it is. Otherwise the last song has ended and is requested afresh
// under a new number; current_ stays null until OnPlayOpened takes the answer.
void MusicUI::OnPlayClicked() {
    if (paused_) {
        paused_ = false;
        ShowPlaying(true);
        player_->Call([](MusicPlayer& player) { player.Play(); });
        StartProgressTimer();
    } else if (current_) {
        auto again = std::make_unique<PlayRequest>(*current_);
        again->SetNumber(++requestCounter_);
        current_.reset();
        RequestPlay(std::move(again));
    }
}

void MusicUI::OnProgressTick() {
    const int value = ProgressValue(PlayerPosition(), PlayerDuration());
    if (progress_) progress_->SetValue(value);
    // A value of 1000 counts as the end of the song. paused_ is then false while current_ is kept,
    // which makes the next click on play request the same song again.
    if (value < 1000) return;
    player_->Call([](MusicPlayer& player) { player.Stop(); });
    paused_ = false;
    StopProgressTimer();
    ShowPlaying(false);
    if (progress_) progress_->SetValue(0);
}

void MusicUI::OnSeek(int value) {
    const int64_t duration = PlayerDuration();
    const int64_t target = SeekTarget(value, duration);
    // SetPosition takes pointers, and the call runs after this method may have returned. Both
    // values are captured by copy, so the pointers refer to the lambda's own members.
    player_->Call([target, duration](MusicPlayer& player) { player.SetPosition(&target, &duration, true); });
    StartProgressTimer();
    if (song_) song_->SetFocus();
}

void MusicUI::OnVolume(int value) {
    // Kept in the page as well, so that OnPlayOpened can give it to the next song. A slider at 50
    // gives -1408, which is -14.08 dB.
    volume_ = VolumeForSlider(value);
    const int32_t volume = volume_;
    player_->Call([volume](MusicPlayer& player) { player.SetVolume(volume); });
    KLOG_DEBUG("volume %d", volume);
}

void MusicUI::StartProgressTimer() {
    if (m_pManager) m_pManager->SetTimer(this, kProgressTimer, kProgressPeriodMs);
}

void MusicUI::StopProgressTimer() {
    if (m_pManager) m_pManager->KillTimer(this, kProgressTimer);
}

}  // namespace kesto::pages
