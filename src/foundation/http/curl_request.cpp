/*
 * Sends HTTP GET and POST requests through libcurl and collects the replies. perform() has the
 * subclass create a response, which owns the libcurl handle, sets the options on that handle and
 * runs the blocking transfer. Meanwhile libcurl calls back into the response with header and body
 * bytes, and into the request for progress and upload data. The response's status then tells a
 * finished transfer (0) from an aborted (1) or failed (-1) one, and doGet and doPost turn it into
 * their result code.
 */
#include "foundation/http/curl_request.h"

#include <algorithm>
#include <cstring>

#include "foundation/log.h"

namespace kesto {
namespace {

const char* const kAllowedProtocols = "http,https";
constexpr long kMaxRedirects = 10;

bool HasLineBreak(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }

// Frees a header list at the end of a scope.
struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using SlistPtr = std::unique_ptr<curl_slist, SlistDeleter>;

// Adds a copy of the line; on failure the list stays as it was. For a non-empty list
// curl_slist_append returns the same head, so release() must come before reset(), which would
// otherwise free the list just extended.
bool Append(SlistPtr& list, const std::string& line) {
    curl_slist* grown = curl_slist_append(list.get(), line.c_str());
    if (!grown) return false;
    list.release();
    list.reset(grown);
    return true;
}

// Ends the transfer once the request is aborted (or its controller cancels it), also while the
// peer sends nothing.
int AbortOnProgress(void* request, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // A non-zero value makes libcurl end the transfer with an error, which perform() then reports
    // as status 1.
    return static_cast<CurlRequest*>(request)->is_aborted() ? 1 : 0;
}

}  // namespace

// ---- libcurl set-up ----

CurlGlobal::CurlGlobal() { curl_global_init(CURL_GLOBAL_ALL); }
CurlGlobal::~CurlGlobal() { curl_global_cleanup(); }

// The local static runs curl_global_init once, on the first call, even when several threads arrive
// together.
CurlGlobal& CurlGlobalInstance() {
    static CurlGlobal instance;
    return instance;
}

// Makes a URL fit for the log by copying only scheme, host, port, path and the fact that there is
// a query. User name, password and fragment are thus left out, and "/a?k=1" becomes
// "/a?<redacted>".
std::string RedactUrl(const std::string& url) {
    CURLU* parsed = curl_url();
    if (!parsed) return "<url>";
    std::string out = "<unparsable url>";
    // The flag lets schemes unknown to libcurl be parsed too, so they are logged in the same form.
    if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK) {
        char* scheme = nullptr;
        char* host = nullptr;
        char* port = nullptr;
        char* path = nullptr;
        char* query = nullptr;
        // A part the URL lacks leaves its pointer null, hence the tests below; curl_free accepts
        // null.
        curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0);
        curl_url_get(parsed, CURLUPART_HOST, &host, 0);
        curl_url_get(parsed, CURLUPART_PORT, &port, 0);
        curl_url_get(parsed, CURLUPART_PATH, &path, 0);
        curl_url_get(parsed, CURLUPART_QUERY, &query, 0);
        out = std::string(scheme ? scheme : "") + "://" + (host ? host : "") + (port ? std::string(":") + port : "") +
              (path ? path : "") + (query ? "?<redacted>" : "");
        curl_free(scheme);
        curl_free(host);
        curl_free(port);
        curl_free(path);
        curl_free(query);
    }
    curl_url_cleanup(parsed);
    return out;
}

// ---- CurlRequest ----

CurlRequest::CurlRequest(std::string url) : url_(std::move(url)) { CurlRequest::set_default_headers(); }

CurlRequest::~CurlRequest() {
    response_.reset();
    curl_slist_free_all(headers_);
}

void CurlRequest::abort() {
    aborted_ = true;
    if (response_) response_->abort();
}

void CurlRequest::set_default_headers() {
    add_header("Accept-Charset: utf-8");
    add_header("Accept: */*");
    add_header("Content-Type: application/json, application/xml");
    add_header("Connection: Keep-Alive");
}

