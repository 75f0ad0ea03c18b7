#pragma once
// HTTP requests over the libcurl easy interface. A request object holds the URL, the extra header
// lines and the method's data, performs the transfer synchronously on the calling thread and
// creates a response object that collects the status, the header text and the body. A request can
// be aborted from another thread, directly or through a status controller.
//
// Transfers speak HTTP/1.0, follow at most 10 redirects, allow only http and https (also for
// redirects) and keep certificate verification on. A cookie is sent as a header line, which
// libcurl does not replay to another host after a redirect. The log names the method, host, path,
// status and body length; query strings and bodies are never logged.

#include <curl/curl.h>

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/http/transfer_interfaces.h"

namespace kesto {

class CurlResponse;

// The most body bytes doGet and doPost keep of a reply (the assistant server's JSON replies are a
// few KiB): a longer reply fails as a transfer error.
inline constexpr std::int64_t kMaxReplyBytes = 8 << 20;

class AbortableMessage {
public:
    virtual ~AbortableMessage() = default;
    virtual void abort() { aborted_ = true; }
    virtual bool is_aborted() { return aborted_; }

protected:
    std::atomic<bool> aborted_{false};
};

class CurlRequest : public AbortableMessage {
public:
    explicit CurlRequest(std::string url);
    ~CurlRequest() override;
    CurlRequest(const CurlRequest&) = delete;
    CurlRequest& operator=(const CurlRequest&) = delete;

    void abort() override;

    // Appends a whole header line ("Name: value") after the earlier ones. A line holding a line
    // break or a NUL byte is refused, and the request then fails without being sent.
    void add_header(const std::string& line);
    // The most body bytes the response may bring (0, the default: no limit). A longer body,
    // announced or received, fails the transfer.
    void set_max_body(std::int64_t bytes) { maxBody_ = bytes; }
    std::int64_t max_body() const { return maxBody_; }
    // Runs the transfer and returns the response, which the request keeps until it is destroyed.
    CurlResponse* perform();

    const std::string& url() const { return url_; }
    const std::string& query() const { return query_; }
    void set_query(std::string query) { query_ = std::move(query); }  // sent after "?" when not empty
    const std::string& cookie() const { return cookie_; }
    void set_cookie(std::string cookie) { cookie_ = std::move(cookie); }
    void set_connect_timeout(int seconds) { connectTimeout_ = seconds; }
    void set_timeout(int seconds) { timeout_ = seconds; }
    // A PEM file of the certificate authorities to trust instead of the system's (empty: the
    // system's). Verification stays on either way.
    void set_trusted_ca_file(std::string file) { trustedCaFile_ = std::move(file); }
    int connect_timeout() const { return connectTimeout_; }
    int timeout() const { return timeout_; }
    CurlResponse* response() const { return response_.get(); }
    // The effective URL: url, then "?" and the query when there is one.
    std::string effective_url() const;

protected:
    virtual void set_default_headers();
    virtual void prepare_method(CURL* handle) = 0;
    virtual int on_performed(CURL* handle) = 0;
    virtual std::unique_ptr<CurlResponse> create_response() = 0;
    virtual const char* method_name() const = 0;

private:
    std::string url_;
    std::string query_;
    curl_slist* headers_ = nullptr;
    bool headerRefused_ = false;
    std::string cookie_;
    std::unique_ptr<CurlResponse> response_;
    int connectTimeout_ = 60;
    int timeout_ = 60;
    std::int64_t maxBody_ = 0;
    std::string trustedCaFile_;
};

class CurlGet : public CurlRequest {
public:
    using CurlRequest::CurlRequest;

protected:
    void prepare_method(CURL* handle) override;
    int on_performed(CURL* handle) override;
    std::unique_ptr<CurlResponse> create_response() override;
    const char* method_name() const override { return "GET"; }
};

class CurlPost : public CurlRequest {
public:
    using CurlRequest::CurlRequest;

    // Keeps a copy of the body bytes (binary-safe), replacing any earlier body.
    void set_post_data(const std::string& data);
    // Copies at most `asked` bytes of the unsent body into the buffer; 0 when all was sent.
    virtual size_t read_body(char* buffer, size_t asked);
    size_t post_size() const { return postData_.size() - postOffset_; }

protected:
    void prepare_method(CURL* handle) override;
    int on_performed(CURL* handle) override;
    std::unique_ptr<CurlResponse> create_response() override;
    const char* method_name() const override { return "POST"; }

private:
    static size_t read_callback(char* buffer, size_t size, size_t count, void* request);
    std::vector<char> postData_;
    size_t postOffset_ = 0;
};

// The request classes that callers use. With a controller, the transfer counts as aborted as soon
// as the controller asks for a pause or a cancel (the own abort flag is then not consulted).
template <class Base>
class KestoHttpMethod : public Base {
public:
    explicit KestoHttpMethod(const std::string& url, IStatusController* controller = nullptr)
        : Base(url), controller_(controller) {}

