// The fake HTTP server's own behaviour that later tests rely on.
#include "support/fake_http/fake_http_server.h"

#include <gtest/gtest.h>

#include "foundation/http/curl_request.h"

namespace kesto {
namespace {

using test::FakeHttpServer;
using test::PatternString;

// Checks the three range forms on a 100-byte file: from-to, open end, and the last n bytes.
TEST(FakeHttpServer, ServesRangesOfAFile) {
    FakeHttpServer server;
    const std::string content = PatternString(0, 100);
    server.file("/f", content);
    struct Case {
        std::string range;
        bool ignoreRanges;
        int status;
        std::string body;
        std::string contentRange;
    };
    // Valid positions are 0 to 99. An end past them is cut, so 50-500 gives 50-99, while a start
    // at 100 has nothing to send and gives 416. "-5" counts from the end and yields 95-99.
    for (const Case& c : {Case{"bytes=0-9", false, 206, content.substr(0, 10), "bytes 0-9/100"},
                          Case{"bytes=90-", false, 206, content.substr(90), "bytes 90-99/100"},
                          Case{"bytes=-5", false, 206, content.substr(95), "bytes 95-99/100"},
                          Case{"bytes=50-500", false, 206, content.substr(50), "bytes 50-99/100"},
                          Case{"bytes=100-", false, 416, "", "bytes */100"},
                          Case{"bytes=0-9", true, 200, content, ""}}) {
        server.setIgnoreRanges(c.ignoreRanges);
        KestoHttpMethod<CurlGet> request(server.url("/f"));
        request.add_header("Range: " + c.range);
        CurlResponse* response = request.execute();
        // succeeded() holds for the 416 as well: it tells that an answer arrived, and http_code()
        // tells which.
        ASSERT_TRUE(response->succeeded()) << c.range;
        EXPECT_EQ(response->http_code(), c.status) << c.range;
        EXPECT_EQ(response->body(), c.body) << c.range;
        // An empty expectation skips the check; it does not assert that the header is absent.
        if (!c.contentRange.empty()) {
            EXPECT_NE(response->header_text().find("Content-Range: " + c.contentRange), std::string::npos) << c.range;
        }
    }
}

TEST(FakeHttpServer, InjectedStatusAnswersTheNextRequestsOnly) {
    FakeHttpServer server;
    server.route("/r", test::FakeResponse{200, {}, "ok"});
    // The count of 2 covers the first two requests, and the third gets the route's own answer.
    server.injectStatus(503, 2);
    std::vector<int> codes;
    for (int i = 0; i < 3; ++i) {
        KestoHttpMethod<CurlGet> request(server.url("/r?n=" + std::to_string(i)));
        codes.push_back(request.execute()->http_code());
    }
    EXPECT_EQ(codes, (std::vector<int>{503, 503, 200}));
    // Requests answered with an injected status are recorded too, so index 2 is the third one. The
    // route matches /r without regard to the query.
    ASSERT_EQ(server.requestCount(), 3u);
    EXPECT_EQ(server.requests()[2].query, "n=2");
}

}  // namespace
}  // namespace kesto
