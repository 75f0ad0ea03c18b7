// The download manager against the fake HTTP server on loopback.
#include "services/download/download_manager.h"

#include <gtest/gtest.h>

#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <cryptopp/filters.h>
#include <cryptopp/hex.h>
#include <cryptopp/md5.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/os/encoding.h"
#include "platform/os/network_state.h"
#include "services/download/music_info.h"
#include "support/app_download.h"
#include "support/fake_http/fake_http_server.h"
#include "support/temp_dirs.h"
#include "support/wait_until.h"

using namespace kesto::services;
using kesto::test::FakeHttpServer;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The downloads' bounded wait: 20 s unless told, looked at every 10 ms.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
    return kesto::test::WaitUntil(done, limit, 10ms);
}

std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string Md5(const std::string& data) {
    CryptoPP::Weak::MD5 md5;
    std::string digest;
    CryptoPP::StringSource source(data, true,
                                  new CryptoPP::HashFilter(md5, new CryptoPP::HexEncoder(new CryptoPP::StringSink(digest), false)));
    return digest;
}

DownloadTaskInfo Task(const std::wstring& title, const std::string& url, const std::string& package = "com.a.one") {
    return kesto::test::AppDownload(title, url, package);
}

struct LoadedHandler : ILoadDownloadingListHandler {
    void OnDownloadingListLoaded() override { loaded = true; }
    std::atomic<bool> loaded{false};
};

class DownloadPeer : public ::testing::Test {
protected:
    void SetUp() override { server.file("/big.apk", kSize, kesto::test::PatternContent); }

    std::unique_ptr<DownloadManager> MakeManager() {
        DownloadManagerSettings s;
        s.downloadRoot = kesto::platform::WideFromPath(root.path());
        s.iconFolder = kesto::platform::WideFromPath(root / "icons");
        s.assistantServer = server.url("");
        s.readyForInstall = [] { return false; };
        auto manager = std::make_unique<DownloadManager>(s);
        manager->AddDownloadTaskStatusHandler(kDownloadingCategory, &everyTask);
        return manager;
    }
    DownloadTaskInfo Listed(DownloadManager& manager, const std::string& id) {
        DownloadTaskInfo task;
        manager.GetDownloadingTasksList()->FindTask(id, task);
        return task;
    }
    bool Downloaded(DownloadManager& manager, const std::string& id) {
        return !manager.GetDownloadedTasksList()->FindTask(id).id.empty();
    }

    static constexpr std::int64_t kSize = 512 * 1024;
    kesto::test::TempHome home;
    kesto::test::TempDir root;
    FakeHttpServer server;
    kesto::test::EveryTaskHandler everyTask;  // outlives the managers of the tests
};

}  // namespace

TEST_F(DownloadPeer, SevenTasksRunFiveAtATimeAndTwoWait) {
    server.setThrottle(256 * 1024);
    auto manager = MakeManager();
    std::vector<std::string> ids;
    for (int i = 0; i < 7; ++i) {
        DownloadTaskInfo task = Task(L"app" + std::to_wstring(i), server.url("/big.apk"), "com.a.n" + std::to_string(i));
        task.size = kSize;  // known: no length probe, so every connection is a transfer
        manager->StartDownload(task);
        EXPECT_EQ(task.status, 15);
        ids.push_back(task.id);
    }
    ASSERT_TRUE(WaitUntil([&] {
        int running = 0, waiting = 0;
        for (const auto& id : ids) {
            const int status = Listed(*manager, id).status;
            running += status == 5;
            waiting += status == 15;
        }
        return running == 5 && waiting == 2;
    }));
    // While the first five run (seconds each at this rate), the other two keep waiting.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(server.maxConcurrentConnections(), 5);
    EXPECT_EQ(Listed(*manager, ids[5]).status, 15);
    EXPECT_EQ(Listed(*manager, ids[6]).status, 15);
    server.setThrottle(0);
    ASSERT_TRUE(WaitUntil([&] { return std::all_of(ids.begin(), ids.end(), [&](auto& id) { return Downloaded(*manager, id); }); }, 60s));
    EXPECT_EQ(Read(root / "apps" / "app6.apk"), kesto::test::PatternString(0, kSize));
}

TEST_F(DownloadPeer, PausedTaskResumesWithARangeAndEndsByteIdentical) {
    for (bool ignoreRanges : {false, true}) {
        SCOPED_TRACE(ignoreRanges);
        server.setIgnoreRanges(ignoreRanges);
        server.setThrottle(128 * 1024);
        auto manager = MakeManager();
        DownloadTaskInfo task = Task(ignoreRanges ? L"whole" : L"ranged", server.url("/big.apk"));
        manager->StartDownload(task);
        const fs::path file = root / "apps" / (ignoreRanges ? "whole.apk" : "ranged.apk");
        ASSERT_TRUE(WaitUntil([&] { std::error_code e; return fs::exists(file, e) && fs::file_size(file, e) > 20000; }));
        task.status = 5;
        manager->PauseDownload(task);
        ASSERT_TRUE(WaitUntil([&] { return Listed(*manager, task.id).status == 7; }));
        EXPECT_TRUE(fs::exists(fs::path(file.string() + ".kestodownload")));
        const auto partial = fs::file_size(file);
        ASSERT_LT(partial, static_cast<std::uintmax_t>(kSize));

        server.setThrottle(0);
        task.status = 7;
        manager->StartDownload(task);
        ASSERT_TRUE(WaitUntil([&] { return Downloaded(*manager, task.id); }));
        EXPECT_EQ(Read(file), kesto::test::PatternString(0, kSize));
        EXPECT_FALSE(fs::exists(fs::path(file.string() + ".kestodownload")));
        const auto requests = server.requests();
        auto last = std::find_if(requests.rbegin(), requests.rend(), [](const auto& r) { return r.method == "GET"; });
        ASSERT_NE(last, requests.rend());
        EXPECT_EQ(last->header("Range").value_or(""), "bytes=" + std::to_string(partial) + "-");
    }
}