    bool is_aborted() override {
        if (!controller_) return Base::is_aborted();
        return controller_->IsPauseRequested() || controller_->IsCancelRequested();
    }
    CurlResponse* execute() { return this->perform(); }
    IStatusController* controller() const { return controller_; }

private:
    IStatusController* controller_;
};

class CurlResponse : public AbortableMessage {
public:
    explicit CurlResponse(CurlRequest* request);
    ~CurlResponse() override;
    CurlResponse(const CurlResponse&) = delete;
    CurlResponse& operator=(const CurlResponse&) = delete;

    void abort() override { aborted_ = true; }
    bool is_aborted() override { return request_->is_aborted(); }

    bool succeeded() const { return status_ == 0; }
    // -1 not performed or failed, 0 succeeded, 1 aborted.
    int status() const { return status_; }
    std::string body() const { return bodyStream_.str(); }
    std::int64_t body_length() const { return bodyLength_; }
    const std::string& header_text() const { return headerText_; }
    // The HTTP status of the last response, -1 when libcurl cannot tell.
    int http_code() const;
    CURLcode curl_code() const { return curlCode_; }
    CURL* handle() const { return handle_; }

    static size_t process_response_header(char* data, size_t size, size_t count, void* response);
    static size_t process_response_body(char* data, size_t size, size_t count, void* response);

protected:
    // Takes received body bytes; false stops the transfer as failed (the bytes could not be kept).
    virtual bool on_body_data(const char* data, size_t size);
    virtual void on_header_data(const char* data, size_t size);
    // Makes everything received so far reach its destination; false when that failed.
    virtual bool flush_body();

    CurlRequest* request_;
    std::int64_t bodyLength_ = 0;
    std::stringstream bodyStream_;
    std::string headerText_;

private:
    friend class CurlRequest;
    CURL* handle_;
    std::int64_t received_ = 0;  // body bytes of every response of the transfer
    bool overLimit_ = false;
    int status_ = -1;
    CURLcode curlCode_ = CURLE_OK;
};

class CurlGetResponse : public CurlResponse {
public:
    using CurlResponse::CurlResponse;
};

class CurlPostResponse : public CurlResponse {
public:
    using CurlResponse::CurlResponse;
};

// The process-wide libcurl set-up (curl_global_init once, curl_global_cleanup at exit).
class CurlGlobal {
public:
    CurlGlobal();
    ~CurlGlobal();
    CurlGlobal(const CurlGlobal&) = delete;
    CurlGlobal& operator=(const CurlGlobal&) = delete;
};
CurlGlobal& CurlGlobalInstance();

// Whether a whole header line may be sent: no CR, LF or NUL byte, which would end it early or add
// lines of the sender's choosing.
bool IsSafeHeaderLine(std::string_view line);

// The URL as it may be logged: scheme, host, port and path; user data and query left out.
std::string RedactUrl(const std::string& url);

// GET and POST with the body on an output stream, the reply limited to kMaxReplyBytes. Results: 0
// for HTTP 200 (body and a line end written to `out`); -1 for another status or a failure; after an abort 2 when the controller asks
// to pause, else 1 when it asks to cancel, else -1. Nothing is written to `out` except on 200.
int doGet(const std::string& url, std::ostream& out, const std::list<std::string>& headers = {},
          IStatusController* controller = nullptr);
int doPost(const std::string& url, const std::string& body, std::ostream& out,
           const std::list<std::string>& headers = {}, IStatusController* controller = nullptr);

// The same calls with the arguments in the orders other modules write them.
inline int doGet(const std::string& url, const std::list<std::string>& headers, IStatusController* controller,
                 std::ostream& out) {
    return doGet(url, out, headers, controller);
}
inline int doGet(const std::string& url, const std::list<std::string>& headers, std::ostream& out,
                 IStatusController* controller = nullptr) {
    return doGet(url, out, headers, controller);
}
inline int doPost(const std::string& url, const std::string& body, const std::list<std::string>& headers,
                  std::ostream& out, IStatusController* controller = nullptr) {
    return doPost(url, body, out, headers, controller);
}
inline int doPost(const std::string& url, const std::list<std::string>& headers, const std::string& body,
                  std::ostream& out, IStatusController* controller = nullptr) {
    return doPost(url, body, out, headers, controller);
}

// Maps a finished request to the result codes above.
int TransferResult(CurlResponse* response, IStatusController* controller);

}  // namespace kesto