// The length 3 is needed: without it the view would end before the NUL, and that byte would not be
// looked for. A line break could start a second header, and a NUL would cut the line short at
// c_str().
bool IsSafeHeaderLine(std::string_view line) {
    return line.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

void CurlRequest::add_header(const std::string& line) {
    if (!IsSafeHeaderLine(line)) {
        // The line is not just dropped: this flag makes perform() send nothing at all.
        headerRefused_ = true;
        return;
    }
    // curl_slist_append returns null when it fails and leaves the list alone, so headers_ is
    // replaced only on success.
    if (curl_slist* grown = curl_slist_append(headers_, line.c_str())) headers_ = grown;
}

std::string CurlRequest::effective_url() const { return query_.empty() ? url_ : url_ + "?" + query_; }

// Blocks until the transfer ends. The returned response belongs to this request: the next
// perform() or the request's destruction ends it.
CurlResponse* CurlRequest::perform() {
    response_ = create_response();
    CurlResponse& response = *response_;
    CURL* handle = response.handle_;
    if (!handle) return &response;

    const std::string url = effective_url();
    if (headerRefused_) {
        KLOG_ERROR("CurlRequest: a header line with a line break or a NUL byte was refused; %s %s is not sent",
                   method_name(), RedactUrl(url).c_str());
        response.curlCode_ = CURLE_BAD_FUNCTION_ARGUMENT;
        return &response;
    }
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, static_cast<long>(connectTimeout_));
    curl_easy_setopt(handle, CURLOPT_TIMEOUT, static_cast<long>(timeout_));
    curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
    // Keeps libcurl from using signals for its time-outs, which would disturb a program with
    // several threads.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    if (!trustedCaFile_.empty()) curl_easy_setopt(handle, CURLOPT_CAINFO, trustedCaFile_.c_str());
    // libcurl refuses an announced length over the limit before the body; the body callback
    // counts what arrives without one.
    if (maxBody_ > 0) curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxBody_));
    // libcurl calls the progress function only while this option is 0.
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &AbortOnProgress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, this);
    // Options set after this call, such as the header and write callbacks, replace whatever the
    // subclass sets for them here.
    prepare_method(handle);  // a download installs its own progress function instead

    // The cookie travels as a header line of this transfer only: libcurl drops custom Cookie
    // lines when a redirect leads to another host, where CURLOPT_COOKIE would be replayed.
    SlistPtr lines;
    // Copied into a list of this transfer so that the cookie does not stay in headers_ for the
    // next one. libcurl keeps only a pointer to the list, so it must outlive curl_easy_perform.
    for (curl_slist* item = headers_; item; item = item->next) Append(lines, item->data);
    if (!cookie_.empty()) {
        if (HasLineBreak(cookie_))
            KLOG_DEBUG("CurlRequest: a cookie with a line break is not sent");
        else
            Append(lines, "Cookie: " + cookie_);
    }
    if (lines) curl_easy_setopt(handle, CURLOPT_HTTPHEADER, lines.get());

    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &CurlResponse::process_response_header);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &response);
    curl_easy_setopt(handle, CURLOPT_USERAGENT, "FireFox");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, kMaxRedirects);
    // The same limit holds for redirects, so a server cannot send the request on to a file or
    // another protocol.
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, kAllowedProtocols);
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, kAllowedProtocols);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &CurlResponse::process_response_body);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &response);
    curl_easy_setopt(handle, CURLOPT_VERBOSE, 0L);

    response.curlCode_ = curl_easy_perform(handle);
    // The handle lives on in the response, while the list is freed when this function returns.
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, nullptr);

    const std::string logged = RedactUrl(url);
    if (response.curlCode_ != CURLE_OK) {
        response.flush_body();
        response.status_ = is_aborted() ? 1 : -1;
        // An announced length over the limit gives CURLE_FILESIZE_EXCEEDED; a body stopped by the
        // callback ends as a write error, so only overLimit_ tells it apart.
        if (response.overLimit_ || response.curlCode_ == CURLE_FILESIZE_EXCEEDED)
            KLOG_ERROR("CurlRequest: the reply of %s %s is over its limit of %lld bytes", method_name(), logged.c_str(),
                       static_cast<long long>(maxBody_));
        KLOG_DEBUG("curl_easy_perform() failed: %s, with url=%s\n", curl_easy_strerror(response.curlCode_),
                   logged.c_str());
    } else {
        on_performed(handle);
        if (response.flush_body()) {
            // Says only that the transfer is complete, not that the server agreed; TransferResult
            // looks at the HTTP code.
            response.status_ = 0;
            KLOG_DEBUG("curl_easy_perform() sucessful request: %s %s, http code %d, body %lld bytes", method_name(),
                       logged.c_str(), response.http_code(), static_cast<long long>(response.bodyLength_));
        } else {
            response.status_ = -1;
            KLOG_DEBUG("CurlRequest: the body of %s could not be written", logged.c_str());
        }
    }
    return &response;
}

// ---- GET and POST ----

void CurlGet::prepare_method(CURL* handle) { curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L); }
int CurlGet::on_performed(CURL*) { return 0; }
std::unique_ptr<CurlResponse> CurlGet::create_response() { return std::make_unique<CurlGetResponse>(this); }

void CurlPost::set_post_data(const std::string& data) {
    postData_.assign(data.begin(), data.end());
    // A new body is sent from its start, even after an earlier one was read.
    postOffset_ = 0;
}

// Each call goes on at postOffset_, where the last one stopped; returning 0 tells libcurl that the
// body is over.
size_t CurlPost::read_body(char* buffer, size_t asked) {
    size_t n = std::min(asked, post_size());
    if (n > 0) std::memcpy(buffer, postData_.data() + postOffset_, n);
    postOffset_ += n;
    return n;
}

size_t CurlPost::read_callback(char* buffer, size_t size, size_t count, void* request) {
    // Returning 0 here would pass for the normal end of the body; this value ends the transfer
    // with an error.
    if (!request) return CURL_READFUNC_ABORT;
    return static_cast<CurlPost*>(request)->read_body(buffer, size * count);
}

