/*
 * Runs a Poco HTTP server on the loopback address whose answers a test scripts while it runs. The
 * setters and the request handlers meet in one State behind a mutex: a handler records its
 * request, copies the matching route out under the lock, and then answers without the lock, as a
 * plain response, a held one or a file body sent in chunks. Poco makes a new handler for each
 * request, and all of them share the State through a shared_ptr. Stopping first raises a flag that
 * wakes sleeping senders, and only then shuts Poco down and waits for its threads.
 */
#include "support/fake_http/fake_http_server.h"

#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPRequestHandlerFactory.h>
#include <Poco/Net/HTTPServer.h>
#include <Poco/Net/HTTPServerParams.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerRequestImpl.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/Net/Context.h>
#include <Poco/Net/SecureServerSocket.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/StreamCopier.h>
#include <Poco/ThreadPool.h>
#include <Poco/URI.h>
#include <strings.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <map>
#include <tuple>
#include <mutex>
#include <variant>

#include "support/fake_https/test_ca.h"

namespace kesto::test {

using Poco::Net::HTTPServerRequest;
using Poco::Net::HTTPServerResponse;

std::optional<std::string> RecordedRequest::header(const std::string& name) const {
    for (const auto& [key, value] : headers)
        if (strcasecmp(key.c_str(), name.c_str()) == 0) return value;
    return std::nullopt;
}

// The bytes depend on the offset alone, so any slice can be made without what comes before it.
// Offset 250 gives 250 % 26 = 16, the letter "q", and offset 251 starts again at "a".
void PatternContent(std::int64_t offset, char* out, std::size_t size) {
    // A 251-byte cycle (prime, so it never lines up with buffer sizes) of printable letters.
    for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<char>('a' + ((offset + static_cast<std::int64_t>(i)) % 251) % 26);
}

std::string PatternString(std::int64_t offset, std::size_t size) {
    std::string out(size, '\0');
    PatternContent(offset, out.data(), size);
    return out;
}

bool FileHoldsPattern(const std::filesystem::path& file, std::int64_t size) {
    std::ifstream in(file, std::ios::binary);
    std::vector<char> got(1 << 20), want(1 << 20);
    std::int64_t offset = 0;
    while (in) {
        // The last, short read sets the stream's fail state, yet gcount still tells how many bytes
        // came, so the tail is compared before the loop ends.
        in.read(got.data(), static_cast<std::streamsize>(got.size()));
        const auto n = static_cast<std::size_t>(in.gcount());
        if (n == 0) break;
        // A file longer than expected fails here; a shorter one fails at the final comparison of
        // offset and size.
        if (offset + static_cast<std::int64_t>(n) > size) return false;
        PatternContent(offset, want.data(), n);
        if (std::memcmp(got.data(), want.data(), n) != 0) return false;
        offset += static_cast<std::int64_t>(n);
    }
    return offset == size;
}

namespace {

struct FileRoute {
    std::int64_t size;
    ContentGenerator generator;
    std::string etag;  // new with each file set on the route
};
using Handler = std::function<FakeResponse(const RecordedRequest&)>;
using HeldHandler = std::function<HeldResponse(const RecordedRequest&)>;
using Route = std::variant<FakeResponse, Handler, FileRoute, HeldHandler>;

}  // namespace

// Everything the setters and the handler threads share. The mutex guards all fields, and the
// condition variable signals only that the server is stopping.
struct FakeHttpServer::State {
    mutable std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    std::map<std::string, Route> routes;
    bool ignoreRanges = false;
    bool sendEtags = true;
    bool ignoreIfRange = false;
    int files = 0;                 // files set so far (their ETags' numbers)
    std::int64_t cutAfter = -1;    // the next file answer ends after this many body bytes (-1: none)
    std::size_t throttle = 0;
    // Body bytes sent before the pause, and its length; unlike the cut, it stays set and applies
    // to each later file answer.
    std::optional<std::pair<std::int64_t, std::chrono::milliseconds>> stall;
    int injectedStatus = 0;
    int injectedCount = 0;
    std::vector<RecordedRequest> requests;
    int active = 0;
    int maxActive = 0;

