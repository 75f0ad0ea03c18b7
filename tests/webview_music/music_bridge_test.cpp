// The music store stand-in in the music centre's view, against the simulated phone: a song to
// listen to plays over loopback into a fakesink and shows its texts; malformed or unsafe songs are
// refused; a song to buy becomes a music download of its own; the login state and the login
// dialog's cancel reach the page.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "connection/adb/adb_device.h"
#include "connection/bus/window_message_ids.h"
#include "connection/link_fixture.h"
#include "media_core/test_audio.h"
#include "foundation/folders/app_folders.h"
#include "pages/media/media_link.h"
#include "pages/music/album_picture.h"
#include "pages/music/music_ui.h"
#include "pages/register_pages.h"
#include "phonesim/media/media_phone.h"
#include "phonesim/music/music_phone.h"
#include "platform/os/encoding.h"
#include "services/download/download_manager.h"
#include "services/download/music_info.h"
#include "shell/app/ui_poster.h"
#include "shell/app/web_origins.h"
#include "support/gui_support.h"
#include "support/log_capture.h"
#include "support/main_loop_pump.h"
#include "support/temp_dirs.h"
#include "pages/music/music_page_fixture.h"
#include "web_world.h"
#include "webview/store_services.h"
#include "webview/web_views.h"

namespace kesto::webview {
namespace {

using namespace std::chrono_literals;
using kesto::test::PumpUntil;
using kesto::test::WebWorld;

// Binary mode keeps WAV and JPEG bytes unchanged for serving and comparing. A file that cannot be
// opened gives an empty string.
std::string ReadBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A song of the store: every member, with the given changes (a JSON text per member; "" drops it).
std::string SongJson(std::map<std::string, std::string> changes = {}) {
    // Values are raw JSON text, so a test can also give a member the wrong type: 1048576 is a
    // number, the same digits in escaped quotes a string.
    std::map<std::string, std::string> members = {
        {"songid", "\"S-100\""},
        {"size", "1048576"},
        {"durl", kesto::test::JsString(WebWorld::StoreUrl("/songs/five.wav"))},
        {"picurl", kesto::test::JsString(WebWorld::StoreUrl("/pictures/blue.jpg"))},
        {"songname", "\"晴天\""},
        {"singername", "\"周末乐队\""},
        {"lrc", "\"http://127.0.0.1/lrc/1\""}};
    for (const auto& [key, value] : changes) members[key] = value;
    std::string json = "{";
    for (const auto& [key, value] : members) {
        // Empty text leaves the member out, while a pair of escaped quotes keeps it with an empty
        // string as its value; the refusal tests need both.
        if (value.empty()) continue;
        // The text is longer than its opening brace once a member is written, so no comma leads
        // even when the first member was dropped.
        json += (json.size() > 1 ? "," : "") + kesto::test::JsString(key) + ":" + value;
    }
    return json + "}";
}

// Starts each test with the simulated phone connected and the store page loaded in the music
// page's browser. Effects of page scripts arrive later through the main loop, which is why the
// tests pump and wait before they check.
class MusicBridgeTest : public kesto::test::LinkTest {
protected:
    void SetUp() override {
        LinkTest::SetUp();
        server->SetRequestHook(music.Hook(media.Hook()));
        ASSERT_TRUE(ConnectAll());
        media.SetOfflineSongBatches(kesto::phonesim::SongBatches(kesto::phonesim::OfflineSongs(24), 20));
        kesto::test::WriteWav(songs / "five.wav", 5.0);
        kesto::test::FakeHttpServer& store = WebWorld::Store();
        store.route("/music/view-v2", {200, {{"Content-Type", "text/html; charset=utf-8"}},
                                       ReadBytes(kesto::test::TestsSourceDir() / "support/web/musicstore.html")});
        store.file("/songs/five.wav", ReadBytes(songs / "five.wav"));
        store.file("/pictures/blue.jpg", kesto::phonesim::MediaPhone::Jpeg(0x3366AA));
        store.file("/pictures/red.jpg", kesto::phonesim::MediaPhone::Jpeg(0xCC3333));
        kesto::shell::SetWebOrigins({{WebWorld::StoreUrl("")}, {WebWorld::StoreUrl("")}, {}});
        kesto::pages::RegisterPages();
        RegisterWebViews();
        kesto::connection::AdbDeviceList::getInstance().createCurrentDevice(L"MUSICWEB1", L"phone");
        kesto::pages::SetMediaLink({manager.get(), nullptr});
        // sync=true makes the GStreamer fakesink keep to the clock, so the 5 s song takes about 5
        // s and its position can be seen moving; without it the song would run through at once.
        kesto::pages::SetMusicPlayerOptions({{}, "fakesink sync=true", 10s});
        kesto::connection::SetMainWindowPoster(&poster);
        host = std::make_unique<kesto::test::MusicHostWindow>();
        ASSERT_NE(host->Create(0, L"Kesto手机助手", DuiLib::WS_POPUP | DuiLib::WS_VISIBLE, 0), 0u);
        host->ShowWindow(true);
        page = DuiLib::ControlAs<kesto::pages::MusicUI>(host->pm().FindControl(L"MusicCenterPanel"), L"page");
        ASSERT_NE(page, nullptr);
        ASSERT_NE(page->GetWebView(), nullptr);
        ASSERT_TRUE(PumpUntil([&] { return page->GetWebView()->GetBrowser() != nullptr; }, 20s));
        browser = page->GetWebView()->GetBrowser();
        // Stands for a click on the music centre's tab. The wait after it matters because
        // window.listen and window.buy exist only once the store page has loaded.
        host->pm().SendNotify(host->pm().FindControl(L"OptionMusicCenter"), DuiLib::DUI_MSGTYPE_SELECTCHANGED);
        ASSERT_TRUE(kesto::test::WaitForPage(browser, WebWorld::StoreUrl("/music/view-v2")));
    }
    void TearDown() override {
        // The browser reference goes first, then the window, and the loop runs on so that closing
        // can finish before the host object is freed. A SetUp that failed early may leave no host.
        browser = nullptr;
        if (host && DuiLib::IsWindow(host->GetHWND())) DuiLib::DestroyWindow(host->GetHWND());
        kesto::test::PumpFor(500ms);
        host.reset();
        // The manager was handed over as a plain pointer, so that pointer is cleared before the
        // manager is destroyed.
        SetStoreDownloadManager(nullptr);
        downloads.reset();
        kesto::pages::SetMediaLink({});
        kesto::pages::SetMusicPlayerOptions({});
        kesto::shell::SetWebOrigins({{WebWorld::StoreUrl("")}, {}, {}});
        LinkTest::TearDown();
        kesto::connection::AdbDeviceList::getInstance().clearCurrentDevice();
    }

