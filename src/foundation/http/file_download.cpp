#include "foundation/http/file_download.h"

#include <boost/regex.hpp>

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "foundation/log.h"

namespace kesto {
namespace {

constexpr long kLowSpeedLimit = 1;  // bytes per second ...
constexpr long kLowSpeedTime = 8;   // ... for this many seconds ends a stalled transfer
constexpr long kReceiveBuffer = 128 * 1024;  // bytes per write callback at most

// The status code of a status line ("HTTP/1.1 206 Partial Content"), 0 when it is none.
int StatusOfLine(const char* data, size_t size) {
    if (size < 12 || std::strncmp(data, "HTTP/", 5) != 0) return 0;
    const char* blank = static_cast<const char*>(std::memchr(data, ' ', size));
    if (!blank || blank + 4 > data + size) return 0;
    return std::atoi(blank + 1);
}

// Reads a header line's value when the line names `name` (case ignored); the line break is left out.
bool HeaderValue(const char* data, size_t size, const char* name, std::string& value) {
    const size_t length = std::strlen(name);
    if (size <= length || data[length] != ':' || strncasecmp(data, name, length) != 0) return false;
    std::string_view text(data + length + 1, size - length - 1);
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    value.assign(text);
    return true;
}

// Reads the digits of `text` up to `stop` into `number`; false when there are none or too many.
bool ReadNumber(std::string_view& text, char stop, std::int64_t& number) {
    const size_t end = stop ? text.find(stop) : text.size();
    if (end == std::string_view::npos || end == 0 || end > 18) return false;
    number = 0;
    for (size_t i = 0; i < end; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        number = number * 10 + (text[i] - '0');
    }
    text.remove_prefix(stop ? end + 1 : end);
    return true;
}

// Splits "bytes first-last/total" (total "*" gives -1); false when the value is anything else.
bool ParseContentRange(std::string_view text, std::int64_t& first, std::int64_t& last, std::int64_t& total) {
    constexpr std::string_view kUnit = "bytes ";
    if (text.size() <= kUnit.size() || strncasecmp(text.data(), kUnit.data(), kUnit.size()) != 0) return false;
    text.remove_prefix(kUnit.size());
    if (!ReadNumber(text, '-', first) || !ReadNumber(text, '/', last) || last < first) return false;
    if (text == "*") {
        total = -1;
        return true;
    }
    return ReadNumber(text, 0, total) && last < total;
}

// Whether an answer's validators name the file that `ifRange` stands for: an entity tag is
// compared with the answer's ETag (only a strong one can be equal), a date with its Last-Modified;
// an answer without that header cannot show another file.
bool SameValidator(const std::string& ifRange, const std::string& etag, const std::string& lastModified) {
    const bool entityTag = ifRange.front() == '"' || ifRange.rfind("W/", 0) == 0;
    const std::string& answer = entityTag ? etag : lastModified;
    return answer.empty() || answer == ifRange;
}

}  // namespace

std::string ResponseValidator(const std::string& etag, const std::string& lastModified) {
    // A weak ETag may not stand for the bytes in If-Range; a value that cannot be sent back as a
    // header line is no validator.
    const bool strong = !etag.empty() && etag.rfind("W/", 0) != 0;
    const std::string& validator = strong ? etag : lastModified;
    return IsSafeHeaderLine("If-Range: " + validator) ? validator : std::string();
}

// ---- CurlFileDownload ----

std::string CurlFileDownload::range_text() const {
    if (rangeFrom_ <= 0 && rangeTo_ == -1) return {};
    std::string text = std::to_string(rangeFrom_) + "-";
    if (rangeTo_ > rangeFrom_) text += std::to_string(rangeTo_);
    return text;
}

std::int64_t CurlFileDownload::body_offset() const {
    auto* download = dynamic_cast<CurlFileDownloadResponse*>(response());
    if (download && download->whole_body_resent()) return 0;
    return std::max<std::int64_t>(rangeFrom_, 0);
}

void CurlFileDownload::prepare_method(CURL* handle) {
    curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    const std::string range = range_text();
    if (!range.empty()) {
        KLOG_DEBUG("download range: %s", range.c_str());
        curl_easy_setopt(handle, CURLOPT_RANGE, range.c_str());  // libcurl copies the text
    }
    curl_easy_setopt(handle, CURLOPT_TIMEOUT, 0L);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &CurlFileDownloadResponse::progress_callback);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, response());
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, kLowSpeedLimit);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, kLowSpeedTime);
    curl_easy_setopt(handle, CURLOPT_BUFFERSIZE, kReceiveBuffer);
    // No body may be longer than the whole file: libcurl refuses a longer announced length before
    // the body; the response counts what arrives, the bytes before the range start included.
    if (fileLimit_ > 0) curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(fileLimit_));
}