    // Waits up to `duration`; false when the server is stopping.
    bool Pause(std::chrono::milliseconds duration) {
        std::unique_lock lock(mutex);
        // wait_for returns the predicate's value, so a full sleep gives true and a stop during the
        // sleep, or before it, gives false at once.
        return !wake.wait_for(lock, duration, [this] { return stopping; });
    }
    bool Stopping() {
        std::lock_guard lock(mutex);
        return stopping;
    }
};

namespace {

using State = FakeHttpServer::State;

void SendSimple(HTTPServerResponse& response, const FakeResponse& answer) {
    response.setStatus(static_cast<Poco::Net::HTTPResponse::HTTPStatus>(answer.status));
    response.setReason(Poco::Net::HTTPResponse::getReasonForStatus(response.getStatus()));
    for (const auto& [name, value] : answer.headers) response.add(name, value);
    // Without a length the client can find the end of the body only by the connection closing,
    // which works because keep-alive is off.
    if (answer.sendLength) response.setContentLength64(static_cast<Poco::Int64>(answer.body.size()));
    std::ostream& out = response.send();
    out.write(answer.body.data(), static_cast<std::streamsize>(answer.body.size()));
    out.flush();
}

// Parses "bytes=a-b", "bytes=a-" or "bytes=-n" against the size; false when unsatisfiable.
bool ParseRange(const std::string& text, std::int64_t size, std::int64_t& first, std::int64_t& last) {
    const std::string prefix = "bytes=";
    if (text.compare(0, prefix.size(), prefix) != 0) return false;
    std::string spec = text.substr(prefix.size());
    auto dash = spec.find('-');
    // A list of several ranges is refused as a whole, so an answer carries one part at most.
    if (dash == std::string::npos || spec.find(',') != std::string::npos) return false;
    // With size 1000, "-200" gives 800 to 999, "900-5000" is clipped to 900 to 999, and "1000-"
    // fails the last check because it starts past the end. Text that is not a number makes stoll
    // throw and counts as unsatisfiable.
    try {
        std::string a = spec.substr(0, dash), b = spec.substr(dash + 1);
        if (a.empty()) {
            std::int64_t n = std::stoll(b);
            if (n <= 0) return false;
            first = std::max<std::int64_t>(0, size - n);
            last = size - 1;
        } else {
            first = std::stoll(a);
            last = b.empty() ? size - 1 : std::min<std::int64_t>(std::stoll(b), size - 1);
        }
    } catch (const std::exception&) {
        return false;
    }
    return first >= 0 && first < size && first <= last;
}

// Writes the body straight to the connection's socket (headers have been sent by then).
class BodyWriter {
public:
    BodyWriter(HTTPServerRequest& request, std::ostream& stream) : stream_(stream) {
        // Only Poco's own request class gives access to the socket; with any other the writer
        // falls back to the response stream.
        if (auto* impl = dynamic_cast<Poco::Net::HTTPServerRequestImpl*>(&request)) socket_ = &impl->socket();
    }
    bool write(const char* data, std::size_t size) {
        if (!socket_) {
            stream_.write(data, static_cast<std::streamsize>(size));
            return static_cast<bool>(stream_);
        }
        while (size > 0) {
            // sendBytes takes an int and may send less than asked, hence the cap on the size and
            // the loop over what remains.
            int sent = socket_->sendBytes(data, static_cast<int>(std::min<std::size_t>(size, 1 << 30)));
            if (sent <= 0) return false;
            data += sent;
            size -= static_cast<std::size_t>(sent);
        }
        return true;
    }

private:
    std::ostream& stream_;
    Poco::Net::StreamSocket* socket_ = nullptr;
};

void SendFile(State& state, HTTPServerRequest& request, HTTPServerResponse& response, const FileRoute& file) {
    bool ignoreRanges;
    bool sendEtag;
    bool ignoreIfRange;
    std::size_t throttle;
    std::int64_t stallAt = -1;  // -1: no stall
    std::chrono::milliseconds stallFor{0};
    std::int64_t cutAt = -1;  // -1: no cut
    {
        // The settings are copied once, so a change made during a transfer affects only later file
        // answers.
        std::lock_guard lock(state.mutex);
        ignoreRanges = state.ignoreRanges;
        sendEtag = state.sendEtags;
        ignoreIfRange = state.ignoreIfRange;
        throttle = state.throttle;
        if (state.stall) std::tie(stallAt, stallFor) = *state.stall;
        // Swapping takes the cut and leaves -1 behind in one step under the lock, so exactly one
        // file answer gets it even when several start together.
        std::swap(cutAt, state.cutAfter);
    }
    std::int64_t first = 0, last = file.size - 1;
    response.set("Accept-Ranges", "bytes");
    if (sendEtag) response.set("ETag", file.etag);
    // A range asked on the condition of a validator that is not the file's ETag gets the whole file.
    const bool sameFile =
        ignoreIfRange || !request.has("If-Range") || (sendEtag && request.get("If-Range") == file.etag);
    // A failed If-Range skips the range altogether and ends in 200 with the whole file, not in
    // 416; first and last then still span the file.
    if (request.has("Range") && !ignoreRanges && sameFile) {
        if (!ParseRange(request.get("Range"), file.size, first, last)) {
            response.set("Content-Range", "bytes */" + std::to_string(file.size));
            SendSimple(response, {416, {}, {}, true});
            return;
        }
        response.setStatusAndReason(Poco::Net::HTTPResponse::HTTP_PARTIAL_CONTENT);
        response.set("Content-Range",
                     "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" + std::to_string(file.size));
    } else {
        response.setStatusAndReason(Poco::Net::HTTPResponse::HTTP_OK);
    }
    const std::int64_t length = last - first + 1;
    response.setContentLength64(length);
    response.setContentType("application/octet-stream");
    std::ostream& out = response.send();
    out.flush();  // the header lines leave before the body goes to the socket
    BodyWriter writer(request, out);

    // A throttled body goes out in 20 chunks a second with 50 ms between them: 100000 bytes per
    // second means chunks of 5000. The minimum of one byte keeps the loop moving at rates below
    // 20.
    const std::size_t chunk = throttle > 0 ? std::max<std::size_t>(1, throttle / 20) : std::size_t(1) << 20;
    std::vector<char> buffer(chunk);
    std::int64_t sent = 0;
    while (sent < length) {
        // Cut and stall count body bytes of this answer, not offsets in the file. A cut at 0 ends
        // the answer right after the headers, and one at or past the length has no effect.
        if (sent == cutAt) return;  // the connection ends short of the length announced
        std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(chunk), length - sent));
        // Chunks are shortened to land exactly on the cut or the stall, since both are tested by
        // equality. With 1 MiB chunks and a cut at 1000, the first chunk shrinks to 1000 bytes and
        // the next pass returns.
        if (sent < cutAt && sent + static_cast<std::int64_t>(n) > cutAt) n = static_cast<std::size_t>(cutAt - sent);
        if (sent < stallAt && sent + static_cast<std::int64_t>(n) > stallAt) n = static_cast<std::size_t>(stallAt - sent);
        if (sent == stallAt) {
            if (!state.Pause(stallFor)) return;
            // Clearing the mark lets the next pass go on from the same position; otherwise the
            // stall would repeat forever.
            stallAt = -1;
            continue;
        }
        // The generator wants the offset in the file, so the start of the range is added to the
        // bytes already sent.
        file.generator(first + sent, buffer.data(), n);
        if (!writer.write(buffer.data(), n)) return;
        sent += static_cast<std::int64_t>(n);
        if (throttle > 0 && !state.Pause(std::chrono::milliseconds(50))) return;
        if (state.Stopping()) return;
    }
    out.flush();
}

