// The cloud transfer against the HTTPS fake: the test CA is trusted only through the settings,
// verification is always on, and a redirect never leaves https. Also the silent-reply limit against
// the plain fake, and the held answers that tests keep alive under it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

#include "cloud/http/cloud_http.h"
#include "cloud/settings/cloud_settings.h"
#include "support/fake_http/fake_http_server.h"
#include "support/fake_https/test_ca.h"

namespace kesto::cloud {
namespace {

using test::FakeHttpServer;
using test::FakeResponse;
using test::HeldResponse;
using test::TestCertificateAuthority;

class CloudHttpsTest : public ::testing::Test {
protected:
    void SetUp() override { server_.route("/hello", FakeResponse{200, {}, "hi"}); }
    void TearDown() override { SetCloudSettings({}); }

    static bool Get(const std::string& url, std::string& reply, std::string& error) {
        CloudTransfer transfer;
        transfer.url = url;
        return PerformCloudTransfer(transfer, reply, error);
    }

    static void Trust(const std::string& caFile) {
        CloudSettings settings;
        settings.caFile = caFile;
        SetCloudSettings(settings);
    }

    TestCertificateAuthority ca_;
    FakeHttpServer server_{ca_.server()};
};

TEST_F(CloudHttpsTest, TrustedOnlyThroughTheSetting) {
    TestCertificateAuthority other("Other Test CA");
    const std::string localhostUrl = "https://localhost:" + std::to_string(server_.port()) + "/hello";
    struct Case {
        const char* name;
        std::string caFile;
        std::string url;
        bool ok;
    } cases[] = {
        {"trusted CA, IP address", ca_.caFile().string(), server_.url("/hello"), true},
        {"trusted CA, host name", ca_.caFile().string(), localhostUrl, true},
        {"system store only", "", server_.url("/hello"), false},
        {"another CA", other.caFile().string(), server_.url("/hello"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Trust(c.caFile);
        std::string reply, error;
        EXPECT_EQ(Get(c.url, reply, error), c.ok) << error;
        EXPECT_EQ(reply, c.ok ? "hi" : "");
    }
}

TEST_F(CloudHttpsTest, RedirectNeverLeavesHttps) {
    FakeHttpServer plain;
    plain.route("/hello", FakeResponse{200, {}, "plain"});
    server_.route("/down", FakeResponse{302, {{"Location", plain.url("/hello")}}, ""});
    server_.route("/across", FakeResponse{302, {{"Location", server_.url("/hello")}}, ""});
    Trust(ca_.caFile().string());

    std::string reply, error;
    EXPECT_TRUE(Get(server_.url("/across"), reply, error)) << error;
    EXPECT_EQ(reply, "hi");
    reply.clear();
    EXPECT_FALSE(Get(server_.url("/down"), reply, error));
    EXPECT_EQ(plain.requestCount(), 0u);
}

// A reply that sends nothing for 3 s is given up on; a held answer of the test server, which sends
// a space every beat until its body, outlasts that however long it is held.
TEST(CloudTransferTest, ASilentReplyIsGivenUpOnAndAHeldAnswerIsKeptAlive) {
    using Clock = std::chrono::steady_clock;
    constexpr auto kHold = std::chrono::milliseconds(4500);
    FakeHttpServer server;
    server.route("/silent", [&](const test::RecordedRequest&) {
        std::this_thread::sleep_for(kHold);
        return FakeResponse{200, {}, R"({"code":1})"};
    });
    server.routeHeld("/held", [&](const test::RecordedRequest&) {
        const auto until = Clock::now() + kHold;
        return HeldResponse{200, {{"Content-Type", "application/json"}}, [until](std::chrono::milliseconds wait) {
                                std::this_thread::sleep_for(std::min<Clock::duration>(wait, until - Clock::now()));
                                return Clock::now() >= until ? std::optional<std::string>(R"({"code":1})")
                                                             : std::nullopt;
                            }};
    });
    const struct {
        const char* path;
        bool ok;
    } cases[] = {{"/silent", false}, {"/held", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        CloudTransfer transfer;
        transfer.url = server.url(c.path);
        std::string reply, error;
        const auto start = Clock::now();
        EXPECT_EQ(PerformCloudTransfer(transfer, reply, error), c.ok) << error;
        if (c.ok) {
            EXPECT_GE(Clock::now() - start, kHold);
            const std::size_t spaces = std::min(reply.find_first_not_of(' '), reply.size());
            EXPECT_GE(spaces, 4u);  // spaces kept the transfer alive meanwhile
            EXPECT_EQ(reply.substr(spaces), R"({"code":1})");
        }
    }
}

}  // namespace
}  // namespace kesto::cloud
