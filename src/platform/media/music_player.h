#pragma once
// MusicPlayer: plays one song on the PC through one GStreamer playbin (audio only). Times are in
// 100-nanosecond units, volumes in hundredths of a decibel (0 full, -10000 silent).
//
// Every operation is serialised by the player's lock and none waits on the stream, except Open:
// it waits, bounded, until the stream is ready or has failed, without holding the lock, so a
// caller reading the position meanwhile is answered at once (as a closed player). Close, from any
// thread, ends such a wait.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

typedef struct _GstElement GstElement;

namespace kesto::platform::media {

struct MusicPlayerOptions {
    // Folders whose files may be opened; http and https addresses always may.
    std::vector<std::filesystem::path> allowedFolders;
    // The audio output as a launch description; tests use "fakesink sync=true".
    std::string audioSink = "autoaudiosink";
    // How long Open waits for the stream.
    std::chrono::milliseconds openTimeout{10000};
};

// The stream volume (0 to 1) of a volume in hundredths of a decibel: 10^(v/2000), clamped;
// -10000 and below are silence.
double LinearVolume(int32_t hundredthsOfDecibel);

class MusicPlayer {
public:
    explicit MusicPlayer(MusicPlayerOptions options = {});
    ~MusicPlayer();
    MusicPlayer(const MusicPlayer&) = delete;
    MusicPlayer& operator=(const MusicPlayer&) = delete;

    // Closes what was open, then opens `source` (a file path or an http(s) address) paused at its
    // start and reads its duration. Logs "don't support the audio file format!" for a stream it
    // cannot decode and "failed to play the music!" for any other failure.
    bool Open(const std::wstring& source);
    // Stops and forgets the song; the duration stays readable.
    void Close();
    bool Play();
    bool Pause();
    // Pauses; the position stays where it was.
    bool Stop();
    bool SetVolume(int32_t hundredthsOfDecibel);
    // The duration read by the last successful Open; 0 before any.
    int64_t GetDuration() const;
    // -1 when no song is open or the position is unknown.
    int64_t GetPosition() const;
    // Seeks to key frames: `current` and `stop` absolute, or relative to the present ones; both
    // kept within the duration. A null pointer leaves that position as it is.
    bool SetPosition(const int64_t* current, const int64_t* stop, bool absolute);

private:
    enum class Preroll { Ready, Unsupported, Failed };

    bool EnsurePlaybinLocked();
    void CloseLocked();
    bool StartPrerollLocked(const std::string& uri);
    Preroll WaitForPreroll(GstElement* playbin, bool started) const;
    bool FinishOpen(uint64_t generation, Preroll preroll);
    int64_t SeekTargetLocked(const int64_t* offset, bool absolute, int64_t base) const;

    const MusicPlayerOptions options_;
    std::mutex openLock_;  // one Open at a time
    mutable std::mutex lock_;
    GstElement* playbin_ = nullptr;
    bool ready_ = false;
    int64_t duration_ = 0;
    int64_t stop_ = -1;        // the stop position last asked for; -1: the end
    uint64_t generation_ = 0;  // advanced by every Close
};

}  // namespace kesto::platform::media
