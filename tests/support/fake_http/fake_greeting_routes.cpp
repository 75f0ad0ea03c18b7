/*
 * Answers two routes of a fake HTTP server from settings a test may change while it runs. The
 * handlers run on the server's threads, so one mutex guards the settings, and a held request waits
 * on the condition variable, which gives the mutex up meanwhile. Both routes share one held flag,
 * so a single Release frees whichever is waiting. The handlers keep a pointer to this object, so
 * it has to outlive the requests it answers.
 */
#include "support/fake_http/fake_greeting_routes.h"

namespace kesto::test {

namespace {

// The value of "user=" in a query, as sent.
std::string UserOf(const std::string& query) {
    const std::string key = "user=";
    // The key counts only at the start or after "&". In "a=1&user=bob&b=2" the match is at 3, so
    // the value starts at 3 + 6 = 9 and ends before the "&" at 12.
    const size_t at = query.rfind(key, 0) == 0 ? 0 : query.find("&" + key);
    if (at == std::string::npos) return {};
    const size_t start = at + (at == 0 ? key.size() : key.size() + 1);
    return query.substr(start, query.find('&', start) - start);
}

std::string InQuotes(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

std::string GreetingAnswer(const FakeGreeting& greeting, int code) {
    return "{\"code\":" + std::to_string(code) +
           ",\"data\":{\"type\":1,\"user_tips\":[],\"date\":" + std::to_string(greeting.date) +
           ",\"feasts\":" + InQuotes(greeting.feasts) + ",\"solar_term\":" + InQuotes(greeting.solarTerm) +
           ",\"tip\":" + InQuotes(greeting.tip) + "}}";
}

FakeGreetingRoutes::FakeGreetingRoutes(FakeHttpServer& server) {
    server.route(kGreetingPath, [this](const RecordedRequest& request) { return AnswerGreeting(request); });
    server.route(kLikePath, [this](const RecordedRequest&) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (holdNextLike_) {
            holdNextLike_ = false;
            held_ = true;
            released_.wait_for(lock, std::chrono::seconds(10), [this] { return !held_; });
        }
        return FakeResponse{200, {}, likeReply_};
    });
}

FakeGreetingRoutes::~FakeGreetingRoutes() { Release(); }

void FakeGreetingRoutes::Greet(const std::string& body, const std::string& user) {
    std::lock_guard<std::mutex> lock(mutex_);
    greetings_[user] = body;
}

void FakeGreetingRoutes::HoldNext(const std::string& body) {
    std::lock_guard<std::mutex> lock(mutex_);
    holdNext_ = true;
    heldBody_ = body;
}

void FakeGreetingRoutes::HoldNextLike() {
    std::lock_guard<std::mutex> lock(mutex_);
    holdNextLike_ = true;
}

// Frees only a request that is already waiting; a hold that no request has met yet stays armed.
void FakeGreetingRoutes::Release() {
    std::lock_guard<std::mutex> lock(mutex_);
    held_ = false;
    released_.notify_all();
}

void FakeGreetingRoutes::AnswerLikes(const std::string& body) {
    std::lock_guard<std::mutex> lock(mutex_);
    likeReply_ = body;
}

FakeResponse FakeGreetingRoutes::AnswerGreeting(const RecordedRequest& request) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (holdNext_) {
        holdNext_ = false;
        held_ = true;
        released_.wait_for(lock, std::chrono::seconds(10), [this] { return !held_; });
        return FakeResponse{200, {}, heldBody_};
    }
    // A user's own body goes before the shared one stored under the empty name.
    auto found = greetings_.find(UserOf(request.query));
    if (found == greetings_.end()) found = greetings_.find("");
    if (found == greetings_.end()) return FakeResponse{404, {}, ""};
    return FakeResponse{200, {}, found->second};
}

}  // namespace kesto::test