    // The trailing "true" gives the script a plain result whatever listen returns. The text is
    // pasted in as it is, so a test can close the call and add a second one.
    void Listen(const std::string& json) { kesto::test::Evaluate(browser, "window.listen(" + json + "), true"); }
    // Waits until the song numbered `number` plays and its buffers reach the sink.
    bool PlaysRequest(int32_t number) {
        // No request may exist yet, so that is tested first. A position above zero shows that
        // audio really moved.
        return PumpUntil(
            [&] {
                return page->CurrentRequest() && page->CurrentRequest()->GetNumber() == number &&
                       page->PlayerPosition() > 0;
            },
            20s);
    }
    std::wstring Text(const wchar_t* name) { return std::wstring(page->FindSubControl(name)->GetText()); }
    // A download manager under the test's folder, the one the store's bridge hands songs to.
    void UseDownloads() {
        // A second call, made after the old manager is gone, opens the same folders again and
        // finds the earlier records.
        kesto::services::DownloadManagerSettings settings;
        settings.downloadRoot = kesto::platform::WideFromPath(songs / "downloads");
        settings.iconFolder = kesto::platform::WideFromPath(songs / "icons");
        settings.connection = manager.get();
        downloads = std::make_unique<kesto::services::DownloadManager>(settings);
        SetStoreDownloadManager(downloads.get());
    }
    // The demo's music store page (tools/demoservices) in the view, its chart these songs (song ID,
    // name, singer; each the 5 s song of the store), shown.
    void ShowDemoStore(const std::vector<std::array<std::string, 3>>& chart) {
        kesto::test::FakeHttpServer& store = WebWorld::Store();
        store.route("/music/view-v2",
                    {200, {{"Content-Type", "text/html; charset=utf-8"}},
                     ReadBytes(kesto::test::TestsSourceDir() / "../tools/demoservices/pages/music.html")});
        const std::string durl = kesto::test::JsString(WebWorld::StoreUrl("/songs/five.wav"));
        std::string songs;
        // Names go into the JSON unescaped, so they must hold no quotes or backslashes.
        for (const auto& [id, name, singer] : chart) {
            songs += (songs.empty() ? "" : ",") + std::string("{\"songid\":\"") + id +
                     "\",\"size\":1000,\"seconds\":5,\"durl\":" + durl + ",\"picurl\":\"\",\"songname\":\"" +
                     name + "\",\"singername\":\"" + singer + "\",\"lrc\":\"\"}";
        }
        store.route("/music/chart.json", {200, {{"Content-Type", "application/json"}}, "[" + songs + "]"});
        kesto::test::Evaluate(browser, "location.reload(), true");
        // The flag is undefined until the page sets it, and the strict comparison turns that into
        // false. A failure here ends this helper alone, hence ASSERT_NO_FATAL_FAILURE around the
        // calls.
        ASSERT_TRUE(PumpUntil([&] { return kesto::test::Evaluate(browser, "window.chartReady === true") == "true"; }, 30s));
    }

