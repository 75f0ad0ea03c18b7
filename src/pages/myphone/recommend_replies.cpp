/*
 * Parses a server reply into a JSON object and copies its members into plain records. A caller
 * parses once with ParseReplyObject, then hands the same object to the readers for the code, the
 * list or the highlighted app. The readers share the small helpers below, which turn a missing or
 * mistyped member into a default, so one bad member does not cost the rest of the record.
 */
#include "pages/myphone/recommend_replies.h"

#include <cstdlib>
#include <sstream>

#include "foundation/json/number_cast.h"
#include "foundation/json/reader.h"

namespace kesto::pages {

namespace {

// The pointer leads into `object`, so it is good only while that object lives unchanged.
const json::UnknownElement* Find(const json::Object& object, const char* name) {
    auto found = object.Find(name);
    return found == object.End() ? nullptr : &found->element;
}

// Reads one member with `read`, or gives `fallback` when it is missing or of another kind.
template <class T, class Read>
T Lenient(const json::Object& object, const char* name, T fallback, Read read) {
    const json::UnknownElement* element = Find(object, name);
    if (!element) return fallback;
    try {
        // The As... conversions throw when the element is of another kind; the catch turns that
        // into the fallback.
        return read(*element);
    } catch (const json::Exception&) {
        return fallback;
    }
}

std::string Text(const json::Object& object, const char* name) {
    return Lenient<std::string>(object, name, {}, [](const json::UnknownElement& e) { return e.AsConstString().Value(); });
}

int32_t Int32(const json::Object& object, const char* name) {
    return Lenient<int32_t>(object, name, 0, [](const json::UnknownElement& e) {
        // A number that ToInteger cannot turn into an int32_t also ends as 0.
        return json::ToInteger<int32_t>(e.AsConstNumber().Value()).value_or(0);
    });
}

// True only for the JSON value true.
class TrueTest final : public json::ConstVisitor {
public:
    bool value = false;
    void VisitNull(const json::Null&) override {}
    void VisitBoolean(const json::Boolean& b) override { value = b.Value(); }
    void VisitString(const json::String&) override {}
    void VisitNumber(const json::Number&) override {}
    void VisitObject(const json::Object&) override {}
    void VisitArray(const json::Array&) override {}
};

// Visits the element instead of converting it: only VisitBoolean changes the result, so 1 and the
// text "true" both read as false without an exception.
bool Flag(const json::Object& object, const char* name) {
    const json::UnknownElement* element = Find(object, name);
    if (!element) return false;
    TrueTest test;
    element->Accept(test);
    return test.value;
}

// A leading decimal number of a text, as the C library reads it; 0 when there is none.
int32_t LeadingNumber(const std::string& text) {
    const long value = std::strtol(text.c_str(), nullptr, 10);
    // Clamped, so a number too large for int32_t ends at the limit instead of wrapping. "12abc"
    // gives 12.
    return json::ToIntegerClamped<int32_t>(static_cast<double>(value));
}

// Null both when "data" is missing and when it is not an object. The result points into `reply`,
// which must outlive its use.
const json::Object* DataObject(const json::Object& reply) {
    const json::UnknownElement* data = Find(reply, "data");
    if (!data) return nullptr;
    try {
        return &data->AsConstObject();
    } catch (const json::Exception&) {
        return nullptr;
    }
}

RecommendEntry ReadListEntry(const json::Object& entry) {
    RecommendEntry read;
    shell::RecommandAppInfo& app = read.app;
    app.appId = Text(entry, "app_id");
    app.deviceId = Text(entry, "device_id");
    app.appName = Text(entry, "app_name");
    app.detailUrl = Text(entry, "app_detail_url");
    app.size = Int32(entry, "app_size");
    app.packageName = Text(entry, "package");
    // The list carries this as text, so "57" gives 57; ReadTheOne reads its "vcode" as a JSON
    // number instead.
    app.versionCode = LeadingNumber(Text(entry, "vcode"));
    app.versionName = Text(entry, "vname");
    read.iconUrl = Text(entry, "app_icon_url");
    return read;
}

}  // namespace

// Any JSON error the reader throws, such as for cut-off text, becomes an empty optional, so
// callers need no handler of their own.
std::optional<json::Object> ParseReplyObject(const std::string& text) {
    json::Object object;
    std::istringstream in(text);
    try {
        json::Reader::ReadObject(object, in);
    } catch (const json::Exception&) {
        return std::nullopt;
    }
    return object;
}

int ReplyCode(const json::Object& reply) { return Int32(reply, "code"); }

std::vector<RecommendEntry> ReadRecommendList(const json::Object& reply) {
    std::vector<RecommendEntry> apps;
    const json::UnknownElement* data = Find(reply, "data");
    if (!data) return apps;
    try {
        const json::Array& entries = data->AsConstArray();
        for (auto it = entries.Begin(); it != entries.End(); ++it) {
            // The inner try confines a bad element to itself and the loop goes on; the outer one
            // handles "data" that is no array, which yields an empty list.
            try {
                apps.push_back(ReadListEntry(it->AsConstObject()));
            } catch (const json::Exception&) {
                // not an object: left out
            }
        }
    } catch (const json::Exception&) {
        apps.clear();
    }
    return apps;
}

// Without a "data" object the view keeps its defaults, star page -1 included.
TheOneView ReadTheOne(const json::Object& reply) {
    TheOneView view;
    const json::Object* data = DataObject(reply);
    if (!data) return view;
    shell::RecommandOneInfo& app = view.app;
    app.appId = Text(*data, "app_id");
    app.deviceId = Text(*data, "device_id");
    app.packageName = Text(*data, "package");
    app.appName = Text(*data, "app_name");
    app.versionCode = Int32(*data, "vcode");
    app.versionName = Text(*data, "vname");
    app.iconUrl = Text(*data, "app_icon_url");
    app.url = Text(*data, "url");
    app.size = Int32(*data, "app_size");
    view.description = Text(*data, "app_des");
    // Turns a rating counted from 1 into an index counted from 0: "4" gives 3. A missing rating
    // reads as 0 and gives -1, the same as the default.
    view.starPage = LeadingNumber(Text(*data, "app_star_rating")) - 1;
    view.liked = Flag(*data, "like");
    return view;
}

// Id first, address second; both are empty when there is no "data" object.
std::pair<std::string, std::string> TheOneIcon(const json::Object& reply) {
    const json::Object* data = DataObject(reply);
    if (!data) return {};
    return {Text(*data, "app_id"), Text(*data, "app_icon_url")};
}

}  // namespace kesto::pages