TEST_F(DownloadPeer, UnfinishedTasksComeBackPausedAndStopDeletesTheirFiles) {
    server.setThrottle(64 * 1024);
    std::string id;
    {
        auto manager = MakeManager();
        DownloadTaskInfo task = Task(L"聊天", server.url("/big.apk"));
        manager->StartDownload(task);
        id = task.id;
        // Bytes have come, so the answer's ETag is known to the task.
        ASSERT_TRUE(WaitUntil([&] { return Listed(*manager, id).progress > 0; }));
    }  // shutdown pauses the running transfer and keeps its task file
    const fs::path file = root / "apps" / "聊天.apk";
    ASSERT_TRUE(fs::exists(fs::path(file.string() + ".kestodownload")));

    auto manager = MakeManager();
    LoadedHandler handler;
    manager->AddLoadDownloadingListHandler(&handler);
    manager->LoadTasksAsync(kLoadNotFinishedTasks, false);
    ASSERT_TRUE(WaitUntil([&] { return handler.loaded.load(); }));
    manager->RemoveLoadDownloadingListHandler(&handler);
    const DownloadTaskInfo loaded = Listed(*manager, id);
    EXPECT_EQ(loaded.status, 7);
    EXPECT_EQ(loaded.validator, "\"file-1\"");  // the ETag of the fixture's file, kept for the resume
    EXPECT_EQ(loaded.title, L"聊天");
    EXPECT_EQ(kesto::platform::FsPath(loaded.localPath), file);

    manager->StopDownload(loaded);
    ASSERT_TRUE(WaitUntil([&] { return !manager->GetDownloadingTasksList()->Contains(id); }));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(fs::exists(fs::path(file.string() + ".kestodownload")));
}

// A download that failed comes back failed after a restart (a new try is asked of the user), not
// as a paused one.
TEST_F(DownloadPeer, AFailedDownloadComesBackFailedAfterARestart) {
    std::string id;
    {
        auto manager = MakeManager();
        DownloadTaskInfo task = Task(L"失败", server.url("/big.apk"));
        task.size = kSize;
        server.injectStatus(404);
        manager->StartDownload(task);
        id = task.id;
        ASSERT_TRUE(WaitUntil([&] { return Listed(*manager, id).status == 8; }));
    }
    auto manager = MakeManager();
    LoadedHandler handler;
    manager->AddLoadDownloadingListHandler(&handler);
    manager->LoadTasksAsync(kLoadNotFinishedTasks, false);
    ASSERT_TRUE(WaitUntil([&] { return handler.loaded.load(); }));
    manager->RemoveLoadDownloadingListHandler(&handler);
    EXPECT_EQ(Listed(*manager, id).status, 8);
}

// A failed app download restored after a restart is no longer pending once the phone has the app
// at the offered version or a newer one (installed another way): it leaves the list with its
// file. An older version on the phone leaves it pending.
TEST_F(DownloadPeer, ARestoredFailedDownloadGoesOnceThePhoneHasTheApp) {
    struct Case {
        int32_t phoneVersion;
        bool pending;
    };
    for (const Case& c : {Case{4, true}, Case{5, false}, Case{6, false}}) {
        SCOPED_TRACE(c.phoneVersion);
        std::string id;
        std::wstring file;
        {
            auto manager = MakeManager();
            DownloadTaskInfo task = Task(L"装过" + std::to_wstring(c.phoneVersion), server.url("/big.apk"));
            task.size = kSize;
            server.injectStatus(404);
            manager->StartDownload(task);
            id = task.id;
            ASSERT_TRUE(WaitUntil([&] { return Listed(*manager, id).status == 8; }));
            file = Listed(*manager, id).localPath;
        }
        auto manager = MakeManager();
        LoadedHandler handler;
        manager->AddLoadDownloadingListHandler(&handler);
        manager->LoadTasksAsync(kLoadNotFinishedTasks, false);
        ASSERT_TRUE(WaitUntil([&] { return handler.loaded.load(); }));
        manager->RemoveLoadDownloadingListHandler(&handler);
        ASSERT_EQ(Listed(*manager, id).status, 8);
        manager->ReportPhoneApp("com.a.one", true, c.phoneVersion);
        const auto listed = [&] { return manager->GetDownloadingTasksList()->Contains(id); };
        EXPECT_EQ(listed(), c.pending);
        EXPECT_EQ(fs::exists(kesto::platform::FsPath(file + L".kestodownload")), c.pending);
        if (listed()) {  // the next case starts from an empty list
            manager->StopDownload(Listed(*manager, id));
            ASSERT_TRUE(WaitUntil([&] { return !listed(); }));
        }
    }
}

