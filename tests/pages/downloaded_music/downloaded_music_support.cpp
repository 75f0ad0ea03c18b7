/*
 * Puts a simulated phone, a device link and a relaying main window around the download dialog, so
 * that a push from the page runs over loopback and leaves its chunks and its end in one log. SetUp
 * works outwards from the phone: the server listens before the link connects to its port, and the
 * link is up before the pages get it. TearDown closes the dialog first, then takes the link away
 * and stops the server. The log is written by the phone's hook and by the thread that posts the
 * end, so both hold eventsLock.
 */
#include "downloaded_music_support.h"

#include <filesystem>
#include <fstream>

#include "../../connection/link_fixture.h"
#include "connection/bus/window_message_ids.h"
#include "pages/media/media_link.h"
#include "platform/os/encoding.h"
#include "services/download/music_info.h"
#include "shell/app/ui_poster.h"

namespace kesto::test {

using namespace DuiLib;

DownloadTaskInfo FinishedSong(const std::string& id, const std::wstring& title, const std::wstring& singer) {
    DownloadTaskInfo task;
    task.id = id;
    task.category = "music";
    task.title = title;
    task.status = kesto::services::STATUS_DOWNLOADED;
    if (!singer.empty()) {
        auto song = std::make_shared<kesto::services::MusicInfo>();
        song->name = title;
        song->singer = singer;
        task.app = song;
    }
    return task;
}

bool RelayingMainWindow::PostToMainWindow(uint32_t message, int32_t wParam, intptr_t lParam) {
    // The hook runs before the post is recorded, so whoever sees the end on the bus or in the
    // dialog finds "end" already logged.
    if (message == WM_APP_DOWNLOAD_EVENT && wParam == 2 && beforeEnd) beforeEnd();
    bus_.PostToMainWindow(message, wParam, lParam);
    // With relayEnds false, only wParam 2 is held back; a 1 or 3 still reaches the dialog.
    if (message == WM_APP_DOWNLOAD_EVENT && (wParam != 2 || relayEnds)) kesto::shell::PostToUiWindow(dialog_, message, wParam, lParam);
    return true;
}

bool RelayingMainWindow::PostToMainWindow(uint32_t message, int32_t wParam, kesto::connection::WindowPayload payload) {
    return bus_.PostToMainWindow(message, wParam, std::move(payload));
}

void DownloadedMusicTest::SetUp() {
    DownloadTabsTest::SetUp();
    phone = std::make_unique<kesto::phonesim::LinkServer>(model);
    const uint16_t port = phone->Listen();
    files.Attach(*phone);
    phone->SetRequestHook([this, next = files.Hook()](const kesto::phonesim::ReceivedPacket& received) {
        if (received.packet.cmd == 0x50 && received.packet.subcmd == 0x100) {
            const std::string& meta = received.packet.meta;
            std::lock_guard<std::mutex> guard(eventsLock);
            // Keeps what follows the first colon: "x:music/m1.mp3" is logged as "chunk
            // music/m1.mp3". Without a colon, npos + 1 wraps to 0 and the whole meta is kept.
            events.push_back("chunk " + meta.substr(meta.find(':') + 1));
        }
        return next(received);
    });
    phoneNames.assign(kesto::connection::DataChannelNames().begin(), kesto::connection::DataChannelNames().end());
    phoneLink = std::make_unique<kesto::connection::DeviceConnectionManager>(phoneNames, FastLinkSettings());
    phoneLink->SetMessageHandler(&bus);
    phoneLink->SetAddress("127.0.0.1", port);
    phoneLink->StartAllConnections();
    ASSERT_TRUE(bus.WaitForMessage(kesto::WM_SOCKET_CONNECTION_EVENT, kesto::SOCKET_CONNECTED, 0));
    ASSERT_TRUE(phone->WaitForChannels(phoneNames.size(), std::chrono::seconds(10)));
    kesto::pages::SetMediaLink({phoneLink.get(), nullptr});
    // The window handle goes in by reference because the dialog opens after SetUp; the relay reads
    // whatever handle is there when it posts.
    mainWindow = std::make_unique<RelayingMainWindow>(bus, window);
    mainWindow->beforeEnd = [this] {
        std::lock_guard<std::mutex> guard(eventsLock);
        events.push_back("end");
    };
    kesto::connection::SetMainWindowPoster(mainWindow.get());
}

void DownloadedMusicTest::TearDown() {
    DownloadTabsTest::TearDown();  // the dialog goes first: its page ends its push
    // The pages hold a raw pointer to the link, so it is cleared before the link is destroyed.
    kesto::pages::SetMediaLink({});
    phoneLink.reset();
    phone->Stop();
}

void DownloadedMusicTest::WriteSongFile(DownloadTaskInfo& song, size_t bytes) {
    const std::filesystem::path file =
        kesto::platform::FsPath(Manager().GetDownloadedTasksList()->GetStorageFolder("music")) / (song.id + ".mp3");
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // task is listed. The folder must already exist, as a stream creates none.
    std::ofstream(file, std::ios::binary) << std::string(bytes, 's');
    song.localPath = kesto::platform::WideFromPath(file);
    song.size = static_cast<std::int64_t>(bytes);
}

// Works on copies: the caller's tasks keep their old path and size, and a localPath set beforehand
// is replaced in what gets listed.
void DownloadedMusicTest::ListSongs(std::vector<DownloadTaskInfo> songs, size_t bytes) {
    for (DownloadTaskInfo& song : songs) {
        WriteSongFile(song, bytes);
        Manager().GetDownloadedTasksList()->Add(std::make_unique<DownloadTaskInfo>(song));
    }
}

void DownloadedMusicTest::OpenWithSongs(int count, kesto::pages::DownloadManagerDialog* made) {
    OpenDialog(made);
    ASSERT_NE(Music(), nullptr);
    ASSERT_TRUE(PumpUntil([&] { return Music()->GetItemCount() == count; }));
    ShowTab(kesto::pages::DownLoadManagerUI::kMusicTab);
}

void DownloadedMusicTest::SlowPhone(std::chrono::milliseconds delay) {
    kesto::phonesim::LinkScript script = phone->Script();
    script.replyDelay = delay;
    phone->SetScript(script);
}

kesto::pages::DownloadedMusicUI* DownloadedMusicTest::Music() const {
    return dynamic_cast<kesto::pages::DownloadedMusicUI*>(Find(L"DownloadedMusicPage"));
}

std::vector<std::string> DownloadedMusicTest::SongIds() const {
    std::vector<std::string> ids;
    for (int i = 0; i < Music()->GetItemCount(); ++i) ids.push_back(Music()->RowAt(i)->GetTaskInfo().id);
    return ids;
}

// Counts what the bus recorded, so ends that were not relayed to the dialog are included.
size_t DownloadedMusicTest::PushEnds() const {
    size_t ends = 0;
    for (const PostedMessage& posted : bus.Messages(WM_APP_DOWNLOAD_EVENT)) ends += posted.wParam == 2 ? 1 : 0;
    return ends;
}

}  // namespace kesto::test
