/*
 * Takes pictures of a phone's screen on background threads and posts each finished file, or a
 * notice, to the main window. One-shot captures and the repeating player go through the same
 * mutex, and a counter of pending captures makes the player hold back after each frame. Threads
 * run lambdas that hold a raw pointer to the object, so StopAll, which the destructor calls, must
 * join them before any member goes away.
 */
#include "pages/myphone/screenshot_workers.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <system_error>

#include "connection/adb/framebuffer.h"
#include "connection/bus/window_message_ids.h"
#include "foundation/log.h"
#include "shell/app/post_helpers.h"

namespace kesto::pages {

namespace {

void Post(uint32_t message, std::wstring text) {
    shell::PostToMainWindow(message, 0, std::make_unique<std::wstring>(std::move(text)));
}

void ShowScreenshotInfo(const wchar_t* text) { Post(ASYNC_UM_SCREENSHOT_NOTICE, text); }

void UpdateScreenshot(const std::string& file) {
    Post(ASYNC_UM_SCREENSHOT_READY, std::filesystem::path(file).wstring());
}

bool CopyOver(const std::string& from, const std::string& to) {
    // The error_code overload reports a failed copy as false instead of throwing on the worker
    // thread.
    std::error_code error;
    return std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, error);
}

// One capture as the job asks; true when the plain capture is in job.filePath.
bool CaptureAndSave(const CaptureJob& job) {
    if (job.includeShell) {
        // The plain picture must exist first, because the composition reads it from filePath and
        // writes the framed one to savePath. A failed composition only drops the success notice;
        // the view is still refreshed.
        if (!connection::CaptureFramebuffer(job.serial, job.filePath)) return false;
        if (connection::ComposeScreenshotWithShell(job.shell.imagePath, job.filePath, job.savePath, job.shell.screenLeft,
                                                   job.shell.screenTop) == 0)
            ShowScreenshotInfo(L"截屏成功");
        return true;
    }
    if (job.savePath.empty()) return connection::CaptureFramebuffer(job.serial, job.filePath);
    if (!connection::CaptureFramebuffer(job.serial, job.savePath)) return false;
    CopyOver(job.savePath, job.filePath);
    ShowScreenshotInfo(L"截屏成功");
    return true;
}

}  // namespace

std::string NewScreenshotFileName() {
    // The counter is atomic because names can be made on several threads at once; the first suffix
    // is 1.
    static std::atomic<unsigned> sequence{0};
    const auto ticks = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now().time_since_epoch()).count();
    return std::to_string(ticks) + "_" + std::to_string(++sequence) + ".png";
}

ScreenshotWorkers::~ScreenshotWorkers() { StopAll(); }

void ScreenshotWorkers::Capture(CaptureJob job) {
    m_captureThreads.create_thread([this, job = std::move(job)] { RunCapture(job); });
}

void ScreenshotWorkers::StartPlay(PlayJob job) {
    // Set before the thread exists: RunPlay tests the flag first and would end at once if it were
    // still false.
    m_playing = true;
    m_playThreads.create_thread([this, job = std::move(job)] { RunPlay(job); });
}

void ScreenshotWorkers::StopAll() {
    m_captureThreads.interrupt_all();
    m_captureThreads.join_all();
    m_playThreads.interrupt_all();
    m_playThreads.join_all();
    m_playing = false;
}

void ScreenshotWorkers::RunCapture(const CaptureJob& job) {
    try {
        // Leaving here needs no bookkeeping. Once the counter below is raised, the decrement must
        // be reached, or the player would keep waiting.
        boost::this_thread::interruption_point();
    } catch (const boost::thread_interrupted&) {
        return;
    }
    ++m_pendingCaptures;  // before the lock: a play frame in progress ends, then play waits
    boost::unique_lock<boost::mutex> lock(m_screenshotMutex);
    bool ok = false;
    try {
        ok = CaptureStep(job);
    } catch (const boost::thread_interrupted&) {
        ok = false;
    }
    if (ok) UpdateScreenshot(job.filePath);
    // Lowered while the mutex is held, so the player cannot test the count and then miss the
    // notification before it sleeps.
    --m_pendingCaptures;
    m_playCond.notify_all();
}

bool ScreenshotWorkers::CaptureStep(const CaptureJob& job) {
    boost::this_thread::interruption_point();
    const bool ok = CaptureAndSave(job);
    // An interruption during the grab surfaces here, so the file may exist but is not posted.
    boost::this_thread::interruption_point();
    return ok;
}

void ScreenshotWorkers::RunPlay(const PlayJob& job) {
    try {
        while (m_playing) {
            boost::this_thread::interruption_point();
            PlayFrame(job);
            // A plain sleep: an interrupted player ends at its next loop test.
            boost::this_thread::no_interruption_point::sleep_for(boost::chrono::milliseconds(job.intervalMs));
        }
    } catch (const boost::thread_interrupted&) {
        KLOG_DEBUG("the screenshot player was interrupted");
    } catch (const std::exception& error) {
        KLOG_ERROR("the screenshot player stopped: %s", error.what());
    }
    m_playing = false;
}

void ScreenshotWorkers::PlayFrame(const PlayJob& job) {
    const std::string file = job.folder + NewScreenshotFileName();
    boost::unique_lock<boost::mutex> lock(m_screenshotMutex);
    if (connection::CaptureFramebuffer(job.serial, file)) UpdateScreenshot(file);
    // Returns at once when the count is 0. Otherwise it releases the mutex while waiting, which
    // lets the captures run: with two pending, the player goes on only after 2, 1, 0. The wait is
    // also an interruption point, so StopAll can end it.
    m_playCond.wait(lock, [this] { return m_pendingCaptures.load() == 0; });
}

}  // namespace kesto::pages