void SendHeld(State& state, HTTPServerRequest& request, HTTPServerResponse& response, const HeldResponse& answer) {
    response.setStatus(static_cast<Poco::Net::HTTPResponse::HTTPStatus>(answer.status));
    response.setReason(Poco::Net::HTTPResponse::getReasonForStatus(response.getStatus()));
    for (const auto& [name, value] : answer.headers) response.add(name, value);
    std::ostream& out = response.send();
    out.flush();  // the header lines leave before the body goes to the socket
    BodyWriter writer(request, out);
    // The lower bound keeps a zero or tiny beat from flooding the connection with spaces.
    const auto beat = std::max(answer.beat, std::chrono::milliseconds(10));
    while (!state.Stopping()) {
        // The callback does the waiting, up to one beat a call, and so sets the pace of this loop.
        // Without a callback the body is empty and the answer ends at once.
        std::optional<std::string> body = answer.body ? answer.body(beat) : std::string();
        if (body) {
            writer.write(body->data(), body->size());
            out.flush();
            return;
        }
        if (!writer.write(" ", 1)) return;  // the client went away
    }
}

class RequestHandler : public Poco::Net::HTTPRequestHandler {
public:
    explicit RequestHandler(std::shared_ptr<State> state) : state_(std::move(state)) {}

