#pragma once
// File download: streams a response body into an output stream, resumes from a byte offset with
// an HTTP range, reports size and progress at most once a second, and stops on pause or cancel.
// Also the length probe that runs before a download starts.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>

#include "foundation/http/curl_request.h"

namespace kesto {

using HeaderMap = std::map<std::string, std::string>;

// The most bytes a fetched icon may have; a longer one fails its download.
inline constexpr std::int64_t kMaxIconBytes = 1 << 20;

// Called with the announced body length of this transfer and the bytes received so far.
using DownloadProgressFunction = void (*)(void* data, std::int64_t total, std::int64_t received);

// How a resumed download makes sure the bytes it holds are of the file the server has now. The
// held part was downloaded under a validator (the answer's strong ETag, else its Last-Modified
// date); the range request sends it as If-Range, and a server whose file changed answers with the
// whole new file (200), which is then written from byte 0 after `startOver` emptied the output.
struct ResumeCheck {
    // The validator of the held part; empty: none is sent (and a 200 answer is taken as the same
    // file with its range ignored: the held bytes are skipped).
    std::string ifRange;
    // Empties the output for a whole file sent instead of the part; false when it could not (the
    // transfer then fails with nothing written).
    std::function<bool()> startOver;
    // Out: the validator of the 200 or 206 answer (empty when it gave none); nullopt when no such
    // answer came.
    std::optional<std::string> validator;
    // Out: whether the server sent the whole file instead of the part and it was written from 0.
    bool startedOver = false;
};

// The validator an answer's header lines give: the ETag unless it is weak (W/), else the
// Last-Modified date; empty when there is none.
std::string ResponseValidator(const std::string& etag, const std::string& lastModified);

class CurlFileDownload : public CurlGet {
public:
    explicit CurlFileDownload(const std::string& url) : CurlGet(url) {}

    // First and last byte wanted; last -1 for the open end.
    void set_range(std::int64_t from, std::int64_t to = -1) {
        rangeFrom_ = from;
        rangeTo_ = to;
    }
    void set_progress(DownloadProgressFunction function, void* data) {
        progressFunction_ = function;
        progressData_ = data;
    }
    void set_output(std::ostream* output) { output_ = output; }
    // The most bytes the whole file may hold, those before the range start included (0: no limit).
    void set_file_limit(std::int64_t bytes) { fileLimit_ = bytes; }
    std::int64_t file_limit() const { return fileLimit_; }
    // The size the whole file is known to have (0: unknown); a 206 answer naming another total
    // in its Content-Range is refused.
    void set_whole_size(std::int64_t bytes) { wholeSize_ = bytes; }
    std::int64_t whole_size() const { return wholeSize_; }
    // The check of a resumed transfer (null: none); it must outlive the transfer.
    void set_resume_check(ResumeCheck* check) { resumeCheck_ = check; }
    ResumeCheck* resume_check() const { return resumeCheck_; }
    // Whether the transfer failed because the server's 206 answer was not the part asked for.
    bool range_refused() const;
    // Whether the transfer failed because the file would have passed its limit.
    bool over_file_limit() const;
    std::int64_t range_from() const { return rangeFrom_; }
    std::int64_t range_to() const { return rangeTo_; }
    // The range text sent ("1000-", "0-99"), empty when the whole body is wanted.
    std::string range_text() const;
    // Where the bytes of this transfer start in the file: the range start, or 0 once the server
    // has answered a range request with the whole body.
    std::int64_t body_offset() const;

protected:
    void prepare_method(CURL* handle) override;
    std::unique_ptr<CurlResponse> create_response() override;

private:
    std::int64_t rangeFrom_ = 0;
    std::int64_t rangeTo_ = -1;
    DownloadProgressFunction progressFunction_ = nullptr;
    void* progressData_ = nullptr;
    std::ostream* output_ = nullptr;
    std::int64_t fileLimit_ = 0;
    std::int64_t wholeSize_ = 0;
    ResumeCheck* resumeCheck_ = nullptr;
};

// Writes the body to the request's output stream. When the server answers a resumed request with
// the whole body (200 instead of 206), the part the caller already holds is skipped, so the
// output ends as the complete file; when the request was conditional (If-Range), the whole body
// is the file as it is now: the output is emptied and the body written from byte 0. A stream that fails to take the bytes fails the transfer, and
// so does a body that would take the file past the request's limit (the limit counts the bytes
// before the range start: the whole file is limited, not this transfer). A 206 answer is written
// only when its Content-Range starts at the range start and names the whole size the request
// knows (an unknown total, "*", is taken); any other partial answer, or one without a
// Content-Range, fails the transfer with nothing written.
class CurlFileDownloadResponse : public CurlResponse {
public:
    CurlFileDownloadResponse(CurlFileDownload* request, DownloadProgressFunction function, void* data,
                             std::ostream* output, std::int64_t rangeFrom);

