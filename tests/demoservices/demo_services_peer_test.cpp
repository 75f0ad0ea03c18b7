// The demo's service stand-ins against the program's own clients: the services.ini they write
// points the program's settings readers at them, the upgrade answers for the phone's apps are read
// by the program's parser, the store's list and the recommendations lead to real APKs that the
// program's badging reader accepts (of the size they announce), and the summary page's and the web
// tabs' requests are answered.
#include "demoservices/demo_services.h"

#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <gtest/gtest.h>

#include <glib.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string_view>

#include "connection/adb/apk_badging.h"
#include "foundation/http/curl_request.h"
#include "foundation/ini/ini_file.h"
#include "platform/media/music_player.h"
#include "phonesim/media/song_tags.h"
#include "platform/os/encoding.h"
#include "services/apps/phone_app_list.h"
#include "services/apps/application_info_requestor.h"
#include "support/program_copy.h"
#include "support/temp_dirs.h"

namespace kesto::demo {
namespace {

namespace fs = std::filesystem;

// The body of a GET (doGet ends what it writes with a line end of its own).
std::optional<std::string> Get(const std::string& url) {
    std::ostringstream out;
    if (kesto::doGet(url, out) != 0) return std::nullopt;
    std::string body = out.str();
    if (!body.empty() && body.back() == '\n') body.pop_back();
    return body;
}

std::string IniValue(const fs::path& file, const wchar_t* section, const wchar_t* key) {
    CIni ini(platform::WideFromPath(file));
    return platform::EncodeFromWide(ini.GetString(section, key), platform::Charset::Utf8);
}

Poco::JSON::Array::Ptr JsonArray(const std::string& text) {
    return Poco::JSON::Parser().parse(text).extract<Poco::JSON::Array::Ptr>();
}

class DemoServicesPeerTest : public ::testing::Test {
protected:
    DemoServicesPeerTest()
        : services_({test::TestsSourceDir().parent_path() / "tools" / "demoservices" / "pages",
                     test::StagedProgramDir() / "AndroidInterface" / "aaptbd",
                     "/usr/share/android-framework-res/framework-res.apk",
                     test::TestsSourceDir().parent_path() / "tools" / "staging" / "companion" / "res" /
                         "drawable-mdpi" / "ic_launcher.png",
                     work_.path(), KESTO_DEMO_SONGS}) {}

    // Downloads the APK at `address` and reads it as the program does before an install.
    connection::ApkInfo Badging(const std::string& address) {
        const std::optional<std::string> bytes = Get(address);
        EXPECT_TRUE(bytes) << address;
        const fs::path apk = work_ / "downloaded.apk";
        std::ofstream(apk, std::ios::binary) << bytes.value_or("");
        fs::create_directories(work_ / "icons");
        connection::ApkInfo info;
        EXPECT_TRUE(connection::GetApkInfo(apk.wstring(), info, (work_ / "icons").wstring())) << address;
        return info;
    }

