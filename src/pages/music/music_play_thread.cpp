/*
 * Runs a media player on a worker thread that is fed through a slot for one song and a queue of
 * calls, both guarded by lock_. Each turn of the loop moves the waiting work out under the lock,
 * then opens the song, runs the calls and publishes the times with the lock released, so callers
 * wait for a short swap and not for the player. Results go back through the hooks, on whichever of
 * the two threads has them.
 */
#include "pages/music/music_play_thread.h"

#include <chrono>

#include "foundation/log.h"
#include "foundation/text/text_convert.h"
#include "pages/music/album_picture.h"

namespace kesto::pages {

using kesto::platform::media::MusicPlayer;

namespace {
constexpr auto kPositionPeriod = std::chrono::milliseconds(25);
}

MusicPlayThread::MusicPlayThread(kesto::platform::media::MusicPlayerOptions options, Hooks hooks)
    : options_(std::move(options)), hooks_(std::move(hooks)), thread_([this] { Run(); }) {}

// A turn already under way is finished first, so the join can last as long as the opening of a
// song, and the hooks may still be called until it returns.
MusicPlayThread::~MusicPlayThread() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        pending_.reset();
        calls_.clear();
        quit_ = true;
    }
    wake_.notify_all();
    KLOG_DEBUG("MusicUI:  start to end play thread...");
    thread_.join();
    KLOG_DEBUG("MusicUI:  Complete to end play thread...");
}

void MusicPlayThread::RequestPlay(std::unique_ptr<PlayRequest> request) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        pending_ = std::move(request);
        // Calls queued from here on belong to the new song: Run opens the song before it makes the
        // calls of the same turn.
        calls_.clear();
    }
    wake_.notify_all();
}

void MusicPlayThread::ClearPendingRequests() {
    std::lock_guard<std::mutex> guard(lock_);
    pending_.reset();
}

void MusicPlayThread::Call(PlayerCall call) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        calls_.push_back(std::move(call));
    }
    wake_.notify_all();
}

void MusicPlayThread::Run() {
    MusicPlayer player(options_);
    bool open = false;
    for (;;) {
        std::unique_ptr<PlayRequest> request;
        std::deque<PlayerCall> calls;
        {
            std::unique_lock<std::mutex> guard(lock_);
            const auto ready = [&] { return quit_ || pending_ || !calls_.empty(); };
            // open stays true from the first song on, so the loop then wakes about every 25 ms to
            // publish the times; before that it sleeps until there is work.
            if (open) wake_.wait_for(guard, kPositionPeriod, ready);
            else wake_.wait(guard, ready);
            if (quit_) break;
            // Moving the request out leaves pending_ null, and the swap leaves calls_ empty, so
            // the next wait does not see the same work again.
            request = std::move(pending_);
            calls.swap(calls_);
        }
        if (request) {
            OpenSong(player, std::move(request));
            open = true;
        }
        for (PlayerCall& call : calls) call(player);
        Publish(player);
    }
    player.Stop();
    album_.request_stop();
    if (album_.joinable()) album_.join();
    KLOG_DEBUG("MusicUI:  Complete to end album thread...");
}

void MusicPlayThread::OpenSong(MusicPlayer& player, std::unique_ptr<PlayRequest> request) {
    player.Stop();
    StartAlbumThread(*request);
    KLOG_DEBUG("MusicUI: Start to load music %s", AnsiToUtf8(request->GetUrl()).c_str());
    player.Open(AnsiToUnicode(request->GetUrl()));
    KLOG_DEBUG("MusicUI:  Complete to load music %s", AnsiToUtf8(request->GetUrl()).c_str());
    // Published before the hook runs, so whoever handles the opened song already reads its own
    // times.
    duration_ = player.GetDuration();
    position_ = player.GetPosition();
    if (hooks_.opened) hooks_.opened(std::move(request));
}

void MusicPlayThread::StartAlbumThread(const PlayRequest& request) {
    KLOG_DEBUG("MusicUI: Stop to album thread...");
    album_.request_stop();
    if (album_.joinable()) album_.join();
    // The thread works on its own copy because the request itself is handed to the opened hook,
    // and LoadAlbumImage writes the picture file into that copy. A load that was asked to stop
    // reports nothing, so the picture of a song already replaced is dropped.
    album_ = std::jthread([this, copy = request](std::stop_token stop) mutable {
        LoadAlbumImage(copy, hooks_.albumFolder ? hooks_.albumFolder() : std::wstring(), stop);
        if (!stop.stop_requested() && hooks_.albumLoaded) hooks_.albumLoaded(std::make_unique<PlayRequest>(copy));
    });
}

void MusicPlayThread::Publish(const MusicPlayer& player) {
    duration_ = player.GetDuration();
    position_ = player.GetPosition();
}

}  // namespace kesto::pages