    bool whole_body_resent() const { return wholeBodyResent_; }
    bool past_file_limit() const { return pastFileLimit_; }
    bool range_refused() const { return rangeRefused_; }
    static int progress_callback(void* response, curl_off_t total, curl_off_t received, curl_off_t, curl_off_t);

protected:
    bool on_body_data(const char* data, size_t size) override;
    void on_header_data(const char* data, size_t size) override;
    bool flush_body() override;

private:
    DownloadProgressFunction progressFunction_;
    void* progressData_;
    std::ostream* output_;
    std::int64_t rangeFrom_;
    int lastStatus_ = 0;
    std::string contentRange_;  // the Content-Range value of the current response
    std::string etag_;          // the ETag and Last-Modified values of the current response
    std::string lastModified_;
    std::int64_t fileStart_;    // where the body's first written byte goes in the file
    bool rangeRefused_ = false;
    bool wholeBodyResent_ = false;
    std::int64_t skip_ = 0;
    std::int64_t written_ = 0;  // bytes handed to the output by this transfer
    bool pastFileLimit_ = false;
};

// A download reporting to an IDownloadStatusHandler, which is also its controller.
class DownloadAagent : public KestoHttpMethod<CurlFileDownload> {
public:
    DownloadAagent(const std::string& url, IDownloadStatusHandler* handler, std::ostream* output);

    void on_progress(std::int64_t total, std::int64_t received);
    static void progress_thunk(void* agent, std::int64_t total, std::int64_t received);

private:
    using Clock = std::chrono::steady_clock;
    IDownloadStatusHandler* statusHandler_;
    Clock::time_point startTime_;
    bool sizeReported_ = false;
    std::int64_t totalSize_ = 0;
    std::int64_t lastReceived_ = 0;
    Clock::time_point lastReportTime_;
};

// Downloads the URL into `out`, asking for the bytes from `offset` on. Results: 0 for HTTP 200 or
// 206; -1 for another status or a failure (also when `out` fails to take the bytes); after an
// abort 2 when the handler asks to pause, 1 when it asks to cancel, else -1. `trustedCaFile`:
// the certificate authorities to trust for https instead of the system's (empty: the system's).
// `maxBytes` (0: none): the most bytes the file may hold, the `offset` bytes the caller already has
// included; a body that would take it past them (announced or received) fails the transfer with
// nothing beyond them written, and `overLimit` (when given) tells that this was the failure.
// `wholeSize` (0: unknown): the size the whole file has. A 206 answer whose Content-Range does
// not start at `offset`, names another total than `wholeSize` or is missing, or whose ETag (for a
// date: Last-Modified) is another than the If-Range sent, is not the rest of the caller's file: nothing of it is written, the result is -1 and `rangeRefused` (when given)
// tells that this was the failure, so that the caller drops its bytes and starts over from 0.
// `resume` (when given): the If-Range check of a request from `offset` > 0, and the validator the
// answer gave (see ResumeCheck).
int download(const std::string& url, std::ostream& out, IDownloadStatusHandler* handler = nullptr,
             std::int64_t offset = 0, const HeaderMap* headers = nullptr, const std::string& trustedCaFile = {},
             std::int64_t maxBytes = 0, bool* overLimit = nullptr, std::int64_t wholeSize = 0,
             bool* rangeRefused = nullptr, ResumeCheck* resume = nullptr);

// The same call with the arguments in the order other modules write them.
inline int download(const std::string& url, std::ostream& out, std::int64_t offset, const HeaderMap* headers,
                    IDownloadStatusHandler* handler) {
    return download(url, out, handler, offset, headers);
}

// Splits "http(s)://host[:port]/path" (case ignored); false, outputs untouched, when it does not match.
bool parseDownloadUrl(const std::string& url, std::string& protocol, std::string& host, std::string& port,
                      std::string& path);

// The body length the server announces for the URL (0 when unknown or on failure). Follows at
// most 10 redirects and gives up after 60 s.
std::int64_t getRemoteFileSize(const std::string& url, const HeaderMap* headers = nullptr);
std::int64_t queryContentLength(const std::string& protocol, const HeaderMap* headers, const std::string& host,
                                const std::string& port, const std::string& path);

}  // namespace kesto