    kesto::phonesim::MediaPhone media;
    kesto::phonesim::MusicPhone music;
    kesto::test::TempDir songs;
    kesto::shell::UiWindowPoster poster;
    std::unique_ptr<kesto::test::MusicHostWindow> host;
    std::unique_ptr<kesto::services::DownloadManager> downloads;
    // Belongs to the host's window, so it must not be used once that window is destroyed.
    kesto::pages::MusicUI* page = nullptr;
    CefRefPtr<CefBrowser> browser;
};

TEST_F(MusicBridgeTest, AListenedSongPlaysBesideTheOfflineList) {
    host->pm().SendNotify(page, DuiLib::DUI_MSGTYPE_USER_CONNECTED);
    ASSERT_TRUE(PumpUntil([&] { return !page->IsWaiting() && page->SongCount() == 24; }));
    Listen(SongJson());
    ASSERT_TRUE(PlaysRequest(1));
    EXPECT_EQ(Text(L"song"), L"晴天");
    EXPECT_EQ(Text(L"songer"), L"周末乐队");
    EXPECT_EQ(Text(L"duration"), L" 0:05");
    ASSERT_TRUE(PumpUntil([&] { return !std::wstring(page->FindSubControl(L"album_image")->GetBkImage()).empty(); }));
    ASSERT_TRUE(PumpUntil([&] {
        auto* list = DuiLib::ControlAs<DuiLib::CListUI>(page->FindSubControl(L"OfflineMusicList"), L"list");
        return list && list->GetCount() == 24;
    }));
    auto* list = DuiLib::ControlAs<DuiLib::CListUI>(page->FindSubControl(L"OfflineMusicList"), L"list");
    list->SelectItem(2);
    kesto::test::PumpFor(1500ms);  // the page painted, the progress moved on
    kesto::test::SaveScreenshot("music_centre_playing.png");
}

TEST_F(MusicBridgeTest, MalformedOrUnsafeSongsAreRefused) {
    // Each case spoils one member and leaves the rest valid, so its refusal can have no other
    // cause: lrc missing, size as text, two schemes other than HTTP, a number as the name.
    const std::map<std::string, std::string> cases[] = {
        {{"lrc", ""}},
        {{"size", "\"1048576\""}},
        {{"durl", "\"file:///etc/passwd\""}},
        {{"picurl", "\"ftp://127.0.0.1/a.jpg\""}},
        {{"songname", "7"}},
    };
    kesto::test::LogCapture log;
    for (const auto& changes : cases) Listen(SongJson(changes));
    kesto::test::Evaluate(browser, "window.send('listen_music_message', 'not json'), true");
    ASSERT_TRUE(PumpUntil([&] {
        size_t n = 0;
        for (const auto& line : log.Lines())
            if (line.message.find("failed to parse the music message information!") != std::string::npos) ++n;
        // Five cases and the text that is no JSON make six log lines, one for each refused
        // message.
        return n == std::size(cases) + 1;
    }));
    // Gives a wrongly accepted song time to reach the page; a request number still at 0 shows that
    // none did.
    kesto::test::PumpFor(300ms);
    EXPECT_EQ(page->RequestNumber(), 0);
}

TEST_F(MusicBridgeTest, AnEmptySongAddressIsLoggedByThePage) {
    kesto::test::LogCapture log;
    // Unlike the file address above, an empty one gets past the bridge's parsing and is turned
    // down by the page itself, before it counts as a request.
    Listen(SongJson({{"durl", "\"\""}}));
    ASSERT_TRUE(PumpUntil([&] { return log.Contains("MusicUI--an empty URL is received"); }));
    EXPECT_EQ(page->RequestNumber(), 0);
}

TEST_F(MusicBridgeTest, OfTwoQuickListensOnlyTheSecondPlaysWithItsPicture) {
    // The first song's text closes its call and opens the next, giving listen(first),
    // listen(second), true in one script with no gap between the two.
    Listen(SongJson({{"songname", "\"第一首\""}}) + "), window.listen(" +
           SongJson({{"songname", "\"第二首\""}, {"picurl", kesto::test::JsString(WebWorld::StoreUrl("/pictures/red.jpg"))}}));
    ASSERT_TRUE(PlaysRequest(2));
    EXPECT_EQ(Text(L"song"), L"第二首");
    // The expected file follows from the folder of the device made current in SetUp and a request
    // carrying just the song's name.
    const std::wstring picture = kesto::pages::AlbumPictureFile(
        GetDeviceAlbumImageFolder(std::wstring(L"MUSICWEB1")), kesto::pages::PlayRequest("", L"", L"", "", L"第二首", L""));
    ASSERT_TRUE(PumpUntil([&] { return std::wstring(page->FindSubControl(L"album_image")->GetBkImage()) == picture; }));
    // Blue bytes here would mean that the first song's picture was saved under the second song's
    // name.
    EXPECT_EQ(ReadBytes(kesto::platform::FsPath(picture)), kesto::phonesim::MediaPhone::Jpeg(0xCC3333));
    // The first song's picture could still arrive late, so the second's must also hold after a
    // pause.
    kesto::test::PumpFor(500ms);
    EXPECT_EQ(std::wstring(page->FindSubControl(L"album_image")->GetBkImage()), picture);
    EXPECT_EQ(Text(L"song"), L"第二首");
}

TEST_F(MusicBridgeTest, ABoughtSongIsANewMusicDownloadWhateverItsStoreId) {
    UseDownloads();
    // Slows the store so that both downloads are still in the downloading list when the records
    // are read.
    WebWorld::Store().setThrottle(64 * 1024);
    DownloadTaskInfo existing;
    // The same ID as the bought song's in the store, so a bridge that reused store IDs for its
    // tasks would clash with this one.
    existing.id = "S-100";
    existing.category = "music";
    existing.title = L"旧歌";
    existing.downloadUrl = WebWorld::StoreUrl("/songs/five.wav");
    downloads->StartDownload(existing);
    kesto::test::Evaluate(browser, "window.buy(" + SongJson({{"songname", "\"../夜空\""}}) + "), true");
    // Two records alone are not enough: the check on the file's place needs the local path, which
    // may be filled in later.
    ASSERT_TRUE(PumpUntil([&] {
        const auto records = downloads->GetDownloadingTasksList()->Records();
        return records.size() == 2 && !records[0]->localPath.empty() && !records[1]->localPath.empty();
    }));
    WebWorld::Store().setThrottle(0);
    for (const auto& record : downloads->GetDownloadingTasksList()->Records()) {
        if (record->id == "S-100") {
            EXPECT_EQ(record->title, L"旧歌");
            continue;
        }
        EXPECT_EQ(record->category, "music");
        // The title stays as the store gave it, "../" included, while the folder check below shows
        // that it does not lead the file out of the music folder.
        EXPECT_EQ(record->title, L"../夜空");
        const auto* song = dynamic_cast<const kesto::services::MusicInfo*>(record->app.get());
        ASSERT_NE(song, nullptr);
        EXPECT_EQ(song->songId, "S-100");
        const std::filesystem::path file = kesto::platform::FsPath(record->localPath);
        EXPECT_EQ(file.parent_path(), kesto::platform::FsPath(downloads->GetStorageFolder("music")));
    }
}

// The demo's music store page (tools/demoservices) answers its 下载 itself, as the program tells a
// store page nothing of a download's progress: the button says the song was added to the downloads.
TEST_F(MusicBridgeTest, TheDemoStoresDownloadButtonSaysTheSongWasAdded) {
    UseDownloads();
    ASSERT_NO_FATAL_FAILURE(ShowDemoStore({{"S-7", "晴天", "周末乐队"}}));
    const std::string button = "document.querySelector('.buy')";
    ASSERT_EQ(kesto::test::Evaluate(browser, button + ".textContent === '下载'"), "true");
    kesto::test::Evaluate(browser, button + ".click(), true");
    ASSERT_TRUE(PumpUntil([&] { return downloads->GetDownloadingTasksList()->Records().size() == 1; }))
        << "the song never reached the download manager";
    EXPECT_EQ(kesto::test::Evaluate(browser, button + ".textContent === '已加入下载'"), "true")
        << kesto::test::Evaluate(browser, button + ".textContent");
    EXPECT_EQ(kesto::test::Evaluate(browser, button + ".disabled"), "true");
}

// After a restart the demo store shows a song the music folder holds (its record names the song)
// as added already: its 下载 is not offered again. Another song's is.
TEST_F(MusicBridgeTest, TheDemoStoreShowsASongDownloadedBeforeARestartAsAdded) {
    UseDownloads();
    {
        DownloadTaskInfo task;
        task.category = "music";
        task.title = L"晴天";
        task.downloadUrl = WebWorld::StoreUrl("/songs/five.wav");
        auto song = std::make_shared<kesto::services::MusicInfo>();
        song->name = L"晴天";
        song->songId = "S-7";
        task.app = song;
        downloads->StartDownload(task);
        // StartDownload writes the new task's ID back into the caller's object, and the wait below
        // looks the task up by it.
        ASSERT_FALSE(task.id.empty());
        ASSERT_TRUE(PumpUntil([&] { return downloads->GetDownloadedTasksList()->FindTask(task.id).id == task.id; }));
    }
    SetStoreDownloadManager(nullptr);
    downloads.reset();
    UseDownloads();  // the program again, over the same folder
    ASSERT_NO_FATAL_FAILURE(ShowDemoStore({{"S-7", "晴天", "周末乐队"}, {"S-8", "海边", "小河"}}));
    // The button's label and whether it is disabled (a JSON text).
    const auto button = [&](const std::string& songId) {
        const std::string found = "document.querySelector('.buy[data-songid=\"" + songId + "\"]')";
        return kesto::test::Evaluate(browser, found + ".textContent + '|' + " + found + ".disabled");
    };
    // The page may learn of earlier downloads after the chart is ready, so S-7 gets a wait. The
    // inner quotes are there because Evaluate returns a string as JSON.
    ASSERT_TRUE(PumpUntil([&] { return button("S-7") == "\"已加入下载|true\""; })) << button("S-7");
    EXPECT_EQ(button("S-8"), "\"下载|false\"");
}

TEST_F(MusicBridgeTest, TheLoginStateIsAnsweredAndACancelledLoginIsPushed) {
    kesto::test::Evaluate(browser, "window.send('music_login_status_message'), true");
    const auto state = kesto::test::WaitForReceived(browser, "music_login_status_message", 1);
    ASSERT_EQ(state.size(), 1u);
    // Nobody is signed in, so is_login is 0 and the other three members are present as null, not
    // left out.
    EXPECT_EQ(state[0].text, std::optional<std::string>(
                                 "{\"is_login\":0,\"bind_phone_num\":null,\"user_id\":null,\"pass_id\":null}"));
    DuiLib::PostMessage(host->GetHWND(), ASYNC_UM_LOGIN_RESULT, 2, -1);
    const auto cancelled = kesto::test::WaitForReceived(browser, "music_login_cancel_message", 1);
    ASSERT_EQ(cancelled.size(), 1u);
    // The message must carry an empty text; one without a text would be nullopt and fail here.
    EXPECT_EQ(cancelled[0].text, std::optional<std::string>(""));
}

}  // namespace
}  // namespace kesto::webview