void CurlPost::prepare_method(CURL* handle) {
    curl_easy_setopt(handle, CURLOPT_POST, 1L);
    curl_easy_setopt(handle, CURLOPT_READFUNCTION, &CurlPost::read_callback);
    curl_easy_setopt(handle, CURLOPT_READDATA, this);
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(post_size()));
}
int CurlPost::on_performed(CURL*) { return 0; }
std::unique_ptr<CurlResponse> CurlPost::create_response() { return std::make_unique<CurlPostResponse>(this); }

// ---- CurlResponse ----

CurlResponse::CurlResponse(CurlRequest* request) : request_(request) {
    // The global set-up must come before the first handle, as curl_easy_init would otherwise do it
    // by itself.
    CurlGlobalInstance();
    handle_ = curl_easy_init();
}

CurlResponse::~CurlResponse() {
    if (handle_) curl_easy_cleanup(handle_);
}

// Gives -1 without a handle or when the query fails, and 0 when no reply has arrived. After
// redirects it is the code of the last reply.
int CurlResponse::http_code() const {
    long code = -1;
    if (!handle_) return -1;
    CURLcode rc = curl_easy_getinfo(handle_, CURLINFO_RESPONSE_CODE, &code);
    if (rc != CURLE_OK) {
        KLOG_DEBUG("Curl curl_easy_getinfo failed: %s\n", curl_easy_strerror(rc));
        return -1;
    }
    return static_cast<int>(code);
}

bool CurlResponse::on_body_data(const char* data, size_t size) {
    bodyStream_.write(data, static_cast<std::streamsize>(size));
    bodyLength_ += static_cast<std::int64_t>(size);
    return static_cast<bool>(bodyStream_);
}

// libcurl delivers the headers of each reply in a redirect chain, so the text can hold several
// blocks.
void CurlResponse::on_header_data(const char* data, size_t size) { headerText_.append(data, size); }

bool CurlResponse::flush_body() {
    bodyStream_.flush();
    return true;
}

size_t CurlResponse::process_response_header(char* data, size_t size, size_t count, void* response) {
    auto* self = static_cast<CurlResponse*>(response);
    const size_t n = size * count;
    if (n == 0) return 0;
    // Returning fewer bytes than were delivered makes libcurl end the transfer; the body callback
    // stops it in the same way.
    if (self->is_aborted()) {
        KLOG_DEBUG("CurlRequest::process_response_header, abort!");
        return 0;
    }
    self->on_header_data(data, n);
    return n;
}

size_t CurlResponse::process_response_body(char* data, size_t size, size_t count, void* response) {
    auto* self = static_cast<CurlResponse*>(response);
    const size_t n = size * count;
    if (n == 0) return 0;
    if (self->is_aborted()) {
        KLOG_DEBUG("CurlRequest::process_response_body() abort!");
        return 0;
    }
    const std::int64_t limit = self->request_->max_body();
    // A chunk that would cross the limit is refused whole. With a limit of 100 and 90 bytes
    // received, 10 more pass and 11 do not. A limit of 0 means none.
    if (limit > 0 && self->received_ + static_cast<std::int64_t>(n) > limit) {
        self->overLimit_ = true;
        return 0;
    }
    self->received_ += static_cast<std::int64_t>(n);
    return self->on_body_data(data, n) ? n : 0;
}

// ---- doGet and doPost ----

int TransferResult(CurlResponse* response, IStatusController* controller) {
    if (response->succeeded()) return response->http_code() == 200 ? 0 : -1;
    if (response->status() == 1 && controller) {
        if (controller->IsPauseRequested()) return 2;
        if (controller->IsCancelRequested()) return 1;
    }
    return -1;
}

namespace {

int Finish(const char* name, CurlResponse* response, IStatusController* controller, std::ostream& out) {
    int result = TransferResult(response, controller);
    if (result == 0) {
        // The body goes out only on success, with a line end added; otherwise nothing is written
        // to the caller's stream.
        out << response->body() << std::endl;
    } else if (response->succeeded()) {
        KLOG_DEBUG("%s() got http code %d\n", name, response->http_code());
    } else {
        KLOG_DEBUG("%s() got:\n ", name);
    }
    return result;
}

}  // namespace

int doGet(const std::string& url, std::ostream& out, const std::list<std::string>& headers,
          IStatusController* controller) {
    CurlGlobalInstance();
    KestoHttpMethod<CurlGet> request(url, controller);
    request.set_max_body(kMaxReplyBytes);
    for (const std::string& line : headers) request.add_header(line);
    // The response belongs to the request, so Finish must read it before the request goes out of
    // scope.
    return Finish("doGet", request.perform(), controller, out);
}

int doPost(const std::string& url, const std::string& body, std::ostream& out, const std::list<std::string>& headers,
           IStatusController* controller) {
    CurlGlobalInstance();
    KestoHttpMethod<CurlPost> request(url, controller);
    request.set_max_body(kMaxReplyBytes);
    // Must come before perform(), which announces the body's length to libcurl.
    request.set_post_data(body);
    for (const std::string& line : headers) request.add_header(line);
    return Finish("doPost", request.perform(), controller, out);
}

}  // namespace kesto