bool CurlFileDownload::over_file_limit() const {
    auto* download = dynamic_cast<CurlFileDownloadResponse*>(response());
    return (download && download->past_file_limit()) || (download && download->curl_code() == CURLE_FILESIZE_EXCEEDED);
}

bool CurlFileDownload::range_refused() const {
    auto* download = dynamic_cast<CurlFileDownloadResponse*>(response());
    return download && download->range_refused();
}

std::unique_ptr<CurlResponse> CurlFileDownload::create_response() {
    return std::make_unique<CurlFileDownloadResponse>(this, progressFunction_, progressData_, output_, rangeFrom_);
}

// ---- CurlFileDownloadResponse ----

CurlFileDownloadResponse::CurlFileDownloadResponse(CurlFileDownload* request, DownloadProgressFunction function,
                                                   void* data, std::ostream* output, std::int64_t rangeFrom)
    : CurlResponse(request),
      progressFunction_(function),
      progressData_(data),
      output_(output),
      rangeFrom_(rangeFrom),
      fileStart_(std::max<std::int64_t>(rangeFrom, 0)) {}

void CurlFileDownloadResponse::on_header_data(const char* data, size_t size) {
    CurlResponse::on_header_data(data, size);
    if (int status = StatusOfLine(data, size)) {
        lastStatus_ = status;  // a new response begins (after a redirect, for instance)
        contentRange_.clear();
        etag_.clear();
        lastModified_.clear();
        rangeRefused_ = false;
        return;
    }
    if (HeaderValue(data, size, "Content-Range", contentRange_) || HeaderValue(data, size, "ETag", etag_) ||
        HeaderValue(data, size, "Last-Modified", lastModified_)) {
        return;
    }
    const bool endOfHeaders = (size == 2 && data[0] == '\r') || (size == 1 && data[0] == '\n');
    ResumeCheck* check = static_cast<CurlFileDownload*>(request_)->resume_check();
    if (endOfHeaders && check && (lastStatus_ == 200 || lastStatus_ == 206)) {
        check->validator = ResponseValidator(etag_, lastModified_);
    }
    if (endOfHeaders && lastStatus_ == 206) {
        // A part is appended to the bytes the caller holds, so it must be the part asked for: one
        // that starts elsewhere would leave a gap or repeat bytes, and one of a file of another
        // size is a part of another file.
        const std::int64_t asked = std::max<std::int64_t>(rangeFrom_, 0);
        const std::int64_t whole = static_cast<CurlFileDownload*>(request_)->whole_size();
        std::int64_t first = 0, last = 0, total = 0;
        if (!ParseContentRange(contentRange_, first, last, total) || first != asked ||
            (whole > 0 && total >= 0 && total != whole)) {
            rangeRefused_ = true;
            KLOG_ERROR("download: refused a partial answer \"%s\" to a request from byte %lld of a file of %lld bytes",
                       contentRange_.substr(0, 100).c_str(), static_cast<long long>(asked), static_cast<long long>(whole));
        } else if (asked > 0 && check && !check->ifRange.empty() && !SameValidator(check->ifRange, etag_, lastModified_)) {
            // A server (or a cache before it) that ignores If-Range sends the part of the file it
            // has now: its validator shows that it is not the file the held bytes came from.
            rangeRefused_ = true;
            KLOG_ERROR("download: refused a part of another file than the one held since byte %lld",
                       static_cast<long long>(asked));
        }
        return;
    }
    if (endOfHeaders && lastStatus_ == 416 && rangeFrom_ > 0) {
        // The range starts past the end of the server's file: the bytes held are not its start.
        rangeRefused_ = true;
        KLOG_ERROR("download: the server has no bytes from byte %lld on", static_cast<long long>(rangeFrom_));
        return;
    }
    if (endOfHeaders && lastStatus_ == 200 && rangeFrom_ > 0 && check && !check->ifRange.empty()) {
        // The answer to a conditional range request is the file as the server has it now, which
        // is not the one the held bytes came from: they go, and the body is the file from byte 0.
        if (!check->startOver || !check->startOver()) {
            rangeRefused_ = true;
            KLOG_ERROR("download: the held part could not be dropped for the server's new file");
            return;
        }
        check->startedOver = true;
        wholeBodyResent_ = true;
        fileStart_ = 0;
        KLOG_DEBUG("download: the file changed on the server, the %lld bytes held are dropped",
                   static_cast<long long>(rangeFrom_));
        return;
    }
    if (endOfHeaders && lastStatus_ == 200 && rangeFrom_ > 0) {
        // The server ignored the range: the body starts at byte 0 and the caller already holds
        // the first rangeFrom bytes.
        wholeBodyResent_ = true;
        skip_ = rangeFrom_;
        KLOG_DEBUG("download: the server sent the whole body, %lld bytes already held are skipped",
                   static_cast<long long>(rangeFrom_));
    }
}

