/*
 * Builds the two recommendation replies as JSON text and serves icons, whole or cut short, from
 * the fake HTTP server. The reply builders only turn records into strings; a test publishes the
 * result through setList or setTheOne. The icon methods register a route and return its address,
 * so an icon is added first and its address put into a record before the reply is built.
 */
#include "support/fake_http/fake_recommend.h"

#include <sstream>

#include "support/fake_http/fake_appinfos.h"

namespace kesto::test {

namespace {

void Member(std::ostringstream& out, const char* name, const std::string& text, bool comma = true) {
    out << '"' << name << "\":" << JsonQuoted(text) << (comma ? "," : "");
}

// The type of the field picks the overload and so the JSON form: the list's vcode is a string,
// sent as "12", while the highlighted app's is a double, sent as 30.
void Member(std::ostringstream& out, const char* name, double number, bool comma = true) {
    out << '"' << name << "\":" << number << (comma ? "," : "");
}

}  // namespace

std::string RecommendListReply(const std::vector<RecommendedAppEntry>& apps, int code) {
    std::ostringstream out;
    // With the default precision of 6 digits a size of 2097152 would come out as 2.09715e+06.
    out.precision(15);
    out << "{\"code\":" << code << ",\"data\":[";
    for (size_t i = 0; i < apps.size(); ++i) {
        const RecommendedAppEntry& app = apps[i];
        out << (i ? ",{" : "{");
        Member(out, "app_id", app.appId);
        Member(out, "app_name", app.name);
        Member(out, "package", app.package);
        Member(out, "app_icon_url", app.iconUrl);
        Member(out, "app_detail_url", app.detailUrl);
        Member(out, "device_id", app.deviceId);
        Member(out, "app_size", app.size);
        Member(out, "vcode", app.vcode);
        Member(out, "vname", app.vname, false);
        out << "}";
    }
    out << "]}";
    return out.str();
}

std::string TheOneReply(const TheOneEntry& app, int code) {
    std::ostringstream out;
    out.precision(15);
    out << "{\"code\":" << code << ",\"data\":{";
    Member(out, "app_id", app.appId);
    Member(out, "app_icon_url", app.iconUrl);
    Member(out, "url", app.url);
    Member(out, "app_name", app.name);
    Member(out, "app_star_rating", app.starRating);
    Member(out, "app_size", app.size);
    Member(out, "app_des", app.description);
    // Written by hand because Member would take a bool as a double and send 1 or 0.
    out << "\"like\":" << (app.like ? "true" : "false") << ",";
    Member(out, "device_id", app.deviceId);
    Member(out, "package", app.package);
    Member(out, "vcode", app.vcode);
    Member(out, "vname", app.vname, false);
    out << "}}";
    return out.str();
}

std::string FakeRecommendService::addIcon(const std::string& name, std::string bytes) {
    const std::string path = "/icons/" + name;
    server_.file(path, std::move(bytes));
    return server_.url(path);
}

std::string FakeRecommendService::addBrokenIcon(const std::string& name, const std::string& bytes) {
    const std::string path = "/icons/" + name;
    // The header announces the full size while the body is half of it, rounded down: 5 bytes
    // announced, 2 sent. Empty bytes announce 0 and send 0, so that answer is complete.
    FakeResponse half{200, {{"Content-Length", std::to_string(bytes.size())}, {"Connection", "close"}}, bytes.substr(0, bytes.size() / 2)};
    half.sendLength = false;
    server_.route(path, half);
    return server_.url(path);
}

}  // namespace kesto::test