    void handleRequest(HTTPServerRequest& request, HTTPServerResponse& response) override {
        {
            std::lock_guard lock(state_->mutex);
            state_->maxActive = std::max(state_->maxActive, ++state_->active);
        }
        try {
            Handle(request, response);
        } catch (...) {
            // The client went away or the server is stopping.
        }
        std::lock_guard lock(state_->mutex);
        --state_->active;
    }

private:
    void Handle(HTTPServerRequest& request, HTTPServerResponse& response) {
        RecordedRequest recorded;
        recorded.method = request.getMethod();
        Poco::URI uri(request.getURI());
        // getPath decodes percent escapes while the raw query stays as sent, so routes have to be
        // registered under the decoded path.
        recorded.path = uri.getPath();
        recorded.query = uri.getRawQuery();
        for (const auto& [name, value] : request) recorded.headers.emplace_back(name, value);
        Poco::StreamCopier::copyToString(request.stream(), recorded.body);

        // The route is copied so that its handler runs without the lock: it may block or call the
        // server's own methods, and replacing the route meanwhile does not disturb it.
        std::optional<Route> route;
        int injected = 0;
        {
            std::lock_guard lock(state_->mutex);
            // Recorded before any answer leaves, so a client that has its reply can already be
            // found in the request list.
            state_->requests.push_back(recorded);
            // An injected status goes before every route, files and unknown paths included, and
            // each request uses up one.
            if (state_->injectedCount > 0) {
                --state_->injectedCount;
                injected = state_->injectedStatus;
            } else if (auto it = state_->routes.find(recorded.path); it != state_->routes.end()) {
                route = it->second;
            }
        }
        if (injected) return SendSimple(response, {injected, {}, {}});
        if (!route) return SendSimple(response, {404, {}, "not found"});
        if (auto* canned = std::get_if<FakeResponse>(&*route)) return SendSimple(response, *canned);
        if (auto* handler = std::get_if<Handler>(&*route)) return SendSimple(response, (*handler)(recorded));
        if (auto* held = std::get_if<HeldHandler>(&*route)) return SendHeld(*state_, request, response, (*held)(recorded));
        // The three other kinds of route have returned by now, so the variant holds a file.
        SendFile(*state_, request, response, std::get<FileRoute>(*route));
    }

    std::shared_ptr<State> state_;
};

class HandlerFactory : public Poco::Net::HTTPRequestHandlerFactory {
public:
    explicit HandlerFactory(std::shared_ptr<State> state) : state_(std::move(state)) {}
    Poco::Net::HTTPRequestHandler* createRequestHandler(const HTTPServerRequest&) override {
        // Poco owns the returned handler and deletes it after the request.
        return new RequestHandler(state_);
    }

private:
    std::shared_ptr<State> state_;
};

}  // namespace

Poco::Net::ServerSocket ListeningSocket(const TlsServerIdentity* tls, std::uint16_t port) {
    const Poco::Net::SocketAddress address("127.0.0.1", port);
    // Port 0 lets the system choose a free port, which is read back from the bound socket.
    if (!tls) return Poco::Net::ServerSocket(address);
    Poco::Net::Context::Params params;
    params.certificateFile = tls->certificateFile.string();
    params.privateKeyFile = tls->privateKeyFile.string();
    params.verificationMode = Poco::Net::Context::VERIFY_NONE;
    params.loadDefaultCAs = false;
    Poco::Net::Context::Ptr context = new Poco::Net::Context(Poco::Net::Context::TLS_SERVER_USE, params);
    return Poco::Net::SecureServerSocket(address, 64, context);
}

class FakeHttpServer::Impl {
public:
    Impl(std::shared_ptr<State> state, const TlsServerIdentity* tls, std::uint16_t port = 0)
        : tls_(tls != nullptr), pool_(2, 64), socket_(ListeningSocket(tls, port)) {
        auto* params = new Poco::Net::HTTPServerParams;
        // One request per connection: this makes a close mark the end of bodies without a length,
        // and lets the count of active requests stand for connections.
        params->setKeepAlive(false);
        params->setMaxThreads(64);
        params->setMaxQueued(64);
        params->setTimeout(Poco::Timespan(30, 0));
        // The server takes ownership of the factory and the parameters.
        server_ = std::make_unique<Poco::Net::HTTPServer>(new HandlerFactory(std::move(state)), pool_, socket_, params);
        server_->start();
    }
    void stop() {
        // An explicit stop followed by the destructor comes here twice; the second call does
        // nothing.
        if (stopped_) return;
        stopped_ = true;
        server_->stopAll(true);
        // Waits for the handler threads, so none is still running a route's callback once stop
        // returns.
        pool_.joinAll();
    }
    std::uint16_t port() const { return socket_.address().port(); }
    bool tls() const { return tls_; }

private:
    bool tls_;
    Poco::ThreadPool pool_;
    Poco::Net::ServerSocket socket_;
    // Declared after the pool and the socket so that it is destroyed before them.
    std::unique_ptr<Poco::Net::HTTPServer> server_;
    bool stopped_ = false;
};

