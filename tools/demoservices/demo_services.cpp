/*
 * Answers the demo's assistant, music and IM requests from three in-process HTTP servers whose
 * routes are all set up during construction. The app list is the core: NewApps gives the fixed
 * entries, and a posted upgrade query adds to offers_, which the store list and the download
 * address then draw on too. Both end in ApkAddress, which builds a package's APK with aapt on
 * first need, registers it on server_ and notes it in built_. Handlers share offers_ and built_
 * under mutex_, while buildMutex_ serialises builds; where both are held, buildMutex_ is taken
 * first.
 */
#include "demoservices/demo_services.h"

#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <Poco/URI.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <stdexcept>

#include "platform/os/process.h"
#include "support/fake_http/fake_appinfos.h"
#include "support/fake_http/fake_recommend.h"

namespace kesto::demo {
namespace {

namespace fs = std::filesystem;
using test::FakeResponse;
using test::RecordedRequest;

constexpr const char* kStorePage = "/www/appstore";
constexpr const char* kStoreList = "/www/appstore/apps.json";
constexpr const char* kMusicPage = "/music/view-v2";
constexpr const char* kRingtonePage = "/music/view-v2/index/ring_tone";
constexpr const char* kImPage = "/im/index.html";
// Every upgrade offer carries this version code, whatever version the phone has installed.
constexpr int kOfferedVersionCode = 900000;
constexpr std::size_t kMaxOffers = 4;

// A file that cannot be opened reads as an empty string, so a caller that needs the content must
// test for that, as Route does for the songs.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The file is read again on each request, so an edited page shows at the next load without a
// restart.
FakeResponse Page(const fs::path& file) {
    return FakeResponse{200, {{"Content-Type", "text/html; charset=utf-8"}}, ReadFile(file)};
}

FakeResponse Json(std::string body) {
    return FakeResponse{200, {{"Content-Type", "application/json; charset=utf-8"}}, std::move(body)};
}

// The id is never parsed back: AnswerDownloadAddress rebuilds it for each listed app and compares.
// Every reply that names an app must therefore take its id from here.
std::string ContentId(const std::string& package) { return "demo-" + package; }

// The names the demo phone gives its user apps (phonesim's demo phone): an offer for one of them
// names it as the phone does.
std::string DemoPhoneLabel(const std::string& package) {
    static const std::map<std::string, std::string> kLabels = {
        {"com.kesto.demo.weather", "晴雨天气"}, {"com.kesto.demo.notes", "随手记账"},  {"com.kesto.demo.maps", "步行地图"},
        {"com.kesto.demo.reader", "书虫阅读"},  {"com.kesto.demo.food", "饭点外卖"},   {"com.kesto.demo.parcel", "快递小帮手"},
        {"com.kesto.demo.radio", "口袋电台"},   {"com.kesto.demo.photo", "拼图相册"},  {"com.kesto.demo.chess", "象棋大师"},
        {"com.kesto.demo.fitness", "每日步数"}};
    const auto it = kLabels.find(package);
    return it == kLabels.end() ? std::string() : it->second;
}

// "com.example.notes" shows as "Notes" (the demo phone's apps as the phone names them).
std::string NameFromPackage(const std::string& package) {
    if (std::string label = DemoPhoneLabel(package); !label.empty()) return label;
    // Without a dot rfind gives npos, and npos + 1 wraps to 0, so the whole package name is kept.
    // Only an ASCII lower-case first letter is raised.
    std::string name = package.substr(package.rfind('.') + 1);
    if (!name.empty() && name[0] >= 'a' && name[0] <= 'z') name[0] = static_cast<char>(name[0] - 'a' + 'A');
    return name;
}

// Keeps a store app from being offered as an upgrade too, which would list one package twice under
// the same content id and APK path.
bool IsNewApp(const std::string& package) {
    const std::vector<DemoStoreApp> apps = DemoServices::NewApps();
    return std::any_of(apps.begin(), apps.end(), [&](const DemoStoreApp& app) { return app.package == package; });
}

// The package names in a POSTed [{"package": name}, ...]; empty when it is not such an array.
std::vector<std::string> PostedPackages(const std::string& body) {
    std::vector<std::string> packages;
    try {
        Poco::JSON::Parser parser;
        // extract throws when the body parses to something other than an array, which ends in the
        // catch below just as malformed JSON does.
        const Poco::JSON::Array::Ptr array = parser.parse(body).extract<Poco::JSON::Array::Ptr>();
        for (std::size_t i = 0; array && i < array->size(); ++i) {
            const Poco::JSON::Object::Ptr object = array->getObject(static_cast<unsigned>(i));
            // Elements that are not objects, or that have no "package", are passed over without
            // giving up the rest.
            if (object && object->has("package")) packages.push_back(object->getValue<std::string>("package"));
        }
    } catch (const std::exception&) {
        // A failure halfway also drops the names gathered so far, so the result is the full list
        // or nothing.
        packages.clear();
    }
    return packages;
}

// The value of `key` in a query ("a=1&b=2"), decoded; empty when absent.
std::string QueryValue(const std::string& query, const std::string& key) {
    std::istringstream parts(query);
    for (std::string part; std::getline(parts, part, '&');) {
        const auto equals = part.find('=');
        // A bare "cid" without "=" is not a match, and the search goes on to later parts. Only the
        // first "=" splits, so "cid=a=b" gives "a=b".
        if (part.substr(0, equals) != key || equals == std::string::npos) continue;
        std::string value;
        Poco::URI::decode(part.substr(equals + 1), value);
        return value;
    }
    return {};
}

// Replaces the value of `key` in `section` of an ini text (the line must exist).
void SetIniValue(std::string& text, const std::string& section, const std::string& key, const std::string& value) {
    std::istringstream in(text);
    std::string out;
    std::string current;
    for (std::string line; std::getline(in, line);) {
        // Drops a trailing carriage return so that "[Web]\r" still counts as a section line. A
        // line of nothing but "\r" gives npos + 1 = 0 and so an empty string.
        const std::string trimmed = line.substr(0, line.find_last_not_of("\r") + 1);
        if (!trimmed.empty() && trimmed.front() == '[' && trimmed.back() == ']') {
            current = trimmed.substr(1, trimmed.size() - 2);
        } else if (current == section && trimmed.rfind(key + "=", 0) == 0) {
            line = key + "=" + value;
        }
        out += line + "\n";
    }
    text = out;
}

std::string AppJson(const DemoStoreApp& app, const std::string& apk, const std::string& icon, double size) {
    Poco::JSON::Object object;
    object.set("package", app.package);
    object.set("name", app.name);
    object.set("versioncode", app.versionCode);
    object.set("versioname", app.versionName);
    object.set("size", size);
    object.set("app_url", apk);
    object.set("img_url", icon);
    object.set("checksum", "");
    object.set("contentid", ContentId(app.package));
    object.set("catename", "software");  // the download's category, as the store sends it
    object.set("kind", app.category);
    object.set("upgrade", app.upgrade);
    std::ostringstream out;
    object.stringify(out);
    return out.str();
}

}  // namespace

std::vector<DemoStoreApp> DemoServices::NewApps() {
    return {
        {"com.kesto.demo.bookcity", "阅读书城", 3, "3.0", "阅读", false},
        {"com.kesto.demo.forecast", "天气预报", 12, "2.4", "生活", false},
        {"com.kesto.demo.ledger", "记账本", 7, "1.7", "工具", false},
        {"com.kesto.demo.camera", "相机美颜", 20, "5.2", "拍摄", false},
    };
}

// The order of steps matters: unique only removes neighbours, so it needs the sort, and the filter
// must run before the picking or excluded names would shift which ones are chosen. For example
// org.b, android, org.c, org.a, org.b becomes org.a, org.b, org.c, and the picks at 0 and 2 are
// org.a and org.c.
std::vector<std::string> DemoServices::OfferedPackages(std::vector<std::string> asked) {
    std::sort(asked.begin(), asked.end());
    asked.erase(std::unique(asked.begin(), asked.end()), asked.end());
    asked.erase(std::remove_if(asked.begin(), asked.end(),
                               [](const std::string& package) {
                                   return package.empty() || IsNewApp(package) || package.rfind("com.android.", 0) == 0 ||
                                          package == "android";
                               }),
                asked.end());
    std::vector<std::string> offered;
    // The step of two leaves about half of the phone's apps without an offer; the limit of four is
    // reached from seven remaining names on.
    for (std::size_t i = 0; i < asked.size() && offered.size() < kMaxOffers; i += 2) offered.push_back(asked[i]);
    return offered;
}

// icon_ is read from settings_, not from the parameter, which has been moved from by then. This
// relies on settings_ being declared before icon_.
DemoServices::DemoServices(DemoServicesSettings settings)
    : settings_(std::move(settings)), icon_(ReadFile(settings_.icon)) {
    Route();
}

// The handlers capture this and use the mutexes and lists, which are declared after the servers
// and so destroyed before them. Stopping the servers first keeps requests from reaching members
// that are gone.
DemoServices::~DemoServices() {
    server_.stop();
    music_.stop();
    im_.stop();
}

std::string DemoServices::AssistantServer() const { return server_.url(""); }
std::string DemoServices::MusicOrigin() const { return music_.url(""); }
std::string DemoServices::ImOrigin() const { return im_.url(""); }

std::string DemoServices::ServicesIni(const std::string& shipped) const {
    std::string text = shipped;
    // The assistant and the app store share one server, so both entries get the same origin. Only
    // origins are written here, without a page path.
    SetIniValue(text, "Server", "AssistantServer", AssistantServer());
    SetIniValue(text, "Web", "AppStore", AssistantServer());
    SetIniValue(text, "Web", "Music", MusicOrigin());
    SetIniValue(text, "Web", "Im", ImOrigin());
    return text;
}

void DemoServices::Route() {
    // The page handlers capture their own copy of this path, while those that need the lists or
    // build APKs capture this.
    const fs::path pages = settings_.pages;
    server_.route(kStorePage, [pages](const RecordedRequest&) { return Page(pages / "appstore.html"); });
    server_.route(kStoreList, [this](const RecordedRequest&) { return Json(StoreListJson()); });
    server_.route(test::FakeAppInfosService::kPath, [this](const RecordedRequest& r) { return AnswerAppInfos(r); });
    server_.route("/software/api/getdownloadurl",
                  [this](const RecordedRequest& r) { return AnswerDownloadAddress(r); });
    server_.file("/icons/app.png", icon_);

    // The summary page: recommendations, the highlighted app and the greeting; each app announces
    // the size of the APK its download address gives (built on the first ask).
    server_.route(test::FakeRecommendService::kListPath, [this](const RecordedRequest&) {
        // Made anew for each request and from NewApps alone, so upgrade offers do not show up as
        // recommendations.
        std::vector<test::RecommendedAppEntry> recommended;
        for (const DemoStoreApp& app : NewApps()) {
            test::RecommendedAppEntry entry;
            entry.appId = ContentId(app.package);
            entry.name = app.name;
            entry.package = app.package;
            entry.iconUrl = server_.url("/icons/app.png");
            entry.detailUrl = server_.url(kStorePage);
            entry.size = ApkSize(app);
            entry.vcode = std::to_string(app.versionCode);
            entry.vname = app.versionName;
            recommended.push_back(entry);
        }
        return Json(test::RecommendListReply(recommended));
    });
    server_.route(test::FakeRecommendService::kTheOnePath, [this](const RecordedRequest&) {
        // The highlighted app is the first of NewApps, so reordering that list changes it, and the
        // greeting line below describes that particular app.
        const DemoStoreApp one = NewApps().front();
        test::TheOneEntry theOne{ContentId(one.package), one.name, one.package, server_.url("/icons/app.png"),
                                 server_.url(kStorePage), "本周精选：海量图书，离线也能读。"};
        theOne.size = ApkSize(one);
        theOne.vcode = one.versionCode;
        theOne.vname = one.versionName;
        return Json(test::TheOneReply(theOne));
    });
    test::FakeGreeting greeting;
    // The date is taken once, at construction, and does not move on while the demo runs.
    greeting.date = static_cast<int64_t>(std::time(nullptr));
    greeting.tip = "欢迎使用演示版：手机、商店和音乐都是本机模拟的。";
    greeting_.Greet(test::GreetingAnswer(greeting));

    // What else the program sends: reports, feedback, comments, tips, its own update check.
    const FakeResponse accepted = Json(R"({"code":1000})");
    for (const char* path : {"/service/api/reportma", "/service/api/reportu", "/service/api/reportd",
                             "/service/feedback/report", "/service/api/comment", "/operation/api/savetip",
                             "/operation/api/tucao"}) {
        server_.route(path, accepted);
    }
    server_.route("/operation/api/tucaolist", Json(R"({"code":1000,"data":[]})"));
    server_.route("/service/app/latest", Json(R"({"version_code":"0","version_name":"0"})"));
    // The IM page's address is written into the reply at this point, so im_ must already have its
    // final origin.
    server_.route("/talvo/api/login", Json(R"({"code":10000,"phone":"","url":")" + im_.url(kImPage) + R"("})"));

    // The chart: every song an MP3 of its own length that the page's 试听 plays and 下载 downloads.
    Poco::JSON::Array chart;
    int rank = 0;
    for (const DemoChartSong& song : ChartSongs()) {
        // The increment comes before the use, so the first song is "1.mp3", the name demosongs
        // gives place 1. The two must count alike or titles and tunes drift apart.
        const std::string name = std::to_string(++rank) + ".mp3";
        const std::string path = "/music/songs/" + name;
        const std::string bytes = ReadFile(settings_.songs / name);
        // Songs are loaded here rather than on request, so one missing or empty file makes the
        // constructor throw instead of leaving a chart entry that cannot play.
        if (bytes.empty()) throw std::runtime_error("cannot read the chart's song " + (settings_.songs / name).string());
        music_.file(path, bytes);
        Poco::JSON::Object entry;
        entry.set("songid", "demo-song-" + std::to_string(rank));
        entry.set("songname", song.name);
        entry.set("singername", song.singer);
        entry.set("seconds", song.seconds);
        entry.set("size", static_cast<double>(bytes.size()));
        entry.set("durl", music_.url(path));
        entry.set("picurl", "");
        entry.set("lrc", "");
        chart.add(entry);
    }
    std::ostringstream chartText;
    chart.stringify(chartText);
    music_.route("/music/chart.json", Json(chartText.str()));
    music_.route(kMusicPage, [pages](const RecordedRequest&) { return Page(pages / "music.html"); });
    music_.route(kRingtonePage, [pages](const RecordedRequest&) { return Page(pages / "music.html"); });
    im_.route(kImPage, [pages](const RecordedRequest&) { return Page(pages / "im.html"); });
}

// Offers are gathered in local lists first, and mutex_ is taken only afterwards, because ApkSize
// locks the same non-recursive mutex by way of ApkAddress. The reply waits for the APKs of this
// request's offers to be built; an offer whose build fails is still sent, with size 0.
FakeResponse DemoServices::AnswerAppInfos(const RecordedRequest& request) {
    std::vector<test::StoreOfferEntry> answer;
    std::vector<DemoStoreApp> offers;
    for (const std::string& package : OfferedPackages(PostedPackages(request.body))) {
        DemoStoreApp app{package, NameFromPackage(package), kOfferedVersionCode, "9.0", "应用", true};
        test::StoreOfferEntry entry;
        entry.name = app.name;
        entry.package = package;
        entry.versionCode = app.versionCode;
        entry.versionName = app.versionName;
        entry.size = ApkSize(app);  // the APK the store's address gives
        entry.contentId = ContentId(package);
        entry.detailUrl = server_.url(kStorePage);
        entry.category = "software";
        entry.pic = server_.url("/icons/app.png");
        answer.push_back(entry);
        offers.push_back(app);
    }
    {
        std::lock_guard lock(mutex_);
        for (const DemoStoreApp& app : offers) {
            // Offers pile up over requests, and a package already held is not added again. The
            // reply itself still names every offer of this request, known or not.
            const bool known = std::any_of(offers_.begin(), offers_.end(),
                                           [&](const DemoStoreApp& o) { return o.package == app.package; });
            if (!known) offers_.push_back(app);
        }
    }
    return Json(test::AppInfosReply(answer));
}

FakeResponse DemoServices::AnswerDownloadAddress(const RecordedRequest& request) {
    const std::string contentId = QueryValue(request.query, "cid");
    // An offer can be resolved only after AnswerAppInfos has stored it. For
    // "cid=demo-com.kesto.demo.ledger" the body is the bare address ending in
    // "/apk/com.kesto.demo.ledger.apk"; an unknown id or a failed build gives 404.
    for (const DemoStoreApp& app : Listed()) {
        if (ContentId(app.package) != contentId) continue;
        const std::string address = ApkAddress(app);
        if (!address.empty()) return FakeResponse{200, {}, address};
    }
    return FakeResponse{404, {}, ""};
}

std::vector<DemoStoreApp> DemoServices::Listed() {
    // Returns a copy, so callers can loop over it and call ApkAddress without holding mutex_.
    std::vector<DemoStoreApp> apps = NewApps();
    std::lock_guard lock(mutex_);
    apps.insert(apps.end(), offers_.begin(), offers_.end());
    return apps;
}

std::string DemoServices::StoreListJson() {
    std::string out = "[";
    bool first = true;
    for (const DemoStoreApp& app : Listed()) {
        const std::string apk = ApkAddress(app);
        // An app without an APK is left out, so the page lists only what can be downloaded. The
        // next request tries its build again.
        if (apk.empty()) continue;
        // The comma depends on what has been written, not on the loop position, so skipping the
        // first app leaves no stray comma.
        if (!first) out += ",";
        first = false;
        out += AppJson(app, apk, server_.url("/icons/app.png"), ApkSize(app));
    }
    return out + "]";
}

// buildMutex_ is held through the whole call, so a second request for the same package waits and
// then finds it in built_. mutex_ is released while aapt runs, so that Listed is not blocked for
// the length of a build. A failure is not recorded, and a later call starts over.
std::string DemoServices::ApkAddress(const DemoStoreApp& app) {
    const std::string path = "/apk/" + app.package + ".apk";
    std::lock_guard building(buildMutex_);  // one build of a package at a time
    {
        std::lock_guard lock(mutex_);
        if (std::find(built_.begin(), built_.end(), app.package) != built_.end()) return server_.url(path);
    }
    if (!BuildApk(app)) return {};
    std::lock_guard lock(mutex_);
    if (std::find(built_.begin(), built_.end(), app.package) == built_.end()) {
        // The file is registered before the package enters built_, so an address is handed out
        // only once the server can answer it.
        server_.file(path, ReadFile(settings_.work / (app.package + ".apk")));
        built_.push_back(app.package);
    }
    return server_.url(path);
}

// Goes through ApkAddress first so that the file exists before it is measured; once the package is
// built, that is only a lookup.
double DemoServices::ApkSize(const DemoStoreApp& app) {
    if (ApkAddress(app).empty()) return 0;
    std::error_code ec;
    const auto size = fs::file_size(settings_.work / (app.package + ".apk"), ec);
    return ec ? 0.0 : static_cast<double>(size);
}

// A real, small APK of the app: its package, version, label and the launcher icon.
bool DemoServices::BuildApk(const DemoStoreApp& app) {
    // Each package has a source directory of its own under the work directory, which a later build
    // of it writes over.
    const fs::path root = settings_.work / ("src-" + app.package);
    std::error_code ec;
    fs::create_directories(root / "res" / "values", ec);
    fs::create_directories(root / "res" / "drawable-mdpi", ec);
    if (ec) return false;
    // The stream is a temporary that closes at the end of the statement, so the manifest is on
    // disk before aapt reads it. Its "@string/n" and "@drawable/ic" must match the string name and
    // the "ic.png" written below.
    std::ofstream(root / "AndroidManifest.xml")
        << "<manifest xmlns:android=\"http://schemas.android.com/apk/res/android\" package=\"" << app.package
        << "\" android:versionCode=\"" << app.versionCode << "\" android:versionName=\"" << app.versionName
        << "\"><application android:label=\"@string/n\" android:icon=\"@drawable/ic\"/></manifest>";
    std::ofstream(root / "res" / "values" / "strings.xml")
        << "<resources><string name=\"n\">" << app.name << "</string></resources>";
    // Overwriting is needed because a copy from an earlier build may still be there and would
    // otherwise make this step fail.
    fs::copy_file(settings_.icon, root / "res" / "drawable-mdpi" / "ic.png", fs::copy_options::overwrite_existing, ec);
    if (ec) return false;
    const fs::path apk = settings_.work / (app.package + ".apk");
    platform::RunOptions options;
    options.timeout = std::chrono::seconds(30);
    // The -f lets aapt replace an APK left by an earlier run: built_ starts out empty in each new
    // object, while the work directory may not be.
    const auto result = platform::RunChildProcess(
        {settings_.aapt.string(), "package", "-f", "-M", (root / "AndroidManifest.xml").string(), "-S",
         (root / "res").string(), "-I", settings_.frameworkRes.string(), "-F", apk.string()},
        options);
    // Success takes a result, a zero exit status and the APK as a regular file, since the caller
    // goes on to read and serve it.
    return result && result->exitCode == 0 && fs::is_regular_file(apk, ec);
}

}  // namespace kesto::demo
