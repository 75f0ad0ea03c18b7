/*
 * Puts the music centre page into a headless host window, linked to the simulated phone, and takes
 * it all down again. Controls and pages are registered before the skin is built, and the link, the
 * player's options and the window posters are set before the window is created, so the page finds
 * them from its first moment. The helpers that notify or post only start something; the pump
 * helpers then run the message loop on the test's own thread until the effect shows. Tests
 * therefore alternate between the two kinds.
 */
#include "music_page_fixture.h"

#include "connection/adb/adb_device.h"
#include "connection/bus/window_message_ids.h"
#include "foundation/records/download_task_info.h"
#include "media_core/test_audio.h"
#include "pages/media/media_link.h"
#include "pages/register_pages.h"
#include "services/download/music_info.h"
#include "shell/app/post_helpers.h"
#include "shell/controls/shell_controls.h"
#include "support/wait_until.h"

namespace kesto::test {

using namespace DuiLib;

CDuiString MusicHostWindow::GetSkinFile() {
    return Utf8ToWide((TestsSourceDir() / "pages/music/skins/music_host.xml").string());
}

void MusicPageTest::SetUp() {
    kesto::shell::RegisterShellControls();
    kesto::pages::RegisterPages();
    UseHeadlessBackend();
    CPaintManagerUI::SetInstancePath(Utf8ToWide(StagedProgramDir().string()).c_str());
    kesto::connection::AdbDeviceList::getInstance().createCurrentDevice(L"MUSIC001", L"phone");
    LinkTest::SetUp();
    // The music phone's hook is given the media phone's, so both stand behind the server's one
    // request hook. It is set before connecting, so that requests made on connecting are answered
    // too.
    server->SetRequestHook(music.Hook(media.Hook()));
    ASSERT_TRUE(ConnectAll());
    kesto::pages::SetMediaLink({manager.get(), nullptr});
    // With sync=true the fakesink keeps to the clock, so positions advance in real time. Without
    // it a song would rush to its end at once, and the tests of pausing and seeking would have
    // nothing to measure.
    kesto::pages::SetMusicPlayerOptions({{songs.path()}, "fakesink sync=true", std::chrono::seconds(10)});
    kesto::connection::SetMainWindowPoster(&poster);
    kesto::shell::SetWindowPoster(&poster);
    host = std::make_unique<MusicHostWindow>();
    ASSERT_NE(host->Create(0, L"Kesto手机助手", WS_POPUP | WS_VISIBLE, 0), 0u);
    host->pm().LayoutIfNeeded();
    page = ControlAs<kesto::pages::MusicUI>(host->pm().FindControl(L"MusicCenterPanel"), L"MusicCenterPanel");
    ASSERT_NE(page, nullptr);
}

void MusicPageTest::TearDown() {
    // The host is still null when SetUp stopped early, for example at a failed connection.
    if (host && IsWindow(host->GetHWND())) DestroyWindow(host->GetHWND());
    // Messages still queued are handled while the host object exists; it is freed only after the
    // queue is empty.
    while (bus::PumpPendingMessages()) {
    }
    host.reset();
    kesto::pages::SetMediaLink({});
    kesto::pages::SetMusicPlayerOptions({});
    kesto::shell::SetWindowPoster(nullptr);
    LinkTest::TearDown();
    kesto::connection::AdbDeviceList::getInstance().clearCurrentDevice();
}

// Each round drains the loop before it asks for the condition, so done sees the state after all
// work that was ready. Rounds are 2 ms apart.
bool MusicPageTest::PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    return WaitUntil(
        [&] {
            while (RunLoopIteration(false)) {
            }
            return done();
        },
        timeout, std::chrono::milliseconds(2));
}

bool MusicPageTest::TickUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    return PumpUntil(
        [&] {
            // Ten rounds make one virtual second, so timers of the page come due much sooner than
            // in real time.
            VirtualClock::Advance(100);
            return done();
        },
        timeout);
}

void MusicPageTest::ConnectWithSongs(int count) {
    // The batches are in place before the page hears of the connection, which is what makes it ask
    // for them.
    media.SetOfflineSongBatches(kesto::phonesim::SongBatches(kesto::phonesim::OfflineSongs(count), 20));
    Notify(DUI_MSGTYPE_USER_CONNECTED);
    // Both conditions are needed: the count alone could be reached while the page is still
    // waiting, and with a count of 0 it matches from the start.
    ASSERT_TRUE(PumpUntil([&] { return !page->IsWaiting() && page->SongCount() == static_cast<size_t>(count); }));
    host->pm().LayoutIfNeeded();
}

void MusicPageTest::Notify(const wchar_t* type, CControlUI* sender) {
    // Without a sender the notification comes from the page itself.
    host->pm().SendNotify(sender ? sender : page, type);
}

void MusicPageTest::Listen(const std::string& address, const std::wstring& title, const std::wstring& singer,
                           const std::string& picture) {
    auto task = std::make_unique<DownloadTaskInfo>();
    auto song = std::make_shared<kesto::services::MusicInfo>();
    song->name = title;
    song->singer = singer;
    task->app = song;
    task->category = "music";
    task->title = title;
    task->downloadUrl = address;
    task->imageUrl = picture;
    // The task's ownership goes with the message, and the page sees the song only once the loop is
    // pumped.
    kesto::shell::PostToMainWindow(WM_MUSIC_CENTER_EVENT, MUSIC_LISTEN, std::move(task));
}

// Counts over everything the server has received since it started, and the meta must match in
// full, so a repeated request adds to the earlier ones.
size_t MusicPageTest::SentCount(int subcmd, const std::string& meta) const {
    size_t n = 0;
    for (const auto& r : server->Received())
        if (r.packet.cmd == 0x50 && r.packet.subcmd == subcmd && r.packet.meta == meta) ++n;
    return n;
}

CListUI* MusicPageTest::List() { return ControlAs<CListUI>(Find(L"OfflineMusicList"), L"OfflineMusicList"); }

kesto::pages::CMusicListItemUI* MusicPageTest::Row(int index) {
    return ControlAs<kesto::pages::CMusicListItemUI>(List()->GetItemAt(index), L"row");
}

}  // namespace kesto::test