FakeHttpServer::FakeHttpServer() : state_(std::make_shared<State>()), impl_(std::make_unique<Impl>(state_, nullptr)) {}

FakeHttpServer::FakeHttpServer(std::uint16_t port)
    : state_(std::make_shared<State>()), impl_(std::make_unique<Impl>(state_, nullptr, port)) {}

FakeHttpServer::FakeHttpServer(const TlsServerIdentity& tls, std::uint16_t port)
    : state_(std::make_shared<State>()), impl_(std::make_unique<Impl>(state_, &tls, port)) {}

FakeHttpServer::~FakeHttpServer() { stop(); }

// The flag has to be set before Poco is stopped: it ends stalls, throttle pauses and held answers,
// which the wait for the threads would otherwise have to sit out. A route handler that blocks on
// its own must return by itself.
void FakeHttpServer::stop() {
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
    }
    state_->wake.notify_all();
    impl_->stop();
}

std::uint16_t FakeHttpServer::port() const { return impl_->port(); }

std::string FakeHttpServer::url(const std::string& path) const {
    return (impl_->tls() ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(port()) + path;
}

void FakeHttpServer::route(const std::string& path, FakeResponse response) {
    std::lock_guard lock(state_->mutex);
    state_->routes[path] = std::move(response);
}

void FakeHttpServer::route(const std::string& path, std::function<FakeResponse(const RecordedRequest&)> handler) {
    std::lock_guard lock(state_->mutex);
    state_->routes[path] = Handler(std::move(handler));
}

void FakeHttpServer::routeHeld(const std::string& path, std::function<HeldResponse(const RecordedRequest&)> handler) {
    std::lock_guard lock(state_->mutex);
    state_->routes[path] = HeldHandler(std::move(handler));
}

void FakeHttpServer::file(const std::string& path, std::string content) {
    // The generator is copied with the route for each request; sharing the string keeps those
    // copies cheap and the content alive while a transfer runs.
    auto shared = std::make_shared<const std::string>(std::move(content));
    file(path, static_cast<std::int64_t>(shared->size()), [shared](std::int64_t offset, char* out, std::size_t size) {
        std::copy_n(shared->data() + offset, size, out);
    });
}

void FakeHttpServer::file(const std::string& path, std::int64_t size, ContentGenerator generator) {
    std::lock_guard lock(state_->mutex);
    // The running number gives the first file the ETag "file-1", quotes included. Setting the same
    // path again takes a new number, so an If-Range from before no longer matches.
    state_->routes[path] = FileRoute{size, std::move(generator), "\"file-" + std::to_string(++state_->files) + "\""};
}

void FakeHttpServer::setEtags(bool send) {
    std::lock_guard lock(state_->mutex);
    state_->sendEtags = send;
}

void FakeHttpServer::setIgnoreIfRange(bool ignore) {
    std::lock_guard lock(state_->mutex);
    state_->ignoreIfRange = ignore;
}

void FakeHttpServer::cutNextFile(std::int64_t afterBytes) {
    std::lock_guard lock(state_->mutex);
    state_->cutAfter = afterBytes;
}

void FakeHttpServer::setIgnoreRanges(bool ignore) {
    std::lock_guard lock(state_->mutex);
    state_->ignoreRanges = ignore;
}

void FakeHttpServer::setThrottle(std::size_t bytesPerSecond) {
    std::lock_guard lock(state_->mutex);
    state_->throttle = bytesPerSecond;
}

void FakeHttpServer::setStall(std::int64_t afterBytes, std::chrono::milliseconds duration) {
    std::lock_guard lock(state_->mutex);
    state_->stall = std::make_pair(afterBytes, duration);
}

void FakeHttpServer::injectStatus(int status, int count) {
    // A new call replaces whatever was left of an earlier one.
    std::lock_guard lock(state_->mutex);
    state_->injectedStatus = status;
    state_->injectedCount = count;
}

std::vector<RecordedRequest> FakeHttpServer::requests() const {
    std::lock_guard lock(state_->mutex);
    return state_->requests;
}

std::size_t FakeHttpServer::requestCount() const {
    std::lock_guard lock(state_->mutex);
    return state_->requests.size();
}

int FakeHttpServer::maxConcurrentConnections() const {
    std::lock_guard lock(state_->mutex);
    // The peak since the server was built; it is not reset.
    return state_->maxActive;
}

int FakeHttpServer::activeConnections() const {
    std::lock_guard lock(state_->mutex);
    return state_->active;
}

}  // namespace kesto::test
