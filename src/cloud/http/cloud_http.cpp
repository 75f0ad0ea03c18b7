/*
 * Runs one blocking libcurl transfer and gathers the reply body in the caller's string. The handle
 * is either lent by a CloudConnection or created for this call and closed on return. The result
 * tells only whether the transfer completed: an HTTP error status such as 404 still gives true,
 * with its body in reply.
 */
#include "cloud/http/cloud_http.h"

#include <curl/curl.h>

#include <memory>

#include "cloud/settings/cloud_settings.h"
#include "foundation/http/curl_request.h"

namespace kesto::cloud {
namespace {

// 64 MiB, or 67,108,864 bytes.
constexpr std::size_t kMaxReply = 64u << 20;

size_t Collect(char* data, size_t size, size_t count, void* target) {
    auto* body = static_cast<std::string*>(target);
    // Returning fewer bytes than were offered makes libcurl abort with a write error. Text already
    // in the string counts towards the limit and is kept, so callers pass an empty reply.
    if (body->size() + size * count > kMaxReply) return 0;
    body->append(data, size * count);
    return size * count;
}

}  // namespace

CloudConnection::CloudConnection() {
    CurlGlobalInstance();
    handle_ = curl_easy_init();
}

CloudConnection::~CloudConnection() {
    if (handle_) curl_easy_cleanup(static_cast<CURL*>(handle_));
}

bool PerformCloudTransfer(const CloudTransfer& transfer, std::string& reply, std::string& error,
                          CloudConnection* connection) {
    CurlGlobalInstance();
    const CloudSettings settings = GetCloudSettings();
    // Stays null when a connection is lent, so the lent handle is not closed here.
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> own(connection ? nullptr : curl_easy_init(),
                                                            &curl_easy_cleanup);
    CURL* h = connection ? static_cast<CURL*>(connection->handle_) : own.get();
    if (!h) {
        error = "no transfer";
        return false;
    }
    // Back to the defaults, keeping the open connections.
    if (connection) curl_easy_reset(h);
    curl_slist* list = nullptr;
    for (const auto& line : transfer.headers) list = curl_slist_append(list, line.c_str());
    // libcurl keeps only a pointer to this list, so it must live until the transfer ends. A lent
    // handle still holds that pointer afterwards, until the next call's reset drops it.
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(list, &curl_slist_free_all);
    curl_easy_setopt(h, CURLOPT_URL, transfer.url.c_str());
    // Keeps libcurl from using signals for time-outs, which would not suit a program with several
    // threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    const bool secure = transfer.url.rfind("https:", 0) == 0;
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
    curl_easy_setopt(h, CURLOPT_UNRESTRICTED_AUTH, 0L);
    if (!transfer.digestUser.empty()) {
        curl_easy_setopt(h, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_DIGEST));
        curl_easy_setopt(h, CURLOPT_USERNAME, transfer.digestUser.c_str());
        curl_easy_setopt(h, CURLOPT_PASSWORD, transfer.digestPassword.c_str());
    }
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, 60L);
    // Includes the connect time; libcurl takes 0 as no limit.
    curl_easy_setopt(h, CURLOPT_TIMEOUT, transfer.timeoutSeconds);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, 3L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!settings.caFile.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, settings.caFile.c_str());
    if (headers) curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    if (transfer.post) {
        curl_easy_setopt(h, CURLOPT_POST, 1L);
        // The body is not copied, so transfer must outlive the call. The explicit size lets it
        // contain zero bytes.
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, transfer.body.data());
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(transfer.body.size()));
    }
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Collect);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &reply);
    const CURLcode result = curl_easy_perform(h);
    if (result != CURLE_OK) {
        error = curl_easy_strerror(result);
        return false;
    }
    return true;
}

}  // namespace kesto::cloud
