#pragma once
// What the picture, video and music pages do alike for their transfers: the modal progress window,
// the export of phone files to a PC folder (BackupThread on a detached worker, which reports to
// the page until Stop) and the import of PC files to the phone (the page's restore processor on a
// worker the page keeps). UI thread, except where a function says otherwise.
//
// A second import is refused while one runs: two imports on the one restore processor would
// interleave their chunks on the phone.

#include <boost/thread/thread.hpp>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "phonedata/files/file_updaters.h"
#include "platform/ui/UIlib.h"

namespace kesto::phonedata {
class CFileRestoreProcessor;
}
namespace kesto::shell {
class ProgressWnd;
}

namespace kesto::pages {

struct MediaTransferSetup {
    int32_t pageMessage = 0;          // 2784, 2794 or 2804
    const wchar_t* importFilter = L"";  // "name|patterns| All Files (*.*)|*.*||"
    std::string importKind;           // "picture", "video", "music"
};

class MediaTransfers {
public:
    enum Kind { kNone = 0, kImport = 1, kExport = 2 };

    MediaTransfers(kesto::phonedata::IFileListUpdater& page, MediaTransferSetup setup);
    // Stop().
    ~MediaTransfers();
    MediaTransfers(const MediaTransfers&) = delete;
    MediaTransfers& operator=(const MediaTransfers&) = delete;

    void SetRestoreProcessor(kesto::phonedata::CFileRestoreProcessor* processor) { restore_ = processor; }
    Kind GetKind() const { return kind_; }
    bool IsProgressOpen() const { return progress_ != nullptr; }

    // Asks for a folder, then copies `paths` (phone paths of files above 0 bytes) there.
    void Export(DuiLib::HWND owner, const std::vector<std::string>& paths, uint64_t total);
    // Asks for PC files and pushes them to the phone; refused while an import runs.
    void Import(DuiLib::HWND owner);
    void ShowProgress(DuiLib::HWND owner, const wchar_t* title);
    // Any thread: the progress reaches the window through the page's message.
    void PostProgress(kesto::phonedata::FileTransferProgress progress);

    // The page's own message with these codes: 1 cancel, 2 import ended, 4 progress window gone,
    // 2824 export started, ASYNC_UM_MEDIA_PROGRESS. False for other codes. `reload` is set when
    // the list must be asked for again (an import ended).
    bool OnPageMessage(DuiLib::HWND owner, int32_t wParam, DuiLib::LPARAM lParam, bool& reload);
    // ASYNC_UM_TRANSFER_FINISHED; false when no progress window was open (not this page's).
    bool OnTransferFinished(DuiLib::HWND owner, DuiLib::LPARAM lParam);
    // The phone went away: the window closes, the transfer is forgotten and an import's worker
    // is stopped (interrupted and joined). A transfer whose files or folder were being chosen
    // meanwhile is not started: the user is told it failed.
    void Forget();
    // Closes an open progress window, stops an import (interrupted and joined) and cancels an
    // export, whose worker no longer reports to the page; called before the page and its restore
    // processor go.
    void Stop();

private:
    void CloseProgress();
    // Interrupts the import worker; with `wait`, until it has ended.
    void StopImport(bool wait);
    // An interrupted import worker that has not ended yet.
    bool ImportStillEnding();

    kesto::phonedata::IFileListUpdater& page_;
    const MediaTransferSetup setup_;
    kesto::phonedata::CFileRestoreProcessor* restore_ = nullptr;
    kesto::shell::ProgressWnd* progress_ = nullptr;
    Kind kind_ = kNone;
    boost::thread import_;
    std::shared_ptr<std::atomic<bool>> importEnded_;  // set by the import worker as it ends
    unsigned phoneGoings_ = 0;                        // Forget calls so far
};

}  // namespace kesto::pages