    test::ProgramDirCopy program_{"AndroidInterface"};  // the badging reader's aapt
    test::TempDir work_{"kesto-demoservices"};
    DemoServices services_;
};

TEST_F(DemoServicesPeerTest, TheWrittenSettingsPointEveryServiceAtTheStandInsAndKeepTheRest) {
    const fs::path shipped = test::StagedProgramDir() / "services.ini";
    std::ifstream in(shipped, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    const fs::path written = work_ / "services.ini";
    std::ofstream(written, std::ios::binary) << services_.ServicesIni(text);

    EXPECT_EQ(IniValue(written, L"Server", L"AssistantServer"), services_.AssistantServer());
    EXPECT_EQ(IniValue(written, L"Web", L"AppStore"), services_.AssistantServer());
    EXPECT_EQ(IniValue(written, L"Web", L"Music"), services_.MusicOrigin());
    EXPECT_EQ(IniValue(written, L"Web", L"Im"), services_.ImOrigin());
    EXPECT_EQ(IniValue(written, L"VirusScan", L"AesKey"), IniValue(shipped, L"VirusScan", L"AesKey"));
    EXPECT_EQ(IniValue(written, L"Update", L"RequireHttps"), IniValue(shipped, L"Update", L"RequireHttps"));
    for (const std::string& origin : {services_.AssistantServer(), services_.MusicOrigin(), services_.ImOrigin()})
        EXPECT_EQ(origin.rfind("http://127.0.0.1:", 0), 0u) << origin;
}

TEST_F(DemoServicesPeerTest, ThePhonesAppsGetUpgradeOffersThatTheStoreListsWithInstallableApks) {
    const std::vector<std::string> phone = {"com.example.notes", "com.android.settings", "com.example.maps",
                                            "com.example.radio", "com.example.clock"};
    std::string body = "[";
    for (const std::string& package : phone) body += (body.size() > 1 ? "," : "") + std::string(R"({"package":")") + package + "\"}";
    body += "]";
    std::ostringstream answer;
    ASSERT_EQ(kesto::doPost(services_.AssistantServer() + services::kAppInfosPath, body, answer), 0);

    services::PhoneAppList list;
    for (const std::string& package : phone) {
        auto record = std::make_unique<DownloadTaskInfo>();
        auto app = std::make_shared<AppInfo>();
        app->packageName = package;
        app->versionCode = 5;
        record->app = app;
        list.Add(std::move(record));
    }
    services::ApplicationInfoRequestor requestor(&list);
    bool readable = false;
    std::vector<std::string> offered = requestor.ParseUpgradeInfo(answer.str(), &readable);
    EXPECT_TRUE(readable);
    std::sort(offered.begin(), offered.end());
    // Some of the phone's apps, never Android's own.
    EXPECT_EQ(offered, (std::vector<std::string>{"com.example.clock", "com.example.notes"}));
    for (const std::string& package : offered) EXPECT_GT(list.Find(package)->GetAppInfo()->offerVersionCode, 5);

    // The store lists the new apps and the offers; each APK is what it says.
    const std::optional<std::string> listed = Get(services_.AssistantServer() + "/www/appstore/apps.json");
    ASSERT_TRUE(listed);
    const Poco::JSON::Array::Ptr apps = JsonArray(*listed);
    ASSERT_EQ(apps->size(), DemoServices::NewApps().size() + offered.size());
    std::vector<std::string> upgrades;
    for (std::size_t i = 0; i < apps->size(); ++i) {
        const Poco::JSON::Object::Ptr app = apps->getObject(static_cast<unsigned>(i));
        const std::string package = app->getValue<std::string>("package");
        SCOPED_TRACE(package);
        if (app->getValue<bool>("upgrade")) {
            upgrades.push_back(package);
            // The offer the phone's app got announces the size of the APK the store gives.
            const std::optional<std::string> bytes = Get(app->getValue<std::string>("app_url"));
            ASSERT_TRUE(bytes);
            EXPECT_EQ(list.Find(package)->offerSize, static_cast<std::int64_t>(bytes->size()));
        }
        const connection::ApkInfo apk = Badging(app->getValue<std::string>("app_url"));
        EXPECT_EQ(apk.packageName, platform::DecodeToWide(package, platform::Charset::Utf8));
        EXPECT_EQ(apk.versionCode, app->getValue<int>("versioncode"));
        EXPECT_EQ(app->getValue<std::string>("contentid").empty(), false);
        EXPECT_TRUE(Get(app->getValue<std::string>("img_url")));
    }
    std::sort(upgrades.begin(), upgrades.end());
    EXPECT_EQ(upgrades, offered);
}

TEST_F(DemoServicesPeerTest, TheSummaryPagesRequestsAndTheWebTabsPagesAreAnswered) {
    const std::string server = services_.AssistantServer();
    for (const char* path : {"/operation/api/recommendlist", "/operation/api/recommendone?user=demo",
                             "/operation/api/gettipdate?user=demo"}) {
        SCOPED_TRACE(path);
        const std::optional<std::string> body = Get(server + path);
        ASSERT_TRUE(body);
        const Poco::JSON::Object::Ptr reply = Poco::JSON::Parser().parse(*body).extract<Poco::JSON::Object::Ptr>();
        EXPECT_EQ(reply->getValue<int>("code"), 1000);
    }

    // Every recommended app and the highlighted one install through the server's download address,
    // which gives an APK of the size the reply announces (the program's download checks it).
    const auto object = [](const std::string& text) {
        return Poco::JSON::Parser().parse(text).extract<Poco::JSON::Object::Ptr>();
    };
    std::vector<Poco::JSON::Object::Ptr> announced;
    const Poco::JSON::Array::Ptr recommended = object(*Get(server + "/operation/api/recommendlist"))->getArray("data");
    ASSERT_EQ(recommended->size(), DemoServices::NewApps().size());
    for (std::size_t i = 0; i < recommended->size(); ++i) announced.push_back(recommended->getObject(static_cast<unsigned>(i)));
    announced.push_back(object(*Get(server + "/operation/api/recommendone?user=demo"))->getObject("data"));
    for (const Poco::JSON::Object::Ptr& app : announced) {
        const std::string package = app->getValue<std::string>("package");
        SCOPED_TRACE(package);
        const std::optional<std::string> address =
            Get(server + "/software/api/getdownloadurl?cid=" + app->getValue<std::string>("app_id") + "&from=x");
        ASSERT_TRUE(address);
        const std::optional<std::string> apk = Get(*address);
        ASSERT_TRUE(apk);
        EXPECT_EQ(app->getValue<double>("app_size"), static_cast<double>(apk->size()));
        EXPECT_EQ(Badging(*address).packageName, platform::DecodeToWide(package, platform::Charset::Utf8));
    }

    // The pages of the three web tabs.
    for (const std::string& page : {server + "/www/appstore", services_.MusicOrigin() + "/music/view-v2",
                                    services_.MusicOrigin() + "/music/view-v2/index/ring_tone",
                                    services_.ImOrigin() + "/im/index.html"}) {
        const std::optional<std::string> html = Get(page);
        ASSERT_TRUE(html) << page;
        EXPECT_NE(html->find("<html"), std::string::npos) << page;
    }
}

// The music store's chart: every song's address answers an MP3 (an ID3 tag naming the song and its
// singer, then MPEG audio, as the download manager names the file) of the size the chart says, which the music centre's player
// reads, as it opens it for 试听, as a song of the chart's length, without a complaint from GStreamer.
TEST_F(DemoServicesPeerTest, TheMusicChartsSongsArePlayableMp3sOfTheirListedLength) {
    const std::optional<std::string> chart = Get(services_.MusicOrigin() + "/music/chart.json");
    ASSERT_TRUE(chart);
    const Poco::JSON::Array::Ptr songs = JsonArray(*chart);
    ASSERT_EQ(songs->size(), DemoServices::ChartSongs().size());
    platform::media::MusicPlayerOptions options;
    options.audioSink = "fakesink sync=false";
    platform::media::MusicPlayer player(options);
    // GStreamer's criticals and warnings while the songs open (its elements report them through
    // GLib's log, on their own threads).
    static std::atomic<int> complaints{0};
    complaints = 0;
    const GLogFunc previous = g_log_set_default_handler(
        [](const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer) {
            if (domain && std::string_view(domain).rfind("GStreamer", 0) == 0 &&
                (level & (G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING))) {
                ++complaints;
                std::fprintf(stderr, "%s: %s\n", domain, message);
            }
        },
        nullptr);
    for (std::size_t i = 0; i < songs->size(); ++i) {
        const Poco::JSON::Object::Ptr song = songs->getObject(static_cast<unsigned>(i));
        SCOPED_TRACE(song->getValue<std::string>("songname"));
        EXPECT_EQ(song->getValue<std::string>("songname"), DemoServices::ChartSongs()[i].name);
        const std::string address = song->getValue<std::string>("durl");
        const std::optional<std::string> mp3 = Get(address);
        ASSERT_TRUE(mp3);
        EXPECT_EQ(mp3->size(), song->getValue<std::size_t>("size"));
        // An ID3v2 tag naming the song and singer as the chart does, then the audio.
        const phonesim::SongTags tags = phonesim::ReadSongTags(*mp3);
        EXPECT_EQ(tags.title, song->getValue<std::string>("songname"));
        EXPECT_EQ(tags.artist, song->getValue<std::string>("singername"));
        ASSERT_GE(mp3->size(), 10u);
        ASSERT_EQ(mp3->compare(0, 3, "ID3"), 0);
        std::size_t audio = 10;
        for (std::size_t i = 6; i < 10; ++i) audio += static_cast<std::size_t>((*mp3)[i] & 0x7F) << (7 * (9 - i));
        ASSERT_GE(mp3->size(), audio + 2);
        const auto first = static_cast<unsigned char>((*mp3)[audio]), second = static_cast<unsigned char>((*mp3)[audio + 1]);
        EXPECT_TRUE(first == 0xFF && (second & 0xE6) == 0xE2) << "no MPEG audio layer III frame after the tag";
        ASSERT_TRUE(player.Open(platform::DecodeToWide(address, platform::Charset::Utf8)));
        const double seconds = static_cast<double>(player.GetDuration()) / 1e7;
        EXPECT_NEAR(seconds, song->getValue<int>("seconds"), 0.3);
        player.Close();
        EXPECT_EQ(complaints.load(), 0) << "GStreamer complained while the song opened";
    }
    g_log_set_default_handler(previous, nullptr);
}

}  // namespace
}  // namespace kesto::demo
