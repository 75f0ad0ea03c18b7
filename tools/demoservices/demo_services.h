#pragma once
// The demo's stand-ins of the operator's web services, on loopback and ports of their own: the
// assistant server (its app store page, upgrade offers, recommendations, greeting, download
// addresses, reports and the program's own update check), the music store's page (a chart of songs
// to listen to and download: real MP3s, encoded at build time by demosongs) and the IM service's
// page. They are the tests' fake HTTP server with the demo's routes, for the demo only.
//
// The store lists a few new apps and, once the program has asked for upgrade information on the
// phone's apps, offers for some of those; every app it lists has a real APK, built with aapt the
// first time it is listed, so an install from the store reaches the phone.

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "demoservices/demo_chart.h"
#include "support/fake_http/fake_greeting_routes.h"
#include "support/fake_http/fake_http_server.h"

namespace kesto::demo {

struct DemoServicesSettings {
    std::filesystem::path pages;         // appstore.html, music.html, im.html
    std::filesystem::path aapt;          // builds the APKs
    std::filesystem::path frameworkRes;  // Android's framework resources, for aapt
    std::filesystem::path icon;          // the apps' launcher icon (PNG)
    std::filesystem::path work;          // where the APKs are built (existing, writable)
    std::filesystem::path songs;         // the chart's songs, <place>.mp3 (made by demosongs)
};

// An app the store offers.
struct DemoStoreApp {
    std::string package;
    std::string name;  // UTF-8
    int versionCode = 1;
    std::string versionName;
    std::string category;  // UTF-8, shown on the store page (the download's category is "software")
    bool upgrade = false;  // an offer for an app of the phone
};

class DemoServices {
public:
    // The music store's chart, served at <music origin>/music/chart.json with each song's address.
    static std::vector<DemoChartSong> ChartSongs() { return DemoChartSongs(); }
    // The store's new apps: packages the demo phone has not.
    static std::vector<DemoStoreApp> NewApps();
    // The offers made for the phone's packages the program asks about: every other one in name
    // order (at most four), none of the store's own new apps, none of Android's own packages; an
    // offer for one of the demo phone's apps names it as the phone does.
    static std::vector<std::string> OfferedPackages(std::vector<std::string> asked);

    explicit DemoServices(DemoServicesSettings settings);
    ~DemoServices();
    DemoServices(const DemoServices&) = delete;
    DemoServices& operator=(const DemoServices&) = delete;

    // "http://127.0.0.1:<port>" of each stand-in.
    std::string AssistantServer() const;
    std::string MusicOrigin() const;
    std::string ImOrigin() const;

    // The shipped services.ini text with the server and web origins set to the stand-ins; every
    // other line as it was.
    std::string ServicesIni(const std::string& shipped) const;

    // What the store lists now, as the store page reads it ("/www/appstore/apps.json").
    std::string StoreListJson();
    // The address of an app's APK; empty when it could not be built.
    std::string ApkAddress(const DemoStoreApp& app);
    // The size in bytes of the APK at that address (built when it was not); 0 when it could not be.
    double ApkSize(const DemoStoreApp& app);

private:
    void Route();
    test::FakeResponse AnswerAppInfos(const test::RecordedRequest& request);
    test::FakeResponse AnswerDownloadAddress(const test::RecordedRequest& request);
    std::vector<DemoStoreApp> Listed();
    bool BuildApk(const DemoStoreApp& app);

    DemoServicesSettings settings_;
    std::string icon_;
    test::FakeHttpServer server_;
    test::FakeHttpServer music_;
    test::FakeHttpServer im_;
    test::FakeGreetingRoutes greeting_{server_};

    std::mutex buildMutex_;
    std::mutex mutex_;
    std::vector<DemoStoreApp> offers_;   // upgrades for the phone's apps
    std::vector<std::string> built_;     // packages whose APK is served
};

}  // namespace kesto::demo
