// The Wi-Fi pairing endpoint, called the way the companion app calls it.

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "connection/wifi/kesto_http_server.h"
#include "link_fixture.h"
#include "phonesim/link/pairing_client.h"

using namespace kesto::connection;
using kesto::phonesim::PostPairing;

namespace {

// Keeps what the server reports for the test to compare afterwards. The mutex and the atomic
// counter let reports arrive on other threads than the one reading them.
class RecordingCallback : public IWifiServerLocationRequestHandlerCallback {
public:
    void OnServerLocation(std::string host, int32_t port) override {
        std::lock_guard<std::mutex> g(mutex);
        locations.emplace_back(std::move(host), port);
    }
    void OnServerLocationFailed() override { ++failures; }

    // Returns a copy taken under the lock, so the caller can compare it without holding the mutex.
    std::vector<std::pair<std::string, int>> Locations() {
        std::lock_guard<std::mutex> g(mutex);
        return locations;
    }

    std::mutex mutex;
    std::vector<std::pair<std::string, int>> locations;
    std::atomic<int> failures{0};
};

class WifiPairing : public kesto::test::LinkTest {
protected:
    void SetUp() override {
        LinkTest::SetUp();
        pairing = std::make_unique<KestoHttpServer>(0, "127.0.0.1");
        ASSERT_TRUE(pairing->IsValid());
        // Set before Start, so that no request can be served while the callback is still missing.
        pairing->SetRequestHandlerCallback(&callback);
        pairing->Start();
    }
    void TearDown() override {
        // The pairing server goes before the base fixture is taken down, the reverse of the order
        // in SetUp.
        pairing.reset();
        LinkTest::TearDown();
    }
    // Declared ahead of the server that is given its address. Members are destroyed in reverse
    // order, so it outlives the server even if TearDown did not run.
    RecordingCallback callback;
    std::unique_ptr<KestoHttpServer> pairing;
};

}  // namespace

TEST_F(WifiPairing, PairingFromThePhonesOwnAddressPointsTheLinkThere) {
    manager->SetAddress("127.0.0.1", 1);  // somewhere else before pairing
    const auto answer = PostPairing("127.0.0.1", pairing->Port(), "127.0.0.1", std::to_string(port));
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, "ok");
    // Nothing waits here, so the callback must have run by the time the client has its answer.
    ASSERT_EQ(callback.Locations(), (std::vector<std::pair<std::string, int>>{{"127.0.0.1", port}}));
    // What the main window does with it.
    manager->SetAddress(callback.Locations()[0].first, callback.Locations()[0].second);
    EXPECT_TRUE(ConnectAll());
    EXPECT_EQ(server->ChannelReplyErrors(), 0u);
}

TEST_F(WifiPairing, RequestTable) {
    // One request and what must come of it. h, p, path and post describe what is sent, while body
    // and locations are the expected answer and the expected reports.
    struct Case {
        const char* name;
        std::string path;
        std::string h;
        std::string p;
        bool post;
        std::string body;
        std::vector<std::pair<std::string, int>> locations;
    };
    const std::string location = "/wifi/server/location";
    // An absent port falls back to 26187, and a given one must lie between 1 and 65535. The host
    // has to be the sender's address in digits, so localhost is refused although it means the same
    // machine.
    const std::vector<Case> cases = {
        {"query form", location, "127.0.0.1", "26187", false, "ok", {{"127.0.0.1", 26187}}},
        {"port absent", location, "127.0.0.1", "", false, "ok", {{"127.0.0.1", 26187}}},
        {"posted form", location, "127.0.0.1", "4000", true, "ok", {{"127.0.0.1", 4000}}},
        {"path anywhere, any case",
         "/x/WIFI/Server/Location/y",
         "127.0.0.1",
         "5",
         false,
         "ok",
         {{"127.0.0.1", 5}}},
        {"no query", location, "", "", false, "bad", {}},
        {"host differs from the sender", location, "192.168.1.5", "26187", false, "bad", {}},
        {"host is a name", location, "localhost", "26187", false, "bad", {}},
        {"port not a number", location, "127.0.0.1", "abc", false, "bad", {}},
        {"port 0", location, "127.0.0.1", "0", false, "bad", {}},
        {"port above 65535", location, "127.0.0.1", "70000", false, "bad", {}},
    };
    for (const auto& c : cases) {
        // Locations are cleared for each row, while the failure count runs on and is compared by
        // its difference.
        callback.locations.clear();
        const int failuresBefore = callback.failures.load();
        const auto answer = PostPairing("127.0.0.1", pairing->Port(), c.h, c.p, c.post, c.path);
        // A refusal also comes with status 200, so only the body tells the two outcomes apart.
        EXPECT_EQ(answer.status, 200) << c.name;
        EXPECT_EQ(answer.body, c.body) << c.name;
        EXPECT_EQ(callback.Locations(), c.locations) << c.name;
        EXPECT_EQ(callback.failures.load() - failuresBefore, c.body == "bad" ? 1 : 0) << c.name;
    }
    const auto other = PostPairing("127.0.0.1", pairing->Port(), "127.0.0.1", "1", false, "/other/path");
    EXPECT_NE(other.body, "ok");
    // The last row of the table was refused and left the list empty, so an entry found now would
    // come from this request.
    EXPECT_TRUE(callback.Locations().empty());
}

TEST_F(WifiPairing, ABurstOfBadRequestsDoesNotStopGoodOnes) {
    std::vector<std::thread> senders;
    for (int t = 0; t < 8; ++t) {
        senders.emplace_back([&] {
            // The host differs from the sending address, so each request is refused. Eight threads
            // with 25 requests each make the 200 failures counted below.
            for (int i = 0; i < 25; ++i) PostPairing("127.0.0.1", pairing->Port(), "10.1.2.3", "1");
        });
    }
    // Joining first means all the bad requests have returned before the good one is sent and the
    // failures are counted.
    for (auto& s : senders) s.join();
    const auto answer = PostPairing("127.0.0.1", pairing->Port(), "127.0.0.1", "26187");
    EXPECT_EQ(answer.body, "ok");
    EXPECT_EQ(callback.failures.load(), 200);
}

TEST(WifiPairingServer, PortInUseLeavesAnInertServer) {
    KestoHttpServer first(0, "127.0.0.1");
    ASSERT_TRUE(first.IsValid());
    // Asks for the port that the first server still holds. The constructor must not throw, and
    // IsValid is where the failure shows.
    KestoHttpServer second(first.Port(), "127.0.0.1");
    EXPECT_FALSE(second.IsValid());
    EXPECT_NO_THROW(second.Start());
    EXPECT_NO_THROW(second.Stop());
}
