#pragma once
// The operation interface's greeting and like routes on a fake HTTP server:
// "/operation/api/gettipdate" answers one "data" object that carries both the greeting tips
// dialog's members ("type", "user_tips") and the summary greeting's ("date", "feasts",
// "solar_term", "tip"); "/operation/api/applike" answers a canned reply. A greeting request can be
// held until released, to stand for a slow server.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "support/fake_http/fake_http_server.h"

namespace kesto::test {

struct FakeGreeting {
    int64_t date = 0;
    std::string feasts;
    std::string solarTerm;
    std::string tip;
};

// {"code":code,"data":{"type":1,"user_tips":[],"date":..,"feasts":..,"solar_term":..,"tip":..}}
std::string GreetingAnswer(const FakeGreeting& greeting, int code = 1000);

class FakeGreetingRoutes {
public:
    static constexpr const char* kGreetingPath = "/operation/api/gettipdate";
    static constexpr const char* kLikePath = "/operation/api/applike";

    explicit FakeGreetingRoutes(FakeHttpServer& server);
    ~FakeGreetingRoutes();

    // The body answered to the user of "?user=" (as sent, percent-encoded); `user` empty: to every
    // user without a body of its own.
    void Greet(const std::string& body, const std::string& user = "");
    // The next greeting request waits (at most 10 s) until Release; it then answers `body`.
    void HoldNext(const std::string& body);
    // The next like request waits (at most 10 s) until Release.
    void HoldNextLike();
    void Release();
    void AnswerLikes(const std::string& body);

private:
    FakeResponse AnswerGreeting(const RecordedRequest& request);

    std::mutex mutex_;
    std::condition_variable released_;
    std::map<std::string, std::string> greetings_;
    bool holdNext_ = false;
    bool holdNextLike_ = false;
    bool held_ = false;
    std::string heldBody_;
    std::string likeReply_ = R"({"code":1000})";
};

}  // namespace kesto::test
