/*
 * The tests drive a requestor that asks an HTTP server which of the listed phone apps have a newer
 * offer and writes what it learns into a PhoneAppList. Some hand reply text straight to
 * ParseUpgradeInfo and then read the list, with no server involved. The others start the requestor
 * against a server on loopback, queue packages with Request and wait on a recording callback,
 * because the answer arrives after Request has returned. In those the callback is set first, then
 * Start, then Request, and the list and callback outlive the requestor that points at them.
 */
#include "services/apps/application_info_requestor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>

#include "platform/os/network_state.h"
#include "services/apps/phone_app_list.h"
#include "support/fake_http/fake_appinfos.h"
#include "support/fake_http/fake_http_server.h"
#include "support/fake_http/silent_server.h"

using namespace kesto::services;
using kesto::test::FakeAppInfosService;
using kesto::test::FakeHttpServer;
using kesto::test::StoreOfferEntry;
using namespace std::chrono_literals;

namespace {

// An upper bound, not a delay: a wait ends as soon as its condition holds, so only a failing test
// spends the whole ten seconds.
constexpr auto kWait = 10s;

// The default version 1 lies below the 20 that Offer gives, so an app and an offer made with
// defaults count as an update. No offer field is filled in here, which is why a record that
// nothing matched still shows offer version 0.
std::unique_ptr<DownloadTaskInfo> App(const std::string& package, int system = 0, int version = 1) {
    auto record = std::make_unique<DownloadTaskInfo>();
    auto app = std::make_shared<AppInfo>();
    app->packageName = package;
    app->systemApp = system;
    app->versionCode = version;
    record->app = app;
    return record;
}

StoreOfferEntry Offer(const std::string& package, double versionCode = 20) {
    StoreOfferEntry offer;
    offer.name = "地图 Maps";
    offer.package = package;
    offer.versionCode = versionCode;
    offer.versionName = "2.0";
    offer.size = 1048576;
    offer.device = "android";
    offer.contentId = "c-" + package;
    offer.detailUrl = "store.example/detail/" + package;
    offer.checksum = "0123456789abcdef0123456789abcdef";
    offer.category = "tools";
    offer.pic = "http://store.example/icon.png";
    return offer;
}

// The network state the process sees while it lives.
class ScopedNetwork {
public:
    // The setting belongs to the process, so two of these must not overlap: the first to be
    // destroyed would take away the state the other had set.
    explicit ScopedNetwork(bool online) {
        kesto::platform::SetNetworkInfo(std::make_shared<kesto::platform::FixedNetworkInfo>(online, std::nullopt));
    }
    ~ScopedNetwork() { kesto::platform::SetNetworkInfo(nullptr); }
};

// One callback call. After a success the packages are filled and the error stays 0; after a
// failure the packages stay empty and the error holds the code.
struct Report {
    bool received = false;
    std::vector<std::string> packages;
    int error = 0;
};

// Turns the two callback methods into one ordered list of reports. The calls arrive while the
// test's own thread waits, so the list is touched only under the mutex.
class RecordingCallback : public IFetchWebAppsCallback {
public:
    void OnUpgradeInfoReceived(std::vector<std::string> packages) override {
        add({true, std::move(packages), 0});
    }
    void OnUpgradeInfoFailed(int error) override { add({false, {}, error}); }

    // The count runs from the callback's construction, since reports are never removed: to wait
    // for a second answer a test asks for 2, not for 1 again. False means that the time ran out
    // first.
    bool waitFor(std::size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kWait, [&] { return reports_.size() >= count; });
    }
    // Returns a copy, so the caller can index it without the lock while further reports may still
    // come in.
    std::vector<Report> reports() {
        std::lock_guard lock(mutex_);
        return reports_;
    }

private:
    void add(Report report) {
        std::lock_guard lock(mutex_);
        reports_.push_back(std::move(report));
        changed_.notify_all();
    }
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Report> reports_;
};

// A requestor against a fake assistant server, started, with a recording callback.
struct Fixture {
    // The server is built before the requestor because its address goes into the requestor's
    // settings. The callback is in place before Start, so no answer can arrive without one.
    explicit Fixture(bool online = true)
        : network(online), service(server), requestor(&list, ApplicationInfoRequestorSettings{server.url("")}) {
        requestor.SetCallback(&callback);
        requestor.Start();
    }
    // The order of these members matters. They are destroyed from the last to the first, so the
    // requestor goes while the callback, the list and the server it uses still exist.
    ScopedNetwork network;
    FakeHttpServer server;
    FakeAppInfosService service;
    PhoneAppList list;
    RecordingCallback callback;
    ApplicationInfoRequestor requestor;
};

}  // namespace

