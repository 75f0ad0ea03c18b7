/*
 * Serves a store lookup: it picks the package names out of a posted body and answers with the
 * matching offers as JSON, or with a status or raw body set by the test. The handler and the
 * service share one state object, guarded by its mutex. A post is recorded and announced before it
 * waits for a hold to end, so a test can wait for it to arrive, change the settings and then
 * release it.
 */
#include "support/fake_http/fake_appinfos.h"

#include <cctype>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <regex>
#include <sstream>

namespace kesto::test {

// Owned jointly by the service and the route's handler, so the handler still has valid state if
// the server outlives the service.
struct FakeAppInfosService::State {
    mutable std::mutex mutex;
    // Signals both a new post and a release, so waiters need a predicate and notifiers wake all of
    // them.
    mutable std::condition_variable changed;
    std::vector<StoreOfferEntry> offers;
    std::optional<std::string> rawReply;
    int status = 0;
    bool holding = false;
    std::vector<Post> posts;
    std::size_t answered = 0;
};

namespace {

void AppendUnit(std::string& out, unsigned unit) {
    // Backslash, "u", four hex digits and the terminator take 7 bytes; the mask keeps it to four
    // digits.
    char text[8];
    std::snprintf(text, sizeof text, "\\u%04x", unit & 0xFFFFu);
    out += text;
}

// A JSON string literal; characters outside ASCII as \u escapes (surrogate pairs above U+FFFF).
std::string Quoted(const std::string& utf8) {
    std::string out = "\"";
    for (std::size_t i = 0; i < utf8.size();) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            if (c == '"' || c == '\\') {
                out += '\\';
                out += static_cast<char>(c);
            } else if (c < 0x20) {
                AppendUnit(out, c);
            } else {
                out += static_cast<char>(c);
            }
            ++i;
            continue;
        }
        const int length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
        unsigned code = c & (length == 4 ? 0x07 : length == 3 ? 0x0F : 0x1F);
        // The bounds check ends a character that is cut off at the end of the text.
        for (int k = 1; k < length && i + k < utf8.size(); ++k)
            code = (code << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += length;
        if (code >= 0x10000) {
            // U+1F600 leaves 0xF600: the upper ten bits give D83D and the lower ten DE00.
            code -= 0x10000;
            AppendUnit(out, 0xD800 + (code >> 10));
            AppendUnit(out, 0xDC00 + (code & 0x3FF));
        } else {
            AppendUnit(out, code);
        }
    }
    return out + "\"";
}

std::string Number(double value) {
    std::ostringstream out;
    // 17 significant digits are enough to read back the same double; 42 still prints as "42".
    out.precision(17);
    out << value;
    return out.str();
}

bool SamePackage(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::vector<std::string> RequestedPackages(const std::string& body) {
    // Allows escaped characters inside the string, but returns them as written, not decoded.
    static const std::regex member(R"re("package"\s*:\s*"((?:[^"\\]|\\.)*)")re");
    std::vector<std::string> packages;
    for (auto it = std::sregex_iterator(body.begin(), body.end(), member); it != std::sregex_iterator(); ++it)
        packages.push_back((*it)[1].str());
    return packages;
}

}  // namespace

std::string JsonQuoted(const std::string& utf8) { return Quoted(utf8); }

// No offers give "[]". Version code and size go out as bare numbers, the other members as strings.
std::string AppInfosReply(const std::vector<StoreOfferEntry>& offers) {
    std::string out = "[";
    for (std::size_t i = 0; i < offers.size(); ++i) {
        const StoreOfferEntry& o = offers[i];
        if (i) out += ",";
        out += "{\"name\":" + Quoted(o.name) + ",\"package\":" + Quoted(o.package) +
               ",\"versioncode\":" + Number(o.versionCode) + ",\"versionname\":" + Quoted(o.versionName) +
               ",\"size\":" + Number(o.size) + ",\"device\":" + Quoted(o.device) +
               ",\"contentid\":" + Quoted(o.contentId) + ",\"detail_url\":" + Quoted(o.detailUrl) +
               ",\"checksum\":" + Quoted(o.checksum) + ",\"catename\":" + Quoted(o.category) +
               ",\"pic\":" + Quoted(o.pic) + "}";
    }
    return out + "]";
}

FakeAppInfosService::FakeAppInfosService(FakeHttpServer& server) : state_(std::make_shared<State>()) {
    // The lambda captures this copy and not `this`, which may be gone when a request arrives.
    std::shared_ptr<State> state = state_;
    server.route(kPath, [state](const RecordedRequest& request) {
        const std::vector<std::string> packages = RequestedPackages(request.body);
        std::unique_lock lock(state->mutex);
        // Stores how many replies were done on arrival. A second post that comes while the first
        // is held records 0; after the first is answered it records 1.
        state->posts.push_back({packages, state->answered});
        state->changed.notify_all();
        // Waiting gives up the lock, so other posts and the setters can proceed. After 10 seconds
        // the reply goes out even if still held. Settings are read afterwards, so changes made
        // during the hold take effect.
        state->changed.wait_for(lock, std::chrono::seconds(10), [&] { return !state->holding; });
        FakeResponse response;
        // A status overrides a raw reply, and a raw reply overrides the offers.
        if (state->status != 0) {
            response.status = state->status;
        } else if (state->rawReply) {
            response.body = *state->rawReply;
        } else {
            std::vector<StoreOfferEntry> known;
            // Replies follow the order of the offers, not of the request. The break keeps an offer
            // from appearing twice when its package is asked for twice; unknown packages are left
            // out.
            for (const StoreOfferEntry& offer : state->offers)
                for (const std::string& package : packages)
                    if (SamePackage(offer.package, package)) {
                        known.push_back(offer);
                        break;
                    }
            response.body = AppInfosReply(known);
        }
        response.headers.emplace_back("Content-Type", "application/json;charset=UTF-8");
        // Counts the reply as built, still under the lock, before the server sends it.
        ++state->answered;
        return response;
    });
}

// Frees handlers still held, which would otherwise wait out their limit.
FakeAppInfosService::~FakeAppInfosService() { release(); }

void FakeAppInfosService::addOffer(StoreOfferEntry offer) {
    std::lock_guard lock(state_->mutex);
    state_->offers.push_back(std::move(offer));
}

// Passing nullopt returns to replies built from the offers.
void FakeAppInfosService::setRawReply(std::optional<std::string> body) {
    std::lock_guard lock(state_->mutex);
    state_->rawReply = std::move(body);
}

void FakeAppInfosService::setStatus(int status) {
    std::lock_guard lock(state_->mutex);
    state_->status = status;
}

void FakeAppInfosService::hold() {
    std::lock_guard lock(state_->mutex);
    state_->holding = true;
}

void FakeAppInfosService::release() {
    std::lock_guard lock(state_->mutex);
    state_->holding = false;
    state_->changed.notify_all();
}

std::vector<FakeAppInfosService::Post> FakeAppInfosService::posts() const {
    std::lock_guard lock(state_->mutex);
    return state_->posts;
}

std::size_t FakeAppInfosService::answered() const {
    std::lock_guard lock(state_->mutex);
    return state_->answered;
}

// Returns at once if enough posts are in, and false if the timeout passes first. Held posts count,
// as they are recorded before they wait.
bool FakeAppInfosService::waitForPosts(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(state_->mutex);
    return state_->changed.wait_for(lock, timeout, [&] { return state_->posts.size() >= count; });
}

}  // namespace kesto::test
