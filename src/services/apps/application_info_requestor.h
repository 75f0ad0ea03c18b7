#pragma once
// Asks the assistant server which of the phone's installed apps the store offers, and in which
// version, and records the answers in the phone app list (offered version, store name, size,
// checksum, icon, detail page, category). Each hand-over of package names becomes one POST to
// "/software/api/appinfos" with a JSON array of {"package": name}; the queries go out one after
// another from the requestor's own thread ("application_info_request_thread"), the next only
// after the answer to the previous one, and each answer is reported through
// IFetchWebAppsCallback on the HTTP request's thread.
//
// Whether the server answers decides, not which network interfaces the PC has (a server on
// loopback is reachable without any other): every query goes out, and one the server does not
// answer is reported as failed. A store detail page is kept only as an http or https address.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "foundation/http/http_request_async.h"
#include "foundation/http/transfer_interfaces.h"
#include "services/apps/fetch_web_apps_callback.h"

namespace kesto::services {

class PhoneAppList;

inline constexpr const char* kAppInfosPath = "/software/api/appinfos";

struct ApplicationInfoRequestorSettings {
    // "scheme://host[:port]" of the assistant server; empty: the configured server address.
    std::string serverAddress;
};

// The store's detail page as it is stored: an address beginning with "http://" or "https://"
// (letter case of the scheme ignored) unchanged, one without a scheme with "http://" in front
// ("host:port/..." counts as having none), an empty one empty; nullopt for any other scheme.
std::optional<std::string> StoreDetailAddress(std::string_view value);

class ApplicationInfoRequestor : public kesto::IFetchResponse {
public:
    explicit ApplicationInfoRequestor(PhoneAppList* list, ApplicationInfoRequestorSettings settings = {});
    ~ApplicationInfoRequestor() override;  // stops
    ApplicationInfoRequestor(const ApplicationInfoRequestor&) = delete;
    ApplicationInfoRequestor& operator=(const ApplicationInfoRequestor&) = delete;

    // Set before Start; null reports nothing.
    void SetCallback(IFetchWebAppsCallback* callback);
    // Starts the worker once; later calls do nothing.
    void Start();
    // Queues one query for these packages; an empty vector, or a call after Stop, does nothing.
    void Request(std::vector<std::string> packages);
    // Drops every queued query, cancels the one in flight (its transfer ends at once: a server that
    // stopped answering holds nobody) and joins the worker.
    void Stop();

    void OnFetchSucceeded(std::stringstream& body) override;
    void OnFetchFailed(std::int32_t error) override;

    // Records an answer in the app list and returns the matched packages as the list names them.
    // `readable` (may be null) tells whether the whole answer could be read: false for an empty
    // body, malformed JSON, a missing member or a value of the wrong type or out of range; the
    // packages matched before such a fault stay recorded and are returned.
    std::vector<std::string> ParseUpgradeInfo(const std::string& body, bool* readable = nullptr);

private:
    enum class EntryState { kNew = 1, kSent = 2, kAnswered = 3 };
    struct Entry {
        std::unique_ptr<kesto::HttpRequestAsync> request;
        EntryState state = EntryState::kNew;
    };

    void Run();
    void MarkAnswered();
    std::string Endpoint() const;

    PhoneAppList* const list_;
    const ApplicationInfoRequestorSettings settings_;
    std::atomic<IFetchWebAppsCallback*> callback_{nullptr};
    kesto::StopFlag cancel_;  // the queries' transfers, cancelled by Stop

    std::mutex mutex_;
    std::condition_variable condition_;
    std::deque<std::unique_ptr<Entry>> queue_;
    bool started_ = false;
    bool stopRequested_ = false;
    std::thread worker_;
};

}  // namespace kesto::services
