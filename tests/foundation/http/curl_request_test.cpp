#include "foundation/http/curl_request.h"

#include <gtest/gtest.h>

#include <sstream>

#include "foundation/http/file_download.h"
#include "foundation/http/test_controller.h"
#include "support/fake_http/fake_http_server.h"
#include "support/log_capture.h"

namespace kesto {
namespace {

using test::FakeHttpServer;
using test::FakeResponse;
using test::TestController;
using Ask = TestController::Ask;

struct GetCase {
    const char* name;
    std::string path;
    Ask ask;
    int fromQuestion;
    int result;
    std::string output;
};
void PrintTo(const GetCase& c, std::ostream* os) { *os << c.name; }

class DoGetTest : public ::testing::TestWithParam<GetCase> {
protected:
    void SetUp() override {
        server.route("/ok", FakeResponse{200, {}, "hello body"});
        server.route("/missing", FakeResponse{404, {}, "no such page"});
        server.route("/broken", FakeResponse{500, {}, "oops"});
        server.route("/created", FakeResponse{201, {}, "made"});
        server.route("/moved", FakeResponse{302, {{"Location", "/ok"}}, ""});
        server.route("/loop", FakeResponse{302, {{"Location", "/loop"}}, ""});
        server.route("/toFile", FakeResponse{302, {{"Location", "file:///etc/passwd"}}, ""});
        server.route("/toFtp", FakeResponse{302, {{"Location", "ftp://127.0.0.1/x"}}, ""});
        server.file("/big", test::PatternString(0, 1 << 20));
    }
    FakeHttpServer server;
};

TEST_P(DoGetTest, MapsTheTransferToItsResult) {
    const GetCase& c = GetParam();
    TestController controller(c.ask, c.fromQuestion);
    std::stringstream out;
    int result = doGet(server.url(c.path), out, {}, c.ask == Ask::Nothing ? nullptr : &controller);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(out.str(), c.output);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DoGetTest,
    ::testing::Values(GetCase{"Ok", "/ok", Ask::Nothing, 1, 0, "hello body\n"},
                      GetCase{"NotFound", "/missing", Ask::Nothing, 1, -1, ""},
                      GetCase{"ServerError", "/broken", Ask::Nothing, 1, -1, ""},
                      GetCase{"OtherSuccessStatus", "/created", Ask::Nothing, 1, -1, ""},
                      GetCase{"RedirectFollowed", "/moved", Ask::Nothing, 1, 0, "hello body\n"},
                      GetCase{"TooManyRedirects", "/loop", Ask::Nothing, 1, -1, ""},
                      GetCase{"RedirectToFileRefused", "/toFile", Ask::Nothing, 1, -1, ""},
                      GetCase{"RedirectToFtpRefused", "/toFtp", Ask::Nothing, 1, -1, ""},
                      GetCase{"PauseAtOnce", "/ok", Ask::Pause, 1, 2, ""},
                      GetCase{"CancelAtOnce", "/ok", Ask::Cancel, 1, 1, ""},
                      GetCase{"PauseWins", "/ok", Ask::Both, 1, 2, ""},
                      GetCase{"LargeBody", "/big", Ask::Nothing, 1, 0, test::PatternString(0, 1 << 20) + "\n"},
                      GetCase{"PauseDuringBody", "/big", Ask::Pause, 12, 2, ""},
                      GetCase{"CancelDuringBody", "/big", Ask::Cancel, 12, 1, ""},
                      GetCase{"ControllerQuiet", "/ok", Ask::Pause, 1000000, 0, "hello body\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DoGet, RefusedConnectionFails) {
    std::uint16_t port;
    {
        FakeHttpServer server;
        port = server.port();
    }
    std::stringstream out;
    EXPECT_EQ(doGet("http://127.0.0.1:" + std::to_string(port) + "/x", out), -1);
    EXPECT_EQ(out.str(), "");
}

TEST(CurlRequest, SendsDefaultHeadersThenExtraLinesAndTheQuery) {
    FakeHttpServer server;
    server.route("/q", FakeResponse{200, {}, "x"});
    KestoHttpMethod<CurlGet> request(server.url("/q"));
    request.add_header("X-Extra: one");
    request.set_query("a=1&b=two");
    CurlResponse* response = request.execute();
    ASSERT_TRUE(response->succeeded());
    EXPECT_EQ(response->http_code(), 200);
    EXPECT_NE(response->header_text().find("200"), std::string::npos);

    auto recorded = server.requests().at(0);
    EXPECT_EQ(recorded.method, "GET");
    EXPECT_EQ(recorded.query, "a=1&b=two");
    EXPECT_EQ(recorded.header("Accept-Charset"), "utf-8");
    EXPECT_EQ(recorded.header("Accept"), "*/*");
    EXPECT_EQ(recorded.header("Content-Type"), "application/json, application/xml");
    // The User-Agent the requests set, not libcurl's default.
    const std::string agent = recorded.header("User-Agent").value_or("");
    EXPECT_FALSE(agent.empty());
    EXPECT_NE(agent.rfind("curl/", 0), 0u) << agent;
    EXPECT_EQ(recorded.header("X-Extra"), "one");
    EXPECT_EQ(recorded.header("Cookie"), std::nullopt);
}

TEST(CurlRequest, EmptyQueryLeavesTheUrlAlone) {
    CurlGet request("http://127.0.0.1:1/path");
    EXPECT_EQ(request.effective_url(), "http://127.0.0.1:1/path");
    request.set_query("x=y");
    EXPECT_EQ(request.effective_url(), "http://127.0.0.1:1/path?x=y");
}

TEST(CurlPost, SendsTheBodyExactly) {
    FakeHttpServer server;
    server.route("/echo", [](const test::RecordedRequest& r) { return FakeResponse{200, {}, r.body}; });
    const std::string binary("a\0b\r\n\xff end", 10);
    for (const std::string& body : {std::string(), std::string("{\"k\":1}"), binary, test::PatternString(7, 300000)}) {
        std::stringstream out;
        ASSERT_EQ(doPost(server.url("/echo"), body, out, {"X-Extra: two"}), 0);
        EXPECT_EQ(out.str(), body + "\n");
        auto recorded = server.requests().back();
        EXPECT_EQ(recorded.method, "POST");
        EXPECT_EQ(recorded.body, body);
        EXPECT_EQ(recorded.header("Content-Length"), std::to_string(body.size()));
        EXPECT_EQ(recorded.header("X-Extra"), "two");
    }
}

TEST(CurlPost, ReadBodyHandsOutAtMostTheAskedSize) {
    CurlPost request("http://127.0.0.1:1/");
    request.set_post_data("0123456789");
    struct Step {
        size_t asked;
        std::string got;
    };
    for (const Step& step : {Step{4, "0123"}, Step{4, "4567"}, Step{4, "89"}, Step{4, ""}}) {
        char buffer[8] = {};
        size_t n = request.read_body(buffer, step.asked);
        EXPECT_EQ(std::string(buffer, n), step.got);
    }
    request.set_post_data("");
    char buffer[4];
    EXPECT_EQ(request.read_body(buffer, 4), 0u);
}

TEST(CurlRequest, CookieIsNotReplayedToAnotherHostAfterARedirect) {
    FakeHttpServer first;
    FakeHttpServer other;
    other.route("/target", FakeResponse{200, {}, "other"});
    first.route("/target", FakeResponse{200, {}, "same"});
    first.route("/away", FakeResponse{302, {{"Location", other.url("/target")}}, ""});
    first.route("/here", FakeResponse{302, {{"Location", "/target"}}, ""});

    struct Case {
        std::string path;
        FakeHttpServer* lands;
        std::optional<std::string> cookie;
    };
    for (const Case& c : {Case{"/here", &first, "sid=42"}, Case{"/away", &other, std::nullopt}}) {
        KestoHttpMethod<CurlGet> request(first.url(c.path));
        request.set_cookie("sid=42");
        ASSERT_TRUE(request.execute()->succeeded());
        EXPECT_EQ(first.requests().back().header("Cookie"), "sid=42");
        EXPECT_EQ(c.lands->requests().back().path, "/target");
        EXPECT_EQ(c.lands->requests().back().header("Cookie"), c.cookie) << c.path;
    }
}

TEST(CurlRequest, LogNamesTheRequestButNeverQueryOrBody) {
    FakeHttpServer server;
    server.route("/api", [](const test::RecordedRequest&) { return FakeResponse{200, {}, "reply-secret"}; });
    test::LogCapture log;
    std::stringstream out;
    ASSERT_EQ(doPost(server.url("/api?token=query-secret"), "body-secret", out), 0);
    ASSERT_EQ(doGet(server.url("/api?token=query-secret"), out), 0);
    EXPECT_TRUE(log.Contains("POST http://127.0.0.1:" + std::to_string(server.port()) + "/api?<redacted>"));
    EXPECT_TRUE(log.Contains("http code 200, body 12 bytes"));
    for (const char* secret : {"query-secret", "body-secret", "reply-secret"}) EXPECT_FALSE(log.Contains(secret)) << secret;
}

// Header lines whose name or value carries a line break or a NUL byte: none of them may reach the
// wire as extra header lines. Every way a header is handed over (a GET's lines, a download's and the
// length probe's header map) fails the request before anything is sent, with one log line that
// leaves the value out.
TEST(HeaderLines, LineBreakOrNulInANameOrValueFailsTheRequestUnsent) {
    struct Case {
        const char* name;
        std::string header;
        std::string value;
    };
    const Case cases[] = {
        {"CrLfInCookie", "Cookie", "sid=1\r\nX-Injected: yes\r\nHost: other.example"},
        {"LfInCookie", "Cookie", "sid=1\nX-Injected: yes"},
        {"CrInCookie", "Cookie", "sid=1\rX-Injected: yes"},
        {"NulInCookie", "Cookie", std::string("sid=1\0X-Injected: yes", 21)},
        {"LineBreakInName", "X-Bad\r\nX-Injected", "yes"},
    };
    FakeHttpServer server;
    server.route("/q", FakeResponse{200, {}, "x"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::LogCapture log;
        const std::size_t before = server.requestCount();
        std::stringstream out;
        EXPECT_EQ(doGet(server.url("/q"), out, {c.header + ": " + c.value}), -1);
        EXPECT_EQ(out.str(), "");
        const HeaderMap headers{{c.header, c.value}};
        std::stringstream file;
        EXPECT_EQ(download(server.url("/q"), file, nullptr, 0, &headers), -1);
        EXPECT_EQ(file.str(), "");
        EXPECT_EQ(getRemoteFileSize(server.url("/q"), &headers), 0);
        EXPECT_EQ(server.requestCount(), before);
        EXPECT_FALSE(log.Contains("X-Injected"));
        EXPECT_FALSE(log.Contains("sid=1"));
        EXPECT_TRUE(log.Contains("header line with a line break or a NUL byte"));
    }
    // The same names with clean values still go out.
    std::stringstream out;
    EXPECT_EQ(doGet(server.url("/q"), out, {"Cookie: sid=1"}), 0);
    EXPECT_EQ(server.requests().back().header("Cookie"), "sid=1");
}

// A reply is kept up to its limit: one over it fails as a transfer error whether the server
// announces its length (refused before the body) or not (stopped while receiving), and nothing of
// it reaches the output.
TEST(ReplyLimit, AReplyOverItsLimitFailsAndNothingIsKept) {
    FakeHttpServer server;
    const std::string atLimit = test::PatternString(0, static_cast<std::size_t>(kMaxReplyBytes));
    const std::string over = atLimit + "x";
    server.route("/at-limit", FakeResponse{200, {}, atLimit});
    server.route("/over-announced", FakeResponse{200, {}, over});
    server.route("/over-unannounced", FakeResponse{200, {}, over, false});
    struct Case {
        const char* path;
        int result;
    };
    for (const Case& c : {Case{"/at-limit", 0}, Case{"/over-announced", -1}, Case{"/over-unannounced", -1}}) {
        SCOPED_TRACE(c.path);
        std::stringstream got;
        EXPECT_EQ(doGet(server.url(c.path), got), c.result);
        std::stringstream posted;
        EXPECT_EQ(doPost(server.url(c.path), "{}", posted), c.result);
        if (c.result == 0) {
            EXPECT_TRUE(got.str() == atLimit + "\n");
        } else {
            EXPECT_TRUE(got.str().empty());
            EXPECT_TRUE(posted.str().empty());
        }
    }
}

TEST(RedactUrl, KeepsHostAndPathOnly) {
    struct Case {
        std::string url, logged;
    };
    for (const Case& c : {Case{"http://host/a/b", "http://host/a/b"},
                          Case{"https://user:secret@host:8443/p?token=abc&x=1", "https://host:8443/p?<redacted>"},
                          Case{"not a url", "<unparsable url>"}}) {
        EXPECT_EQ(RedactUrl(c.url), c.logged);
    }
}

}  // namespace
}  // namespace kesto
