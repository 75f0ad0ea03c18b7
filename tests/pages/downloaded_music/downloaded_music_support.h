#pragma once
// What the music tab's tests share: the download manager dialog of the download tabs' tests, plus
// the simulated phone on loopback taking pushed files on a link of its own (the one the page's
// pushes use), and a main window that relays the download events to the dialog as the program's
// does. Songs are listed with files of their own in the manager's music folder.

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "../downloads_tabs/download_tabs_support.h"
#include "connection/socket/device_connection_manager.h"
#include "pages/downloads/downloaded_music_page.h"
#include "pages/downloads/downloaded_music_row.h"
#include "phonesim/files/files_phone.h"
#include "phonesim/link/link_server.h"
#include "phonesim/model/phone_model.h"

namespace kesto::test {

// A finished song download of the category "music"; an empty `singer` attaches no song record.
DownloadTaskInfo FinishedSong(const std::string& id, const std::wstring& title, const std::wstring& singer = L"歌手");

// The main window as the page reaches it: every post is recorded in `bus`, and the download events
// without payload go on to the dialog's window. `beforeEnd` runs on the posting thread before a
// push job's end (2764 / 2) is recorded and relayed.
class RelayingMainWindow final : public kesto::connection::IMainWindowPoster {
public:
    RelayingMainWindow(RecordingBus& bus, const DuiLib::HWND& dialog) : bus_(bus), dialog_(dialog) {}
    bool PostToMainWindow(uint32_t message, int32_t wParam, intptr_t lParam) override;
    bool PostToMainWindow(uint32_t message, int32_t wParam, kesto::connection::WindowPayload payload) override;
    std::function<void()> beforeEnd;
    // False: a push job's end is recorded but not relayed (the dialog went before it got there).
    std::atomic<bool> relayEnds{true};

private:
    RecordingBus& bus_;
    const DuiLib::HWND& dialog_;
};

class DownloadedMusicTest : public DownloadTabsTest {
protected:
    static constexpr size_t kChunk = 0x80000;

    void SetUp() override;
    void TearDown() override;

    // Lists the songs in the manager, each with a file "<id>.mp3" of `bytes` bytes.
    void ListSongs(std::vector<DownloadTaskInfo> songs, size_t bytes = 1000);
    // Writes the song's file "<id>.mp3" into the music folder and sets its path.
    void WriteSongFile(DownloadTaskInfo& song, size_t bytes);
    // Opens the dialog, waits for `count` rows and shows the music tab.
    void OpenWithSongs(int count, kesto::pages::DownloadManagerDialog* made = nullptr);
    // The phone takes `delay` to answer every request from now on.
    void SlowPhone(std::chrono::milliseconds delay);
    kesto::pages::DownloadedMusicUI* Music() const;
    std::vector<std::string> SongIds() const;
    // Phone path ("music/<id>.mp3") of the song.
    static std::string PhonePath(const std::string& id) { return "music/" + id + ".mp3"; }
    size_t PushEnds() const;

    kesto::phonesim::PhoneModel model;
    std::unique_ptr<kesto::phonesim::LinkServer> phone;
    kesto::phonesim::FilesPhone files;
    std::deque<std::string> phoneNames;
    std::unique_ptr<kesto::connection::DeviceConnectionManager> phoneLink;
    std::unique_ptr<RelayingMainWindow> mainWindow;
    // What the phone and the main window saw, in order: "chunk <path>" and "end".
    std::mutex eventsLock;
    std::vector<std::string> events;
};

}  // namespace kesto::test