bool CurlFileDownloadResponse::on_body_data(const char* data, size_t size) {
    // An error page is not part of the file: only the body of a 200 or 206 answer is written.
    if (lastStatus_ != 200 && lastStatus_ != 206) return true;
    if (rangeRefused_) return false;
    if (skip_ > 0) {
        const size_t skipped = static_cast<size_t>(std::min<std::int64_t>(skip_, static_cast<std::int64_t>(size)));
        skip_ -= static_cast<std::int64_t>(skipped);
        data += skipped;
        size -= skipped;
        if (size == 0) return true;
    }
    const std::int64_t limit = static_cast<CurlFileDownload*>(request_)->file_limit();
    const std::int64_t fileEnd = fileStart_ + written_ + static_cast<std::int64_t>(size);
    if (limit > 0 && fileEnd > limit) {
        pastFileLimit_ = true;
        return false;
    }
    written_ += static_cast<std::int64_t>(size);
    if (!output_) return true;
    output_->write(data, static_cast<std::streamsize>(size));
    if (!*output_) {
        KLOG_DEBUG("download: the output stream refused the data");
        return false;
    }
    return true;
}

bool CurlFileDownloadResponse::flush_body() {
    if (!output_) return true;
    output_->flush();
    return static_cast<bool>(*output_);
}

int CurlFileDownloadResponse::progress_callback(void* response, curl_off_t total, curl_off_t received, curl_off_t,
                                                curl_off_t) {
    auto* self = static_cast<CurlFileDownloadResponse*>(response);
    if (self && total > 0 && self->progressFunction_) self->progressFunction_(self->progressData_, total, received);
    return 0;
}

// ---- DownloadAagent ----

DownloadAagent::DownloadAagent(const std::string& url, IDownloadStatusHandler* handler, std::ostream* output)
    : KestoHttpMethod<CurlFileDownload>(url, handler),
      statusHandler_(handler),
      startTime_(Clock::now()),
      lastReportTime_(startTime_ - std::chrono::seconds(1)) {
    set_output(output);
}

void DownloadAagent::progress_thunk(void* agent, std::int64_t total, std::int64_t received) {
    if (agent) static_cast<DownloadAagent*>(agent)->on_progress(total, received);
}

void DownloadAagent::on_progress(std::int64_t total, std::int64_t received) {
    if (total < 10 || !statusHandler_) return;
    const std::int64_t offset = body_offset();
    const std::int64_t size = total + offset;
    if (!sizeReported_ || size > totalSize_) {
        sizeReported_ = true;
        totalSize_ = size;
        statusHandler_->OnDownloadSize(size);
    }
    if (received - lastReceived_ <= 1) return;
    lastReceived_ = received;

    const auto now = Clock::now();
    const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(now - startTime_).count();
    const std::int64_t speed = elapsed >= 1 ? received / elapsed : 0;
    if (now - lastReportTime_ >= std::chrono::seconds(1)) {
        statusHandler_->OnDownloadProgress(totalSize_, offset + received,
                                           static_cast<std::int32_t>(std::min<std::int64_t>(speed, INT32_MAX)));
        lastReportTime_ = now;
    }
}

// ---- download ----