// What the store said of a song stays with it once it is downloaded, after a restart too (kept in
// a record beside it), and goes when the song is deleted.
TEST_F(DownloadPeer, ADownloadedSongKeepsItsSingerAcrossARestart) {
    server.file("/song.mp3", 4096, kesto::test::PatternContent);
    {
        auto manager = MakeManager();
        DownloadTaskInfo task = Task(L"白羽 - 星河", server.url("/song.mp3"), "");
        task.category = "music";
        auto song = std::make_shared<MusicInfo>();
        song->name = L"星河";
        song->singer = L"白羽";
        song->songId = "s-5";
        task.app = song;
        task.size = 4096;
        manager->StartDownload(task);
        ASSERT_TRUE(WaitUntil([&] { return Downloaded(*manager, task.id); }));
    }
    struct MusicLoaded : ILoadDownLoadedListHandler {
        void OnDownloadedListLoaded(const std::string& category) override { loaded = loaded || category == "music"; }
        std::atomic<bool> loaded{false};
    } handler;
    auto manager = MakeManager();
    manager->AddLoadDownLoadedListHandler(&handler);
    manager->LoadTasksAsync("music", false);
    ASSERT_TRUE(WaitUntil([&] { return handler.loaded.load(); }));
    manager->RemoveLoadDownLoadedListHandler(&handler);
    const std::vector<std::string> ids = manager->GetDownloadedTasksList()->GetTaskIds("music");
    ASSERT_EQ(ids.size(), 1u);
    const DownloadTaskInfo loaded = manager->GetDownloadedTasksList()->FindTask(ids[0]);
    const auto* song = dynamic_cast<const MusicInfo*>(loaded.app.get());
    ASSERT_TRUE(song);
    EXPECT_EQ(song->name, L"星河");
    EXPECT_EQ(song->singer, L"白羽");
    EXPECT_EQ(song->songId, "s-5");

    const fs::path file = kesto::platform::FsPath(loaded.localPath);
    ASSERT_TRUE(fs::exists(fs::path(file.string() + ".kestosong")));
    ASSERT_TRUE(manager->GetDownloadedTasksList()->DeleteTask(loaded));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(fs::exists(fs::path(file.string() + ".kestosong")));
}

// A song downloaded before a restart is not downloaded again: the music folder keeps one file of
// it, and no second task is listed. Another song still downloads.
TEST_F(DownloadPeer, ASongDownloadedBeforeARestartIsNotDownloadedTwice) {
    server.file("/song.mp3", 4096, kesto::test::PatternContent);
    const auto song = [&](const std::string& songId) {
        DownloadTaskInfo task = Task(L"白羽 - 星河", server.url("/song.mp3"), "");
        task.category = "music";
        auto info = std::make_shared<MusicInfo>();
        info->name = L"星河";
        info->songId = songId;
        task.app = info;
        task.size = 4096;
        return task;
    };
    const auto songFiles = [&] {
        size_t count = 0;
        std::error_code error;
        const fs::path folder = kesto::platform::FsPath(root.path().wstring());
        for (const auto& entry : fs::recursive_directory_iterator(folder, error))
            if (entry.path().extension() == ".mp3") ++count;
        return count;
    };
    {
        auto manager = MakeManager();
        DownloadTaskInfo task = song("s-7");
        manager->StartDownload(task);
        ASSERT_TRUE(WaitUntil([&] { return Downloaded(*manager, task.id); }));
    }
    ASSERT_EQ(songFiles(), 1u);
    auto manager = MakeManager();
    DownloadTaskInfo again = song("s-7");
    manager->StartDownload(again);
    EXPECT_TRUE(again.id.empty()) << "a task was made for the song again";
    DownloadTaskInfo other = song("s-8");
    manager->StartDownload(other);
    ASSERT_TRUE(WaitUntil([&] {
        return Downloaded(*manager, other.id) && manager->GetDownloadingTasksList()->GetTaskIds().empty();
    }));
    EXPECT_EQ(songFiles(), 2u);
}

