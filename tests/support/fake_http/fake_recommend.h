#pragma once
// The operation server's recommendation replies for tests, on a FakeHttpServer:
// "/operation/api/recommendlist" (the recommended apps) and "/operation/api/recommendone" (the
// highlighted app, with "like") answer the replies built here from records, or a raw body, or an
// HTTP status; icons are served under "/icons/", one of them can break off half-way.

#include <string>
#include <vector>

#include "support/fake_http/fake_http_server.h"

namespace kesto::test {

struct RecommendedAppEntry {
    std::string appId;
    std::string name;  // UTF-8, sent as \u escapes
    std::string package;
    std::string iconUrl;
    std::string detailUrl;
    std::string deviceId = "dev-1";
    double size = 2097152;
    std::string vcode = "12";  // sent as a text
    std::string vname = "1.2";
};

struct TheOneEntry {
    std::string appId;
    std::string name;  // UTF-8
    std::string package;
    std::string iconUrl;
    std::string url;
    std::string description;  // UTF-8
    std::string starRating = "4";
    double size = 5242880;
    bool like = false;
    std::string deviceId = "dev-1";
    double vcode = 30;  // sent as a number
    std::string vname = "3.0";
};

// The JSON texts of the two replies ("code" and "data").
std::string RecommendListReply(const std::vector<RecommendedAppEntry>& apps, int code = 1000);
std::string TheOneReply(const TheOneEntry& app, int code = 1000);

class FakeRecommendService {
public:
    static constexpr const char* kListPath = "/operation/api/recommendlist";
    static constexpr const char* kTheOnePath = "/operation/api/recommendone";

    explicit FakeRecommendService(FakeHttpServer& server) : server_(server) {}

    // Raw bodies of the two replies (200), or statuses with an empty body.
    void setList(std::string body) { server_.route(kListPath, FakeResponse{200, {}, std::move(body)}); }
    void setTheOne(std::string body) { server_.route(kTheOnePath, FakeResponse{200, {}, std::move(body)}); }
    void setListStatus(int status) { server_.route(kListPath, FakeResponse{status, {}, ""}); }
    void setTheOneStatus(int status) { server_.route(kTheOnePath, FakeResponse{status, {}, ""}); }
    // An icon at "/icons/<name>"; returns its address.
    std::string addIcon(const std::string& name, std::string bytes);
    // An icon whose answer announces all of `bytes` and breaks off after half of them.
    std::string addBrokenIcon(const std::string& name, const std::string& bytes);

private:
    FakeHttpServer& server_;
};

}  // namespace kesto::test
