/*
 * Checks that an asynchronous request delivers its outcome to a handler once and that none is lost
 * when the request object goes away. getAsync() and postAsync() return at once with 0 or -1 for
 * the start itself, while the body or a failure code comes later through the handler. Destroying
 * the HttpRequestAsync waits for its workers, so the tests put it in an inner block and read the
 * results after that block. The handler and the controller are declared outside it because they
 * must outlive the workers.
 */
#include "foundation/http/http_request_async.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "foundation/http/test_controller.h"
#include "support/fake_http/fake_http_server.h"

namespace kesto {
namespace {

using test::FakeHttpServer;
using test::FakeResponse;

// Callbacks come from worker threads, possibly several at once, so the lists are filled under the
// mutex. The tests read them without it, which holds only because no worker is running by then.
class RecordingFetch : public IFetchResponse {
public:
    // Clearing the flag first makes a callback that comes in once destruction has begun fail its
    // EXPECT_TRUE.
    ~RecordingFetch() override { alive = false; }
    void OnFetchSucceeded(std::stringstream& body) override {
        EXPECT_TRUE(alive);
        std::lock_guard lock(mutex);
        bodies.push_back(body.str());
    }
    void OnFetchFailed(std::int32_t code) override {
        EXPECT_TRUE(alive);
        std::lock_guard lock(mutex);
        codes.push_back(code);
    }
    std::atomic<bool> alive{true};
    std::mutex mutex;
    std::vector<std::string> bodies;
    std::vector<int> codes;
};

class HttpRequestAsyncTest : public ::testing::Test {
protected:
    void SetUp() override {
        server.route("/ok", FakeResponse{200, {}, "answer"});
        server.route("/missing", FakeResponse{404, {}, ""});
        server.route("/echo", [](const test::RecordedRequest& r) { return FakeResponse{200, {}, "got " + r.body}; });
        server.route("/slow", [](const test::RecordedRequest&) {
            // The delay keeps a worker busy long enough for others to start beside it and for the
            // owner to be destroyed while they run.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            return FakeResponse{200, {}, "late"};
        });
    }
    FakeHttpServer server;
};

TEST_F(HttpRequestAsyncTest, ReportsTheResultOnce) {
    using Ask = test::TestController::Ask;
    struct Case {
        std::string path;
        Ask ask;
        std::vector<std::string> bodies;
        std::vector<int> codes;
    };
    // The handler gets the body with a newline added, "answer\n" for "answer". A 404 arrives as
    // -1, a pause as 2 and a cancel as 1, each through OnFetchFailed and without a body.
    for (const Case& c : {Case{"/ok", Ask::Nothing, {"answer\n"}, {}}, Case{"/missing", Ask::Nothing, {}, {-1}},
                          Case{"/ok", Ask::Pause, {}, {2}}, Case{"/ok", Ask::Cancel, {}, {1}}}) {
        RecordingFetch fetch;
        test::TestController controller(c.ask);
        {
            HttpRequestAsync request(server.url(c.path), nullptr, c.ask == Ask::Nothing ? nullptr : &controller);
            request.setResponseHandler(&fetch);
            ASSERT_EQ(request.getAsync(), 0);
        }
        // Comparing whole lists also catches a second callback or one of the wrong kind.
        EXPECT_EQ(fetch.bodies, c.bodies) << c.path;
        EXPECT_EQ(fetch.codes, c.codes) << c.path;
    }
}

TEST_F(HttpRequestAsyncTest, PostSendsBodyAndHeaderLines) {
    RecordingFetch fetch;
    HttpRequestAsync::Headers headers{{"X-Sign", "abc"}};
    {
        HttpRequestAsync request(server.url("/echo"), "{\"pn\":1}", &headers, nullptr);
        request.setResponseHandler(&fetch);
        ASSERT_EQ(request.postAsync(), 0);
    }
    EXPECT_EQ(fetch.bodies, std::vector<std::string>{"got {\"pn\":1}\n"});
    auto recorded = server.requests().back();
    EXPECT_EQ(recorded.method, "POST");
    EXPECT_EQ(recorded.header("X-Sign"), "abc");
}

TEST_F(HttpRequestAsyncTest, StopRefusesNewRequests) {
    RecordingFetch fetch;
    HttpRequestAsync request(server.url("/ok"));
    request.setResponseHandler(&fetch);
    request.stop();
    // The return value is the only sign of the refusal: nothing reaches the server and the handler
    // is not called.
    EXPECT_EQ(request.getAsync(), -1);
    EXPECT_EQ(request.postAsync(), -1);
    EXPECT_EQ(server.requestCount(), 0u);
    EXPECT_TRUE(fetch.bodies.empty() && fetch.codes.empty());
}

TEST_F(HttpRequestAsyncTest, DestructionWaitsForEveryWorker) {
    constexpr int kStarts = 6;
    auto fetch = std::make_unique<RecordingFetch>();
    {
        HttpRequestAsync request(server.url("/slow"));
        request.setResponseHandler(fetch.get());
        for (int i = 0; i < kStarts; ++i) ASSERT_EQ(request.getAsync(), 0);
    }
    // Every worker, not only the last one started, has delivered before the owner went away.
    EXPECT_EQ(fetch->bodies.size(), static_cast<size_t>(kStarts));
    // More than one connection at a time shows that the workers overlapped, so the destructor
    // really had several to wait for.
    EXPECT_GT(server.maxConcurrentConnections(), 1);
    fetch.reset();
}

}  // namespace
}  // namespace kesto
