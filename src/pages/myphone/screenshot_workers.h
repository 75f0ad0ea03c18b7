#pragma once
// The summary page's screenshot workers. A capture worker grabs the phone's screen into a file of
// the phone's screenshot folder (and, when asked, saves it elsewhere, with or without the phone's
// frame); the play worker keeps grabbing frames until it is stopped. Captures take turns on one
// mutex; a play frame in progress ends first, and play then waits while captures are pending.
// Workers never touch controls: they post what the page must show to the main window
// (ASYNC_UM_SCREENSHOT_READY with the file, ASYNC_UM_SCREENSHOT_NOTICE with a notice).

#include <atomic>
#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>
#include <boost/thread/thread.hpp>
#include <string>

namespace kesto::pages {

// The frame picture around the phone's screen; the screen's top left inside it.
struct PhoneShellFrame {
    std::string imagePath;  // UTF-8
    int screenLeft = 0;
    int screenTop = 0;
};

struct CaptureJob {
    std::string serial;
    std::string filePath;  // the file of the screenshot folder that the page shows
    std::string savePath;  // where the user asked to save; empty: only refresh the view
    bool includeShell = false;
    PhoneShellFrame shell;
};

struct PlayJob {
    std::string serial;
    std::string folder;  // the screenshot folder, with its trailing separator
    int intervalMs = 1000;
};

class ScreenshotWorkers {
public:
    ScreenshotWorkers() = default;
    // Interrupts and joins every worker.
    ~ScreenshotWorkers();
    ScreenshotWorkers(const ScreenshotWorkers&) = delete;
    ScreenshotWorkers& operator=(const ScreenshotWorkers&) = delete;

    void Capture(CaptureJob job);
    void StartPlay(PlayJob job);
    // Play mode on without a player (none could start): the play button's next click turns it off.
    void MarkPlaying() { m_playing = true; }
    // The play worker ends at its next loop test.
    void StopPlay() { m_playing = false; }
    bool IsPlaying() const { return m_playing; }
    // Interrupts and joins the capture workers, then the play workers; play is off afterwards.
    void StopAll();

private:
    void RunCapture(const CaptureJob& job);
    bool CaptureStep(const CaptureJob& job);
    void RunPlay(const PlayJob& job);
    void PlayFrame(const PlayJob& job);

    boost::mutex m_screenshotMutex;
    boost::condition_variable m_playCond;
    std::atomic<int> m_pendingCaptures{0};  // decreased under m_screenshotMutex
    std::atomic<bool> m_playing{false};
    boost::thread_group m_captureThreads;
    boost::thread_group m_playThreads;
};

// A name for a new screenshot file: the tick count (milliseconds since start-up) and a sequence
// number, so two captures in one millisecond never share a file. "123456_7.png".
std::string NewScreenshotFileName();

}  // namespace kesto::pages
