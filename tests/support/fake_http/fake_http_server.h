#pragma once
// A fake HTTP server for tests: Poco's HTTPServer on 127.0.0.1 with a free port.
//
// Routes answer with canned or computed responses, or hold an answer back on a connection kept
// alive by a trickle of white space until the test gives it; files are served with Range support (206 and
// Content-Range, or 200 when told to ignore ranges) and an ETag that is new each time a file is set
// (a range whose If-Range is not that ETag gets the whole file). Every request is recorded. The body of a
// file can be throttled or stall after a given number of bytes, the next answers can be replaced
// by an injected status, and the server counts concurrent connections. Built with a TLS identity
// (support/fake_https/test_ca.h) it speaks HTTPS and its addresses start with "https://".

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kesto::test {

struct TlsServerIdentity;

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct RecordedRequest {
    std::string method;
    std::string path;   // without the query
    std::string query;  // after "?", empty when there is none
    HeaderList headers;
    std::string body;
    // The value of the first header with this name (case-insensitive), nullopt when absent.
    std::optional<std::string> header(const std::string& name) const;
};

struct FakeResponse {
    int status = 200;
    HeaderList headers;
    std::string body;
    bool sendLength = true;  // false: no Content-Length, the body ends when the connection closes
};

// An answer held back until the test gives it, on a connection that never looks stalled: the
// status line and the headers leave at once (no Content-Length: the body ends when the connection
// closes), then a space about every `beat` for as long as `body` has none to give, then the body.
// A client that gives up on a reply sending nothing for a few seconds stays in the transfer however
// long a busy machine makes the hold. For replies whose format allows leading white space (JSON).
struct HeldResponse {
    int status = 200;
    HeaderList headers;
    // Waits at most the given time for the body; nullopt while the answer is still held.
    std::function<std::optional<std::string>(std::chrono::milliseconds)> body;
    std::chrono::milliseconds beat{250};
};

// Bytes of a large generated file: fills `out` with `size` bytes starting at `offset`.
using ContentGenerator = std::function<void(std::int64_t offset, char* out, std::size_t size)>;

class FakeHttpServer {
public:
    FakeHttpServer();
    // On that port: for a private network namespace, where a program is told the port beforehand.
    explicit FakeHttpServer(std::uint16_t port);
    // The HTTPS variant: TLS with this certificate and key (no client certificate asked for); port
    // 0 takes a free one.
    explicit FakeHttpServer(const TlsServerIdentity& tls, std::uint16_t port = 0);
    ~FakeHttpServer();
    FakeHttpServer(const FakeHttpServer&) = delete;
    FakeHttpServer& operator=(const FakeHttpServer&) = delete;

    std::uint16_t port() const;
    // "http://127.0.0.1:<port>" (or "https://...") followed by the path (which may carry a query).
    std::string url(const std::string& path) const;

    // A canned answer, or one computed from the request.
    void route(const std::string& path, FakeResponse response);
    void route(const std::string& path, std::function<FakeResponse(const RecordedRequest&)> handler);
    // A held answer, computed from the request when it arrives.
    void routeHeld(const std::string& path, std::function<HeldResponse(const RecordedRequest&)> handler);
    // A file served with Range support; the generated form serves large content without keeping it.
    void file(const std::string& path, std::string content);
    void file(const std::string& path, std::int64_t size, ContentGenerator generator);

    // Answer 200 with the whole file to a range request.
    void setIgnoreRanges(bool ignore);
    // Whether file answers carry their ETag (the default); without, every If-Range fails.
    void setEtags(bool send);
    // Answer a range with the part of the file as it is now whatever its If-Range names (a server
    // or cache that ignores the condition).
    void setIgnoreIfRange(bool ignore);
    // The next file answer ends its connection after this many body bytes, short of its length.
    void cutNextFile(std::int64_t afterBytes);
    // Send file bodies at about this many bytes per second (0: as fast as possible).
    void setThrottle(std::size_t bytesPerSecond);
    // After this many body bytes of a file, send nothing more for the given time (or until stop).
    void setStall(std::int64_t afterBytes, std::chrono::milliseconds duration);
    // The next `count` requests are answered with this status and an empty body.
    void injectStatus(int status, int count = 1);

    std::vector<RecordedRequest> requests() const;
    std::size_t requestCount() const;
    int maxConcurrentConnections() const;
    int activeConnections() const;

    // Stops accepting and ends every open connection (also done by the destructor).
    void stop();

    struct State;

private:
    std::shared_ptr<State> state_;
    class Impl;
    std::unique_ptr<Impl> impl_;
};

// A generated file's content: a repeating pattern that depends on the offset.
void PatternContent(std::int64_t offset, char* out, std::size_t size);
std::string PatternString(std::int64_t offset, std::size_t size);
// Whether `file` holds exactly the first `size` bytes of the pattern (read in 1 MiB steps).
bool FileHoldsPattern(const std::filesystem::path& file, std::int64_t size);

}  // namespace kesto::test