TEST_F(DownloadPeer, AddressComesFromTheAssistantServerWithEncodedParametersAndCookie) {
    const kesto::platform::MacAddress mac{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
    auto previous = kesto::platform::SetNetworkInfo(std::make_shared<kesto::platform::FixedNetworkInfo>(true, mac));
    server.route("/software/api/getdownloadurl", kesto::test::FakeResponse{200, {}, server.url("/big.apk?device=tok1")});
    auto manager = MakeManager();
    DownloadTaskInfo task = Task(L"by address", "");
    task.contentId = "c 1&x=2";
    task.device = "d/1";
    task.GetAppInfo()->uid = "u1";
    manager->StartDownload(task);
    ASSERT_TRUE(WaitUntil([&] { return Downloaded(*manager, task.id); }));
    kesto::platform::SetNetworkInfo(previous);

    const auto requests = server.requests();
    auto query = std::find_if(requests.begin(), requests.end(), [](auto& r) { return r.path == "/software/api/getdownloadurl"; });
    ASSERT_NE(query, requests.end());
    EXPECT_EQ(query->query,
              "cid=c+1%26x%3D2&misdn=00-1A-2B-3C-4D-5E&disdn=00-1A-2B-3C-4D-5E&d=d%2F1&mac=00-1A-2B-3C-4D-5E"
              "&uid=u1&fw=&channelid=&from=kestoassistor");
    auto file = std::find_if(requests.begin(), requests.end(), [](auto& r) { return r.path == "/big.apk" && r.method == "GET"; });
    ASSERT_NE(file, requests.end());
    EXPECT_EQ(file->header("Cookie").value_or(""), "dCookie=" + Md5("00-1A-2B-3C-4D-5E" + manager->Settings().cookieSuffix));
}

TEST_F(DownloadPeer, BadAddressesAndChecksumMismatchFailTheTask) {
    server.route("/software/api/getdownloadurl", kesto::test::FakeResponse{200, {}, "file:///etc/passwd"});
    auto manager = MakeManager();
    DownloadTaskInfo viaServer = Task(L"server", "");
    manager->StartDownload(viaServer);
    DownloadTaskInfo direct = Task(L"direct", "ftp://127.0.0.1/x.apk", "com.b.two");
    manager->StartDownload(direct);
    DownloadTaskInfo wrongSum = Task(L"sum", server.url("/big.apk"), "com.c.three");
    wrongSum.offerChecksum = "00000000000000000000000000000000";
    manager->StartDownload(wrongSum);
    for (const auto* task : {&viaServer, &direct, &wrongSum}) {
        EXPECT_TRUE(WaitUntil([&] { return Listed(*manager, task->id).status == 8; })) << task->id;
    }
    EXPECT_EQ(fs::file_size(root / "apps" / "sum.apk"), 0u);
}

// A body that ends early on a connection without Content-Length is a broken transfer when the task
// announced its size: the task fails (an app without a checksum and a song alike) and its partial
// file stays for a resume; a body of the announced size completes. A server announcing a shorter
// length than the task's does not shrink the task: that body fails it too.
TEST_F(DownloadPeer, ABodyShortOfTheAnnouncedSizeFailsTheTaskAndKeepsThePartialFile) {
    server.route("/short", kesto::test::FakeResponse{200, {}, kesto::test::PatternString(0, 1000), false});
    server.route("/short-announced", kesto::test::FakeResponse{200, {}, kesto::test::PatternString(0, 1000)});
    server.route("/whole", kesto::test::FakeResponse{200, {}, kesto::test::PatternString(0, 5000), false});
    auto manager = MakeManager();
    DownloadTaskInfo app = Task(L"short app", server.url("/short"), "com.s.app");
    DownloadTaskInfo song = Task(L"short song", server.url("/short"), "");
    song.category = "music";
    song.app = std::make_shared<MusicInfo>();
    DownloadTaskInfo appAnnounced = Task(L"announced app", server.url("/short-announced"), "com.a.app");
    DownloadTaskInfo songAnnounced = Task(L"announced song", server.url("/short-announced"), "");
    songAnnounced.category = "music";
    songAnnounced.app = std::make_shared<MusicInfo>();
    DownloadTaskInfo whole = Task(L"whole app", server.url("/whole"), "com.w.app");
    for (DownloadTaskInfo* task : {&app, &song, &appAnnounced, &songAnnounced, &whole}) {
        task->size = 5000;
        manager->StartDownload(*task);
    }
    for (DownloadTaskInfo* task : {&app, &song, &appAnnounced, &songAnnounced}) {
        ASSERT_TRUE(WaitUntil([&] { return Listed(*manager, task->id).status == 8; })) << task->id;
        EXPECT_FALSE(Downloaded(*manager, task->id));
        const fs::path file = kesto::platform::FsPath(Listed(*manager, task->id).localPath);
        EXPECT_EQ(Read(file), kesto::test::PatternString(0, 1000)) << task->id;
        EXPECT_EQ(Listed(*manager, task->id).size, 5000) << task->id;
    }
    ASSERT_TRUE(WaitUntil([&] { return Downloaded(*manager, whole.id); }));
}

// A resumed task whose server answers with a part that is not the rest of its file (from byte 0,
// past a gap, or of a file of another size) drops the bytes it held and downloads the file again
// from the start: it ends byte-identical, never with the wrong part appended.
TEST_F(DownloadPeer, AResumeAnsweredWithAnotherPartStartsOverAndEndsByteIdentical) {
    constexpr std::int64_t kWhole = 5000;
    constexpr std::int64_t kHeld = 1000;
    struct Case {
        const wchar_t* title;
        const char* path;
        const char* contentRange;
        std::int64_t bodyFrom, bodySize;
        bool song;
    };
    const Case cases[] = {{L"from zero", "/from-zero", "bytes 0-3999/5000", 0, 4000, true},
                          {L"from zero app", "/from-zero-app", "bytes 0-3999/5000", 0, 4000, false},
                          {L"gap", "/gap", "bytes 2000-4999/5000", 2000, 3000, false},
                          {L"other size", "/other-size", "bytes 1000-4999/8000", 1000, 4000, false}};
    for (const Case& c : cases) {
        // The first whole request breaks off after kHeld bytes; a range request gets the case's
        // part; a later whole request gets the file.
        auto plainRequests = std::make_shared<std::atomic<int>>(0);
        // Every answer names the same ETag, so that the bytes held may be resumed.
        server.route(c.path, [c, plainRequests](const kesto::test::RecordedRequest& request) {
            const kesto::test::HeaderList etag{{"ETag", "\"same\""}};
            if (request.header("Range")) {
                return kesto::test::FakeResponse{206, {{"Content-Range", c.contentRange}, etag.front()},
                                                 kesto::test::PatternString(c.bodyFrom, static_cast<std::size_t>(c.bodySize))};
            }
            if (plainRequests->fetch_add(1) == 0) {
                return kesto::test::FakeResponse{200, etag, kesto::test::PatternString(0, kHeld), false};
            }
            return kesto::test::FakeResponse{200, etag, kesto::test::PatternString(0, kWhole)};
        });
    }
    auto manager = MakeManager();
    std::vector<DownloadTaskInfo> tasks;
    for (const Case& c : cases) {
        // Apps of their own: one task per app and version may be under way.
        DownloadTaskInfo task = Task(c.title, server.url(c.path), c.song ? "" : "com.r.app" + std::to_string(tasks.size()));
        if (c.song) {
            task.category = "music";
            task.app = std::make_shared<MusicInfo>();
        }
        task.size = kWhole;
        manager->StartDownload(task);
        tasks.push_back(task);
    }
    for (DownloadTaskInfo& task : tasks) {
        ASSERT_TRUE(WaitUntil([&] { return Listed(*manager, task.id).status == 8; })) << task.id;
        const fs::path file = kesto::platform::FsPath(Listed(*manager, task.id).localPath);
        ASSERT_EQ(Read(file), kesto::test::PatternString(0, kHeld)) << task.id;
        task.status = 8;
        manager->StartDownload(task);  // resumes from the bytes held
    }
    for (const DownloadTaskInfo& task : tasks) {
        ASSERT_TRUE(WaitUntil([&] { return Downloaded(*manager, task.id); })) << task.id;
        const DownloadTaskInfo done = manager->GetDownloadedTasksList()->FindTask(task.id);
        EXPECT_EQ(Read(kesto::platform::FsPath(done.localPath)), kesto::test::PatternString(0, kWhole)) << task.id;
    }
    const auto asked = server.requests();
    for (const Case& c : cases) {
        std::vector<std::string> ranges;
        for (const auto& request : asked)
            if (request.path == c.path) ranges.push_back(request.header("Range").value_or("whole"));
        EXPECT_EQ(ranges, (std::vector<std::string>{"whole", "bytes=1000-", "whole"})) << c.path;
    }
}

// The size a task announced is the most its file may hold: a longer body fails the task whether
// the server announces its length or not (an app without a checksum and a song alike), nothing of
// it is kept, the task keeps its own size, and a retry fails the same way.
TEST_F(DownloadPeer, ABodyLongerThanTheAnnouncedSizeFailsTheTaskAndIsNotKept) {
    constexpr std::int64_t kAnnounced = 5000;
    constexpr std::size_t kSent = 64 * 1024;
    server.route("/long", kesto::test::FakeResponse{200, {}, kesto::test::PatternString(0, kSent)});
    server.route("/long-unannounced", kesto::test::FakeResponse{200, {}, kesto::test::PatternString(0, kSent), false});
    struct Case {
        const wchar_t* title;
        const char* path;
        bool song;
    };
    const Case cases[] = {{L"long app", "/long", false},
                          {L"long song", "/long", true},
                          {L"unannounced app", "/long-unannounced", false},
                          {L"unannounced song", "/long-unannounced", true}};
    auto manager = MakeManager();
    std::vector<DownloadTaskInfo> tasks;
    for (const Case& c : cases) {
        DownloadTaskInfo task = Task(c.title, server.url(c.path), c.song ? "" : "com.l.app" + std::to_string(tasks.size()));
        if (c.song) {
            task.category = "music";
            task.app = std::make_shared<MusicInfo>();
        }
        task.size = kAnnounced;
        tasks.push_back(task);
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        for (DownloadTaskInfo& task : tasks) {
            if (attempt == 1) task.status = 8;
            manager->StartDownload(task);
        }
        for (const DownloadTaskInfo& task : tasks) {
            ASSERT_TRUE(WaitUntil([&] { return Listed(*manager, task.id).status == 8; })) << task.id;
            EXPECT_FALSE(Downloaded(*manager, task.id));
            const DownloadTaskInfo listed = Listed(*manager, task.id);
            EXPECT_EQ(listed.size, kAnnounced) << task.id;
            std::error_code error;
            EXPECT_EQ(fs::file_size(kesto::platform::FsPath(listed.localPath), error), 0u) << task.id;
        }
    }
}

// A new try of an app whose download failed or was paused (a button pressed again, a store page's
// 安装 after the summary page's) takes that task up again, whatever origin names the version: one
// listed task, which then completes. A try of another version, or of another app, is a task of its
// own.
TEST_F(DownloadPeer, ANewTryOfAFailedOrPausedDownloadTakesItsTaskUpAgain) {
    struct Try {
        std::string contentId;
        std::string package;
        int32_t versionCode;  // as a recommendation names it
        int32_t offerVersionCode;  // as the store offers it
    };
    struct Case {
        const char* name;
        bool paused;  // else failed
        Try first, again;
        bool takenUp;
    };
    const Case cases[] = {
        {"failed, same app", false, {"", "com.t.one", 0, 5}, {"", "com.t.one", 0, 5}, true},
        {"paused, same app", true, {"", "com.t.one", 0, 5}, {"", "com.t.one", 0, 5}, true},
        {"failed, the recommendation's version offered by the store", false, {"cid-1", "com.t.one", 5, 0},
         {"cid-1", "com.t.one", 0, 5}, true},
        {"failed, another version", false, {"", "com.t.one", 0, 5}, {"", "com.t.one", 0, 6}, false},
        {"paused, another app", true, {"cid-1", "com.t.one", 0, 5}, {"cid-2", "com.t.one", 0, 5}, false},
    };
    const auto task = [&](const Try& t) {
        DownloadTaskInfo task = Task(L"retried", server.url("/big.apk"), t.package);
        task.contentId = t.contentId;
        task.GetAppInfo()->versionCode = t.versionCode;
        task.GetAppInfo()->offerVersionCode = t.offerVersionCode;
        return task;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto manager = MakeManager();
        DownloadTaskInfo first = task(c.first);
        if (c.paused) {
            server.setThrottle(64 * 1024);
            manager->StartDownload(first);
            ASSERT_TRUE(WaitUntil([&] { return Listed(*manager, first.id).progress > 0; }));
            first.status = 5;
            manager->PauseDownload(first);
            ASSERT_TRUE(WaitUntil([&] { return Listed(*manager, first.id).status == 7; }));
            server.setThrottle(0);
        } else {
            server.injectStatus(404);
            manager->StartDownload(first);
            ASSERT_TRUE(WaitUntil([&] { return Listed(*manager, first.id).status == 8; }));
        }

        DownloadTaskInfo again = task(c.again);
        manager->StartDownload(again);
        EXPECT_EQ(again.id == first.id, c.takenUp);
        EXPECT_EQ(manager->GetDownloadingTasksList()->GetTaskIds().size(), c.takenUp ? 1u : 2u);
        ASSERT_TRUE(WaitUntil([&] { return Downloaded(*manager, again.id); }));
        EXPECT_EQ(Read(kesto::platform::FsPath(manager->GetDownloadedTasksList()->FindTask(again.id).localPath)),
                  kesto::test::PatternString(0, kSize));
        EXPECT_EQ(manager->GetDownloadingTasksList()->Contains(first.id), !c.takenUp);
    }
}

// A new try takes its task up with its own offer: whatever the failed try named wrong (a size
// short of the file, an address that is gone, a checksum of another file, cookies the server
// refuses), the new offer's is what the task downloads with, in the one row it had.
TEST_F(DownloadPeer, ANewTryTakesItsTaskUpWithItsOwnOffer) {
    constexpr std::size_t kGrown = 120'000;
    server.file("/grown.apk", kesto::test::PatternString(0, kGrown));
    server.route("/cookie.apk", [](const kesto::test::RecordedRequest& request) {
        if (request.header("Cookie").value_or("") != "k=2") return kesto::test::FakeResponse{403, {}, "no"};
        return kesto::test::FakeResponse{200, {}, kesto::test::PatternString(0, kGrown)};
    });
    struct Offer {
        const char* path;
        std::int64_t size;
        std::string checksum;
        std::vector<std::string> cookies;
    };
    struct Case {
        const char* name;
        Offer first, again;
    };
    const std::string md5 = Md5(kesto::test::PatternString(0, kGrown));
    const Case cases[] = {
        {"the old size, then the new size", {"/grown.apk", 100'000, "", {}}, {"/grown.apk", kGrown, "", {}}},
        {"an address that is gone, then a new address", {"/gone.apk", kGrown, "", {}}, {"/grown.apk", kGrown, "", {}}},
        {"another file's checksum, then the file's", {"/grown.apk", kGrown, std::string(32, '0'), {}},
         {"/grown.apk", kGrown, md5, {}}},
        {"refused cookies, then new cookies", {"/cookie.apk", kGrown, "", {"k=1"}}, {"/cookie.apk", kGrown, "", {"k=2"}}},
    };
    const auto offer = [&](const Offer& o) {
        DownloadTaskInfo task = Task(L"offered", server.url(o.path), "com.o.one");
        task.size = o.size;
        task.offerChecksum = o.checksum;
        task.cookies = o.cookies;
        return task;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto manager = MakeManager();
        DownloadTaskInfo first = offer(c.first);
        manager->StartDownload(first);
        ASSERT_TRUE(WaitUntil([&] { return Listed(*manager, first.id).status == 8; }));

        DownloadTaskInfo again = offer(c.again);
        manager->StartDownload(again);
        EXPECT_EQ(again.id, first.id);
        EXPECT_EQ(manager->GetDownloadingTasksList()->GetTaskIds().size(), 1u);
        ASSERT_TRUE(WaitUntil([&] { return Downloaded(*manager, again.id) || Listed(*manager, again.id).status == 8; }));
        EXPECT_TRUE(Downloaded(*manager, again.id));
        if (!Downloaded(*manager, again.id)) continue;
        EXPECT_TRUE(Read(kesto::platform::FsPath(manager->GetDownloadedTasksList()->FindTask(again.id).localPath)) ==
                    kesto::test::PatternString(0, kGrown));
    }
}

// A transfer cut at half its file leaves a part; a new try resumes it only where the server shows
// the part is of the file it has now (the range asked on the condition of the ETag the first answer
// gave). A file changed since, of the same size, comes whole from byte 0, never spliced to the old
// half, also where the server ignores the condition and sends the new file's part (its ETag shows it
// is another file); an unchanged one brings only the bytes after the cut.
TEST_F(DownloadPeer, ANewTryAfterACutNeverSplicesTwoFiles) {
    constexpr std::size_t kWhole = 100'000;
    constexpr std::int64_t kCut = 50'000;
    const std::string before = kesto::test::PatternString(0, kWhole);
    const std::string after = kesto::test::PatternString(7, kWhole);
    struct Case {
        const char* name;
        bool etags;
        bool ifRangeIgnored;
        bool changed;
        std::vector<std::string> ranges;  // the Range of each of the new try's requests
    };
    const Case cases[] = {{"changed, with ETags", true, false, true, {"bytes=50000-"}},
                          {"changed, If-Range ignored", true, true, true, {"bytes=50000-", "whole"}},
                          {"changed, without validators", false, false, true, {"whole"}},
                          {"unchanged, with ETags", true, false, false, {"bytes=50000-"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.setEtags(c.etags);
        server.setIgnoreIfRange(c.ifRangeIgnored);
        server.file("/cut.apk", before);
        auto manager = MakeManager();
        DownloadTaskInfo first = Task(L"cut", server.url("/cut.apk"), "com.c.one");
        first.size = kWhole;
        server.cutNextFile(kCut);
        manager->StartDownload(first);
        ASSERT_TRUE(WaitUntil([&] { return Listed(*manager, first.id).status == 8; }));
        const fs::path file = kesto::platform::FsPath(Listed(*manager, first.id).localPath);
        ASSERT_EQ(fs::file_size(file), static_cast<std::uintmax_t>(kCut));
        if (c.changed) server.file("/cut.apk", after);
        const std::size_t asked = server.requestCount();

        DownloadTaskInfo again = Task(L"cut", server.url("/cut.apk"), "com.c.one");
        again.size = kWhole;
        manager->StartDownload(again);
        EXPECT_EQ(again.id, first.id);
        ASSERT_TRUE(WaitUntil([&] { return Downloaded(*manager, again.id) || Listed(*manager, again.id).status == 8; }));
        EXPECT_TRUE(Downloaded(*manager, again.id));
        if (!Downloaded(*manager, again.id)) continue;
        const std::string got = Read(kesto::platform::FsPath(manager->GetDownloadedTasksList()->FindTask(again.id).localPath));
        const std::string& expected = c.changed ? after : before;
        EXPECT_TRUE(got == expected) << "the first half is " << (got.compare(0, kCut, before, 0, kCut) == 0 ? "old" : "new")
                                     << ", the second " << (got.compare(kCut, kWhole, before, kCut) == 0 ? "old" : "new");
        const auto requests = server.requests();
        std::vector<std::string> ranges;
        for (std::size_t i = asked; i < requests.size(); ++i) ranges.push_back(requests[i].header("Range").value_or("whole"));
        EXPECT_EQ(ranges, c.ranges);
        EXPECT_EQ(requests.at(asked).header("If-Range").has_value(), c.etags);
    }
    server.setEtags(true);
    server.setIgnoreIfRange(false);
}

// A new try of a failed download whose offer names another file (another address, other cookies,
// another size or checksum) never resumes the part held: it comes whole from byte 0, even from a
// server that ignores If-Range and gives no validator to tell the files apart.
TEST_F(DownloadPeer, ANewTryOfAnotherFileNeverResumesThePartHeld) {
    constexpr std::size_t kWhole = 100'000;
    constexpr std::size_t kCut = 50'000;
    struct Offer {
        const char* query;
        std::vector<std::string> cookies;
        std::size_t size;
        bool checksum;  // the new file's
    };
    struct Case {
        const char* name;
        Offer first, again;
    };
    const Case cases[] = {
        {"another address", {"a=1", {}, kWhole, false}, {"a=2", {}, kWhole, false}},
        {"other cookies", {"", {"k=1"}, kWhole, false}, {"", {"k=2"}, kWhole, false}},
        {"another size", {"", {}, kWhole, false}, {"", {}, kWhole + 20'000, false}},
        {"another checksum", {"", {}, kWhole, false}, {"", {}, kWhole, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = "/offer-" + std::to_string(&c - cases);
        const std::string after = kesto::test::PatternString(9, c.again.size);
        // The first whole answer breaks off after kCut bytes of the old file; later answers are of
        // the new file, a part to any range, and carry no validator.
        auto plain = std::make_shared<std::atomic<int>>(0);
        server.route(path, [after, plain](const kesto::test::RecordedRequest& request) {
            if (const auto range = request.header("Range")) {
                const std::size_t from = std::stoul(range->substr(6));
                return kesto::test::FakeResponse{
                    206,
                    {{"Content-Range", "bytes " + std::to_string(from) + "-" + std::to_string(after.size() - 1) + "/" +
                                           std::to_string(after.size())}},
                    after.substr(from)};
            }
            if (plain->fetch_add(1) == 0) {
                return kesto::test::FakeResponse{200, {{"ETag", "\"old\""}}, kesto::test::PatternString(0, kCut), false};
            }
            return kesto::test::FakeResponse{200, {}, after};
        });
        const auto offer = [&](const Offer& o) {
            DownloadTaskInfo task = Task(L"another", server.url(path + (*o.query ? "?" : "") + o.query), "com.f.one");
            task.size = static_cast<std::int64_t>(o.size);
            task.cookies = o.cookies;
            if (o.checksum) task.offerChecksum = Md5(after);
            return task;
        };
        auto manager = MakeManager();
        DownloadTaskInfo first = offer(c.first);
        manager->StartDownload(first);
        ASSERT_TRUE(WaitUntil([&] { return Listed(*manager, first.id).status == 8; }));
        ASSERT_EQ(fs::file_size(kesto::platform::FsPath(Listed(*manager, first.id).localPath)), kCut);
        const std::size_t asked = server.requestCount();

        DownloadTaskInfo again = offer(c.again);
        manager->StartDownload(again);
        EXPECT_EQ(again.id, first.id);
        ASSERT_TRUE(WaitUntil([&] { return Downloaded(*manager, again.id) || Listed(*manager, again.id).status == 8; }));
        EXPECT_TRUE(Downloaded(*manager, again.id));
        EXPECT_EQ(server.requests().at(asked).header("Range"), std::nullopt);
        if (!Downloaded(*manager, again.id)) continue;
        EXPECT_TRUE(Read(kesto::platform::FsPath(manager->GetDownloadedTasksList()->FindTask(again.id).localPath)) == after);
    }
}

// A paused store download (the store names its version as the offer's) comes back after a
// restart as the same task: a new try of the same offer takes that row up and resumes its part; a
// new try from another address takes the row up with its part dropped; another version is a task
// of its own.
TEST_F(DownloadPeer, ANewTryAfterARestartTakesThePausedTaskUp) {
    struct Case {
        const char* name;
        const char* query;  // of the new try's address
        std::int32_t version;  // the new try's offered version
        bool takenUp, resumed;
    };
    const Case cases[] = {
        {"the same offer", "", 5, true, true},
        {"another address", "?mirror=2", 5, true, false},
        {"another version", "", 6, false, false},
    };
    const auto offer = [&](const std::string& package, const char* query, std::int32_t version) {
        DownloadTaskInfo task = Task(L"stored", server.url(std::string("/big.apk") + query), package);
        task.contentId = "cid-" + package;
        task.GetAppInfo()->versionCode = 0;  // the store's offers name no installed version
        task.GetAppInfo()->offerVersionCode = version;
        task.cookies = {"session=1"};
        task.size = kSize;
        return task;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string package = "com.s.app" + std::to_string(&c - cases);
        std::string id;
        {
            auto manager = MakeManager();
            DownloadTaskInfo first = offer(package, "", 5);
            server.setThrottle(64 * 1024);
            manager->StartDownload(first);
            id = first.id;
            ASSERT_TRUE(WaitUntil([&] { return Listed(*manager, id).progress > 0; }));
            first.status = 5;
            manager->PauseDownload(first);
            ASSERT_TRUE(WaitUntil([&] { return Listed(*manager, id).status == 7; }));
            server.setThrottle(0);
        }
        auto manager = MakeManager();
        LoadedHandler handler;
        manager->AddLoadDownloadingListHandler(&handler);
        manager->LoadTasksAsync(kLoadNotFinishedTasks, false);
        ASSERT_TRUE(WaitUntil([&] { return handler.loaded.load(); }));
        manager->RemoveLoadDownloadingListHandler(&handler);
        ASSERT_EQ(Listed(*manager, id).status, 7);
        const auto held = fs::file_size(kesto::platform::FsPath(Listed(*manager, id).localPath));
        ASSERT_GT(held, 0u);
        const std::size_t asked = server.requestCount();

        DownloadTaskInfo again = offer(package, c.query, c.version);
        manager->StartDownload(again);
        EXPECT_EQ(again.id == id, c.takenUp);
        std::size_t rows = 0;
        for (const std::string& listed : manager->GetDownloadingTasksList()->GetTaskIds()) {
            const DownloadTaskInfo task = Listed(*manager, listed);
            if (task.GetAppInfo() && task.GetAppInfo()->packageName == package) ++rows;
        }
        EXPECT_EQ(rows, c.takenUp ? 1u : 2u);
        ASSERT_TRUE(WaitUntil([&] { return Downloaded(*manager, again.id) || Listed(*manager, again.id).status == 8; }));
        ASSERT_TRUE(Downloaded(*manager, again.id));
        EXPECT_TRUE(Read(kesto::platform::FsPath(manager->GetDownloadedTasksList()->FindTask(again.id).localPath)) ==
                    kesto::test::PatternString(0, kSize));
        const auto requests = server.requests();
        auto resumed = std::find_if(requests.begin() + static_cast<std::ptrdiff_t>(asked), requests.end(),
                                    [](const auto& r) { return r.method == "GET"; });
        ASSERT_NE(resumed, requests.end());
        EXPECT_EQ(resumed->header("Range"),
                  c.resumed ? std::optional<std::string>("bytes=" + std::to_string(held) + "-") : std::nullopt);
    }
}

// Starts of an app that is downloading, however they name it (here by package, with no content ID),
// add no row: one per app and version while one is under way.
TEST_F(DownloadPeer, StartsOfAnAppUnderWayMakeOneRow) {
    server.setThrottle(64 * 1024);
    auto manager = MakeManager();
    DownloadTaskInfo first = Task(L"busy", server.url("/big.apk"), "com.b.one");
    manager->StartDownload(first);
    ASSERT_TRUE(WaitUntil([&] { return Listed(*manager, first.id).progress > 0; }));
    for (int i = 0; i < 3; ++i) {
        DownloadTaskInfo again = Task(L"busy", server.url("/big.apk"), "com.b.one");
        manager->StartDownload(again);
    }
    EXPECT_EQ(manager->GetDownloadingTasksList()->GetTaskIds(), std::vector<std::string>{first.id});
}