int download(const std::string& url, std::ostream& out, IDownloadStatusHandler* handler, std::int64_t offset,
             const HeaderMap* headers, const std::string& trustedCaFile, std::int64_t maxBytes, bool* overLimit,
             std::int64_t wholeSize, bool* rangeRefused, ResumeCheck* resume) {
    if (overLimit) *overLimit = false;
    if (rangeRefused) *rangeRefused = false;
    DownloadAagent agent(url, handler, &out);
    agent.set_trusted_ca_file(trustedCaFile);
    agent.set_file_limit(maxBytes);
    agent.set_whole_size(wholeSize);
    if (headers)
        for (const auto& [name, value] : *headers) agent.add_header(name + ": " + value);
    if (resume) {
        resume->validator.reset();
        resume->startedOver = false;
        agent.set_resume_check(resume);
        if (offset > 0 && !resume->ifRange.empty()) agent.add_header("If-Range: " + resume->ifRange);
    }
    CurlGlobalInstance();
    agent.set_range(offset, -1);
    agent.set_progress(&DownloadAagent::progress_thunk, &agent);

    CurlResponse* response = agent.perform();
    if (agent.range_refused()) {  // also when the refused answer had no body to stop
        if (rangeRefused) *rangeRefused = true;
        return -1;
    }
    if (response->succeeded()) {
        const int code = response->http_code();
        if (code == 200 || code == 206) return 0;
        KLOG_DEBUG("download() got http code %d\n", code);
        return -1;
    }
    KLOG_DEBUG("download() got curl failure : %s\n ", curl_easy_strerror(response->curl_code()));
    if (agent.over_file_limit()) {
        KLOG_ERROR("download() refused a body that would make the file longer than %lld bytes",
                   static_cast<long long>(maxBytes));
        if (overLimit) *overLimit = true;
    }
    if (response->status() == 1 && handler) {
        if (handler->IsPauseRequested()) return 2;
        if (handler->IsCancelRequested()) return 1;
    }
    return -1;
}

// ---- length probe ----

bool parseDownloadUrl(const std::string& url, std::string& protocol, std::string& host, std::string& port,
                      std::string& path) {
    static const boost::regex pattern("\\b(https?)://([-A-Z0-9.]+):?([0-9]*)(/.*)", boost::regex::perl | boost::regex::icase);
    boost::smatch match;
    if (!boost::regex_match(url, match, pattern)) {
        KLOG_DEBUG("failed to parse download URL(%s)", RedactUrl(url).c_str());
        return false;
    }
    protocol = match[1];
    host = match[2];
    port = match[3];
    path = match[4];
    return true;
}

std::int64_t getRemoteFileSize(const std::string& url, const HeaderMap* headers) {
    std::string protocol, host, port, path;
    parseDownloadUrl(url, protocol, host, port, path);
    return queryContentLength(protocol, headers, host, port, path);
}

namespace {

// Stops the probe at the first body byte: only the header lines are wanted.
size_t StopAtBody(char*, size_t, size_t, void*) { return 0; }

}  // namespace

std::int64_t queryContentLength(const std::string& protocol, const HeaderMap* headers, const std::string& host,
                                const std::string& port, const std::string& path) {
    if (protocol.empty() || host.empty()) return 0;
    CurlGlobalInstance();
    const std::string url = protocol + "://" + host + (port.empty() ? "" : ":" + port) + path;
    const std::string logged = RedactUrl(url);

    if (headers) {
        for (const auto& [name, value] : *headers) {
            if (IsSafeHeaderLine(name + ": " + value)) continue;
            KLOG_ERROR("length probe: a header line with a line break or a NUL byte was refused; %s is not asked",
                       logged.c_str());
            return 0;
        }
    }
    CURL* handle = curl_easy_init();
    if (!handle) return 0;
    curl_slist* lines = curl_slist_append(nullptr, "Accept: */*");
    if (headers)
        for (const auto& [name, value] : *headers)
            if (curl_slist* grown = curl_slist_append(lines, (name + ": " + value).c_str())) lines = grown;
    if (curl_slist* grown = curl_slist_append(lines, "Connection: close")) lines = grown;

    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, lines);
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, 60L);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT, 60L);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &StopAtBody);

    const CURLcode rc = curl_easy_perform(handle);
    std::int64_t length = 0;
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    if (rc != CURLE_OK && rc != CURLE_WRITE_ERROR) {
        KLOG_DEBUG("Exception: %s(%s)\n", logged.c_str(), curl_easy_strerror(rc));
    } else if (status != 200) {
        KLOG_DEBUG("response returned with status code %ld - %s \n", status, logged.c_str());
    } else {
        curl_off_t announced = -1;
        curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
        char* type = nullptr;
        curl_easy_getinfo(handle, CURLINFO_CONTENT_TYPE, &type);
        if (type) KLOG_DEBUG("Content-Type is '%s'", type);
        KLOG_DEBUG("Content-Length is '%lld'", static_cast<long long>(announced));
        length = announced > 0 ? static_cast<std::int64_t>(announced) : 0;
    }
    curl_easy_cleanup(handle);
    curl_slist_free_all(lines);
    return length;
}

}  // namespace kesto
