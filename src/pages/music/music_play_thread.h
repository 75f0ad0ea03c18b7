#pragma once
// The music centre's play thread: the one owner of the page's player. Every player call runs on
// it: a new song (stop, start the album picture, open, report) and the page's own calls (play,
// pause, volume, seek), which the page queues. Only the newest song waits; a newer one replaces
// it before it is opened, and drops the calls queued for the song before. While a song is open the
// thread publishes its position forty times a second, so the page reads position and duration
// without touching the player.
//
// The album thread loads one song's picture at a time: it is stopped and joined before the next
// song's starts, and when the play thread ends.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "pages/music/play_request.h"
#include "platform/media/music_player.h"

namespace kesto::pages {

class MusicPlayThread {
public:
    using PlayerCall = std::function<void(kesto::platform::media::MusicPlayer&)>;
    struct Hooks {
        // On the play thread, once the song is open (or failed to open): the request goes back.
        std::function<void(std::unique_ptr<PlayRequest>)> opened;
        // On the album thread: the request's copy, with its picture file when there is one.
        std::function<void(std::unique_ptr<PlayRequest>)> albumLoaded;
        // On the album thread: the folder for album pictures.
        std::function<std::wstring()> albumFolder;
    };

    MusicPlayThread(kesto::platform::media::MusicPlayerOptions options, Hooks hooks);
    // Drops what waits, stops the player and joins both threads.
    ~MusicPlayThread();
    MusicPlayThread(const MusicPlayThread&) = delete;
    MusicPlayThread& operator=(const MusicPlayThread&) = delete;

    // Queues the song in place of any that waits.
    void RequestPlay(std::unique_ptr<PlayRequest> request);
    void ClearPendingRequests();
    // Queues a player call after the ones already queued.
    void Call(PlayerCall call);

    // As published by the play thread: 100-ns units, 0 / -1 while no song is open.
    int64_t Duration() const { return duration_.load(); }
    int64_t Position() const { return position_.load(); }

private:
    void Run();
    void OpenSong(kesto::platform::media::MusicPlayer& player, std::unique_ptr<PlayRequest> request);
    void StartAlbumThread(const PlayRequest& request);
    void Publish(const kesto::platform::media::MusicPlayer& player);

    const kesto::platform::media::MusicPlayerOptions options_;
    const Hooks hooks_;
    std::mutex lock_;
    std::condition_variable wake_;
    std::unique_ptr<PlayRequest> pending_;
    std::deque<PlayerCall> calls_;
    bool quit_ = false;
    std::atomic<int64_t> duration_{0};
    std::atomic<int64_t> position_{-1};
    std::jthread album_;  // the play thread's alone
    std::thread thread_;  // last: starts once everything above exists
};

}  // namespace kesto::pages