TEST(StoreDetailAddress, KeepsHttpAddsSchemeRefusesOthers) {
    struct Case {
        std::string in;
        std::optional<std::string> out;
    } cases[] = {
        {"http://store.example/d/1", "http://store.example/d/1"},
        {"https://store.example/d/1", "https://store.example/d/1"},
        {"HTTPS://Store.example/d/1", "HTTPS://Store.example/d/1"},
        {"store.example/d/1", "http://store.example/d/1"},
        {"store.example:8080/d?x=a:b", "http://store.example:8080/d?x=a:b"},
        {"localhost:8080", "http://localhost:8080"},
        {"", ""},
        {"javascript:alert(1)", std::nullopt},
        {"file:///etc/passwd", std::nullopt},
        {"ftp://store.example/d", std::nullopt},
        {"data:text/html,<b>x</b>", std::nullopt},
        {"kesto://app/index.html", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(StoreDetailAddress(c.in), c.out) << c.in;
}

TEST(ApplicationInfoRequestor, RecordsAnswerCaseInsensitivelyUnderListedName) {
    PhoneAppList list;
    list.Add(App("com.Example.Maps", 0, 5));
    list.Add(App("com.example.sys", 1, 5));  // system apps are never matched
    list.Modify("com.Example.Maps", [](DownloadTaskInfo& r) {
        r.offerSize = 77;
        r.detailUrl = "http://old.example/";
    });
    ApplicationInfoRequestor requestor(&list);

    // The fraction is cut off, not rounded: 20.9 is stored as 20.
    StoreOfferEntry maps = Offer("COM.EXAMPLE.MAPS", 20.9);
    maps.size = 0;  // leaves the stored size
    // The entry that matches comes last, so the system app and the unknown package before it must
    // be passed over without ending the parse or making the reply unreadable.
    const std::string reply =
        kesto::test::AppInfosReply({Offer("com.example.sys"), Offer("org.unknown"), maps});
    // Starts as the opposite of what is expected, so the test also fails if the call never writes
    // it.
    bool readable = false;
    // The name returned is the list's spelling, not the reply's, so that a caller can look the
    // record up with it.
    EXPECT_EQ(requestor.ParseUpgradeInfo(reply, &readable), std::vector<std::string>{"com.Example.Maps"});
    EXPECT_TRUE(readable);

    const DownloadTaskInfo r = *list.Find("com.Example.Maps");
    EXPECT_EQ(r.GetAppInfo()->offerVersionCode, 20);
    EXPECT_EQ(r.GetAppInfo()->offerVersionName, "2.0");
    EXPECT_EQ(r.offerTitle, L"地图 Maps");
    // The offer's size of 0 means no size was given, so the 77 set above survives.
    EXPECT_EQ(r.offerSize, 77);
    EXPECT_EQ(r.device, "android");
    // Only the match ignores case. The values are stored as sent, so the capitals of the reply
    // remain here and in the detail address.
    EXPECT_EQ(r.contentId, "c-COM.EXAMPLE.MAPS");
    EXPECT_EQ(r.detailUrl, "http://store.example/detail/COM.EXAMPLE.MAPS");
    EXPECT_EQ(r.offerChecksum, "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(r.category, "tools");
    EXPECT_EQ(r.offerImageUrl, "http://store.example/icon.png");
    // Version 20 is offered against the installed 5.
    EXPECT_TRUE(list.IsUpdatable("com.Example.Maps"));
    // The reply did offer version 20 for this system app; the 0 shows that nothing was written to
    // it.
    EXPECT_EQ(list.Find("com.example.sys")->GetAppInfo()->offerVersionCode, 0);
}

TEST(ApplicationInfoRequestor, DetailAddressRulesAsStored) {
    struct Case {
        std::string detail;
        std::string stored;
    } cases[] = {
        {"store.example/d/1", "http://store.example/d/1"},
        {"https://store.example/d/1", "https://store.example/d/1"},
        {"http://store.example/d/1", "http://store.example/d/1"},
        {"javascript:alert(1)", "http://old.example/"},  // refused: the earlier address stays
        {"file:///etc/passwd", "http://old.example/"},
    };
    // Each case gets a new list, so the old address is back in place and a refused one can be told
    // from one left by the case before.
    for (const Case& c : cases) {
        PhoneAppList list;
        list.Add(App("com.example.maps"));
        list.Modify("com.example.maps", [](DownloadTaskInfo& r) { r.detailUrl = "http://old.example/"; });
        ApplicationInfoRequestor requestor(&list);
        StoreOfferEntry offer = Offer("com.example.maps");
        offer.detailUrl = c.detail;
        // A refused address costs only the address: the package is still returned as matched, and
        // its version 20 is stored below.
        EXPECT_EQ(requestor.ParseUpgradeInfo(kesto::test::AppInfosReply({offer})).size(), 1u) << c.detail;
        EXPECT_EQ(list.Find("com.example.maps")->detailUrl, c.stored) << c.detail;
        EXPECT_EQ(list.Find("com.example.maps")->GetAppInfo()->offerVersionCode, 20) << c.detail;
    }
}

TEST(ApplicationInfoRequestor, FaultyAnswerKeepsWhatMatchedBefore) {
    PhoneAppList list;
    list.Add(App("com.example.one"));
    list.Add(App("com.example.two"));
    ApplicationInfoRequestor requestor(&list);
    const std::string good = kesto::test::AppInfosReply({Offer("com.example.one")});
    const std::string faults[] = {
        R"({"package":"com.example.two"}])",                               // missing members
        R"({"name":"n","package":"com.example.two","versioncode":"3"}])",  // wrong type
    };
    for (const std::string& fault : faults) {
        bool readable = true;
        // The good reply is a JSON array. Its closing bracket is cut off and the fault, which
        // brings its own, is appended, giving one array with a valid first entry and a faulty
        // second one.
        const std::string body = good.substr(0, good.size() - 1) + "," + fault;
        // Entries are applied as they are read, so a fault does not undo the one before it. The
        // caller learns of the fault only through the flag and must not take a non-empty result as
        // proof of a whole reply.
        EXPECT_EQ(requestor.ParseUpgradeInfo(body, &readable), std::vector<std::string>{"com.example.one"})
            << fault;
        EXPECT_FALSE(readable);
        EXPECT_EQ(list.Find("com.example.two")->GetAppInfo()->offerVersionCode, 0);
    }
    StoreOfferEntry huge = Offer("com.example.two", 1e12);  // no int32 holds it
    bool readable = true;
    EXPECT_TRUE(requestor.ParseUpgradeInfo(kesto::test::AppInfosReply({huge}), &readable).empty());
    EXPECT_FALSE(readable);

    PhoneAppList empty;
    ApplicationInfoRequestor none(&empty);
    // An empty list matches nothing, even in a valid reply. The flag's pointer may be left out, as
    // here.
    EXPECT_TRUE(none.ParseUpgradeInfo(good).empty());
}

TEST(ApplicationInfoRequestor, SecondQueryGoesOutOnlyAfterFirstAnswer) {
    Fixture f;
    f.list.Add(App("com.example.one"));
    f.list.Add(App("com.example.two"));
    f.service.addOffer(Offer("com.example.one"));
    f.service.addOffer(Offer("com.example.two"));
    // The hold must come before the first request. Otherwise the first answer could be back before
    // the second request was queued, and the order would prove nothing.
    f.service.hold();

    f.requestor.Request({"com.example.one", "com.example.two"});
    f.requestor.Request({"com.example.two"});
    ASSERT_TRUE(f.service.waitForPosts(1, kWait));
    // This wait is expected to run out, so it costs its full 300 ms on every good run.
    EXPECT_FALSE(f.service.waitForPosts(2, 300ms));  // the first answer is still held
    f.service.release();
    ASSERT_TRUE(f.service.waitForPosts(2, kWait));
    ASSERT_TRUE(f.callback.waitFor(2));

    const auto posts = f.service.posts();
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(posts[0].packages, (std::vector<std::string>{"com.example.one", "com.example.two"}));
    EXPECT_EQ(posts[1].packages, std::vector<std::string>{"com.example.two"});
    // The server's own count settles the order: one query had been answered by the time the second
    // arrived.
    EXPECT_EQ(posts[1].answeredBefore, 1u);
    const auto reports = f.callback.reports();
    EXPECT_TRUE(reports[0].received);
    EXPECT_EQ(reports[0].packages, (std::vector<std::string>{"com.example.one", "com.example.two"}));
    EXPECT_EQ(reports[1].packages, std::vector<std::string>{"com.example.two"});
    EXPECT_EQ(f.list.Find("com.example.two")->GetAppInfo()->offerVersionCode, 20);
    f.requestor.Request({});  // nothing to ask
    // Two posts have been made so far, so a third could only come from the empty request.
    EXPECT_FALSE(f.service.waitForPosts(3, 100ms));
}

TEST(ApplicationInfoRequestor, FailedOrUnreadableAnswerReportsFailureAndQueueMovesOn) {
    struct Case {
        int status;
        std::optional<std::string> body;
    } cases[] = {
        {500, std::nullopt},
        {0, "<html>busy</html>"},
        {0, ""},
        {0, R"([{"package":"com.example.one"}])"},
    };
    // A new server, list and requestor for each case, so no report or status is carried over.
    for (const Case& c : cases) {
        Fixture f;
        f.list.Add(App("com.example.one"));
        f.service.addOffer(Offer("com.example.one"));
        f.service.setStatus(c.status);
        f.service.setRawReply(c.body);
        f.requestor.Request({"com.example.one"});
        ASSERT_TRUE(f.callback.waitFor(1));
        EXPECT_FALSE(f.callback.reports()[0].received) << c.status << " " << c.body.value_or("");
        // A server error and a body that cannot be read give the same code, so a callback cannot
        // tell them apart by it.
        EXPECT_EQ(f.callback.reports()[0].error, -1);

        // Status 0 without a raw reply puts the fake server back to its ordinary answer. The same
        // requestor must then succeed, which shows that a failure does not block the queries after
        // it.
        f.service.setStatus(0);
        f.service.setRawReply(std::nullopt);
        f.requestor.Request({"com.example.one"});
        ASSERT_TRUE(f.callback.waitFor(2));
        EXPECT_TRUE(f.callback.reports()[1].received);
    }
}

// The server's answer decides, not the PC's interfaces: with none but loopback (counted offline)
// the query goes to the server on loopback and its answer is reported; a server that does not
// answer is reported as a failure.
TEST(ApplicationInfoRequestor, TheServersAnswerDecidesWhateverTheInterfaces) {
    Fixture f(/*online=*/false);
    f.list.Add(App("com.example.one"));
    f.service.addOffer(Offer("com.example.one"));
    f.requestor.Request({"com.example.one"});
    ASSERT_TRUE(f.service.waitForPosts(1, kWait));
    ASSERT_TRUE(f.callback.waitFor(1));
    EXPECT_TRUE(f.callback.reports()[0].received);
    EXPECT_EQ(f.callback.reports()[0].packages, std::vector<std::string>{"com.example.one"});

    PhoneAppList list;
    RecordingCallback callback;
    std::string closed;
    {
        // Taking the address from a server that did listen gives a well-formed loopback address,
        // so the failure comes from the connection and not from a malformed address.
        FakeHttpServer gone;
        closed = gone.url("");
    }  // nothing listens there any more
    ApplicationInfoRequestor requestor(&list, ApplicationInfoRequestorSettings{closed});
    requestor.SetCallback(&callback);
    requestor.Start();
    requestor.Request({"com.example.one"});
    ASSERT_TRUE(callback.waitFor(1));
    EXPECT_FALSE(callback.reports()[0].received);
}

// A query the server took and never answers holds neither the stop nor the program's close: the
// stop cancels its transfer, and the failure is reported once.
TEST(ApplicationInfoRequestor, StopCancelsAQueryTheServerNeverAnswers) {
    kesto::test::SilentServer server;
    PhoneAppList list;
    list.Add(App("com.example.one"));
    RecordingCallback callback;
    ApplicationInfoRequestor requestor(&list, ApplicationInfoRequestorSettings{server.Url()});
    requestor.SetCallback(&callback);
    requestor.Start();
    requestor.Request({"com.example.one"});
    // The server must hold the query before the stop begins; otherwise the stop might find nothing
    // in transfer to cancel.
    ASSERT_TRUE(server.Take(kWait));

    // Stop runs on a second thread so that the test can time it. Called directly, a stop that
    // hangs would hang the test with it.
    auto stopped = std::async(std::launch::async, [&] { requestor.Stop(); });
    const bool ended = stopped.wait_for(2s) == std::future_status::ready;
    // Comes before the check on purpose: it frees a stop that is still stuck, so that get()
    // returns and the test fails instead of waiting for ever.
    server.HangUp();  // what the stop still waits for ends now
    stopped.get();
    EXPECT_TRUE(ended);
    // Read without a wait: the failure must have been reported by the time Stop returns, and only
    // once.
    ASSERT_EQ(callback.reports().size(), 1u);
    EXPECT_FALSE(callback.reports()[0].received);
}
