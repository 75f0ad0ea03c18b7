#pragma once
// The assistant server's application information service for tests, on a FakeHttpServer:
// "/software/api/appinfos" takes a POSTed JSON array of {"package": name} and answers with the
// store offers of the packages it knows (package compared ignoring letter case), every offer with
// all eleven members, non-ASCII text as \u escapes.
//
// Answers can be held back until the test releases them (each held answer waits at most ten
// seconds), replaced by a raw body, or replaced by an HTTP status. Every POST is recorded with the
// packages it asked for and the number of answers sent before it arrived.

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/fake_http/fake_http_server.h"

namespace kesto::test {

struct StoreOfferEntry {
    std::string name;  // UTF-8
    std::string package;
    double versionCode = 0;
    std::string versionName;
    double size = 0;
    std::string device;
    std::string contentId;
    std::string detailUrl;
    std::string checksum;
    std::string category;  // sent as "catename"
    std::string pic;
};

// A JSON string literal of UTF-8 text, every character outside ASCII as \u escapes.
std::string JsonQuoted(const std::string& utf8);

// The JSON text of an answer holding these offers.
std::string AppInfosReply(const std::vector<StoreOfferEntry>& offers);

class FakeAppInfosService {
public:
    static constexpr const char* kPath = "/software/api/appinfos";

    struct Post {
        std::vector<std::string> packages;  // as found in the request body
        std::size_t answeredBefore = 0;     // answers sent when this POST arrived
    };

    explicit FakeAppInfosService(FakeHttpServer& server);
    ~FakeAppInfosService();  // releases held answers
    FakeAppInfosService(const FakeAppInfosService&) = delete;
    FakeAppInfosService& operator=(const FakeAppInfosService&) = delete;

    void addOffer(StoreOfferEntry offer);
    // Answer every POST with this body (nullopt: the offers again).
    void setRawReply(std::optional<std::string> body);
    // Answer every POST with this status and an empty body (0: normal answers).
    void setStatus(int status);
    // While holding, each POST waits until release (or ten seconds) before it is answered.
    void hold();
    void release();

    std::vector<Post> posts() const;
    std::size_t answered() const;
    // Waits until at least `count` POSTs arrived; false on time-out.
    bool waitForPosts(std::size_t count, std::chrono::milliseconds timeout) const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace kesto::test
